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
// must have autowrap off, so writing the last column never scrolls.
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
  ColourDepth depth() const { return depth_; }

 private:
  void move_to(std::string& out, int row, int column) const;
  void set_colours(std::string& out, const TermCell& cell);

  ColourDepth depth_;
  bool repeat_;
  Frame shown_;
  bool valid_ = false;
  std::optional<Colour> fg_, bg_;  // the colours the terminal writes with; none: unknown
  int row_ = -1, column_ = -1;     // where the terminal's cursor is; -1: unknown
  std::optional<bool> cursor_visible_;
};

}  // namespace pccon::terminal
