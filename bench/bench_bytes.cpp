// 3. Bytes written to the terminal per frame-animation step (the trainer's menu) and per
// typed character (the trainer's number entry), against a full repaint of the screen
// (the menu drawn anew).
#include <cstdio>
#include <string>
#include <vector>

#include "pty_process.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {

// Bytes of the burst of writes that starts within `wait` after `from`, up to a pause
// of `quiet`.
std::size_t burst_bytes(const pccon::bench::PtyProcess& p, std::size_t from_chunk, milliseconds quiet) {
  std::size_t bytes = 0;
  for (std::size_t k = from_chunk; k < p.chunks().size(); ++k) {
    if (k > from_chunk && p.chunks()[k].at - p.chunks()[k - 1].at > quiet) break;
    bytes += p.chunks()[k].bytes.size();
  }
  return bytes;
}

}  // namespace

int main() {
  pccon::bench::PtyProcess trainer("zahlwerk", {});
  trainer.read_until(Clock::now() + 10s, [&] { return trainer.visible_text().find("(J/N)") != std::string::npos; });
  trainer.read_for(500ms);
  // Full repaint: the menu screen drawn in place of the question.
  std::size_t first = trainer.chunks().size();
  trainer.send("n");
  trainer.read_for(1500ms);
  const std::size_t menu_drawn = burst_bytes(trainer, first, 30ms);
  // A full repaint of every cell: the terminal grows and shrinks back, and the display
  // draws the whole screen anew at 80 x 25.
  trainer.resize(100, 30);
  trainer.read_for(700ms);
  first = trainer.chunks().size();
  trainer.resize(80, 25);
  trainer.read_for(700ms);
  const std::size_t repaint = burst_bytes(trainer, first, 30ms);

  // Frame steps: each write while the menu stands is one step of the frame.
  first = trainer.chunks().size();
  trainer.read_for(5s);
  std::vector<double> steps;
  for (std::size_t k = first; k < trainer.chunks().size(); ++k)
    steps.push_back(static_cast<double>(trainer.chunks()[k].bytes.size()));
  const auto step = pccon::bench::summarise(steps);

  // Typed characters: the first entry of the addition, digits typed and taken back.
  trainer.send("\r");
  trainer.read_for(1000ms);
  std::vector<double> keys;
  for (const char* key : {"1", "2", "3", "\x7f", "\x7f", "\x7f", "4", "5", "\x7f", "\x7f"}) {
    first = trainer.chunks().size();
    const auto sent = Clock::now();
    trainer.send(key);
    trainer.read_for(120ms);
    // Only the writes that answer the key, not a frame step that happens to fall in.
    std::size_t bytes = 0;
    for (std::size_t k = first; k < trainer.chunks().size(); ++k)
      if (trainer.chunks()[k].at - sent < 30ms) bytes += trainer.chunks()[k].bytes.size();
    keys.push_back(static_cast<double>(bytes));
  }
  const auto key = pccon::bench::summarise(keys);
  std::printf("bytes written to the terminal (trainer, 80x25 pseudo-terminal)\n");
  std::printf("  full repaint (after a resize): %zu bytes; the menu's first drawing: %zu bytes\n", repaint, menu_drawn);
  std::printf("  frame step (%zu steps):       mean %.1f, median %.0f, max %.0f bytes = 1/%.0f of a repaint (goal under 1/20: %s)\n",
              steps.size(), step.mean, step.median, step.max, step.mean > 0 ? static_cast<double>(repaint) / step.mean : 0,
              step.mean * 20 < static_cast<double>(repaint) ? "met" : "NOT met");
  std::printf("  typed character (%zu keys):   mean %.1f, median %.0f, max %.0f bytes = 1/%.0f of a repaint\n",
              keys.size(), key.mean, key.median, key.max, key.mean > 0 ? static_cast<double>(repaint) / key.mean : 0);
  return 0;
}
