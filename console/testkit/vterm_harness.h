// End-to-end runs of a program of the suite in a terminal: the program runs under a
// pseudo-terminal whose other end is libvterm, a terminal emulator without a window.
// A test starts the program with arguments and settings, types keys as a terminal
// sends them, waits for a text to appear, and reads the cells (glyph and colours),
// the cursor and the terminal's modes; at the end it checks how the program left the
// terminal.
//
//   pccon::testing::TerminalRun run("zahlwerk", {});
//   ASSERT_TRUE(run.wait_for_text("Hauptmenü"));
//   run.send(pccon::testing::keys::down);
//   EXPECT_EQ(run.cell(5, 20).glyph, U'█');
//   run.send("\x1b[120;3u");            // Alt+X in the kitty protocol's form
//   EXPECT_EQ(run.wait_exit(), 0);
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pccon::testing {

using namespace std::chrono_literals;

// What xterm and most terminals send for keys (normal cursor mode).
namespace keys {
inline constexpr std::string_view enter = "\r", escape = "\x1b", backspace = "\x7f", tab = "\t";
inline constexpr std::string_view up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D";
inline constexpr std::string_view home = "\x1b[H", end = "\x1b[F", page_up = "\x1b[5~",
                                  page_down = "\x1b[6~", insert = "\x1b[2~", del = "\x1b[3~";
inline constexpr std::string_view f1 = "\x1bOP", f10 = "\x1b[21~";
inline constexpr std::string_view alt_x = "\x1bx", ctrl_c = "\x03", ctrl_z = "\x1a";
}  // namespace keys

struct CellColour {
  std::uint8_t r = 0, g = 0, b = 0;
  int index = -1;        // the palette index where the program used one, else -1
  bool is_default = false;  // the terminal's default colour (never set by the program)
  bool operator==(const CellColour& o) const { return r == o.r && g == o.g && b == o.b; }
};

// "#RRGGBB" for comparing with the PC's palette.
CellColour rgb(std::uint32_t hex);

struct TerminalCell {
  char32_t glyph = U' ';  // the first character of the cell (a blank for an empty one)
  CellColour fg, bg;
  bool blink = false, bold = false, reverse = false;
};

struct TerminalRunOptions {
  std::vector<std::string> args;
  // Environment of the program on top of PATH, HOME and LANG; PCCON_ variables of the
  // test's own environment are not passed on.
  std::map<std::string, std::string> env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}};
  int columns = 80;
  int rows = 25;
  bool answer_queries = true;  // false: the terminal answers nothing, not even DA1
  bool offer_kitty = false;    // answer the kitty keyboard protocol's query
  bool obey_resize = false;    // grow the terminal when asked with CSI 8 ; rows ; columns t
  bool stderr_on_terminal = false;  // else standard error is kept apart (error_output())
  std::string directory;            // working folder; empty: the test's own
  std::string shown_before;         // what the terminal shows before (a shell's output)
  bool utf8 = true;                 // false: a terminal of one byte a character (Latin-1)
  std::string version;              // the name it answers XTVERSION with; empty: none
};

class TerminalRun {
 public:
  // `program` is a name in the build's bin folder (pccon_demo, zahlwerk, ...) or a path.
  TerminalRun(const std::string& program, const TerminalRunOptions& options);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Writes bytes as the terminal sends typed keys.
  void send(std::string_view bytes);
  // Reads what the program writes for a while (at most `time`, less once it is quiet).
  void pump(std::chrono::milliseconds time = 50ms);
  // Waits until `utf8` stands somewhere on the screen; false after `timeout`.
  bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = 5s);
  // Waits until `condition` holds, reading the program's output meanwhile.
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);
  // Waits for the end: the exit status, or 128 + the signal that ended it; nullopt
  // when it is still running after `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s);
  void signal(int sig);
  void resize(int columns, int rows);

  // The screen as the terminal shows it now, rows and columns counted from 0.
  std::string row_text(int row) const;  // UTF-8, trailing blanks removed
  std::string screen_text() const;      // all rows, each ended by a line feed
  TerminalCell cell(int row, int column) const;
  int columns() const;
  int rows() const;
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const;
  bool alternate_screen() const;
  bool double_width(int row) const;  // the row's characters are twice as wide (DECDWL)
  int bells() const;
  bool title_set() const;   // a program's text set the window title: it must not
  int kitty_flags() const;  // flags of the kitty protocol in force (with offer_kitty)
  std::vector<std::string> resize_requests() const;  // "rows;columns" of each CSI 8 t

  // The pseudo-terminal's modes now and as they were before the program started.
  termios modes_now() const;
  const termios& modes_before() const;
  // Every byte the program wrote to the terminal, and to standard error.
  const std::string& output() const;
  const std::string& error_output() const;
  pid_t pid() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// True when the terminal's modes are back as they were: line editing, echo, signals,
// input and output processing.
bool same_modes(const termios& a, const termios& b);

// A text as the graphics mode shows it in a terminal: its 40 columns take two terminal
// columns each, so every character is followed by a blank (none after the last).
std::string spaced(std::string_view utf8_text);

}  // namespace pccon::testing
