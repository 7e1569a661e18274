#include "compose.h"

#include <algorithm>
#include <string>
#include <utility>

#include "cp437.h"
#include "pc_display.h"
#include "fonts.h"

namespace pccon::terminal {

namespace {

// The notice shown instead of the screen while the terminal is too small.
constexpr std::u32string_view notice =
    U"Bitte das Terminal auf mindestens 80 x 25 Zeichen vergrößern.";

Colour graphics_colour(int dot) { return Colour{graphics_colour_number(dot)}; }

void put_text(Frame& frame, int row, std::u32string_view text, Colour fg, Colour bg) {
  if (row < 0 || row >= frame.rows) return;
  const int length = static_cast<int>(text.size());
  int column = std::max(0, (frame.columns - length) / 2);
  for (char32_t ch : text) {
    if (column >= frame.columns) break;
    frame.at(row, column++) = TermCell{ch, fg, bg};
  }
}

// Splits the notice into lines that fit `width` columns, at blanks.
std::vector<std::u32string> wrap(std::u32string_view text, int width) {
  std::vector<std::u32string> lines;
  std::u32string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(U' ', start);
    if (end == std::u32string_view::npos) end = text.size();
    const std::u32string_view word = text.substr(start, end - start);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += U' ';
    line += word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void compose_notice(const ComposeOptions& options, Frame& frame) {
  const Colour fg{15}, bg{1};
  frame.reset(options.columns, options.rows, TermCell{U' ', fg, bg});
  std::vector<std::u32string> lines = wrap(notice, std::max(1, options.columns - 2));
  const std::string size_text =
      "(jetzt " + std::to_string(options.columns) + " x " + std::to_string(options.rows) + ")";
  const std::u32string size(size_text.begin(), size_text.end());
  lines.push_back(U"");
  lines.push_back(size);
  const int top = std::max(0, (options.rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i)
    put_text(frame, top + static_cast<int>(i), lines[i], fg, bg);
}

// True when the dots of the cell are exactly the glyph of its character, as writing
// it in the graphics mode leaves them: then the character itself is the best picture.
bool dots_show_glyph(const Screen& screen, int row, int column, std::uint8_t code) {
  const Glyph8x8& glyph = glyphs_8x8[code];
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (screen.pixel(x0 + x, y0 + y) != ((glyph[y] & (0x80 >> x)) ? 3 : 0)) return false;
  return true;
}

void compose_graphics(const Screen& screen, const ComposeOptions& options, int top, int left,
                      Frame& frame) {
  for (int row = 1; row <= Screen::rows; ++row) {
    for (int column = 1; column <= 40; ++column) {
      const int r = top + row - 1, c = left + (column - 1) * 2;
      const std::uint8_t code = screen.cell(row, column).code;
      if (dots_show_glyph(screen, row, column, code)) {
        const auto [first, second] = wide_glyph(code);
        frame.at(r, c) = TermCell{first, graphics_colour(3), graphics_colour(0)};
        frame.at(r, c + 1) = TermCell{second, graphics_colour(3), graphics_colour(0)};
        continue;
      }
      for (int half = 0; half < 2; ++half) {
        DotCell dots{};
        const int x0 = (column - 1) * 8 + half * 4, y0 = (row - 1) * 8;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 4; ++x) dots[y * 4 + x] = screen.pixel(x0 + x, y0 + y) & 3;
        frame.at(r, c + half) = block_cell(dots, options.blocks);
      }
    }
  }
}

}  // namespace

TermCell block_cell(const DotCell& dots, BlockStyle style) {
  std::array<int, 4> counts{};
  for (std::uint8_t d : dots) ++counts[d & 3];
  // The graphics screen's background is colour 0 and drawings are made on it: where a
  // fair part of the cell is background, it is the paper, even when a drawn colour has
  // a few dots more (a band of lines crossed by another colour stays a band).
  int paper = 0;
  if (counts[0] < 8)
    for (int k = 1; k < 4; ++k)
      if (counts[k] > counts[paper]) paper = k;
  if (counts[paper] == 32) return TermCell{U' ', graphics_colour(paper), graphics_colour(paper)};
  int ink = paper == 0 ? 1 : 0;
  for (int k = 0; k < 4; ++k)
    if (k != paper && counts[k] > counts[ink]) ink = k;

  // Each dot row is 3 units high, the cell 24; a sub-cell row may cut a dot row.
  const int sub_rows = block_rows(style);
  std::array<int, 8> ink_weight{};  // per sub-cell, row by row, two a row
  std::array<int, 8> weight{};
  for (int y = 0; y < 8; ++y) {
    for (int k = 0; k < sub_rows; ++k) {
      const int lo = 24 * k / sub_rows, hi = 24 * (k + 1) / sub_rows;
      const int overlap = std::min(3 * y + 3, hi) - std::max(3 * y, lo);
      if (overlap <= 0) continue;
      for (int x = 0; x < 4; ++x) {
        const int sub = k * 2 + x / 2;
        weight[sub] += overlap;
        if (dots[y * 4 + x] != paper) ink_weight[sub] += overlap;
      }
    }
  }
  unsigned mask = 0;
  int strongest = 0;
  for (int s = 0; s < sub_rows * 2; ++s) {
    if (2 * ink_weight[s] >= weight[s]) mask |= 1u << s;
    strongest = std::max(strongest, ink_weight[s]);
  }
  if (mask == 0) {
    for (int s = 0; s < sub_rows * 2; ++s)
      if (ink_weight[s] == strongest) mask |= 1u << s;
  }
  // One look, one way of writing it: a cell of a single colour is a blank, and a cell of
  // two colours has the lower-numbered one as its background, whichever has more dots.
  // So a cell whose dots change without changing its likeness (a frame edge recoloured
  // line by line) is not written again.
  const unsigned all = (1u << (sub_rows * 2)) - 1;
  if (mask == all) return TermCell{U' ', graphics_colour(ink), graphics_colour(ink)};
  if (ink < paper) {
    mask ^= all;
    std::swap(ink, paper);
  }
  return TermCell{block_glyph(style, mask), graphics_colour(ink), graphics_colour(paper)};
}

std::string standing_text(const Screen& screen) {
  if (screen.graphics()) return {};
  std::string text;
  int pending_lines = 0;  // blank lines are written only when text follows them
  for (int row = 1; row <= Screen::rows; ++row) {
    int last = 0;
    for (int column = 1; column <= screen.width(); ++column)
      if (shows_glyph(screen.cell(row, column).code)) last = column;
    if (last == 0) {
      ++pending_lines;
      continue;
    }
    for (; pending_lines > 0; --pending_lines) text += "\n";
    for (int column = 1; column <= last; ++column)
      append_utf8(text, terminal_glyph(screen.cell(row, column).code));
    text += "\n";
  }
  return text;
}

bool compose(const Screen& screen, const ComposeOptions& options, Frame& frame) {
  if (options.columns < needed_columns || options.rows < needed_rows) {
    compose_notice(options, frame);
    return false;
  }
  const Colour border{border_number(screen)};
  frame.reset(options.columns, options.rows, TermCell{U' ', Colour{7}, border});
  const int top = (options.rows - needed_rows) / 2;
  const int left = (options.columns - needed_columns) / 2;

  if (screen.graphics()) {
    compose_graphics(screen, options, top, left, frame);
    return false;
  }
  bool blinking = false;
  const int width = screen.width();
  const int scale = needed_columns / width;  // 1, or 2 for 40 columns
  for (int row = 1; row <= Screen::rows; ++row) {
    for (int column = 1; column <= width; ++column) {
      const Cell& cell = screen.cell(row, column);
      const Colour fg{foreground_number(cell)};
      const Colour bg{background_number(cell)};
      const bool hidden = blinks(cell) && !options.blink_shown;
      blinking = blinking || blinks(cell);
      const int r = top + row - 1, c = left + (column - 1) * scale;
      if (scale == 1) {
        frame.at(r, c) = TermCell{hidden ? U' ' : terminal_glyph(cell.code), fg, bg};
      } else {
        const auto [first, second] = wide_glyph(cell.code);
        frame.at(r, c) = TermCell{hidden ? U' ' : first, fg, bg};
        frame.at(r, c + 1) = TermCell{hidden ? U' ' : second, fg, bg};
      }
    }
  }
  frame.cursor_visible = true;
  frame.cursor_row = top + std::clamp(screen.cursor_row(), 1, Screen::rows) - 1;
  frame.cursor_column = left + (std::clamp(screen.cursor_column(), 1, width) - 1) * scale;
  return blinking;
}

}  // namespace pccon::terminal
