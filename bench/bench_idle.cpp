// 1. Idle cost of a key wait with the periodic event running: the trainer's menu, whose
// frame moves six times a second, in a pseudo-terminal. CPU time per wall second, side by
// side with a literal polling loop and with the floor of six redraws of the same size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "pty_process.h"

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

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  pccon::bench::PtyProcess trainer("zahlwerk", {});
  if (!trainer.read_until(Clock::now() + 10s, [&] { return trainer.visible_text().find("(J/N)") != std::string::npos; })) {
    std::fprintf(stderr, "the trainer's question did not appear\n");
    return 1;
  }
  trainer.send("n");
  trainer.read_for(2s);  // the menu is drawn, its frame starts moving
  const std::size_t chunks_before = trainer.chunks().size();
  const std::size_t bytes_before = trainer.output().size();
  const auto cpu_before = trainer.cpu_time();
  const auto wall_before = Clock::now();
  trainer.read_for(seconds * 1000ms);
  const auto cpu = trainer.cpu_time() - cpu_before;
  const double wall = duration<double>(Clock::now() - wall_before).count();
  const std::size_t writes = trainer.chunks().size() - chunks_before;
  const std::size_t bytes = trainer.output().size() - bytes_before;
  const double ours = duration<double>(cpu).count() / wall;
  const double frame_bytes = writes ? static_cast<double>(bytes) / static_cast<double>(writes) : 0;

  // The reference: the same wait as a literal polling loop, asking for a key and the
  // clock over and over.
  const double polling = child_cpu_share(3s, [](Clock::time_point until) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK) != 0) return;
    char byte;
    while (Clock::now() < until) {
      if (::read(pipe_fds[0], &byte, 1) > 0) break;
    }
  });
  // The floor: six redraws a second of the same size written to a terminal, sleeping in
  // between, with nothing else done.
  const std::string frame(static_cast<std::size_t>(frame_bytes), 'x');
  const pccon::testing::PtyPair pty = pccon::testing::open_pty(80, 25);
  const int master = pty.master, slave = pty.slave;
  std::thread drain([master] {
    char buffer[65536];
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
  });
  const double floor = child_cpu_share(seconds * 1000ms, [&](Clock::time_point until) {
    auto next = Clock::now();
    while (Clock::now() < until) {
      (void)!::write(slave, frame.data(), frame.size());
      next += microseconds(1'000'000 / 6);
      std::this_thread::sleep_until(next);
    }
  });
  ::close(slave);
  ::close(master);
  drain.detach();

  std::printf("idle at the trainer's menu in a pseudo-terminal, %d s\n", seconds);
  std::printf("  trainer key wait:        %.4f %% of a core (%.1f ms CPU in %.1f s)\n", 100 * ours,
              duration<double, std::milli>(cpu).count(), wall);
  std::printf("  frame writes:            %.2f a second, %.0f bytes each\n", static_cast<double>(writes) / wall, frame_bytes);
  std::printf("  literal polling loop:    %.2f %% of a core   (ratio ours/polling: %.5f)\n", 100 * polling, ours / polling);
  std::printf("  floor, 6 redraws a second: %.4f %% of a core (ratio ours/floor: %.1f)\n", 100 * floor, floor > 0 ? ours / floor : 0);
  std::printf("  goal: under 0.3 %% of a core: %s\n", ours < 0.003 ? "met" : "NOT met");
  return 0;
}
