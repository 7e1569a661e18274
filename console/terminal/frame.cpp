#include "frame.h"

#include "cp437.h"

namespace pccon::terminal {

namespace {

std::string csi(int n, char final) {
  std::string s = "\x1B[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

}  // namespace

void FrameWriter::invalidate() {
  valid_ = false;
  fg_.reset();
  bg_.reset();
  row_ = column_ = -1;
  cursor_visible_.reset();
}

void FrameWriter::move_to(std::string& out, int row, int column) const {
  std::string best = "\x1B[";
  if (row != 0 || column != 0) best += std::to_string(row + 1);
  if (column != 0) best += ';' + std::to_string(column + 1);
  best += 'H';
  const auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row_ == row && column_ >= 0) {
    if (column == 0) consider("\r");
    else if (column > column_) consider(csi(column - column_, 'C'));
    else if (column < column_) consider(csi(column_ - column, 'D'));
  }
  if (row_ >= 0 && column_ >= 0 && row == row_ + 1) {
    if (column == 0) consider("\r\n");
    else if (column == column_) consider("\n");
  }
  out += best;
}

void FrameWriter::set_colours(std::string& out, const TermCell& cell) {
  // A blank shows only its background: its foreground can stay as it is.
  const bool fg = cell.glyph != U' ' && fg_ != cell.fg;
  const bool bg = bg_ != cell.bg;
  if (!fg && !bg) return;
  out += "\x1B[";
  if (fg) out += sgr_foreground(cell.fg, depth_);
  if (fg && bg) out += ';';
  if (bg) out += sgr_background(cell.bg, depth_);
  out += 'm';
  if (fg) fg_ = cell.fg;
  if (bg) bg_ = cell.bg;
}

std::string FrameWriter::update(const Frame& frame) {
  std::string out;
  const bool full = !valid_ || shown_.columns != frame.columns || shown_.rows != frame.rows;
  if (full) {
    out += "\x1B[0m";
    fg_.reset();
    bg_.reset();
  }
  if (!frame.cursor_visible && cursor_visible_ != false) {
    out += "\x1B[?25l";
    cursor_visible_ = false;
  }
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.columns; ++c) {
      const TermCell& cell = frame.at(r, c);
      if (!full && cell == shown_.at(r, c)) continue;
      if (row_ == r && column_ >= 0 && column_ < c) {
        // Rewriting a few unchanged cells can be shorter than a cursor move.
        std::string gap;
        bool same_colours = true;
        for (int k = column_; k < c && same_colours; ++k) {
          const TermCell& g = frame.at(r, k);
          same_colours = bg_ == g.bg && (g.glyph == U' ' || fg_ == g.fg);
          append_utf8(gap, g.glyph);
        }
        std::string move;
        move_to(move, r, c);
        out += same_colours && gap.size() <= move.size() ? gap : move;
      } else if (row_ != r || column_ != c) {
        move_to(out, r, c);
      }
      set_colours(out, cell);
      const std::size_t before = out.size();
      append_utf8(out, cell.glyph);
      row_ = r;
      column_ = c + 1;
      if (repeat_) {
        // The same cell again and again (a frame edge, a rule): one character and a count,
        // where that is shorter than the characters themselves.
        int run = 0;
        while (c + 1 + run < frame.columns && frame.at(r, c + 1 + run) == cell) ++run;
        // Cells at the end of the run that the terminal shows already need no writing.
        while (!full && run > 0 && shown_.at(r, c + run) == cell) --run;
        const std::string count = "\x1B[" + std::to_string(run) + "b";
        if (run > 0 && count.size() < static_cast<std::size_t>(run) * (out.size() - before)) {
          out += count;
          c += run;
          column_ = c + 1;
        }
      }
      // Where the cursor stands after the last column differs between terminals.
      if (column_ >= frame.columns) row_ = column_ = -1;
    }
  }
  if (frame.cursor_visible) {
    if (row_ != frame.cursor_row || column_ != frame.cursor_column) {
      move_to(out, frame.cursor_row, frame.cursor_column);
      row_ = frame.cursor_row;
      column_ = frame.cursor_column;
    }
    if (cursor_visible_ != true) {
      out += "\x1B[?25h";
      cursor_visible_ = true;
    }
  }
  shown_ = frame;
  valid_ = true;
  return out;
}

}  // namespace pccon::terminal
