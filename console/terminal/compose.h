// Draws the PC screen into a picture of the terminal: the 80 x 25 area centred in the
// border colour, the 40-column modes at two terminal columns a cell, graphics dots as
// block characters, blinking by phase, and a notice where the terminal is too small.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frame.h"
#include "glyphs.h"
#include "screen.h"

namespace pccon::terminal {

inline constexpr int needed_columns = 80;
inline constexpr int needed_rows = 25;

struct ComposeOptions {
  int columns = needed_columns;  // the terminal's size
  int rows = needed_rows;
  BlockStyle blocks = BlockStyle::quadrants;
  bool blink_shown = true;  // the phase of blinking characters
  // Blinking characters carry the terminal's blink attribute instead of being hidden
  // and shown (a terminal without colours).
  bool blink_attribute = false;
};

// Draws `screen` into `frame` (resized to the terminal). Returns true when blinking
// characters are on the screen, so the caller knows to come back at the next phase.
bool compose(const Screen& screen, const ComposeOptions& options, Frame& frame);

// The text of a text-mode screen as UTF-8 lines (each ended by CR LF, trailing blanks
// cut, up to the last line with text), to leave on the normal screen at the end; empty
// for a blank screen and in the graphics mode.
std::string standing_text(const Screen& screen);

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
