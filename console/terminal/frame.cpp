#include "terminal/frame.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "core/cp437.h"
#include "terminal/glyphs.h"

namespace pccon::terminal {

namespace {

// The first of `n` cells from `a` and `b` that differ, or n: a cell's members read as one
// word where it is laid out as one (no byte but the padding after `blink` left out).
std::size_t first_difference(const TermCell* a, const TermCell* b, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little && sizeof(TermCell) == 8 &&
                offsetof(TermCell, fg) == 4 && offsetof(TermCell, bg) == 5 &&
                offsetof(TermCell, blink) == 6 && sizeof(Colour) == 1 && sizeof(bool) == 1) {
    constexpr std::uint64_t members = 0x00FFFFFFFFFFFFFFull;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if ((x ^ y) & members) return i;
    }
    return n;
  } else {
    return static_cast<std::size_t>(std::mismatch(a, a + n, b).first - a);
  }
}

bool same_cells(const TermCell* a, const TermCell* b, std::size_t n) {
  return first_difference(a, b, n) == n;
}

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

std::string FrameWriter::move_in(const Frame& frame, int from_row, int from_column, int row, int column) {
  // A row of double width holds the cursor within its half: moves that keep the column
  // (line feeds, up and down) could lose it there, so near such rows the move is whole.
  if (from_row == row && from_column == column && row >= 0 && column >= 0 &&
      !(column > 0 && frame.double_row(row)))
    return {};  // the cursor is there (the next cell of a run of changes)
  if (from_row >= 0 && from_column >= 0 && column > 0) {
    for (int r = std::min(from_row, row); r <= std::max(from_row, row); ++r)
      if (frame.double_row(r)) return cursor_move(-1, -1, row, column);
  }
  return cursor_move(from_row, from_column, row, column);
}

FrameWriter::Shown FrameWriter::shown() const {
  Shown s;
  s.frame_ = shown_;
  s.pen_ = pen_;
  s.valid_ = valid_;
  s.cursor_visible_ = cursor_visible_;
  return s;
}

void FrameWriter::restore(const Shown& s) {
  shown_ = s.frame_;
  pen_ = s.pen_;
  valid_ = s.valid_;
  cursor_visible_ = s.cursor_visible_;
}

void FrameWriter::invalidate() {
  valid_ = false;
  pen_ = Pen{};
  cursor_visible_.reset();
}

namespace {

unsigned mono_attributes(const TermCell& cell) {
  const bool blank = cell.glyph == U' ';
  const MonoLook look = mono_look(cell.fg, cell.bg, blank);
  return (look.bold ? 1u : 0u) | (look.reverse ? 2u : 0u) | (cell.blink && !blank ? 4u : 0u);
}

}  // namespace

bool FrameWriter::pen_fits(const TermCell& cell, const Pen& pen) const {
  if (depth_ == ColourDepth::monochrome) {
    if (!pen.attributes) return false;
    // A blank shows only whether it is reversed.
    const unsigned mask = cell.glyph == U' ' ? 2u : 7u;
    return (*pen.attributes & mask) == (mono_attributes(cell) & mask);
  }
  return pen.bg == cell.bg && (cell.glyph == U' ' || pen.fg == cell.fg);
}

