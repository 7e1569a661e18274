// 2. Pacing of the typewriter reader in real time, in a pseudo-terminal, with sound on
// (the default) and off: the interval between its visible characters against one tick
// (54.925 ms), as mean, median, 99th percentile and drift over 500 characters, for a
// varied text (letters, digits, punctuation and spaces, which take no tick). The reference,
// measured the same way in the same run: an ideal loop that writes the same characters one
// a tick, sleeping until each tick on the clock. Each run is checked to have brought every
// character, in order. Also the bytes written per character.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_process.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {

const double tick_ms = 1000.0 / 18.20648193359375;

bool visible(unsigned char c) { return c > 32 && c < 127; }

// A text of `characters` visible characters: German sentences with digits and punctuation.
std::string varied_text(int characters) {
  const std::string sentences =
      "Franz jagt im komplett verwahrlosten Taxi quer durch Bayern, 1234567890 Mal! "
      "Zwei Boxkaempfer jagen Eva (27) quer durch Sylt; \"Wie?\" fragt Otto: 3+4=7 & 9/3=3. ";
  std::string text;
  int shown = 0;
  for (std::size_t k = 0; shown < characters; ++k) {
    const char c = sentences[k % sentences.size()];
    text += c;
    if (visible(static_cast<unsigned char>(c))) ++shown;
  }
  return text;
}

struct Pacing {
  std::vector<Clock::time_point> times;  // when each visible character arrived
  std::size_t in_order = 0;              // of them, the ones that were the next expected
  std::vector<double> bytes_per_character, bytes_per_scroll;
};

// Reads `run` until every visible character of `text` has arrived.
Pacing follow(pccon::bench::PtyProcess& run, const std::string& text) {
  std::string expected;
  for (const char c : text)
    if (visible(static_cast<unsigned char>(c))) expected += c;
  Pacing p;
  std::size_t chunk_index = 0;
  const auto deadline = Clock::now() + milliseconds(static_cast<long>(static_cast<double>(expected.size()) * tick_ms * 2 + 10000));
  run.read_until(deadline, [&] {
    for (; chunk_index < run.chunks().size(); ++chunk_index) {
      const auto& chunk = run.chunks()[chunk_index];
      const std::string shown = pccon::bench::strip_controls(chunk.bytes);
      // One character comes each tick; a write that moves the text up a row repeats the
      // rows above as well: its last visible character is the new one.
      std::size_t count = 0;
      char last = 0;
      for (const char c : shown)
        if (visible(static_cast<unsigned char>(c))) {
          ++count;
          last = c;
        }
      if (count == 0) continue;
      if (p.times.size() < expected.size() && last == expected[p.times.size()]) ++p.in_order;
      p.times.push_back(chunk.at);
      (count == 1 ? p.bytes_per_character : p.bytes_per_scroll).push_back(static_cast<double>(chunk.bytes.size()));
    }
    return p.times.size() >= expected.size();
  });
  return p;
}

void report(const char* title, const Pacing& p, std::size_t expected) {
  std::vector<double> errors, absolute;
  for (std::size_t k = 1; k < p.times.size(); ++k) {
    const double interval = duration<double, std::milli>(p.times[k] - p.times[k - 1]).count();
    errors.push_back(interval - tick_ms);
    absolute.push_back(std::fabs(interval - tick_ms));
  }
  const auto e = pccon::bench::summarise(errors);
  const auto a = pccon::bench::summarise(absolute);
  const double total = p.times.size() > 1 ? duration<double, std::milli>(p.times.back() - p.times.front()).count() : 0;
  const double drift = total - static_cast<double>(p.times.size() > 0 ? p.times.size() - 1 : 0) * tick_ms;
  const bool complete = p.times.size() == expected && p.in_order == expected;
  std::printf("  %s: %zu of %zu characters, %zu in order%s\n", title, p.times.size(), expected, p.in_order,
              complete ? "" : "   [NOT every character arrived in order: figures void]");
  std::printf("    interval error: mean %+.3f ms, median %+.3f ms, median |error| %.3f ms, p99 |error| %.3f ms, max %.3f ms\n",
              e.mean, e.median, a.median, a.p99, a.max);
  std::printf("    drift over %zu intervals: %+.3f ms (%.1f ms in all)\n", errors.size(), drift, total);
}

// The reference: the characters one a tick, each at its tick on the clock.
int ideal_loop(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto start = Clock::now();
  int ticks = 0;
  for (const char c : text) {
    (void)!::write(1, &c, 1);
    if (visible(static_cast<unsigned char>(c)))
      std::this_thread::sleep_until(start + duration_cast<Clock::duration>(duration<double, std::milli>(++ticks * tick_ms)));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--ideal") return ideal_loop(argv[2]);
  const int characters = argc > 1 ? std::atoi(argv[1]) : 501;
  const std::string folder = "/tmp";
  const std::string name = "pccon-bench-pacing.txt";
  const std::string text = varied_text(characters);
  std::ofstream(folder + "/" + name, std::ios::binary) << text;
  std::printf("typewriter reader pacing, %d visible characters of varied text in a pseudo-terminal (tick %.3f ms)\n",
              characters, tick_ms);
  {
    pccon::bench::PtyOptions options;
    options.args = {"--ideal", folder + "/" + name};
    pccon::bench::PtyProcess ideal(argv[0], options);
    report("reference: ideal clock-sleep loop", follow(ideal, text), static_cast<std::size_t>(characters));
  }
  for (const bool sound : {true, false}) {
    pccon::bench::PtyOptions options;
    options.args = {name};
    options.directory = folder;
    options.sound = sound;
    pccon::bench::PtyProcess reader("buchstab", options);
    const Pacing p = follow(reader, text);
    report(("buchstab, " + pccon::bench::sound_description(sound)).c_str(), p,
           static_cast<std::size_t>(characters));
    const auto b = pccon::bench::summarise(p.bytes_per_character);
    const auto sc = pccon::bench::summarise(p.bytes_per_scroll);
    std::printf("    bytes written per character: mean %.1f, median %.0f (%zu); with the text moving up a row: mean %.0f (%zu)\n",
                b.mean, b.median, p.bytes_per_character.size(), sc.mean, p.bytes_per_scroll.size());
    reader.send("x");
    reader.wait_exit(5s);
  }
  return 0;
}
