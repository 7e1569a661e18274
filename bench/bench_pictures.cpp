// 8. The graphics mode as a picture: bytes of the trainer's menu drawn first, of a full
// redraw (after a resize) and of one step of the frame animation, with the kitty graphics
// protocol and with sixel (as xterm, which layers a sixel's pixels, and as mlterm, which
// takes the cells a sixel touches whole), against the cell drawing; and the CPU time at the menu.
#include <cstdio>
#include <string>
#include <vector>

#include "pty_process.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {


struct Figures {
  std::size_t first = 0, repaint = 0;
  pccon::bench::Summary step;
  std::size_t steps = 0;
  double cpu_share = 0;  // of a core, at the menu
};

Figures measure(const pccon::bench::PtyOptions& options, seconds idle) {
  Figures figures;
  pccon::bench::PtyProcess trainer("zahlwerk", options);
  const pccon::bench::MenuBytes menu = pccon::bench::trainer_to_menu(trainer);
  figures.first = menu.menu_drawn;
  figures.repaint = menu.repaint;

  // Frame steps every 3 ticks of 54.925 ms; a write belongs to the step nearest its time.
  std::size_t first = trainer.chunks().size();
  const auto cpu_before = trainer.cpu_time();
  const auto wall_before = Clock::now();
  trainer.read_for(idle);
  figures.cpu_share = duration<double>(trainer.cpu_time() - cpu_before).count() /
                      duration<double>(Clock::now() - wall_before).count();
  constexpr auto interval = duration_cast<Clock::duration>(duration<double, std::milli>(3 * 54.925));
  std::vector<double> steps;
  if (trainer.chunks().size() > first) {
    const auto start = trainer.chunks()[first].at;
    steps.assign(static_cast<std::size_t>((wall_before + idle - start) / interval) + 1, 0.0);
    for (std::size_t k = first; k < trainer.chunks().size(); ++k) {
      const auto index = static_cast<std::size_t>((trainer.chunks()[k].at - start + interval / 2) / interval);
      if (index < steps.size()) steps[index] += static_cast<double>(trainer.chunks()[k].bytes.size());
    }
  }
  figures.steps = steps.size();
  figures.step = pccon::bench::summarise(steps);
  return figures;
}

}  // namespace

// An argument: seconds at the menu for the frame steps and the CPU time (default 10).
int main(int argc, char** argv) {
  const seconds idle{argc > 1 ? std::atoi(argv[1]) : 10};
  // The terminal answers as kitty and as xterm started as a VT340 (DA1 with 4), telling
  // cells of 8 x 16, 9 x 18 and 10 x 20 pixels (the 320 x 200 dots drawn at scale 2, at
  // 640 x 400, in 640 x 400, 720 x 450 and 800 x 500).
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{8, 16}, Size{9, 18}, Size{10, 20}}) {
    const std::string cell = "\x1b[6;" + std::to_string(size.height) + ';' + std::to_string(size.width) + 't';
    pccon::bench::PtyOptions cells, kitty, sixel, mlterm;
    cells.env = {{"PCCON_GRAPHICS", "cells"}};
    kitty.terminal_name = "kitty(0.26.5)";
    kitty.more_answers = "\x1b_Gi=31;OK\x1b\\" + cell;
    sixel.attributes = "?63;1;2;4;6;9;15;16;22;28c";
    sixel.more_answers = cell;
    // mlterm names itself by its variable (no XTVERSION): its sixels cover whole cells.
    mlterm.terminal_name = "";
    mlterm.env = {{"MLTERM", "3.9.3"}};
    mlterm.attributes = sixel.attributes;
    mlterm.more_answers = cell;
    struct Row {
      const char* name;
      Figures f;
    };
    const Row rows[] = {{"cells (block characters, REP)", measure(cells, idle)},
                        {"kitty graphics protocol", measure(kitty, idle)},
                        {"sixel (xterm)", measure(sixel, idle)},
                        {"sixel, whole cells (mlterm)", measure(mlterm, idle)}};
    std::printf("the trainer's menu in an 80x25 pseudo-terminal, cells of %dx%d pixels, %lld s at the menu\n",
                size.width, size.height, static_cast<long long>(idle.count()));
    std::printf("%-32s %10s %10s %26s %10s %12s\n", "drawing", "first", "repaint", "frame step mean/median/max",
                "step/rep.", "CPU (core)");
    for (const Row& r : rows)
      std::printf("%-32s %10zu %10zu %10.1f %6.0f %8.0f %10.3f %11.3f%%\n", r.name, r.f.first, r.f.repaint,
                  r.f.step.mean, r.f.step.median, r.f.step.max,
                  r.f.repaint ? r.f.step.mean / static_cast<double>(r.f.repaint) : 0.0, 100 * r.f.cpu_share);
    const auto verdict = [](double bytes) { return bytes < 1024 ? "met" : "NOT met"; };
    std::printf("  sixel frame step under 1 KB on average: xterm %s, mlterm %s; every step: xterm %s, mlterm %s\n",
                verdict(rows[2].f.step.mean), verdict(rows[3].f.step.mean), verdict(rows[2].f.step.max),
                verdict(rows[3].f.step.max));
  }
  return 0;
}