void FrameWriter::set_colours(std::string& out, const TermCell& cell, Pen& pen) const {
  if (depth_ == ColourDepth::monochrome) {
    if (pen_fits(cell, pen)) return;
    const unsigned bits = mono_attributes(cell);
    out += "\x1B[0";
    if (bits & 1u) out += ";1";
    if (bits & 4u) out += ";5";
    if (bits & 2u) out += ";7";
    out += 'm';
    pen.attributes = bits;
    return;
  }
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
  std::vector<std::uint8_t>& written = written_;
  written.assign(frame.cells.size(), 0);
  for (const int index : order) {
    if (written[static_cast<std::size_t>(index)]) continue;
    const int r = index / frame.columns, c = index % frame.columns;
    const TermCell& cell = frame.at(r, c);
    const std::string move = move_in(frame, pen.row, pen.column, r, c);
    if (pen.row == r && pen.column >= 0 && pen.column < c) {
      // Rewriting a few unchanged cells can be shorter than a cursor move.
      std::string gap;
      bool same_colours = true;
      bool gap_line_drawing = pen.line_drawing;
      // (Given up as soon as it is longer than the move.)
      for (int k = pen.column; k < c && same_colours && gap.size() <= move.size(); ++k) {
        const TermCell& g = frame.at(r, k);
        same_colours = pen_fits(g, pen);
        charset_.append(gap, g.glyph, gap_line_drawing);
      }
      if (same_colours && gap.size() <= move.size()) {
        out += gap;
        pen.line_drawing = gap_line_drawing;
        for (int k = pen.column; k < c; ++k) written[static_cast<std::size_t>(r * frame.columns + k)] = 1;
      } else {
        out += move;
      }
    } else {
      out += move;
    }
    set_colours(out, cell, pen);
    const std::size_t before = out.size();
    charset_.append(out, cell.glyph, pen.line_drawing);
    written[static_cast<std::size_t>(index)] = 1;
    int end = c;  // the last column written
    if (repeat_ || (repeat_ascii_ && cell.glyph >= U' ' && cell.glyph < 0x7F)) {
      // The same cell again and again (a frame edge, a rule): one character and a count,
      // where that is shorter than the characters themselves.
      int run = 0;
      while (c + 1 + run < frame.row_width(r) && frame.at(r, c + 1 + run) == cell) ++run;
      // Cells at the end of the run that the terminal shows already need no writing.
      while (!full && run > 0 && shown_.at(r, c + run) == cell) --run;
      const auto count_length = static_cast<std::size_t>(3 + digits(run));
      if (run > 0 && count_length < static_cast<std::size_t>(run) * (out.size() - before)) {
        out += "\x1B[";
        append_number(out, run);
        out += 'b';
        for (int k = 1; k <= run; ++k) written[static_cast<std::size_t>(index + k)] = 1;
        end = c + run;
      }
    }
    pen.row = r;
    // With autowrap off the cursor stays in the last column once it is written.
    pen.column = std::min(end + 1, frame.row_width(r) - 1);
  }
  return out;
}

namespace {

bool same_row(const Frame& a, int row_a, const Frame& b, int row_b) {
  if (a.double_row(row_a) != b.double_row(row_b)) return false;
  const std::size_t from_a = static_cast<std::size_t>(row_a) * static_cast<std::size_t>(a.columns);
  const std::size_t from_b = static_cast<std::size_t>(row_b) * static_cast<std::size_t>(b.columns);
  return same_cells(&a.cells[from_a], &b.cells[from_b], static_cast<std::size_t>(a.columns));
}

// Rows `top` to `bottom` (0-based) of the shown picture moved up by `by`.
struct RowMove {
  int top = 0, bottom = 0, by = 0;
};

// The move that saves rewriting the most rows, if one saves at least two.
std::optional<RowMove> find_row_move(const Frame& shown, const Frame& frame) {
  std::optional<RowMove> best;
  int best_gain = 1;
  // A move gains only rows that changed in place: with fewer than two there is none to
  // find (the common case of a picture that changes in a few cells).
  thread_local std::vector<std::uint8_t> changed;
  changed.assign(static_cast<std::size_t>(frame.rows), 0);
  int changed_rows = 0;
  for (int r = 0; r < frame.rows; ++r)
    if (!same_row(frame, r, shown, r)) changed[static_cast<std::size_t>(r)] = 1, ++changed_rows;
  if (changed_rows < 2) return best;
  for (int by = 1; by <= 3 && by < frame.rows; ++by) {
    // Nor can a move by `by` gain two rows unless two changed rows are found moved by it.
    int moved_changed = 0;
    for (int r = 0; r < frame.rows - by && moved_changed < 2; ++r)
      if (changed[static_cast<std::size_t>(r)] && same_row(frame, r, shown, r + by)) ++moved_changed;
    if (moved_changed < 2) continue;
    int start = -1, gain = 0;
    for (int r = 0; r <= frame.rows - by; ++r) {
      const bool moved = r < frame.rows - by && same_row(frame, r, shown, r + by);
      if (moved) {
        if (start < 0) start = r, gain = 0;
        if (changed[static_cast<std::size_t>(r)]) ++gain;
        continue;
      }
      if (start >= 0 && gain > best_gain) {
        best_gain = gain;
        best = RowMove{start, r - 1 + by, by};
      }
      start = -1;
    }
  }
  return best;
}

}  // namespace

