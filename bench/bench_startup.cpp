// 4. Start-up: from process start to the first complete screen, for each program, in a
// pseudo-terminal (the marker text of the first screen has arrived) and headless (the run
// to the first key wait and out again), with sound on (the default) and off. References in
// the same run: `cat` writing the very bytes of the first screen to the same kind of
// pseudo-terminal, and a plain C++ "hello" started and waited for the same way as the
// headless run. Each run is also checked for SDL: a program that has played no tone must
// not have loaded it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pty_process.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {

struct Program {
  const char* name;
  std::vector<std::string> args;
  std::string marker;  // the last text of its first screen, blanks removed
};

std::string without_blanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

struct TerminalRun {
  double ms = -1;
  std::string bytes;  // what the program wrote up to the first complete screen
  bool sdl_mapped = false;
};

// Time to the read that completes the marker.
TerminalRun time_to_marker(const std::string& program, const pccon::bench::PtyOptions& options,
                           const std::string& marker, bool check_sdl) {
  pccon::bench::PtyProcess run(program, options);
  std::size_t checked = 0;
  std::string text;
  TerminalRun result;
  const bool seen = run.read_until(Clock::now() + 10s, [&] {
    for (; checked < run.chunks().size(); ++checked)
      text += without_blanks(pccon::bench::strip_controls(run.chunks()[checked].bytes));
    return text.find(marker) != std::string::npos;
  });
  if (!seen) return result;
  result.ms = duration<double, std::milli>(run.chunks().back().at - run.started()).count();
  result.bytes = run.output();
  if (check_sdl) result.sdl_mapped = pccon::bench::maps_library(run.pid(), "libSDL2");
  return result;
}

// Whether a headless run holds SDL at its first key wait: the script comes from the
// terminal, so the program waits there for it.
bool headless_maps_sdl(const Program& p, const std::string& folder, bool sound) {
  pccon::bench::PtyOptions options;
  options.args = p.args;
  options.directory = folder;
  options.sound = sound;
  options.env = {{"PCCON_DISPLAY", "headless"}, {"PCCON_KEYS_FILE", "-"}};
  pccon::bench::PtyProcess run(p.name, options);
  run.read_for(300ms);
  return pccon::bench::maps_library(run.pid(), "libSDL2");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string folder = "/tmp";
  std::ofstream(folder + "/pccon-bench-empty.txt");
  const std::vector<Program> programs = {
      {"zahlwerk", {}, "(J/N)"},
      {"ratezahl", {}, "DenkeDireineZahl"},
      {"buchstab", {"pccon-bench-empty.txt"}, "BitteTastedr\xc3\xbc" "cken..."},
      {"zodivevi", {"/G"}, "Taste(ESC)=Abbruch..."},
  };
  const std::string hello = std::string(PCCON_BENCH_DIR) + "/bench_hello";
  std::printf("start-up to the first complete screen, median of %d runs (min .. max)\n", runs);
  std::vector<double> hello_ms;
  for (int k = 0; k < runs; ++k) hello_ms.push_back(pccon::bench::spawn_and_wait(hello, {}, {}).ms);
  const auto h0 = pccon::bench::summarise(hello_ms);
  std::printf("  reference: plain C++ hello, start to exit %.2f ms (%.2f .. %.2f)\n", h0.median, h0.min, h0.max);
  bool all_met = true, no_sdl = true;
  for (const bool sound : {true, false}) {
    std::printf(" %s:\n", pccon::bench::sound_description(sound).c_str());
    for (const auto& p : programs) {
      std::vector<double> terminal, cat, headless, hellos;
      bool sdl = false;
      std::map<std::string, std::string> env = pccon::bench::sound_settings(sound);
      env["PCCON_DISPLAY"] = "headless";
      env["PCCON_KEYS"] = "";
      for (int k = 0; k < runs; ++k) {
        pccon::bench::PtyOptions options;
        options.args = p.args;
        options.directory = folder;
        options.sound = sound;
        const TerminalRun t = time_to_marker(p.name, options, p.marker, k == 0);
        sdl |= t.sdl_mapped;
        terminal.push_back(t.ms);
        // The same bytes through cat, in the same kind of pseudo-terminal: in the raw modes
        // the display sets for itself (no output processing), and with no answers to the
        // questions among the bytes, which cat does not ask.
        const std::string bytes_file = folder + "/pccon-bench-first-screen.bin";
        std::ofstream(bytes_file, std::ios::binary) << t.bytes;
        pccon::bench::PtyOptions cat_options;
        cat_options.args = {bytes_file};
        cat_options.raw_modes = true;
        cat_options.answer = false;
        cat.push_back(time_to_marker("/bin/cat", cat_options, p.marker, false).ms);
        headless.push_back(pccon::bench::spawn_and_wait(pccon::testing::bin_dir() + "/" + p.name, p.args, env, folder).ms);
        hellos.push_back(pccon::bench::spawn_and_wait(hello, {}, {}).ms);
      }
      sdl |= headless_maps_sdl(p, folder, sound);
      no_sdl &= !sdl;
      const auto t = pccon::bench::summarise(terminal);
      const auto c = pccon::bench::summarise(cat);
      const auto h = pccon::bench::summarise(headless);
      const auto r = pccon::bench::summarise(hellos);
      const bool met = t.median <= 1.5 * c.median && h.median <= 2 * r.median;
      all_met &= met;
      std::printf("  %-9s terminal %5.2f ms (%.2f .. %.2f), cat of its bytes %5.2f ms: %.2f x   "
                  "headless %5.2f ms (%.2f .. %.2f), hello %5.2f ms: %.2f x   SDL mapped: %s\n",
                  p.name, t.median, t.min, t.max, c.median, t.median / c.median, h.median, h.min,
                  h.max, r.median, h.median / r.median, sdl ? "YES" : "no");
    }
  }
  std::printf("  goal: terminal within 1.5 x cat, headless within 2 x hello (medians): %s; "
              "no SDL mapped without a tone: %s\n",
              all_met ? "met" : "NOT met", no_sdl ? "met" : "NOT met");
  return 0;
}
