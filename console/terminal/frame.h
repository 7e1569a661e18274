// A picture of the whole terminal, cell by cell, and the writer that brings the
// terminal from the picture it shows to the next one with the fewest bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/charset.h"
#include "terminal/colours.h"

namespace pccon::terminal {

struct TermCell {
  char32_t glyph = U' ';
  Colour fg{7};
  Colour bg{0};
  bool blink = false;  // the terminal's blink attribute (only where there are no colours)
  bool operator==(const TermCell&) const = default;
};

struct Frame {
  int columns = 0;
  int rows = 0;
  std::vector<TermCell> cells;  // row by row
  // Rows of characters twice as wide (DECDWL): such a row has columns / 2 cells, the
  // first of its row in `cells`; the cursor's column counts those.
  std::vector<bool> double_width;
  bool cursor_visible = false;
  int cursor_row = 0;  // 0-based
  int cursor_column = 0;
  bool operator==(const Frame&) const = default;

  void reset(int new_columns, int new_rows, TermCell fill = {}) {
    columns = new_columns;
    rows = new_rows;
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), fill);
    double_width.assign(static_cast<std::size_t>(rows), false);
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
  bool double_row(int row) const {
    return static_cast<std::size_t>(row) < double_width.size() && double_width[static_cast<std::size_t>(row)];
  }
  // The cells of a row: all columns, or half of them in a row of double width.
  int row_width(int row) const { return double_row(row) ? columns / 2 : columns; }
};

// Keeps what the terminal shows and writes only the cells that change. The terminal
// must have autowrap off, so writing the last column never scrolls and leaves the
// cursor in that column.
class FrameWriter {
 public:
  // `repeat`: the terminal has REP (CSI n b, repeat the last character), so a run of
  // equal cells is written as one character and a count.
  // `scroll`: the terminal has a scrolling region (DECSTBM), so rows that move up
  // together (a text scrolling) are moved by the terminal, and only the rest is written;
  // `background_erase`: the rows it brings in are blanks in the current background.
  explicit FrameWriter(ColourDepth depth, bool repeat = false, bool scroll = false,
                       bool background_erase = false)
      : depth_(depth), repeat_(repeat), scroll_(scroll), background_erase_(background_erase) {}

  // The bytes that turn the terminal's picture into `frame`; empty when nothing changed.
  std::string update(const Frame& frame);
  // Forgets what the terminal shows (at the start, after a resize or a suspend): the
  // next update writes every cell.
  void invalidate();
  // REP after ASCII characters only (a terminal that repeats no other), where `repeat`
  // is not given: a run of blanks in one background, such as a row brought in by a
  // scroll on a terminal that fills it with its default colours, is then short.
  void set_repeat_ascii(bool on) { repeat_ascii_ = on; }
  // The locale's character set, which the characters are written in: the one place
  // that fits the frames to it (keep_to_charset, then lines and letters from the
  // line-drawing set or in ASCII).
  void set_charset(const Charset& charset) { charset_ = charset; }
  const Charset& charset() const { return charset_; }
  // Something else has moved the cursor (a picture): the next move is absolute.
  void forget_cursor() { pen_.row = pen_.column = -1; }

 private:
  // What the terminal writes with and where its cursor is; unknown colours are empty,
  // an unknown row or column is -1.
  struct Pen {
    std::optional<Colour> fg, bg;
    std::optional<unsigned> attributes;  // monochrome: bold 1, reverse 2, blink 4
    bool line_drawing = false;           // G0 is the line-drawing set
    int row = -1, column = -1;
    bool operator==(const Pen&) const = default;
  };

 public:
  // What the terminal shows as the writer knows it, to come back to where bytes written
  // before are written again (the same steps of a picture once more).
  class Shown {
    friend class FrameWriter;
    Frame frame_;
    Pen pen_;
    bool valid_ = false;
    std::optional<bool> cursor_visible_;

   public:
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const;
  void restore(const Shown& shown);

 private:

  // The shortest move that is sure in `frame` (rows of double width clamp the column).
  static std::string move_in(const Frame& frame, int from_row, int from_column, int row, int column);
  // True when `cell` can be written with the pen's colours as they are.
  bool pen_fits(const TermCell& cell, const Pen& pen) const;
  // The changed cells written in `order` (cell indexes) from `pen`, which is moved on.
  std::string write_cells(const Frame& frame, const std::vector<int>& order, bool full,
                          Pen& pen) const;
  // update() for a frame the character set shows.
  std::string write_frame(const Frame& frame);
  // The cells that differ from `shown_`, in the shortest of the write orders (the pen
  // moved on; shown_ is left for the caller to set to `frame`).
  std::string write_changes(const Frame& frame);
  // shown_ becomes `frame` after write_changes (`full`: a whole new picture): only the
  // cells it found changed are taken over.
  void take_shown(const Frame& frame, bool full);
  // Moves rows `top` to `bottom` (0-based) up by `by` with the terminal's scrolling, in
  // shown_ too.
  std::string scroll_rows(const Frame& frame, int top, int bottom, int by);
  void set_colours(std::string& out, const TermCell& cell, Pen& pen) const;

  ColourDepth depth_;
  bool repeat_;
  bool repeat_ascii_ = false;
  bool scroll_;
  bool background_erase_;
  Charset charset_;
  Frame fitted_;  // the frame fitted to a character set without block characters
  mutable std::vector<std::uint8_t> written_;  // write_cells' marks, kept for their storage
  Frame shown_;
  std::vector<int> changed_;     // write_changes' changed cells, row by row
  std::vector<int> whole_rows_;  // and the rows whose width changed
  std::vector<TermCell> moved_rows_;  // update's copy of the rows a move takes, kept for its storage
  bool valid_ = false;
  Pen pen_;
  std::optional<bool> cursor_visible_;
};

// Where the locale's set has no block characters: each block cell becomes a blank in
// the colour that covers most of it (lines, corners and letters are left to the
// writer, which draws them from the line-drawing set or in ASCII).
void keep_to_charset(Frame& frame, const Charset& charset);

// The shortest sequence that takes the cursor from `from_row`, `from_column` (0-based, -1 where
// unknown) to `row`, `column`: an absolute move, or line feeds, backspaces, a carriage
// return and relative or one-axis moves where they are shorter.
std::string cursor_move(int from_row, int from_column, int row, int column);
// The same, appended to `out`.
void append_cursor_move(std::string& out, int from_row, int from_column, int row, int column);

}  // namespace pccon::terminal
