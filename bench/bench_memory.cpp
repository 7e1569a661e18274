// 5. Peak memory of each program in each display, with sound on (the default) and off:
// headless and in a pseudo-terminal, against a plain C++ "hello" measured in the same run;
// the trainer's window on a virtual X server (Xvfb, where no GL is accelerated), with its
// CPU time idle at the menu, against the same program headless; and the typewriter reader
// on a 300 MB file of one line, in code page 437 and in UTF-8.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pty_process.h"
#include "virtual_server.h"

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

// Peak memory (KiB) of a headless run with `keys`; -1 when it did not end well.
long headless_peak(const std::string& name, const std::vector<std::string>& args,
                   const std::string& keys, bool sound) {
  auto env = pccon::bench::sound_settings(sound);
  env["PCCON_DISPLAY"] = "headless";
  env["PCCON_KEYS"] = keys;
  env["PCCON_PRINTER"] = "file:/dev/null";
  const auto r = pccon::bench::spawn_and_wait(pccon::testing::program_path(name), args, env);
  return r.status == 0 ? r.peak_kib : -1;
}

long terminal_peak(const Program& p, bool sound) {
  pccon::bench::PtyOptions options;
  options.args = p.args;
  options.directory = "/tmp";
  options.sound = sound;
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

long status_value(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.substr(field.size() + 1).c_str());
  return -1;
}

void window_figures(long headless_kib) {
  pccon::bench::VirtualServer server;
  if (!server.ready()) {
    std::printf("  window: no Xvfb here, not measured\n");
    return;
  }
  for (const bool sound : {true, false}) {
    pccon::bench::PtyOptions options;
    options.directory = "/tmp";
    options.sound = sound;
    options.env = {{"PCCON_DISPLAY", "window"}, {"DISPLAY", server.display()}};
    pccon::bench::PtyProcess trainer("zahlwerk", options);
    const bool opened = server.wait_for_window("ZAHLWERK");
    std::this_thread::sleep_for(500ms);
    const std::string question = server.screenshot();
    // N for the question, typed into the window: the menu with its moving frame.
    const bool typed = opened && server.type_into("ZAHLWERK", "n");
    std::this_thread::sleep_for(1500ms);
    const std::string menu = server.screenshot();
    const auto cpu_before = trainer.cpu_time();
    const long wakeups_before = pccon::bench::process_wakeups(trainer.pid());
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(10s);
    const double cpu = duration<double>(trainer.cpu_time() - cpu_before).count();
    const double wall = duration<double>(Clock::now() - wall_before).count();
    const long wakeups = pccon::bench::process_wakeups(trainer.pid()) - wakeups_before;
    const std::string later = server.screenshot();
    const long peak = status_value(trainer.pid(), "VmHWM");
    const int threads = pccon::bench::process_threads(trainer.pid());
    const bool gl = pccon::bench::maps_library(trainer.pid(), "libGL") ||
                    pccon::bench::maps_library(trainer.pid(), "libEGL");
    const bool happened = typed && !question.empty() && question != menu && menu != later;
    std::printf("  window (Xvfb, %s): peak %ld KiB = %.1f MiB (goal under 40 MiB: %s), %.1f x headless; "
                "idle at the menu %.3f %% of a core (goal under 0.5 %%: %s), %.1f wake-ups a second, "
                "%d threads, GL loaded: %s%s\n",
                pccon::bench::sound_description(sound).c_str(), peak, static_cast<double>(peak) / 1024,
                peak > 0 && peak < 40 * 1024 ? "met" : "NOT met",
                headless_kib > 0 ? static_cast<double>(peak) / static_cast<double>(headless_kib) : 0,
                100 * cpu / wall, cpu / wall < 0.005 ? "met" : "NOT met",
                static_cast<double>(wakeups) / wall, threads, gl ? "yes" : "no",
                happened ? "" : "   [the menu or its moving frame was NOT seen: figures void]");
  }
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
  const std::string hello = std::string(PCCON_BENCH_DIR) + "/bench_hello";
  const long hello_kib = pccon::bench::spawn_and_wait(hello, {}, {}).peak_kib;
  std::printf("peak resident memory (KiB), a short session of each program\n");
  std::printf("  reference: plain C++ hello %ld KiB\n", hello_kib);
  std::printf("  %-9s %10s %10s %10s %10s   headless / hello\n", "program", "headless", "terminal",
              "headless", "terminal");
  std::printf("  %-9s %21s %21s\n", "", "sound on", "sound off");
  bool met = true;
  long zahlwerk_headless = 0;
  for (const auto& p : programs) {
    const long h_on = headless_peak(p.name, p.args, p.keys, true);
    const long t_on = terminal_peak(p, true);
    const long h_off = headless_peak(p.name, p.args, p.keys, false);
    const long t_off = terminal_peak(p, false);
    if (std::string(p.name) == "zahlwerk") zahlwerk_headless = h_on;
    const double ratio = static_cast<double>(std::max(h_on, h_off)) / static_cast<double>(hello_kib);
    met &= h_on > 0 && h_off > 0 && ratio <= 1.5;
    std::printf("  %-9s %10ld %10ld %10ld %10ld   %.2f\n", p.name, h_on, t_on, h_off, t_off, ratio);
  }
  std::printf("  goal: headless within 1.5 x hello: %s (-1: the run did not end with status 0)\n",
              met ? "met" : "NOT met");
  window_figures(zahlwerk_headless);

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
    const long reader = headless_peak("buchstab", {big}, "x", true);
    const double took = duration<double>(Clock::now() - start).count();
    std::printf("  buchstab, 300 MB one-line file in %s, headless: %ld KiB peak, %.1f s\n",
                utf8 ? "UTF-8" : "code page 437", reader, took);
  }
  std::remove(big.c_str());
  return 0;
}
