#include "core/screen.h"

#include <algorithm>
#include <cstdlib>

#include "core/errors.h"
#include "fonts/fonts.h"

namespace pccon {

namespace {
void require(bool ok) {
  if (!ok) throw ConsoleError(illegal_function_call);
}
}  // namespace

void Screen::refuse() { throw ConsoleError(illegal_function_call); }

Screen::Screen() { clear(); }

void Screen::set_border(int colour) {
  border_ = colour & 15;
  touch();
}

void Screen::clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  cells_.fill(blank);
  pixels_.fill(0);
  mark_all();
  row_ = 1;
  column_ = 1;
  scroll_held_ = false;
  touch();
}

void Screen::place_cursor(int row, int column) {
  require(row >= 1 && row <= rows && column >= 1 && column <= width());
  row_ = row;
  column_ = column;
  scroll_held_ = false;
  touch();
}

void Screen::release_held_scroll() {
  if (!scroll_held_) return;
  scroll_held_ = false;
  scroll_up();
  row_ = 24;
  column_ = 1;
}

void Screen::scroll_up() {
  // Rows 1..24 move up by one; row 25 never scrolls.
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
  // (Rows 2..24 lie one after the other: one move.)
  std::copy_n(&cells_[index(2, 1)], 23 * max_columns, &cells_[index(1, 1)]);
  // Row 24 blank: eight cells, then copies of them (fewer steps than cell by cell).
  Cell* const row = &cells_[index(24, 1)];
  std::fill_n(row, 8, blank);
  static_assert(max_columns % 8 == 0);
  for (int k = 8; k < max_columns; k += 8) std::copy_n(row, 8, row + k);
  // The dots move only where they show: in the text modes they stay all 0 (nothing draws
  // them there, and every change of mode clears them).
  if (graphics()) {
    std::copy(pixels_.begin() + 8 * pixel_width, pixels_.begin() + 192 * pixel_width, pixels_.begin());
    std::fill(pixels_.begin() + 184 * pixel_width, pixels_.begin() + 192 * pixel_width, 0);
  }
  mark_all();
  ++scrolls_;
  touch();
}

void Screen::next_row() {
  if (row_ >= 24) {
    scroll_up();
    row_ = 24;
  } else {
    ++row_;
  }
  column_ = 1;
}

void Screen::end_line() {
  release_held_scroll();
  next_row();
  touch();
}

void Screen::paint_cell_dots(int row, int column, std::uint8_t code) {
  // A written text cell replaces all 64 dots of its cell; text shows in colour 3.
  const Glyph8x8& glyph = glyphs_8x8[code];
  const int x0 = (column - 1) * 8;
  const int y0 = (row - 1) * 8;
  bool changed = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      std::uint8_t& dot = pixels_[(y0 + y) * pixel_width + x0 + x];
      const std::uint8_t now = (glyph[y] & (0x80 >> x)) ? 3 : 0;
      changed |= dot != now;
      dot = now;
    }
  if (changed) mark(row, column);
}

void Screen::act(std::uint8_t code, const std::function<void()>& bell) {
  release_held_scroll();
  switch (code) {
    case 7:
      if (bell) bell();
      return;
    case 9:
      do put_glyph(' ');
      while (!scroll_held_ && column_ % 8 != 1);
      return;
    case 10:
    case 13:
      next_row();
      touch();
      return;
    case 11:
      row_ = 1;
      column_ = 1;
      touch();
      return;
    case 12:
      clear();
      return;
    case 28:  // right
      if (column_ < width()) ++column_;
      else if (row_ < 24) { ++row_; column_ = 1; }
      touch();
      return;
    case 29:  // left
      if (column_ > 1) --column_;
      else if (row_ > 1) { --row_; column_ = width(); }
      touch();
      return;
    case 30:  // up
      if (row_ > 1) --row_;
      touch();
      return;
    case 31:  // down
      if (row_ < 24) ++row_;
      touch();
      return;
    default:
      put_glyph(code);
  }
}

void Screen::write_glyph(std::uint8_t code) {
  release_held_scroll();
  put_glyph(code);
}

void Screen::write_fitted(std::string_view text, const std::function<void()>& bell) {
  // The line-fit rule: a text that does not fit in the rest of the row but fits in one
  // row starts on the next row.
  const auto length = static_cast<int>(text.size());
  const int rest = scroll_held_ ? width() : width() - column_ + 1;
  if (length > rest && length <= width()) end_line();
  write_characters(text, bell);
}

