// A picture of the whole terminal, cell by cell, and the writer that brings the
// terminal from the picture it shows to the next one with the fewest bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "colours.h"

namespace pccon::terminal {

struct TermCell {
  char32_t glyph = U' ';
  Colour fg{7};
  Colour bg{0};
  bool operator==(const TermCell&) const = default;
};

struct Frame {
  int columns = 0;
  int rows = 0;
  std::vector<TermCell> cells;  // row by row
  bool cursor_visible = false;
  int cursor_row = 0;  // 0-based
  int cursor_column = 0;

  void reset(int new_columns, int new_rows, TermCell fill = {}) {
    columns = new_columns;
    rows = new_rows;
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), fill);
    cursor_visible = false;
    cursor_row = cursor_column = 0;
  }
  TermCell& at(int row, int column) {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column)];
  }
  const TermCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                 static_cast<std::size_t>(column)];
  }
};

// Keeps what the terminal shows and writes only the cells that change. The terminal
// must have autowrap off, so writing the last column never scrolls and leaves the
// cursor in that column.
class FrameWriter {
 public:
  // `repeat`: the terminal has REP (CSI n b, repeat the last character), so a run of
  // equal cells is written as one character and a count.
  explicit FrameWriter(ColourDepth depth, bool repeat = false) : depth_(depth), repeat_(repeat) {}

  // The bytes that turn the terminal's picture into `frame`; empty when nothing changed.
  std::string update(const Frame& frame);
  // Forgets what the terminal shows (at the start, after a resize or a suspend): the
  // next update writes every cell.
  void invalidate();
  // Something else has moved the cursor (a picture): the next move is absolute.
  void forget_cursor() { pen_.row = pen_.column = -1; }

 private:
  // What the terminal writes with and where its cursor is; unknown colours are empty,
  // an unknown row or column is -1.
  struct Pen {
    std::optional<Colour> fg, bg;
    int row = -1, column = -1;
  };

  // The changed cells written in `order` (cell indexes) from `pen`, which is moved on.
  std::string write_cells(const Frame& frame, const std::vector<int>& order, bool full,
                          Pen& pen) const;
  void set_colours(std::string& out, const TermCell& cell, Pen& pen) const;

  ColourDepth depth_;
  bool repeat_;
  Frame shown_;
  bool valid_ = false;
  Pen pen_;
  std::optional<bool> cursor_visible_;
};

// The shortest sequence that takes the cursor from `from_row`, `from_column` (0-based, -1 where
// unknown) to `row`, `column`: an absolute move, or line feeds, backspaces, a carriage
// return and relative or one-axis moves where they are shorter.
std::string cursor_move(int from_row, int from_column, int row, int column);

}  // namespace pccon::terminal
