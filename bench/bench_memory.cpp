// 5. Peak memory of each program in each display (headless; terminal in a
// pseudo-terminal; the window is measured by hand, see docs/benchmarks.md), and of the typewriter reader
// on a 300 MB file of one line, in code page 437 and in UTF-8.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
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
  std::string keys;  // a short session, headless
  std::vector<std::pair<std::string, int>> terminal_keys;  // the same typed: bytes, then a pause in ms
};

// Peak memory (KiB) of a headless run with `keys`; -1 when it could not start.
long headless_peak(const std::string& name, const std::vector<std::string>& args, const std::string& keys) {
  pccon::testing::SpawnOptions o;
  o.args = args;
  o.env = {{"PCCON_DISPLAY", "headless"}, {"PCCON_KEYS", keys}, {"PCCON_PRINTER", "file:/dev/null"},
           {"PCCON_SOUND", "off"}, {"PATH", std::getenv("PATH") ? std::getenv("PATH") : ""}};
  if (const char* d = std::getenv("DISPLAY")) o.env["DISPLAY"] = d;
  o.directory = "/tmp";
  o.input.reset();
  try {
    return pccon::testing::wait_child(pccon::testing::spawn_program(name, o)).peak_kib;
  } catch (const std::runtime_error&) {
    return -1;
  }
}

long terminal_peak(const Program& p) {
  pccon::bench::PtyOptions options;
  options.args = p.args;
  options.directory = "/tmp";
  pccon::bench::PtyProcess run(p.name, options);
  run.read_for(1500ms);
  for (const auto& [bytes, pause] : p.terminal_keys) {
    run.send(bytes);
    run.read_for(milliseconds(pause));
  }
  long peak = -1;
  if (!run.wait_exit(15s, &peak)) return -1;
  return peak;
}

}  // namespace

int main() {
  std::ofstream("/tmp/pccon-bench-short.txt") << "Hallo Welt\r\n";
  const std::vector<Program> programs = {
      // The question, the menu, and out with Alt+X and a key.
      {"zahlwerk", {}, "n<wait 20><Alt-X>x", {{"n", 1000}, {"\x1bx", 1000}, {"x", 0}}},
      // Answers naming 19, the result, and a key to end.
      {"ratezahl", {}, "xjjjnnn<wait 200>q",
       {{"x", 1000}, {"j", 300}, {"j", 300}, {"j", 300}, {"n", 300}, {"n", 300}, {"n", 6000}, {"q", 0}}},
      {"buchstab", {"pccon-bench-short.txt"}, "x", {{"x", 0}}},
      {"zodivevi", {"/G"}, "<Esc>", {{"\x1b", 0}}},
  };
  std::printf("peak resident memory (KiB), a short session of each program\n");
  std::printf("  %-9s %10s %10s\n", "program", "headless", "terminal");
  for (const auto& p : programs) {
    const long h = headless_peak(p.name, p.args, p.keys);
    const long t = terminal_peak(p);
    std::printf("  %-9s %10ld %10ld\n", p.name, h, t);
  }

  // The reader on a 300 MB file of one line of characters that take no tick, in code page
  // 437 and the same characters in UTF-8 (decoded as it is read, behind a bounded look-ahead).
  const std::string big = "/tmp/pccon-bench-300mb.txt";
  for (const bool utf8 : {false, true}) {
    {
      std::string row = utf8 ? "\xc3\xa4 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93 \xc3\x9f \xc3\xb6 \xc3\xbc "
                             : "\x84 \xb0\xb1\xb2 \xe1 \x94 \x81 ";
      while (row.size() < 80) row += ' ';
      std::string block;
      for (int k = 0; k < 1000; ++k) block += row;
      std::ofstream out(big, std::ios::binary);
      for (int k = 0; k < 3750; ++k) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const auto start = Clock::now();
    const long reader = headless_peak("buchstab", {big}, "x");
    const double took = duration<double>(Clock::now() - start).count();
    std::printf("  buchstab, 300 MB one-line file in %s, headless: %ld KiB peak, %.1f s\n",
                utf8 ? "UTF-8" : "code page 437", reader, took);
  }
  std::remove(big.c_str());
  return 0;
}
