// 2. Pacing of the typewriter reader in real time, in a pseudo-terminal: the interval
// between visible characters against one tick (54.925 ms): mean, median and 99th
// percentile of the error, and the drift over 500 characters. Also the bytes written
// per character typed out.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pty_process.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {

// How many x a write puts on the screen: each x, and the count of a REP (CSI n b) that
// repeats one.
std::size_t letters_shown(const std::string& bytes) {
  std::size_t n = 0;
  bool last_was_x = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 'x') {
      ++n;
      last_was_x = true;
    } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      if (end < bytes.size() && bytes[end] == 'b' && last_was_x)
        n += end == i + 2 ? 1 : std::stoul(bytes.substr(i + 2, end - i - 2));
      last_was_x = false;
      i = end;
    } else {
      last_was_x = false;
    }
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int characters = argc > 1 ? std::atoi(argv[1]) : 501;
  const double tick_ms = 1000.0 / 18.20648193359375;
  const std::string folder = "/tmp";
  const std::string name = "pccon-bench-pacing.txt";
  {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    for (int k = 0; k < characters; ++k) out << 'x';
  }
  pccon::bench::PtyOptions options;
  options.args = {name};
  options.directory = folder;
  pccon::bench::PtyProcess reader("buchstab", options);
  std::size_t seen = 0;
  std::vector<Clock::time_point> times;
  std::vector<std::size_t> bytes_per_character, bytes_per_scroll;
  std::size_t chunk_index = 0;
  const auto deadline = Clock::now() + milliseconds(static_cast<long>(characters * tick_ms * 2 + 10000));
  reader.read_until(deadline, [&] {
    for (; chunk_index < reader.chunks().size(); ++chunk_index) {
      const auto& chunk = reader.chunks()[chunk_index];
      const std::size_t n = letters_shown(chunk.bytes);
      // One character comes each tick; a write that moves the text up a row repeats the
      // rows above as well, so a write with any x in it is one character's.
      if (n == 0) continue;
      times.push_back(chunk.at);
      (n == 1 ? bytes_per_character : bytes_per_scroll).push_back(chunk.bytes.size());
      ++seen;
    }
    return seen >= static_cast<std::size_t>(characters);
  });
  if (times.size() < 3) {
    std::fprintf(stderr, "too few characters seen: %zu\n", times.size());
    return 1;
  }
  std::vector<double> errors, absolute;
  for (std::size_t k = 1; k < times.size(); ++k) {
    const double interval = duration<double, std::milli>(times[k] - times[k - 1]).count();
    errors.push_back(interval - tick_ms);
    absolute.push_back(std::fabs(interval - tick_ms));
  }
  if (argc > 2) {  // every interval, one a line, for a closer look
    std::ofstream out(argv[2]);
    for (std::size_t k = 1; k < times.size(); ++k)
      out << duration<double, std::milli>(times[k] - times[k - 1]).count() << "\n";
  }
  const auto e = pccon::bench::summarise(errors);
  const auto a = pccon::bench::summarise(absolute);
  const double total = duration<double, std::milli>(times.back() - times.front()).count();
  const double drift = total - static_cast<double>(times.size() - 1) * tick_ms;
  std::vector<double> sizes(bytes_per_character.begin(), bytes_per_character.end());
  const auto b = pccon::bench::summarise(sizes);
  std::vector<double> scroll_sizes(bytes_per_scroll.begin(), bytes_per_scroll.end());
  const auto sc = pccon::bench::summarise(scroll_sizes);
  std::printf("typewriter reader pacing, %zu characters in a pseudo-terminal (tick %.3f ms)\n", times.size(), tick_ms);
  std::printf("  interval error: mean %+.3f ms, median %+.3f ms, p99 |error| %.3f ms, max |error| %.3f ms\n",
              e.mean, e.median, a.p99, a.max);
  std::printf("  median |error|: %.3f ms (goal under 1 ms: %s)\n", a.median, a.median < 1 ? "met" : "NOT met");
  std::printf("  drift over %zu intervals: %+.3f ms (%.1f ms in all)\n", times.size() - 1, drift, total);
  std::printf("  bytes written per character: mean %.1f, median %.0f (%zu characters); with the text moving up a row: mean %.0f (%zu)\n",
              b.mean, b.median, sizes.size(), sc.mean, scroll_sizes.size());
  reader.send("x");
  reader.wait_exit(5s);
  return 0;
}