std::string FrameWriter::scroll_rows(const Frame& frame, int top, int bottom, int by) {
  const RowMove to_move{top, bottom, by};
  const RowMove* move = &to_move;
  // Scrolling region, the cursor to its last row, line feeds, the whole screen again
  // (each setting of the region puts the cursor home).
  std::string out = "\x1B[" + std::to_string(move->top + 1) + ';' + std::to_string(move->bottom + 1) + 'r';
  out += cursor_move(0, 0, move->bottom, 0);
  out.append(static_cast<std::size_t>(move->by), '\n');
  out += "\x1B[r";
  // What the terminal shows then: the rows moved, the new ones blank in the pen's
  // background where the terminal fills them so, else unknown.
  const auto width = static_cast<std::ptrdiff_t>(shown_.columns);
  auto row_start = [&](int r) { return shown_.cells.begin() + r * width; };
  std::copy(row_start(move->top + move->by), row_start(move->bottom + 1), row_start(move->top));
  // A row's width moves with it; the new rows are of single width.
  for (int r = move->top; r <= move->bottom; ++r)
    shown_.double_width[static_cast<std::size_t>(r)] = r + move->by <= move->bottom && shown_.double_row(r + move->by);
  const bool known = background_erase_ && depth_ != ColourDepth::monochrome && pen_.bg;
  for (int r = move->bottom + 1 - move->by; r <= move->bottom; ++r) {
    for (int c = 0; c < shown_.columns; ++c) {
      const TermCell& wanted = frame.at(r, c);
      // A blank shows no foreground: one in the pen's background is what is wanted.
      const bool blank = known && wanted.glyph == U' ' && wanted.bg == *pen_.bg;
      shown_.at(r, c) = blank ? wanted : TermCell{U'\uFFFF', Colour{0}, Colour{0}};
    }
  }
  pen_.row = pen_.column = 0;
  return out;
}

void keep_to_charset(Frame& frame, const Charset& charset) {
  if (charset.utf8()) return;
  // How much of a cell each block character covers, in sub-cells of its style.
  static const std::map<char32_t, std::pair<int, int>> coverage = [] {
    std::map<char32_t, std::pair<int, int>> m;
    for (const BlockStyle style : {BlockStyle::quadrants, BlockStyle::sextants, BlockStyle::octants}) {
      const int subs = block_rows(style) * 2;
      for (unsigned mask = 1; mask + 1 < (1u << subs); ++mask)
        m.try_emplace(block_glyph(style, mask), std::popcount(mask), subs);
    }
    m[U'█'] = {1, 1};
    return m;
  }();
  for (TermCell& cell : frame.cells) {
    const auto it = coverage.find(cell.glyph);
    if (it == coverage.end() || charset.shows(cell.glyph)) continue;
    const auto [covered, of] = it->second;
    cell = TermCell{U' ', cell.fg, 2 * covered >= of ? cell.fg : cell.bg, cell.blink};
  }
}

std::string FrameWriter::update(const Frame& frame) {
  if (charset_.utf8()) return write_frame(frame);
  fitted_ = frame;
  keep_to_charset(fitted_, charset_);
  return write_frame(fitted_);
}

