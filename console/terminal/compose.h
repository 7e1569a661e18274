// Draws the PC screen into a picture of the terminal: the 80 x 25 area centred in the
// border colour, the 40-column modes at two terminal columns a cell, graphics dots as
// block characters, blinking by phase, and a notice where the terminal is too small.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/frame.h"
#include "terminal/glyphs.h"
#include "core/screen.h"

namespace pccon::terminal {

inline constexpr int needed_columns = 80;
inline constexpr int needed_rows = 25;
// With fewer rows (xterm's default 24, a tmux pane of 23 beneath its status line, down
// to 20) the rows that matter show and the others at the edges are left out, as
// many as the terminal lacks: blank ones first, then those away from the cursor and
// written longer ago.
inline constexpr int fewest_rows = 20;
// Kept for the 24-row case, the commonest one.
inline constexpr int usable_rows = 24;

struct ComposeOptions {
  int columns = needed_columns;  // the terminal's size
  int rows = needed_rows;
  BlockStyle blocks = BlockStyle::quadrants;
  bool blink_shown = true;  // the phase of blinking characters
  // Blinking characters carry the terminal's blink attribute instead of being hidden
  // and shown (a terminal without colours).
  bool blink_attribute = false;
  // Forty-column text in rows of double-width characters (DECDWL) instead of letters
  // with a blank after each: in the 40-column text mode every row, in the graphics
  // mode the rows that are only text (a terminal that draws them well).
  bool double_width_lines = false;
  // The screen's change count when `frame` was composed last from the same screen, in
  // the same mode and border with the same options (and a blink phase that makes no
  // difference): then only the cells changed since are composed again. None: all.
  std::optional<std::uint64_t> unchanged_since;
};

// True when the terminal shows the screen in cells at all (else the notice asks it to
// grow, or a picture shows the whole screen).
constexpr bool usable_size(int columns, int rows) {
  return columns >= needed_columns && rows >= fewest_rows;
}

// Draws `screen` into `frame` (resized to the terminal). Returns true when blinking
// characters are on the screen, so the caller knows to come back at the next phase.
// Each picture is drawn as if it were the first: with fewer than 25 rows blank edge
// rows, else the bottom rows, are left out.
bool compose(const Screen& screen, const ComposeOptions& options, Frame& frame);

// The pictures of one display, one after another: with fewer than 25 rows the choice of
// the rows left out, and the whole picture they are taken from, are carried from picture
// to picture (see EdgeRows).
class Composer {
 public:
  // As compose() above.
  bool compose(const Screen& screen, const ComposeOptions& options, Frame& frame);

  // What decides the rows left out with fewer than 25, kept from one picture to the
  // next: the cursor's row stays; blank rows at the edges are left out first; then rows
  // written longer ago; else the rows left out before stay so. A small grey mark (▾ or
  // ▴) in the last column of the edge says that a hidden row there holds something.
  struct EdgeRows {
    // The 25-row picture the rows are taken from, kept so that a composition with
    // `unchanged_since` composes only what changed (also when the hidden rows stay).
    Frame whole;
    int hidden_above = 0;   // rows left out at the top last time (the rest at the bottom)
    int hidden_total = -1;  // how many were left out; -1: none composed yet
  };

  // How each graphics cell of the rows drawn as text of double width looked when it was
  // last worked out, with the change count of its dots then: a row changes in a few cells
  // (the title's frame moving down its sides), and the others need no looking at again.
  struct CellLook {
    std::uint64_t changed_at = 0;  // the cell's change count then; 0: not worked out
    std::uint8_t kind = 0;         // 1: its glyph, 2: of one colour, 3: other dots
    TermCell cell;
  };
  struct CellLooks {
    // Of this screen, at this style of blocks, as of change count `seen` or later.
    const Screen* screen = nullptr;
    std::uint64_t seen = 0;
    BlockStyle blocks = BlockStyle::quadrants;
    std::array<CellLook, 25 * 40> cells{};
  };

 private:
  EdgeRows edges_;
  CellLooks looks_;
};

// The text of a text-mode screen as UTF-8 lines (each ended by a line feed, trailing
// blanks cut, up to the last line with text and then down to the cursor's row, so that
// what follows starts where the program's cursor is), to leave on the normal screen at
// the end; empty for a blank screen and in the graphics mode.
std::string standing_text(const Screen& screen, const Charset& charset = Charset());

// One terminal cell of graphics dots: 4 columns by 8 rows, colours 0..3, row by row.
using DotCell = std::array<std::uint8_t, 32>;

// The best likeness of the dots with one block character in two colours: the
// background is colour 0 where it covers a quarter of the cell or more, else the most
// common colour; the foreground is the most common of the others. A
// sub-cell is foreground when at least half of it is; where that would lose every dot
// of a thin line, the sub-cells with the most foreground dots are. The lower-numbered
// colour is then written as the background, and a cell of one colour as a blank.
TermCell block_cell(const DotCell& dots, BlockStyle style);

}  // namespace pccon::terminal
