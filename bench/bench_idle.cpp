// 1. Idle cost of key waits, in a pseudo-terminal, with sound on (the default) and off.
//  - The trainer's menu, whose frame moves six times a second, at 80 x 25, 80 x 24 and
//    80 x 23: CPU time per wall second (schedstat), against a minimal program that
//    writes the very same bytes on the same timing (a
//    replay of what the trainer wrote, sleeping in between) and a literal polling loop.
//  - A plain key wait after a tone (the guessing trick's first key clicks): wake-ups a
//    second once the tone has played out, when the audio device must be closed again.
//  - The trainer's menu in the window (PCCON_DISPLAY=window) on a virtual X server of the
//    benchmark's own: CPU time per wall second (schedstat) and wake-ups a second, against a
//    minimal SDL2 program showing the same change at the same pace (window_reference.cpp)
//    measured the same way in the same run, and against the terminal's figure above.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pty_process.h"
#include "virtual_server.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {

// CPU share of a child that runs `work` for `time`, measured by the child's own usage.
template <class Work>
double child_cpu_share(milliseconds time, Work work) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    work(start + time);
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double wall = duration<double>(Clock::now() - start).count();
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return cpu / wall;
}

// CPU share and wake-ups a second of a running process over `time`.
struct IdleFigures {
  double cpu_share = 0, wakeups = 0;
};
IdleFigures measure_idle(pid_t pid, std::chrono::milliseconds time) {
  const auto cpu_before = pccon::bench::process_cpu_time(pid);
  const long wakeups_before = pccon::bench::process_wakeups(pid);
  const auto wall_before = Clock::now();
  std::this_thread::sleep_for(time);
  const auto cpu = pccon::bench::process_cpu_time(pid) - cpu_before;
  const double wall = duration<double>(Clock::now() - wall_before).count();
  const long wakeups = pccon::bench::process_wakeups(pid) - wakeups_before;
  return {duration<double>(cpu).count() / wall, static_cast<double>(wakeups) / wall};
}

bool menu_idle(bool sound, int rows, int seconds, double* share = nullptr) {
  pccon::bench::PtyOptions options;
  options.sound = sound;
  options.rows = rows;
  pccon::bench::PtyProcess trainer("zahlwerk", options);
  std::printf(" %s, 80 x %d:\n", pccon::bench::sound_description(sound).c_str(), rows);
  if (!trainer.read_until(Clock::now() + 10s, [&] { return trainer.visible_text().find("(J/N)") != std::string::npos; })) {
    std::printf("  the trainer's question did not appear at this size: no figure\n");
    return false;
  }
  trainer.send("n");
  // The menu is drawn, its frame starts moving; after two of its cycles (3.3 s) the
  // display writes the frame's steps again by itself: measured from then on.
  trainer.read_for(6s);
  const std::size_t chunks_before = trainer.chunks().size();
  const std::size_t bytes_before = trainer.output().size();
  const auto cpu_before = trainer.cpu_time();
  const long wakeups_before = pccon::bench::process_wakeups(trainer.pid());
  const auto wall_before = Clock::now();
  trainer.read_for(seconds * 1000ms);
  const auto cpu = trainer.cpu_time() - cpu_before;
  const double wall = duration<double>(Clock::now() - wall_before).count();
  const long wakeups = pccon::bench::process_wakeups(trainer.pid()) - wakeups_before;
  const std::vector<pccon::bench::Chunk> written(trainer.chunks().begin() + static_cast<std::ptrdiff_t>(chunks_before),
                                                 trainer.chunks().end());
  const std::size_t writes = written.size();
  const std::size_t bytes = trainer.output().size() - bytes_before;
  const double ours = duration<double>(cpu).count() / wall;
  // The reference: the same bytes at the same moments from a program that does nothing else.
  const double replay = pccon::bench::replay_cpu_share(written, 80, rows);
  if (share) *share = ours;
  std::printf("  trainer's menu:           %.4f %% of a core (%.1f ms CPU in %.1f s), %.1f wake-ups a second\n",
              100 * ours, duration<double, std::milli>(cpu).count(), wall, static_cast<double>(wakeups) / wall);
  std::printf("  frame writes:             %.2f a second, %.0f bytes each%s\n", static_cast<double>(writes) / wall,
              writes ? static_cast<double>(bytes) / static_cast<double>(writes) : 0.0,
              writes >= static_cast<std::size_t>(3 * seconds) ? "" : "   [the frame did NOT move: figures void]");
  std::printf("  replay of the same bytes: %.4f %% of a core (ratio ours/replay: %.2f; goal within 1.5: %s)\n",
              100 * replay, replay > 0 ? ours / replay : 0, replay > 0 && ours <= 1.5 * replay ? "met" : "NOT met");
  return true;
}

