#include "frame.h"

#include <algorithm>
#include <tuple>

#include "cp437.h"

namespace pccon::terminal {

namespace {

int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

void append_number(std::string& out, int n) {
  char buffer[12];
  int k = 0;
  do {
    buffer[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out += buffer[--k];
}

// ESC [ n final, the count left out where it is 1.
int csi_length(int n) { return 3 + (n != 1 ? digits(n) : 0); }
void append_csi(std::string& out, int n, char final) {
  out += "\x1B[";
  if (n != 1) append_number(out, n);
  out += final;
}

// One way of moving along an axis: its length and how to write it.
struct Step {
  enum class Kind { none, carriage_return, absolute, repeat, relative } kind = Kind::none;
  int count = 0;
  char final = 0;   // of the absolute or relative form; the repeated byte
  int length = 0;
  void append(std::string& out) const {
    switch (kind) {
      case Kind::none: break;
      case Kind::carriage_return: out += '\r'; break;
      case Kind::repeat: out.append(static_cast<std::size_t>(count), final); break;
      case Kind::absolute:
      case Kind::relative: append_csi(out, count, final); break;
    }
  }
};

// The shorter of two steps; the first where they are as long.
const Step& shorter(const Step& a, const Step& b) { return b.length < a.length ? b : a; }

Step csi_step(Step::Kind kind, int n, char final) { return {kind, n, final, csi_length(n)}; }

}  // namespace

void append_cursor_move(std::string& out, int from_row, int from_column, int row, int column) {
  // The absolute move.
  const int absolute = 3 + (row != 0 || column != 0 ? digits(row + 1) : 0) +
                       (column != 0 ? 1 + digits(column + 1) : 0);
  // The two axes apart: the column by CR, backspaces, CUF/CUB or CHA; the row by line
  // feeds, CUU or VPA. Output processing is off, so a line feed keeps the column.
  Step across = column == 0 ? Step{Step::Kind::carriage_return, 0, 0, 1}
                            : csi_step(Step::Kind::absolute, column + 1, 'G');
  if (from_column == column) {
    across = Step{};
  } else if (from_column > column && from_column >= 0) {
    const int n = from_column - column;
    across = shorter(across, shorter(Step{Step::Kind::repeat, n, '\b', n},
                                     csi_step(Step::Kind::relative, n, 'D')));
  } else if (from_column >= 0) {
    across = shorter(across, csi_step(Step::Kind::relative, column - from_column, 'C'));
  }
  Step down = csi_step(Step::Kind::absolute, row + 1, 'd');
  if (from_row == row) {
    down = Step{};
  } else if (from_row >= 0 && from_row < row) {
    const int n = row - from_row;
    down = shorter(down, shorter(Step{Step::Kind::repeat, n, '\n', n},
                                 csi_step(Step::Kind::relative, n, 'B')));
  } else if (from_row > row) {
    down = shorter(down, csi_step(Step::Kind::relative, from_row - row, 'A'));
  }
  if (across.length + down.length < absolute) {
    across.append(out);
    down.append(out);
    return;
  }
  out += "\x1B[";
  if (row != 0 || column != 0) append_number(out, row + 1);
  if (column != 0) {
    out += ';';
    append_number(out, column + 1);
  }
  out += 'H';
}

std::string cursor_move(int from_row, int from_column, int row, int column) {
  std::string out;
  append_cursor_move(out, from_row, from_column, row, column);
  return out;
}

void FrameWriter::invalidate() {
  valid_ = false;
  pen_ = Pen{};
  cursor_visible_.reset();
}

void FrameWriter::set_colours(std::string& out, const TermCell& cell, Pen& pen) const {
  // A blank shows only its background: its foreground can stay as it is.
  const bool fg = cell.glyph != U' ' && pen.fg != cell.fg;
  const bool bg = pen.bg != cell.bg;
  if (!fg && !bg) return;
  out += "\x1B[";
  if (fg) out += sgr_foreground(cell.fg, depth_);
  if (fg && bg) out += ';';
  if (bg) out += sgr_background(cell.bg, depth_);
  out += 'm';
  if (fg) pen.fg = cell.fg;
  if (bg) pen.bg = cell.bg;
}

std::string FrameWriter::write_cells(const Frame& frame, const std::vector<int>& order, bool full,
                                     Pen& pen) const {
  std::string out;
  out.reserve(order.size() * 8);
  std::vector<bool>& written = written_;
  written.assign(frame.cells.size(), false);
  std::string move;
  for (const int index : order) {
    if (written[static_cast<std::size_t>(index)]) continue;
    const int r = index / frame.columns, c = index % frame.columns;
    const TermCell& cell = frame.at(r, c);
    move.clear();
    append_cursor_move(move, pen.row, pen.column, r, c);
    if (pen.row == r && pen.column >= 0 && pen.column < c) {
      // Rewriting a few unchanged cells can be shorter than a cursor move.
      std::string gap;
      bool same_colours = true;
      for (int k = pen.column; k < c && same_colours; ++k) {
        const TermCell& g = frame.at(r, k);
        same_colours = pen.bg == g.bg && (g.glyph == U' ' || pen.fg == g.fg);
        append_utf8(gap, g.glyph);
      }
      if (same_colours && gap.size() <= move.size()) {
        out += gap;
        for (int k = pen.column; k < c; ++k) written[static_cast<std::size_t>(r * frame.columns + k)] = true;
      } else {
        out += move;
      }
    } else {
      out += move;
    }
    set_colours(out, cell, pen);
    const std::size_t before = out.size();
    append_utf8(out, cell.glyph);
    written[static_cast<std::size_t>(index)] = true;
    int end = c;  // the last column written
    if (repeat_) {
      // The same cell again and again (a frame edge, a rule): one character and a count,
      // where that is shorter than the characters themselves.
      int run = 0;
      while (c + 1 + run < frame.columns && frame.at(r, c + 1 + run) == cell) ++run;
      // Cells at the end of the run that the terminal shows already need no writing.
      while (!full && run > 0 && shown_.at(r, c + run) == cell) --run;
      const auto count_length = static_cast<std::size_t>(3 + digits(run));
      if (run > 0 && count_length < static_cast<std::size_t>(run) * (out.size() - before)) {
        out += "\x1B[";
        append_number(out, run);
        out += 'b';
        for (int k = 1; k <= run; ++k) written[static_cast<std::size_t>(index + k)] = true;
        end = c + run;
      }
    }
    pen.row = r;
    // With autowrap off the cursor stays in the last column once it is written.
    pen.column = std::min(end + 1, frame.columns - 1);
  }
  return out;
}

std::string FrameWriter::update(const Frame& frame) {
  std::string out;
  const bool full = !valid_ || shown_.columns != frame.columns || shown_.rows != frame.rows;
  if (full) {
    out += "\x1B[0m";
    pen_.fg.reset();
    pen_.bg.reset();
  }
  if (!frame.cursor_visible && cursor_visible_ != false) {
    out += "\x1B[?25l";
    cursor_visible_ = false;
  }

  std::vector<int> by_rows;
  for (int i = 0; i < static_cast<int>(frame.cells.size()); ++i)
    if (full || frame.cells[static_cast<std::size_t>(i)] != shown_.cells[static_cast<std::size_t>(i)])
      by_rows.push_back(i);

  // Three orders of the same cells, and the shortest writing wins: row by row; row by row
  // one colour pair after the other (a colour change can cost more than several moves);
  // and colour by colour column by column (the two edges of a frame). A whole new picture
  // goes row by row.
  std::vector<std::vector<int>> orders{by_rows};
  if (!full && by_rows.size() > 1) {
    // Colour pairs in the order they first appear (a picture has only a few).
    std::vector<std::pair<int, int>> pairs;
    const auto rank = [&](int index) {
      const TermCell& cell = frame.cells[static_cast<std::size_t>(index)];
      // A blank needs only its background.
      const std::pair<int, int> key{cell.glyph == U' ' ? -1 : cell.fg.pc, cell.bg.pc};
      const auto it = std::find(pairs.begin(), pairs.end(), key);
      if (it != pairs.end()) return static_cast<int>(it - pairs.begin());
      pairs.push_back(key);
      return static_cast<int>(pairs.size()) - 1;
    };
    std::vector<std::tuple<int, int, int, int>> keyed;  // rank, column, row, index
    for (const int i : by_rows) keyed.emplace_back(rank(i), i % frame.columns, i / frame.columns, i);
    std::vector<int> by_colours, by_columns;
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    for (const auto& k : keyed) by_colours.push_back(std::get<3>(k));
    std::sort(keyed.begin(), keyed.end());
    for (const auto& k : keyed) by_columns.push_back(std::get<3>(k));
    orders.push_back(std::move(by_colours));
    orders.push_back(std::move(by_columns));
  }

  std::optional<std::string> best;
  Pen best_pen;
  for (const auto& order : orders) {
    Pen pen = pen_;
    std::string bytes = write_cells(frame, order, full, pen);
    if (frame.cursor_visible && (pen.row != frame.cursor_row || pen.column != frame.cursor_column)) {
      append_cursor_move(bytes, pen.row, pen.column, frame.cursor_row, frame.cursor_column);
      pen.row = frame.cursor_row;
      pen.column = frame.cursor_column;
    }
    if (!best || bytes.size() < best->size()) {
      best = std::move(bytes);
      best_pen = pen;
    }
  }
  out += *best;
  pen_ = best_pen;
  if (frame.cursor_visible && cursor_visible_ != true) {
    out += "\x1B[?25h";
    cursor_visible_ = true;
  }
  if (full) {
    shown_ = frame;
  } else {
    shown_.cursor_visible = frame.cursor_visible;
    shown_.cursor_row = frame.cursor_row;
    shown_.cursor_column = frame.cursor_column;
    for (const int i : by_rows) shown_.cells[static_cast<std::size_t>(i)] = frame.cells[static_cast<std::size_t>(i)];
  }
  valid_ = true;
  return out;
}

}  // namespace pccon::terminal
