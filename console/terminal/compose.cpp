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

// The notice shown instead of the screen while the terminal is too small. Its sizes are
// held together by no-break spaces, so that a narrow terminal never breaks them.
constexpr std::u32string_view notice =
    U"Bitte das Terminal auf mindestens 80\u00A0x\u00A020 Zeichen vergrößern (am besten "
    U"80\u00A0x\u00A025).";

Colour graphics_colour(int dot) { return Colour{graphics_colour_number(dot)}; }

// Code page 437's full block.
constexpr std::uint8_t full_block = 219;

void put_text(Frame& frame, int row, std::u32string_view text, Colour fg, Colour bg) {
  if (row < 0 || row >= frame.rows) return;
  const int length = static_cast<int>(text.size());
  int column = std::max(0, (frame.columns - length) / 2);
  for (char32_t ch : text) {
    if (column >= frame.columns) break;
    frame.at(row, column++) = TermCell{ch == U'\u00A0' ? U' ' : ch, fg, bg};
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
  const auto number = [](int n) {
    const std::string digits = std::to_string(n);
    return std::u32string(digits.begin(), digits.end());
  };
  const std::u32string size =
      U"(jetzt " + number(options.columns) + U"\u00A0x\u00A0" + number(options.rows) + U")";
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

TermCell cached_block_cell(std::uint64_t key, BlockStyle style);

// A graphics row as characters of double width, where its cells are glyphs or of one
// colour, but for a few with other dots beside the text (the sides of the menu's
// highlight box, which would otherwise leave the highlighted entry in thin spaced
// letters among the double-width ones): those are block characters of double width,
// each pair of dot columns as one. False (and nothing drawn) for a row without text or
// with more such cells.
bool compose_graphics_text_row(const Screen& screen, int row, int r, int left, BlockStyle blocks,
                               Composer::CellLooks* looks, Frame& frame) {
  constexpr int most_drawn = 10;  // of the 40 cells
  enum Kind : std::uint8_t { glyph = 1, one_colour = 2, other_dots = 3 };
  std::array<TermCell, 40> cells{};
  int glyphs = 0, drawn = 0;
  for (int column = 1; column <= 40; ++column) {
    TermCell& out = cells[static_cast<std::size_t>(column - 1)];
    // A cell unchanged since it was last worked out looks as it did then.
    Composer::CellLook* known =
        looks ? &looks->cells[static_cast<std::size_t>((row - 1) * 40 + column - 1)] : nullptr;
    const std::uint64_t changed_at = screen.cell_changed_at(row, column);
    Kind kind;
    if (known && known->changed_at == changed_at && known->kind != 0) {
      kind = static_cast<Kind>(known->kind);
      out = known->cell;
    } else {
      const std::uint8_t code = screen.cell(row, column).code;
      const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
      if (const auto look = dots_show_glyph(screen, row, column, code)) {
        kind = glyph;
        out = TermCell{terminal_glyph(code), graphics_colour(look->ink), graphics_colour(look->paper)};
      } else {
        const int colour = screen.pixel(x0, y0) & 3;
        bool same = true;
        for (int y = 0; y < 8 && same; ++y)
          for (int x = 0; x < 8; ++x)
            if ((screen.pixel(x0 + x, y0 + y) & 3) != colour) {
              same = false;
              break;
            }
        if (same) {
          kind = one_colour;
          out = TermCell{U' ', graphics_colour(colour), graphics_colour(colour)};
        } else {
          kind = other_dots;
          // Each pair of dots as one, a drawn dot over the background (thin lines stay);
          // the 32 dots two bits each, the first in the highest bits.
          std::uint64_t key = 0;
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x) {
              const std::uint8_t a = screen.pixel(x0 + 2 * x, y0 + y) & 3,
                                 b = screen.pixel(x0 + 2 * x + 1, y0 + y) & 3;
              key = (key << 2) | (a != 0 ? a : b);
            }
          out = cached_block_cell(key, blocks);
        }
      }
      if (known) *known = Composer::CellLook{changed_at, kind, out};
    }
    if (kind == glyph) ++glyphs;
    else if (kind == other_dots && ++drawn > most_drawn) return false;
  }
  if (glyphs == 0 && drawn > 0) return false;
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
                      int top, int left, TermCell blank, Composer::CellLooks* looks, Frame& frame) {
  if (looks && (looks->screen != &screen || looks->blocks != options.blocks ||
                looks->seen > screen.change_count())) {
    looks->screen = &screen;
    looks->blocks = options.blocks;
    looks->cells.fill({});
  }
  if (looks) looks->seen = screen.change_count();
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
    if (options.double_width_lines && compose_graphics_text_row(screen, row, r, left, options.blocks, looks, frame)) {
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

bool compose_whole(const Screen& screen, const ComposeOptions& options, Frame& frame,
                   Composer::CellLooks* looks);

// The change count at which a row of the screen last changed.
std::uint64_t row_written(const Screen& screen, int row) {
  const int width = screen.graphics() ? 40 : screen.width();
  std::uint64_t newest = 0;
  for (int column = 1; column <= width; ++column)
    newest = std::max(newest, screen.cell_changed_at(row, column));
  return newest;
}

// A row of the screen that shows nothing: blanks of one background (text), or dots of
// one colour (graphics). A blinking character is something in both of its phases.
bool row_blank(const Screen& screen, int row) {
  if (screen.graphics()) {
    const std::uint8_t colour = screen.pixel(0, (row - 1) * 8) & 3;
    for (int y = (row - 1) * 8; y < row * 8; ++y) {
      const std::uint8_t* dots = screen.pixel_row(y);
      for (int x = 0; x < Screen::pixel_width; ++x)
        if ((dots[x] & 3) != colour) return false;
    }
    return true;
  }
  const std::uint8_t background = background_number(screen.cell(row, 1));
  for (int column = 1; column <= screen.width(); ++column) {
    const Cell& cell = screen.cell(row, column);
    if (shows_glyph(cell.code) || background_number(cell) != background) return false;
  }
  return true;
}

// What is known of an edge row: when it was written and whether it is blank then.
struct RowLook {
  std::uint64_t written = 0;
  bool blank = true;
};

// How many of the `total` rows left out are at the top: the choice that keeps the
// cursor's row (also in the graphics mode, where it is not drawn: typed text shows
// there), leaves out the most blank rows, then the rows written longest ago, then the
// rows left out before, then the bottom rows.
int choose_hidden_above(const Screen& screen, int total, const Composer::EdgeRows& edges,
                        const std::array<RowLook, needed_rows + 1>& look) {
  const bool cursor = true;
  const int cursor_row = screen.cursor_row();
  int best = -1;
  int best_blanks = -1;
  std::uint64_t best_newest = 0;
  for (int above = 0; above <= total; ++above) {
    const int first_shown = above + 1, last_shown = needed_rows - (total - above);
    if (cursor && (cursor_row < first_shown || cursor_row > last_shown)) continue;
    int blanks = 0;
    std::uint64_t newest = 0;  // the latest change among the hidden rows with something
    for (int row = 1; row <= needed_rows; ++row) {
      if (row >= first_shown && row <= last_shown) continue;
      if (look[static_cast<std::size_t>(row)].blank) ++blanks;
      else newest = std::max(newest, look[static_cast<std::size_t>(row)].written);
    }
    const bool better = best < 0 || blanks > best_blanks ||
                        (blanks == best_blanks &&
                         (newest < best_newest ||
                          (newest == best_newest && above == edges.hidden_above &&
                           edges.hidden_total == total)));
    if (better) {
      best = above;
      best_blanks = blanks;
      best_newest = newest;
    }
  }
  return best < 0 ? 0 : best;
}

// compose(), with the edge rows of the pictures before.
bool compose_with_edges(const Screen& screen, const ComposeOptions& options, Frame& frame,
                        Composer::EdgeRows* edges, Composer::CellLooks* looks) {
  if (!usable_size(options.columns, options.rows)) {
    compose_notice(options, frame);
    return false;
  }
  if (options.rows >= needed_rows) return compose_whole(screen, options, frame, looks);

  // Fewer rows: the picture of 25, kept and composed where it changed, then the rows
  // that show.
  Composer::EdgeRows fresh;
  Composer::EdgeRows& e = edges ? *edges : fresh;
  const int total = needed_rows - options.rows;
  // Only what changed, where `frame` holds the rows of `e.whole` as composed then.
  const bool kept = options.unchanged_since && edges && e.hidden_total == total &&
                    frame.columns == options.columns && frame.rows == options.rows &&
                    e.whole.columns == options.columns && e.whole.rows == needed_rows;
  ComposeOptions whole_options = options;
  whole_options.rows = needed_rows;
  if (!kept) whole_options.unchanged_since.reset();
  const bool blinking = compose_whole(screen, whole_options, e.whole, looks);

  std::array<RowLook, needed_rows + 1> look{};
  for (int row = 1; row <= needed_rows; ++row) {
    if (row > total && row <= needed_rows - total) continue;  // never hidden
    look[static_cast<std::size_t>(row)] = {row_written(screen, row), row_blank(screen, row)};
  }
  const int above = choose_hidden_above(screen, total, e, look);
  const bool same_rows = kept && above == e.hidden_above;
  e.hidden_above = above;
  e.hidden_total = total;

  if (!same_rows) frame.reset(options.columns, options.rows);
  const std::uint64_t since = options.unchanged_since.value_or(0);
  for (int out = 0; out < frame.rows; ++out) {
    const int r = out + above;  // the row of `whole`, 0-based
    // The edge rows are copied again for their marks.
    if (same_rows && out != 0 && out != frame.rows - 1 && row_written(screen, r + 1) <= since) continue;
    std::copy_n(e.whole.cells.begin() + static_cast<std::ptrdiff_t>(r) * frame.columns, frame.columns,
                frame.cells.begin() + static_cast<std::ptrdiff_t>(out) * frame.columns);
    frame.double_width[static_cast<std::size_t>(out)] = e.whole.double_row(r);
  }
  frame.cursor_visible = e.whole.cursor_visible && e.whole.cursor_row >= above &&
                         e.whole.cursor_row < above + frame.rows;
  frame.cursor_row = std::clamp(e.whole.cursor_row - above, 0, frame.rows - 1);
  frame.cursor_column = e.whole.cursor_column;

  // The marks: in the last column of the edge row beside hidden rows with something.
  const int left = (options.columns - needed_columns) / 2;
  const auto mark = [&](int edge, char32_t glyph) {
    const int last = frame.double_row(edge) ? (left & ~1) / 2 + 39 : left + needed_columns - 1;
    TermCell& cell = frame.at(edge, last);
    cell = TermCell{glyph, Colour{8}, cell.bg};
  };
  bool above_holds = false, below_holds = false;
  for (int row = 1; row <= above; ++row) above_holds = above_holds || !look[static_cast<std::size_t>(row)].blank;
  for (int row = needed_rows - (total - above) + 1; row <= needed_rows; ++row)
    below_holds = below_holds || !look[static_cast<std::size_t>(row)].blank;
  if (above_holds) mark(0, U'▴');
  if (below_holds) mark(frame.rows - 1, U'▾');
  return blinking;
}

}  // namespace

bool compose(const Screen& screen, const ComposeOptions& options, Frame& frame) {
  return compose_with_edges(screen, options, frame, nullptr, nullptr);
}

bool Composer::compose(const Screen& screen, const ComposeOptions& options, Frame& frame) {
  return compose_with_edges(screen, options, frame, &edges_, &looks_);
}

namespace {

bool compose_whole(const Screen& screen, const ComposeOptions& options, Frame& frame,
                   Composer::CellLooks* looks) {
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
    compose_graphics(screen, options, part, top, left, blank, looks, frame);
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
      if (cell.code == full_block && !hidden) {
        // A cell of one colour is a blank in it: fonts whose block glyph falls short of
        // the cell (st, mlterm) would show gaps between such cells.
        for (int k = 0; k < scale; ++k) frame.at(r, c + k) = TermCell{U' ', fg, fg, attribute};
        continue;
      }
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