std::string FrameWriter::write_frame(const Frame& frame) {
  const bool full = !valid_ || shown_.columns != frame.columns || shown_.rows != frame.rows;
  std::optional<RowMove> move;
  if (!full && scroll_) move = find_row_move(shown_, frame);
  // Rows of double width are left out: terminals differ in whether they move with it.
  for (int r = move ? move->top : 0; move && r <= move->bottom; ++r)
    if (shown_.double_row(r) || frame.double_row(r)) move.reset();
  if (!move) {
    std::string out = write_changes(frame);
    take_shown(frame, full);
    valid_ = true;
    return out;
  }
  // With a move of rows and without, and the shorter wins. Writing the changes leaves
  // what the terminal shows as it was; the move changes only the rows it takes, so they
  // alone are kept to go back to.
  const auto width = static_cast<std::ptrdiff_t>(shown_.columns);
  moved_rows_.assign(shown_.cells.begin() + move->top * width,
                     shown_.cells.begin() + (move->bottom + 1) * width);
  const std::vector<bool> widths_before = shown_.double_width;
  const Pen pen_before = pen_;
  const std::optional<bool> cursor_before = cursor_visible_;
  std::string scrolled = scroll_rows(frame, move->top, move->bottom, move->by);
  scrolled += write_changes(frame);
  const Pen pen_scrolled = pen_;
  const std::optional<bool> cursor_scrolled = cursor_visible_;
  std::copy(moved_rows_.begin(), moved_rows_.end(), shown_.cells.begin() + move->top * width);
  shown_.double_width = widths_before;
  pen_ = pen_before;
  cursor_visible_ = cursor_before;
  std::string plain = write_changes(frame);
  if (plain.size() > scrolled.size()) {
    pen_ = pen_scrolled;
    cursor_visible_ = cursor_scrolled;
    plain = std::move(scrolled);
  }
  take_shown(frame, false);
  return plain;
}

void FrameWriter::take_shown(const Frame& frame, bool full) {
  if (full) {
    shown_ = frame;
    return;
  }
  // Only the cells write_changes found changed (whole rows where their width changed).
  for (const int i : changed_) shown_.cells[static_cast<std::size_t>(i)] = frame.cells[static_cast<std::size_t>(i)];
  const auto width = static_cast<std::ptrdiff_t>(frame.columns);
  for (const int r : whole_rows_)
    std::copy_n(frame.cells.begin() + r * width, width, shown_.cells.begin() + r * width);
  shown_.double_width = frame.double_width;
  shown_.cursor_visible = frame.cursor_visible;
  shown_.cursor_row = frame.cursor_row;
  shown_.cursor_column = frame.cursor_column;
}