void Screen::write_characters(std::string_view text, const std::function<void()>& bell) {
  const auto* next = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = next + text.size();
  while (next != end) {
    if (acts(*next) || graphics()) {
      write_character(*next++, bell);
      continue;
    }
    if (scroll_held_) release_held_scroll();
    // The glyphs from here to the end of the row (or to a code that acts), as put_glyph
    // would write them one by one: each cell that changes is marked with the change count
    // its own write makes.
    const int last_column = width();
    const auto room = static_cast<std::size_t>(last_column - column_ + 1);
    const std::uint8_t* const stop = next + std::min(room, static_cast<std::size_t>(end - next));
    const int at = index(row_, column_);
    Cell* cell = &cells_[static_cast<std::size_t>(at)];
    std::uint64_t* mark = &cell_changes_[static_cast<std::size_t>(at)];
    const auto fg = static_cast<std::uint8_t>(fg_), bg = static_cast<std::uint8_t>(bg_);
    std::uint64_t count = changes_, latest = 0;
    const std::uint8_t* code = next;
    for (; code != stop && !acts(*code); ++code, ++cell, ++mark) {
      ++count;
      if (cell->code != *code || cell->fg != fg || cell->bg != bg) {
        *mark = count;
        latest = count;
      }
      *cell = Cell{*code, fg, bg};
    }
    if (latest != 0) row_changes_[static_cast<std::size_t>(row_ - 1)] = latest;
    changes_ = count;
    column_ += static_cast<int>(code - next);
    if (column_ > last_column) {
      // The last column was written: on to the next row, or the scroll waits on row 24 or 25.
      column_ = last_column;
      if (row_ < 24) {
        ++row_;
        column_ = 1;
      } else {
        scroll_held_ = true;
      }
    }
    next = code;
  }
}

void Screen::tab_to(int column) {
  require(column >= 1);
  const int target = (column - 1) % width() + 1;
  release_held_scroll();
  if (target < column_) next_row();
  while (column_ < target) put_glyph(' ');
  touch();
}

void Screen::set_mode(int mode, std::optional<bool> colour_switch) {
  require(mode == 0 || mode == 1);
  ScreenMode next = mode_;
  next.mode = mode;
  if (mode == 1) {
    next.width = 40;
    next.colour = true;
  } else {
    // The text mode keeps the width it finds; from graphics that is 40 columns.
    next.colour = colour_switch.value_or(false);
  }
  if (next == mode_) return;
  mode_ = next;
  reset_for_new_mode();
}

void Screen::set_width(int width) {
  require(width == 40 || width == 80);
  require(!(graphics() && width == 80));
  if (width == mode_.width) return;
  mode_.width = width;
  reset_for_new_mode();
}

void Screen::reset_for_new_mode() {
  // Setting a mode also resets the colour-select register, so the border goes black.
  fg_ = 7;
  bg_ = 0;
  border_ = 0;
  clear();
}

void Screen::plot(int x, int y, int colour) {
  if (x < 0 || x >= pixel_width || y < 0 || y >= pixel_height) return;
  std::uint8_t& dot = pixels_[y * pixel_width + x];
  const auto now = static_cast<std::uint8_t>(colour & 3);
  if (dot == now) return;
  dot = now;
  mark(y / 8 + 1, x / 8 + 1);
}

void Screen::draw_line(int x1, int y1, int x2, int y2, int colour,
                       std::optional<std::uint16_t> pattern) {
  const std::uint16_t bits = pattern.value_or(0xFFFF);
  int bit = 15;
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  if (dx == 0 || dy == 0) {
    // Along a row or a column (a box's edges): the same points, one step after another.
    const int step_x = dx == 0 ? 0 : sx, step_y = dy == 0 ? 0 : sy;
    for (int k = 0, x = x1, y = y1; k <= dx - dy; ++k, x += step_x, y += step_y) {
      if (bits & (1u << bit)) plot(x, y, colour);
      bit = bit == 0 ? 15 : bit - 1;
    }
    touch();
    return;
  }
  int error = dx + dy;
  int x = x1, y = y1;
  for (;;) {
    if (bits & (1u << bit)) plot(x, y, colour);
    bit = bit == 0 ? 15 : bit - 1;
    if (x == x2 && y == y2) break;
    const int twice = 2 * error;
    if (twice >= dy) { error += dy; x += sx; }
    if (twice <= dx) { error += dx; y += sy; }
  }
  touch();
}

void Screen::draw_box(int x1, int y1, int x2, int y2, int colour,
                      std::optional<std::uint16_t> pattern) {
  draw_line(x1, y1, x2, y1, colour, pattern);
  draw_line(x1, y2, x2, y2, colour, pattern);
  draw_line(x1, y1, x1, y2, colour, pattern);
  draw_line(x2, y1, x2, y2, colour, pattern);
}

}  // namespace pccon
