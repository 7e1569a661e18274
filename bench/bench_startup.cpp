// 4. Start-up: from process start to the first complete screen, for each program, in a
// pseudo-terminal (the marker text of the first screen has arrived) and headless (the run
// to the first key wait and out again).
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

double terminal_start(const Program& p, const std::string& folder) {
  pccon::bench::PtyOptions options;
  options.args = p.args;
  options.directory = folder;
  pccon::bench::PtyProcess run(p.name, options);
  std::size_t checked = 0;
  std::string text;
  const bool seen = run.read_until(Clock::now() + 10s, [&] {
    for (; checked < run.chunks().size(); ++checked) text += without_blanks(pccon::bench::strip_controls(run.chunks()[checked].bytes));
    return text.find(p.marker) != std::string::npos;
  });
  if (!seen) return -1;
  return duration<double, std::milli>(run.chunks().back().at - run.started()).count();
}

double headless_start(const Program& p, const std::string& folder) {
  pccon::testing::SpawnOptions o;
  o.args = p.args;
  o.env = pccon::testing::current_environment();
  o.env["PCCON_DISPLAY"] = "headless";
  o.env["PCCON_KEYS"] = "";
  o.directory = folder;
  o.input.reset();  // the terminal of the benchmark itself
  o.output.reset();
  const auto start = Clock::now();
  pccon::testing::wait_child(pccon::testing::spawn_program(p.name, o));
  return duration<double, std::milli>(Clock::now() - start).count();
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
  std::printf("start-up to the first complete screen, median of %d runs (min .. max)\n", runs);
  for (const auto& p : programs) {
    std::vector<double> terminal, headless;
    for (int k = 0; k < runs; ++k) {
      terminal.push_back(terminal_start(p, folder));
      headless.push_back(headless_start(p, folder));
    }
    const auto t = pccon::bench::summarise(terminal);
    const auto h = pccon::bench::summarise(headless);
    std::printf("  %-9s terminal %6.2f ms (%.2f .. %.2f)   headless, start to exit %6.2f ms (%.2f .. %.2f)%s\n", p.name,
                t.median, t.min, t.max, h.median, h.min, h.max, t.median < 15 ? "" : "   [over 15 ms]");
  }
  return 0;
}