std::string FrameWriter::write_changes(const Frame& frame) {
  std::string out;
  const bool full = !valid_ || shown_.columns != frame.columns || shown_.rows != frame.rows;
  if (full) {
    out += "\x1B[0m";
    if (!charset_.utf8()) out += "\x1B(B";
    pen_.fg.reset();
    pen_.bg.reset();
    pen_.attributes = 0;
    pen_.line_drawing = false;
  }
  if (!frame.cursor_visible && cursor_visible_ != false) {
    out += "\x1B[?25l";
    cursor_visible_ = false;
  }

  // Rows whose width changes: DECDWL or DECSWL on the row, then all of it anew (the
  // terminal does not keep what such a row showed).
  std::vector<bool> whole_row(static_cast<std::size_t>(frame.rows), full);
  for (int r = 0; r < frame.rows; ++r) {
    // (After a resize the terminal may keep the widths its rows had.)
    const bool was = r < shown_.rows && shown_.double_row(r);
    if (frame.double_row(r) == was && !(full && frame.double_row(r))) continue;
    out += cursor_move(pen_.row, pen_.column, r, 0);
    out += frame.double_row(r) ? "\x1B#6" : "\x1B#5";
    pen_.row = r;
    pen_.column = 0;
    whole_row[static_cast<std::size_t>(r)] = true;
  }

  std::vector<int>& by_rows = changed_;
  by_rows.clear();
  whole_rows_.clear();
  for (int r = 0; r < frame.rows; ++r) {
    const int first = r * frame.columns;
    const int end = first + frame.row_width(r);  // not beyond a double row's end
    if (whole_row[static_cast<std::size_t>(r)]) {
      for (int i = first; i < end; ++i) by_rows.push_back(i);
      whole_rows_.push_back(r);
      continue;
    }
    for (int i = first; i < end; ++i) {
      // (Equal stretches skipped a word a cell.)
      i += static_cast<int>(first_difference(&frame.cells[static_cast<std::size_t>(i)],
                                             &shown_.cells[static_cast<std::size_t>(i)],
                                             static_cast<std::size_t>(end - i)));
      if (i < end) by_rows.push_back(i);
    }
  }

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
    std::vector<int> ranks;
    ranks.reserve(by_rows.size());
    for (const int i : by_rows) ranks.push_back(rank(i));
    // Stable counting sorts of the positions in by_rows (which runs row by row, each
    // row from the left): by colour pair; and by column, then by colour pair, which
    // leaves them by pair, column and row.
    const auto counting_sort = [](const std::vector<int>& items, const auto& key, int keys) {
      std::vector<int> starts(static_cast<std::size_t>(keys) + 1, 0);
      for (const int item : items) ++starts[static_cast<std::size_t>(key(item)) + 1];
      for (int k = 0; k < keys; ++k) starts[static_cast<std::size_t>(k) + 1] += starts[static_cast<std::size_t>(k)];
      std::vector<int> sorted(items.size());
      for (const int item : items) sorted[static_cast<std::size_t>(starts[static_cast<std::size_t>(key(item))]++)] = item;
      return sorted;
    };
    std::vector<int> positions(by_rows.size());
    for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = static_cast<int>(k);
    const auto pair_of = [&](int k) { return ranks[static_cast<std::size_t>(k)]; };
    const auto column_of = [&](int k) { return by_rows[static_cast<std::size_t>(k)] % frame.columns; };
    const int pair_count = static_cast<int>(pairs.size());
    const std::vector<int> colour_order = counting_sort(positions, pair_of, pair_count);
    const std::vector<int> column_order =
        counting_sort(counting_sort(positions, column_of, frame.columns), pair_of, pair_count);
    std::vector<int> by_colours, by_columns;
    by_colours.reserve(by_rows.size());
    by_columns.reserve(by_rows.size());
    for (const int k : colour_order) by_colours.push_back(by_rows[static_cast<std::size_t>(k)]);
    for (const int k : column_order) by_columns.push_back(by_rows[static_cast<std::size_t>(k)]);
    // An order the same as one before writes the same bytes: it is not written again
    // (all the changes in one colour pair keep the cells row by row).
    for (std::vector<int>* order : {&by_colours, &by_columns})
      if (std::find(orders.begin(), orders.end(), *order) == orders.end()) orders.push_back(std::move(*order));
  }

  std::optional<std::string> best;
  Pen best_pen;
  for (const auto& order : orders) {
    Pen pen = pen_;
    std::string bytes = write_cells(frame, order, full, pen);
    if (frame.cursor_visible && (pen.row != frame.cursor_row || pen.column != frame.cursor_column)) {
      bytes += move_in(frame, pen.row, pen.column, frame.cursor_row, frame.cursor_column);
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
  if (pen_.line_drawing) {
    // Between pictures G0 is the plain set again: a suspend or the end find it so.
    out += "\x1B(B";
    pen_.line_drawing = false;
  }
  if (frame.cursor_visible && cursor_visible_ != true) {
    out += "\x1B[?25h";
    cursor_visible_ = true;
  }
  valid_ = true;
  return out;
}

}  // namespace pccon::terminal
