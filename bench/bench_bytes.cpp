// 3. Bytes written to the terminal per frame-animation step (the trainer's menu) and per
// typed character (the trainer's number entry), against a full repaint of the screen
// (the menu drawn anew).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vterm.h>

#include "pty_process.h"

using namespace std::chrono;
using namespace std::chrono_literals;
using pccon::bench::Clock;

namespace {


// The bytes with escape shown as \e and the other control codes as ^X.
std::string visible(const std::string& bytes) {
  std::string text;
  for (const unsigned char ch : bytes) {
    if (ch == 0x1B) {
      text += "\\e";
    } else if (ch < 0x20) {
      text += '^';
      text += static_cast<char>(ch + 0x40);
    } else {
      text += static_cast<char>(ch);
    }
  }
  return text;
}

// A terminal that follows the bytes (libvterm), to tell which cells a step changed.
class Terminal {
 public:
  Terminal() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  struct Cell {
    std::uint32_t glyph = 0;
    VTermColor fg{}, bg{};
  };
  std::vector<Cell> cells() const {
    std::vector<Cell> out;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        Cell x;
        x.glyph = cell.chars[0] ? cell.chars[0] : ' ';
        x.fg = cell.fg;
        x.bg = cell.bg;
        vterm_screen_convert_color_to_rgb(screen_, &x.fg);
        vterm_screen_convert_color_to_rgb(screen_, &x.bg);
        out.push_back(x);
      }
    return out;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
};

bool same(const Terminal::Cell& a, const Terminal::Cell& b) {
  // A blank shows only its background.
  const bool blank = a.glyph == ' ' && b.glyph == ' ';
  return a.glyph == b.glyph && vterm_color_is_equal(&a.bg, &b.bg) &&
         (blank || vterm_color_is_equal(&a.fg, &b.fg));
}

std::size_t utf8_length(std::uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The reference of a step: only the cells it changed, written plainly: each its
// character's bytes, each run of changed cells along a row after one cursor move (ESC [
// row ; column H), none where a run goes on where the last one ended; colours left out.
std::size_t cell_floor(const std::vector<Terminal::Cell>& before, const std::vector<Terminal::Cell>& after) {
  std::size_t bytes = 0;
  int cursor = -1;  // the index the cursor stands at after the last written cell
  for (int i = 0; i < 25 * 80; ++i) {
    if (same(before[static_cast<std::size_t>(i)], after[static_cast<std::size_t>(i)])) continue;
    if (i != cursor) {
      const int r = i / 80 + 1, c = i % 80 + 1;
      bytes += 4 + std::to_string(r).size() + std::to_string(c).size();
    }
    bytes += utf8_length(after[static_cast<std::size_t>(i)].glyph);
    cursor = i % 80 == 79 ? -1 : i + 1;
  }
  return bytes;
}

struct Figures {
  std::size_t repaint = 0, menu_drawn = 0;
  pccon::bench::Summary step, key;
  std::size_t steps = 0, keys = 0;
  double floor_mean = 0;      // the changed cells written plainly, on average
  std::size_t moving_steps = 0;  // steps that changed any cell
};

Figures measure(const std::string& terminal_name, bool show) {
  Figures figures;
  pccon::bench::PtyOptions options;
  options.terminal_name = terminal_name;
  pccon::bench::PtyProcess trainer("zahlwerk", options);
  // The menu drawn in place of the question, and a full repaint.
  const pccon::bench::MenuBytes menu = pccon::bench::trainer_to_menu(trainer);
  figures.menu_drawn = menu.menu_drawn;
  figures.repaint = menu.repaint;

  // Frame steps: the frame moves every 0.14 s while the menu stands, counted in whole
  // clock ticks: every 3 ticks of 54.925 ms. A write belongs to the step nearest its
  // time; a step that changes nothing on the terminal writes nothing and counts as 0.
  std::size_t first = trainer.chunks().size();
  const auto window_end = Clock::now() + 5s;
  trainer.read_for(5s);
  constexpr auto interval = duration_cast<Clock::duration>(duration<double, std::milli>(3 * 54.925));
  std::vector<double> steps;
  std::vector<std::string> step_bytes;
  if (trainer.chunks().size() > first) {
    const auto start = trainer.chunks()[first].at;
    steps.assign(static_cast<std::size_t>((window_end - start) / interval) + 1, 0.0);
    step_bytes.resize(steps.size());
    for (std::size_t k = first; k < trainer.chunks().size(); ++k) {
      const auto& chunk = trainer.chunks()[k];
      const auto index = static_cast<std::size_t>((chunk.at - start + interval / 2) / interval);
      if (index >= steps.size()) continue;
      steps[index] += static_cast<double>(chunk.bytes.size());
      step_bytes[index] += chunk.bytes;
    }
  }
  figures.steps = steps.size();
  figures.step = pccon::bench::summarise(steps);
  {
    // What the steps changed on the terminal: the bytes before them brought the menu.
    Terminal terminal;
    std::string before_steps;
    for (std::size_t k = 0; k < first; ++k) before_steps += trainer.chunks()[k].bytes;
    terminal.feed(before_steps);
    double floor_sum = 0;
    for (const std::string& bytes : step_bytes) {
      const auto was = terminal.cells();
      terminal.feed(bytes);
      const std::size_t floor = cell_floor(was, terminal.cells());
      floor_sum += static_cast<double>(floor);
      if (floor > 0) ++figures.moving_steps;
    }
    figures.floor_mean = step_bytes.empty() ? 0 : floor_sum / static_cast<double>(step_bytes.size());
  }
  if (show)
    for (std::size_t k = 0; k < step_bytes.size() && k < 10; ++k)
      std::printf("  step %zu: %s\n", k + 1, visible(step_bytes[k]).c_str());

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
  figures.keys = keys.size();
  figures.key = pccon::bench::summarise(keys);
  return figures;
}

void print(const char* title, const Figures& f) {
  const auto repaint = static_cast<double>(f.repaint);
  std::printf("%s\n", title);
  std::printf("  full repaint (after a resize): %zu bytes; the menu's first drawing: %zu bytes\n", f.repaint, f.menu_drawn);
  std::printf("  frame step (%zu steps):       mean %.1f, median %.0f, max %.0f bytes = 1/%.0f of a repaint (goal under 1/20: %s)\n",
              f.steps, f.step.mean, f.step.median, f.step.max, f.step.mean > 0 ? repaint / f.step.mean : 0,
              f.step.mean * 20 < repaint ? "met" : "NOT met");
  std::printf("  only the changed cells, written plainly (their characters, one move a run, no colours): "
              "mean %.1f bytes a step; ours %.2f x that (goal within 1.1: %s); %zu of %zu steps changed cells%s\n",
              f.floor_mean, f.floor_mean > 0 ? f.step.mean / f.floor_mean : 0,
              f.floor_mean > 0 && f.step.mean <= 1.1 * f.floor_mean ? "met" : "NOT met", f.moving_steps, f.steps,
              f.moving_steps * 2 >= f.steps ? "" : "   [the frame did NOT move: figures void]");
  std::printf("  naive full repaint a step:   %zu bytes (%.0f x ours)\n", f.repaint,
              f.step.mean > 0 ? repaint / f.step.mean : 0);
  std::printf("  typed character (%zu keys):   mean %.1f, median %.0f, max %.0f bytes = 1/%.0f of a repaint\n",
              f.keys, f.key.mean, f.key.median, f.key.max, f.key.mean > 0 ? repaint / f.key.mean : 0);
}

// The typewriter reader on lines of two letters each, the screen full so that every line
// end scrolls the text: bytes a line, as `terminal_name` with TERM=`term` (tmux's entry has
// no bce, so a row brought in by a scroll must be written in its background).
void reader_lines(const std::string& terminal_name, const std::string& term) {
  const std::string path = "/tmp/pccon-bench-lines-" + std::to_string(::getpid()) + ".txt";
  {
    std::string text;
    for (int k = 0; k < 100; ++k) {
      text += static_cast<char>('a' + k % 26);
      text += static_cast<char>('a' + (k / 26 + 3 * k) % 26);
      text += "\r\n";
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  pccon::bench::PtyOptions options;
  options.terminal_name = terminal_name;
  options.env["TERM"] = term;
  options.sound = false;
  options.args = {path};
  pccon::bench::PtyProcess reader("buchstab", options);
  // Each line takes two ticks (one a letter); after 30 lines every line end scrolls.
  constexpr auto line = duration<double>(2 * 0.054925);
  reader.read_for(duration_cast<milliseconds>(30 * line));
  const std::size_t from = reader.output().size();
  const auto start = Clock::now();
  reader.read_for(duration_cast<milliseconds>(50 * line));
  const double lines = duration<double>(Clock::now() - start) / line;
  const double bytes = static_cast<double>(reader.output().size() - from);
  std::printf("  as %s (TERM=%s): %.1f bytes a scrolled line of two letters (goal under 40: %s)%s\n",
              terminal_name.c_str(), term.c_str(), bytes / lines, bytes / lines < 40 ? "met" : "NOT met",
              bytes > 0 ? "" : "   [nothing written: figures void]");
  std::remove(path.c_str());
}

}  // namespace

// --show: also prints what the first ten frame steps wrote.
int main(int argc, char** argv) {
  const bool show = argc > 1 && std::string(argv[1]) == "--show";
  // As xterm, which has REP (repeat the last character), and as tmux, whose REP the
  // display uses after ASCII characters only.
  print("bytes written to the terminal (trainer, 80x25 pseudo-terminal, answering as xterm: with REP)",
        measure("XTerm(379)", show));
  print("bytes written to the terminal (the same, answering as tmux: REP after ASCII characters only)",
        measure("tmux 3.3a", show));
  std::printf("the typewriter reader, lines of two letters, each line end scrolling the screen\n");
  reader_lines("tmux 3.3a", "tmux-256color");
  reader_lines("XTerm(379)", "xterm-256color");
  return 0;
}
