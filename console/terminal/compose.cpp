#include "terminal/compose.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/cp437.h"
#include "core/pc_display.h"
#include "fonts/fonts.h"

namespace pccon::terminal {

namespace {

// The notice shown instead of the screen while the terminal is too small.
constexpr std::u32string_view notice =
    U"Bitte das Terminal auf mindestens 80 x 24 Zeichen vergrößern (am besten 80 x 25).";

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

// The colours in which the cell's dots show the glyph of its character, if they do:
// the glyph's dots mostly in one colour, which is rare around them (as writing the
// character leaves them, or with a band of thin lines drawn across it afterwards).
// Then the character itself is the best picture, and the other dots its background.
struct GlyphLook {
  int ink = 3, paper = 0;
};

// The dots set in each glyph, counted once (a build for any x86-64 has no popcount
// instruction, and the count is asked for every cell composed).
const std::array<std::uint8_t, 256>& glyph_dot_counts() {
  static const std::array<std::uint8_t, 256> counts = [] {
    std::array<std::uint8_t, 256> c{};
    for (int code = 0; code < 256; ++code) {
      int set = 0;
      for (const std::uint8_t bits : glyphs_8x8[static_cast<std::size_t>(code)]) set += std::popcount(bits);
      c[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(set);
    }
    return c;
  }();
  return counts;
}

std::optional<GlyphLook> dots_show_glyph(const Screen& screen, int row, int column, std::uint8_t code) {
  const Glyph8x8& glyph = glyphs_8x8[code];
  // A glyph of fewer than 4 dots (a blank) or of all 64 is never shown as such: its dots
  // need no looking at.
  const int set = glyph_dot_counts()[code];
  if (set < 4 || set == 64) return std::nullopt;
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
  std::array<int, 4> on{}, off{};  // colours of the glyph's dots and of the others
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ++((glyph[y] & (0x80 >> x)) ? on : off)[screen.pixel(x0 + x, y0 + y) & 3];
  const int glyph_dots = on[0] + on[1] + on[2] + on[3];
  const int other_dots = 64 - glyph_dots;
  if (glyph_dots < 4 || other_dots == 0) return std::nullopt;
  GlyphLook look;
  look.ink = static_cast<int>(std::max_element(on.begin(), on.end()) - on.begin());
  look.paper = static_cast<int>(std::max_element(off.begin(), off.end()) - off.begin());
  if (look.ink == look.paper) return std::nullopt;
  // Most of the glyph in its colour, and that colour hardly anywhere else.
  if (5 * on[look.ink] < 3 * glyph_dots || 10 * off[look.ink] > other_dots) return std::nullopt;
  return look;
}

// A graphics row as characters of double width, where every cell is a glyph or of one
// colour; false (and nothing drawn) where a cell has other dots.
bool compose_graphics_text_row(const Screen& screen, int row, int r, int left, Frame& frame) {
  std::array<TermCell, 40> cells{};
  for (int column = 1; column <= 40; ++column) {
    const std::uint8_t code = screen.cell(row, column).code;
    if (const auto look = dots_show_glyph(screen, row, column, code)) {
      cells[static_cast<std::size_t>(column - 1)] =
          TermCell{terminal_glyph(code), graphics_colour(look->ink), graphics_colour(look->paper)};
      continue;
    }
    const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
    const int colour = screen.pixel(x0, y0) & 3;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((screen.pixel(x0 + x, y0 + y) & 3) != colour) return false;
    cells[static_cast<std::size_t>(column - 1)] = TermCell{U' ', graphics_colour(colour), graphics_colour(colour)};
  }
  frame.double_width[static_cast<std::size_t>(r)] = true;
  for (int column = 0; column < 40; ++column) frame.at(r, left / 2 + column) = cells[static_cast<std::size_t>(column)];
  return true;
}

// Which cells to compose: all, unless the frame holds the screen as of a change count
// and a cell has not changed since.
struct Part {
  bool only_changed = false;
  std::uint64_t since = 0;
  bool cell(const Screen& screen, int row, int column) const {
    return !only_changed || screen.cell_changed_at(row, column) > since;
  }
  bool row(const Screen& screen, int r) const {
    return !only_changed || screen.row_changed_at(r) > since;
  }
};

// block_cell for dots seen before: a picture is mostly a few patterns (blanks, the edges
// of lines and boxes) over and over, so the likeness is looked up rather than worked out.
// Four dots (colours 0..3) in one byte, the first in the highest bits.
std::uint64_t four_dots(const std::uint8_t* dots) {
  if constexpr (std::endian::native == std::endian::little) {
    // Read as one word, each dot's two bits multiplied into place in the top byte.
    std::uint32_t word;
    std::memcpy(&word, dots, 4);
    return ((word & 0x03030303u) * 0x40100401u) >> 24;
  } else {
    return static_cast<std::uint64_t>((dots[0] & 3) << 6 | (dots[1] & 3) << 4 | (dots[2] & 3) << 2 |
                                      (dots[3] & 3));
  }
}

// `key`: the 32 dots, two bits each, the first dot in the highest bits; the dots are
// unpacked only where the likeness has to be worked out.
TermCell cached_block_cell(std::uint64_t key, BlockStyle style) {
  struct Entry {
    std::uint64_t key = 0;
    BlockStyle style = BlockStyle::quadrants;
    bool used = false;
    TermCell cell;
  };
  thread_local std::array<Entry, 1024> cache{};
  // (The patterns of one picture differ in a few dots: the key is mixed by a multiply.)
  Entry& entry = cache[(key * 0x9E3779B97F4A7C15ull) >> 54];
  if (!entry.used || entry.key != key || entry.style != style) {
    DotCell dots{};
    for (std::size_t i = 0; i < dots.size(); ++i)
      dots[i] = static_cast<std::uint8_t>((key >> (2 * (dots.size() - 1 - i))) & 3);
    entry = Entry{key, style, true, block_cell(dots, style)};
  }
  return entry.cell;
}

void compose_graphics(const Screen& screen, const ComposeOptions& options, const Part& part,
                      int top, int left, TermCell blank, Frame& frame) {
  for (int row = 1; row <= Screen::rows; ++row) {
    if (!part.row(screen, row)) continue;
    const int r = top + row - 1;
    // A row of double width drawn before is drawn anew whole, from a blank row.
    Part cells = part;
    if (frame.double_row(r)) {
      frame.double_width[static_cast<std::size_t>(r)] = false;
      for (int c = 0; c < frame.columns; ++c) frame.at(r, c) = blank;
      cells.only_changed = false;
    }
    if (options.double_width_lines && compose_graphics_text_row(screen, row, r, left, frame)) {
      // Its cells are drawn at half the columns: the rest of the row is the blank border.
      if (part.only_changed && !cells.only_changed) continue;
      for (int c = left / 2 + 40; c < frame.columns; ++c) frame.at(r, c) = blank;
      for (int c = 0; c < left / 2; ++c) frame.at(r, c) = blank;
      continue;
    }
    for (int column = 1; column <= 40; ++column) {
      if (!cells.cell(screen, row, column)) continue;
      const int c = left + (column - 1) * 2;
      const std::uint8_t code = screen.cell(row, column).code;
      if (const auto look = dots_show_glyph(screen, row, column, code)) {
        const auto [first, second] = wide_glyph(code);
        frame.at(r, c) = TermCell{first, graphics_colour(look->ink), graphics_colour(look->paper)};
        frame.at(r, c + 1) = TermCell{second, graphics_colour(look->ink), graphics_colour(look->paper)};
        continue;
      }
      for (int half = 0; half < 2; ++half) {
        std::uint64_t key = 0;  // the 32 dots, two bits each
        const int x0 = (column - 1) * 8 + half * 4, y0 = (row - 1) * 8;
        for (int y = 0; y < 8; ++y) key = (key << 8) | four_dots(screen.pixel_row(y0 + y) + x0);
        frame.at(r, c + half) = cached_block_cell(key, options.blocks);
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
  const int subs = sub_rows * 2;
  std::array<std::array<int, 4>, 8> colour_weight{};  // per sub-cell and colour
  std::array<int, 8> weight{};
  for (int y = 0; y < 8; ++y) {
    for (int k = 0; k < sub_rows; ++k) {
      const int lo = 24 * k / sub_rows, hi = 24 * (k + 1) / sub_rows;
      const int overlap = std::min(3 * y + 3, hi) - std::max(3 * y, lo);
      if (overlap <= 0) continue;
      for (int x = 0; x < 4; ++x) {
        const int sub = k * 2 + x / 2;
        weight[sub] += overlap;
        colour_weight[sub][dots[y * 4 + x] & 3] += overlap;
      }
    }
  }
  std::array<int, 8> ink_weight{};
  for (int sub = 0; sub < subs; ++sub) ink_weight[sub] = weight[sub] - colour_weight[sub][paper];
  unsigned mask = 0;
  int strongest = 0;
  for (int s = 0; s < subs; ++s) {
    if (2 * ink_weight[s] >= weight[s]) mask |= 1u << s;
    strongest = std::max(strongest, ink_weight[s]);
  }
  if (mask == 0) {
    for (int s = 0; s < subs; ++s)
      if (ink_weight[s] == strongest) mask |= 1u << s;
  }

  // Two drawn colours meeting on the paper (the edge of a box beside a line of another
  // colour): where the likeness above loses one of them entirely and the two share the
  // sub-cells between them, the cell is drawn in those two, without the paper, so that
  // both edges stay.
  int second = -1;
  for (int k = 0; k < 4; ++k)
    if (k != paper && k != ink && counts[k] >= 2 && (second < 0 || counts[k] > counts[second])) second = k;
  if (second >= 0 && counts[ink] >= 2) {
    const auto shown = [&](int colour) {
      for (int s = 0; s < subs; ++s)
        if ((mask >> s & 1u) && colour_weight[s][colour] > 0) return true;
      return false;
    };
    if (!shown(ink) || !shown(second)) {
      // Each sub-cell to the colour that has the larger share of its dots there; a
      // sub-cell of neither (the paper between a box and a line) to the nearest row that
      // has one, the upper one where both are as near.
      std::array<int, 8> owner{};  // 1: ink, 2: second, 0: neither
      int empty = 0;
      for (int s = 0; s < subs; ++s) {
        const long a = static_cast<long>(colour_weight[s][ink]) * counts[second];
        const long b = static_cast<long>(colour_weight[s][second]) * counts[ink];
        owner[s] = a == 0 && b == 0 ? 0 : a >= b ? 1 : 2;
        empty += owner[s] == 0;
      }
      unsigned pair_mask = 0;
      for (int s = 0; s < subs; ++s) {
        int o = owner[s];
        for (int d = 2; o == 0 && d < subs; d += 2) {
          if (s - d >= 0) o = owner[s - d];
          if (o == 0 && s + d < subs) o = owner[s + d];
        }
        if (o == 1) pair_mask |= 1u << s;
      }
      const unsigned all_subs = (1u << subs) - 1;
      if (2 * empty <= subs && pair_mask != 0 && pair_mask != all_subs) {
        mask = pair_mask;
        paper = second;
      }
    }
  }
  // One look, one way of writing it: a cell of a single colour is a blank, and a cell of
  // two colours has the lower-numbered one as its background, whichever has more dots.
  // So a cell whose dots change without changing its likeness (a frame edge recoloured
  // line by line) is not written again.
  const unsigned all = (1u << subs) - 1;
  if (mask == all) return TermCell{U' ', graphics_colour(ink), graphics_colour(ink)};
  if (ink < paper) {
    mask ^= all;
    std::swap(ink, paper);
  }
  return TermCell{block_glyph(style, mask), graphics_colour(ink), graphics_colour(paper)};
}

std::string standing_text(const Screen& screen, const Charset& charset) {
  if (screen.graphics()) return {};
  std::string text;
  int pending_lines = 0;  // blank lines are written only when something follows them
  bool any = false;
  for (int row = 1; row <= Screen::rows; ++row) {
    int last = 0;
    for (int column = 1; column <= screen.width(); ++column)
      if (shows_glyph(screen.cell(row, column).code)) last = column;
    if (last == 0) {
      ++pending_lines;
      continue;
    }
    any = true;
    for (; pending_lines > 0; --pending_lines) text += "\n";
    bool line_drawing = false;
    for (int column = 1; column <= last; ++column)
      charset.append(text, terminal_glyph(screen.cell(row, column).code), line_drawing);
    if (line_drawing) text += "\x1B(B";
    text += "\n";
  }
  if (!any) return {};
  // The blank rows down to the cursor's, where the command processor would go on.
  const int written = Screen::rows - pending_lines;
  for (int row = written + 1; row < screen.cursor_row(); ++row) text += "\n";
  return text;
}

namespace {

bool compose_whole(const Screen& screen, const ComposeOptions& options, Frame& frame);

// A row of the picture that shows nothing: blanks of one background.
bool blank_row(const Frame& frame, int row, int left) {
  const TermCell& first = frame.at(row, left);
  for (int c = left; c < left + needed_columns; ++c) {
    const TermCell& cell = frame.at(row, c);
    if (cell.glyph != U' ' || cell.bg != first.bg) return false;
  }
  return true;
}

std::vector<TermCell> row_cells(const Frame& frame, int row) {
  const auto from = frame.cells.begin() + static_cast<std::ptrdiff_t>(row) * frame.columns;
  return {from, from + frame.columns};
}

// Which of rows 1 and 25 to leave out of `whole` (25 rows), and whether it holds something.
int choose_hidden_row(const Frame& whole, int cursor_row, Composer::EdgeRows& edges,
                      bool& holds_something) {
  const int last = needed_rows - 1;
  ++edges.pictures;
  std::vector<TermCell> top = row_cells(whole, 0), bottom = row_cells(whole, last);
  if (top != edges.top) edges.top_written = edges.pictures;
  if (bottom != edges.bottom) edges.bottom_written = edges.pictures;
  edges.top = std::move(top);
  edges.bottom = std::move(bottom);
  const int left = (whole.columns - needed_columns) / 2;
  // The cursor (in the text modes) is something on its row, where typing shows.
  const bool cursor_top = whole.cursor_visible && cursor_row == 1;
  const bool cursor_bottom = whole.cursor_visible && cursor_row == needed_rows;
  const bool top_blank = blank_row(whole, 0, left), bottom_blank = blank_row(whole, last, left);
  int hidden;
  if (bottom_blank && !cursor_bottom) hidden = needed_rows;
  else if (top_blank && !cursor_top) hidden = 1;
  else if (cursor_bottom) hidden = 1;
  else if (cursor_top) hidden = needed_rows;
  else if (edges.top_written != edges.bottom_written)
    hidden = edges.top_written < edges.bottom_written ? 1 : needed_rows;
  else hidden = edges.hidden;
  edges.hidden = hidden;
  holds_something = hidden == 1 ? !top_blank : !bottom_blank;
  return hidden;
}

// compose(), with the edge rows of the pictures before.
bool compose_with_edges(const Screen& screen, const ComposeOptions& options, Frame& frame,
                        Composer::EdgeRows& edges) {
  if (!usable_size(options.columns, options.rows)) {
    compose_notice(options, frame);
    return false;
  }
  if (options.rows >= needed_rows) return compose_whole(screen, options, frame);

  // 24 rows: the picture of 25, then all rows but one.
  ComposeOptions whole_options = options;
  whole_options.rows = needed_rows;
  whole_options.unchanged_since.reset();  // `whole` is a new frame
  Frame whole;
  const bool blinking = compose_whole(screen, whole_options, whole);
  bool holds_something = false;
  const int hidden = choose_hidden_row(whole, screen.cursor_row(), edges, holds_something);
  frame.reset(options.columns, options.rows);
  const int skip = hidden == 1 ? 0 : needed_rows - 1;
  for (int r = 0, out = 0; r < needed_rows && out < frame.rows; ++r) {
    if (r == skip) continue;
    for (int c = 0; c < frame.columns; ++c) frame.at(out, c) = whole.at(r, c);
    frame.double_width[static_cast<std::size_t>(out)] = whole.double_row(r);
    ++out;
  }
  frame.cursor_visible = whole.cursor_visible && whole.cursor_row != skip;
  frame.cursor_row = whole.cursor_row - (whole.cursor_row > skip ? 1 : 0);
  frame.cursor_column = whole.cursor_column;
  if (holds_something) {
    // The mark: in the last column of the row next to the hidden one, small and grey.
    const int left = (options.columns - needed_columns) / 2;
    const int edge = hidden == 1 ? 0 : usable_rows - 1;
    const int last = frame.double_row(edge) ? (left & ~1) / 2 + 39 : left + needed_columns - 1;
    TermCell& mark = frame.at(edge, last);
    mark = TermCell{hidden == 1 ? U'▴' : U'▾', Colour{8}, mark.bg};
  }
  return blinking;
}

}  // namespace

bool compose(const Screen& screen, const ComposeOptions& options, Frame& frame) {
  Composer::EdgeRows fresh;
  return compose_with_edges(screen, options, frame, fresh);
}

bool Composer::compose(const Screen& screen, const ComposeOptions& options, Frame& frame) {
  return compose_with_edges(screen, options, frame, edges_);
}

namespace {

bool compose_whole(const Screen& screen, const ComposeOptions& options, Frame& frame) {
  const Colour border{border_number(screen)};
  const TermCell blank{U' ', Colour{7}, border};
  Part part;
  if (options.unchanged_since && frame.columns == options.columns && frame.rows == options.rows) {
    part.only_changed = true;
    part.since = *options.unchanged_since;
  } else {
    frame.reset(options.columns, options.rows, blank);
  }
  const int top = (options.rows - needed_rows) / 2;
  int left = (options.columns - needed_columns) / 2;
  const bool double_rows = options.double_width_lines && screen.width() == 40;
  if (double_rows) left &= ~1;  // rows of double width begin at even columns

  if (screen.graphics()) {
    compose_graphics(screen, options, part, top, left, blank, frame);
    return false;
  }
  bool blinking = false;
  const int width = screen.width();
  const int scale = double_rows ? 1 : needed_columns / width;  // 1, or 2 for 40 columns
  const int start = double_rows ? left / 2 : left;
  for (int row = 1; row <= Screen::rows; ++row) {
    if (double_rows) frame.double_width[static_cast<std::size_t>(top + row - 1)] = true;
    for (int column = 1; column <= width; ++column) {
      const Cell& cell = screen.cell(row, column);
      blinking = blinking || (blinks(cell) && !options.blink_attribute);
      if (!part.cell(screen, row, column)) continue;
      const Colour fg{foreground_number(cell)};
      const Colour bg{background_number(cell)};
      const bool hidden = blinks(cell) && !options.blink_shown && !options.blink_attribute;
      const int r = top + row - 1, c = start + (column - 1) * scale;
      const bool attribute = blinks(cell) && options.blink_attribute;
      if (scale == 1) {
        frame.at(r, c) = TermCell{hidden ? U' ' : terminal_glyph(cell.code), fg, bg, attribute};
      } else {
        const auto [first, second] = wide_glyph(cell.code);
        frame.at(r, c) = TermCell{hidden ? U' ' : first, fg, bg, attribute};
        frame.at(r, c + 1) = TermCell{hidden ? U' ' : second, fg, bg, attribute};
      }
    }
  }
  frame.cursor_visible = true;
  frame.cursor_row = top + std::clamp(screen.cursor_row(), 1, Screen::rows) - 1;
  frame.cursor_column = start + (std::clamp(screen.cursor_column(), 1, width) - 1) * scale;
  return blinking;
}

}  // namespace

}  // namespace pccon::terminal