void plain_wait(bool sound) {
  // The guessing trick's first screen: its first key clicks, then it waits for J or N.
  pccon::bench::PtyOptions options;
  options.sound = sound;
  pccon::bench::PtyProcess guess("ratezahl", options);
  guess.read_until(Clock::now() + 10s, [&] { return guess.visible_text().find("Denke") != std::string::npos; });
  guess.read_for(300ms);
  guess.send("x");
  guess.read_for(150ms);
  const long at_click = pccon::bench::process_wakeups(guess.pid());
  guess.read_for(100ms);
  const double while_sounding = static_cast<double>(pccon::bench::process_wakeups(guess.pid()) - at_click) * 10;
  const bool sdl = pccon::bench::maps_library(guess.pid(), "libSDL2");
  guess.read_for(1500ms);  // the click has played out, the device closes
  const long before = pccon::bench::process_wakeups(guess.pid());
  const auto wall_before = Clock::now();
  guess.read_for(5s);
  const double wall = duration<double>(Clock::now() - wall_before).count();
  const double rate = static_cast<double>(pccon::bench::process_wakeups(guess.pid()) - before) / wall;
  std::printf("  plain key wait after a click: %.1f wake-ups a second (goal 0: %s); while the click "
              "sounded %.0f a second, SDL loaded: %s%s\n",
              rate, rate < 0.5 ? "met" : "NOT met", while_sounding, sdl ? "yes" : "no",
              sound && !sdl ? "   [the click did NOT reach the audio device: figures void]" : "");
}

// The trainer's menu in the window, then the reference program, each measured for `seconds`
// once its window shows; `terminal` is the terminal's share at 80 x 25 in this run (0: none).
void window_idle(bool sound, int seconds, const std::string& program, double terminal) {
  std::printf(" the window (Xvfb), %s:\n", pccon::bench::sound_description(sound).c_str());
  pccon::bench::VirtualServer server;
  if (!server.ready()) {
    std::printf("  no Xvfb here: not measured\n");
    return;
  }
  IdleFigures ours, reference;
  bool happened = false;
  {
    pccon::bench::PtyOptions options;
    options.directory = "/tmp";
    options.sound = sound;
    options.env = {{"PCCON_DISPLAY", "window"}, {"DISPLAY", server.display()}};
    pccon::bench::PtyProcess trainer(program, options);
    const bool opened = server.wait_for_window("ZAHLWERK");
    std::this_thread::sleep_for(500ms);
    const std::string question = server.screenshot();
    // N for the question, typed into the window: the menu with its moving frame.
    const bool typed = opened && server.type_into("ZAHLWERK", "n");
    std::this_thread::sleep_for(2s);
    const std::string menu = server.screenshot();
    ours = measure_idle(trainer.pid(), seconds * 1000ms);
    const std::string later = server.screenshot();
    happened = typed && !question.empty() && question != menu && menu != later;
  }
  {
    pccon::testing::SpawnOptions o;
    o.args = {"REFERENZ"};
    o.env = pccon::testing::current_environment();
    o.env["DISPLAY"] = server.display();
    o.env.erase("WAYLAND_DISPLAY");
    const pid_t pid = pccon::testing::spawn_program(std::string(PCCON_BENCH_DIR) + "/bench_window_reference", o);
    server.wait_for_window("REFERENZ");
    std::this_thread::sleep_for(2s);
    reference = measure_idle(pid, seconds * 1000ms);
    ::kill(pid, SIGTERM);
    pccon::testing::wait_child(pid);
  }
  std::printf("  trainer's menu:    %.4f %% of a core, %.1f wake-ups a second%s\n", 100 * ours.cpu_share,
              ours.wakeups, happened ? "" : "   [the menu or its moving frame was NOT seen: figures void]");
  std::printf("  minimal SDL program, the same change at the same pace: %.4f %% of a core, %.1f wake-ups a second\n",
              100 * reference.cpu_share, reference.wakeups);
  std::printf("  ratio ours/reference: %.2f (wake-ups %.2f)", reference.cpu_share > 0 ? ours.cpu_share / reference.cpu_share : 0,
              reference.wakeups > 0 ? ours.wakeups / reference.wakeups : 0);
  if (terminal > 0) std::printf("; ours/terminal at 80 x 25 in this run: %.2f", ours.cpu_share / terminal);
  std::printf("\n");
}

}  // namespace

// bench_idle_program [SECONDS [window [PROGRAM]]]: "window" measures the window alone (of
// PROGRAM, a trainer's path, for a figure of another build), against the reference only.
int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (argc > 2 && std::string(argv[2]) == "window") {
    const std::string program = argc > 3 ? argv[3] : "zahlwerk";
    std::printf("idle in the window, %d s at the trainer's menu (%s)\n", seconds, program.c_str());
    for (const bool sound : {true, false}) window_idle(sound, seconds, program, 0);
    return 0;
  }
  std::printf("idle at key waits in a pseudo-terminal, %d s at the trainer's menu\n", seconds);
  // xterm's default size, 80 x 24, beside 80 x 25 (and 80 x 23, which shows the screen
  // once the display leaves out more rows).
  double terminal[2] = {0, 0};
  for (const bool sound : {true, false}) {
    for (const int rows : {25, 24, 23}) menu_idle(sound, rows, seconds, rows == 25 ? &terminal[sound] : nullptr);
    plain_wait(sound);
  }
  for (const bool sound : {true, false}) window_idle(sound, seconds, "zahlwerk", terminal[sound]);
  // For scale: the same wait as a literal polling loop, asking for a key over and over.
  const double polling = child_cpu_share(3s, [](Clock::time_point until) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK) != 0) return;
    char byte;
    while (Clock::now() < until) {
      if (::read(pipe_fds[0], &byte, 1) > 0) break;
    }
  });
  std::printf(" literal polling loop: %.2f %% of a core\n", 100 * polling);
  return 0;
}
