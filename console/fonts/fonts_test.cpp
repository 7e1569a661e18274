// The glyph tables of code page 437: complete, each glyph on its own code, the
// shapes where a wrong mapping or a look-alike would show; and the PSF reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/cp437.h"
#include "fonts/drawn_glyphs.h"
#include "fonts/fonts.h"
#include "fonts/psf_font.h"

namespace pccon {
namespace {

using Rows = std::span<const std::uint8_t>;

struct GlyphSet {
  const char* name;
  Rows (*glyph)(int code);
};

const GlyphSet sets[] = {
    {"8x8", [](int code) { return Rows(glyphs_8x8[static_cast<std::size_t>(code)]); }},
    {"8x16", [](int code) { return Rows(glyphs_8x16[static_cast<std::size_t>(code)]); }},
};

std::string describe(const GlyphSet& set, int code) {
  std::string text = std::string(set.name) + " code " + std::to_string(code) + " ";
  append_utf8(text, cp437_to_unicode[static_cast<std::size_t>(code)]);
  for (std::uint8_t row : set.glyph(code)) {
    text += "\n  ";
    for (int bit = 7; bit >= 0; --bit) text += (row >> bit & 1) ? '#' : '.';
  }
  return text;
}

int dot_count(Rows rows) {
  int n = 0;
  for (std::uint8_t row : rows) n += std::popcount(row);
  return n;
}

bool is_blank_code(int code) { return code == 0 || code == 32 || code == 255; }

TEST(GlyphTables, OnlyTheBlankCodesHaveNoDots) {
  for (const auto& set : sets)
    for (int code = 0; code < 256; ++code)
      EXPECT_EQ(dot_count(set.glyph(code)) == 0, is_blank_code(code)) << describe(set, code);
}

// Catches a font that draws a character with the glyph of another (║ as │) and a
// mapping that lands two codes on one glyph.
TEST(GlyphTables, NoTwoCodesShareAGlyph) {
  for (const auto& set : sets)
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < a; ++b) {
        if (is_blank_code(a) || is_blank_code(b)) continue;
        const Rows x = set.glyph(a), y = set.glyph(b);
        EXPECT_FALSE(std::equal(x.begin(), x.end(), y.begin())) << describe(set, b) << "\n" << describe(set, a);
      }
}

TEST(GlyphTables, BlocksFillTheirPartOfTheCell) {
  struct Case {
    int code;
    std::uint8_t top_half_row, bottom_half_row;
  };
  const Case cases[] = {
      {219, 0xFF, 0xFF},  // █
      {223, 0xFF, 0x00},  // ▀
      {220, 0x00, 0xFF},  // ▄
      {221, 0xF0, 0xF0},  // ▌ the left half: the leftmost dot is the high bit
      {222, 0x0F, 0x0F},  // ▐
  };
  for (const auto& set : sets)
    for (const auto& c : cases) {
      const Rows rows = set.glyph(c.code);
      for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(int{rows[r]}, int{r < rows.size() / 2 ? c.top_half_row : c.bottom_half_row})
            << "row " << r << " of " << describe(set, c.code);
    }
}

TEST(GlyphTables, ShadesGrowDenser) {
  for (const auto& set : sets) {
    const int cell = static_cast<int>(set.glyph(0).size()) * 8;
    const int light = dot_count(set.glyph(176)), medium = dot_count(set.glyph(177)),
              dark = dot_count(set.glyph(178));
    EXPECT_TRUE(light >= cell / 8 && light <= cell * 3 / 8) << describe(set, 176);
    EXPECT_TRUE(medium > cell * 3 / 8 && medium < cell * 5 / 8) << describe(set, 177);
    EXPECT_TRUE(dark >= cell * 5 / 8 && dark <= cell * 7 / 8) << describe(set, 178);
  }
}

// How many separate strokes cross an edge of the cell: 0, 1 for a single line, 2 for
// a double one.
int strokes(const std::vector<bool>& edge) {
  int n = 0;
  for (std::size_t i = 0; i < edge.size(); ++i)
    if (edge[i] && (i == 0 || !edge[i - 1])) ++n;
  return n;
}

// Straight lines, single and double, are nothing but their full rows or columns.
TEST(GlyphTables, StraightLinesAreNothingElse) {
  struct Case {
    int code;
    bool across;
    int lines;
  };
  const Case cases[] = {{196, true, 1}, {205, true, 2}, {179, false, 1}, {186, false, 2}};
  for (const auto& set : sets)
    for (const auto& c : cases) {
      const Rows rows = set.glyph(c.code);
      if (c.across) {
        std::vector<bool> full;
        for (std::uint8_t row : rows) {
          EXPECT_TRUE(row == 0x00 || row == 0xFF) << describe(set, c.code);
          full.push_back(row == 0xFF);
        }
        EXPECT_EQ(strokes(full), c.lines) << describe(set, c.code);
        for (std::size_t r = 0; r < rows.size() / 4; ++r) EXPECT_EQ(rows[r], 0) << describe(set, c.code);
      } else {
        std::vector<bool> columns;
        for (int bit = 7; bit >= 0; --bit) columns.push_back(rows[0] >> bit & 1);
        EXPECT_EQ(strokes(columns), c.lines) << describe(set, c.code);
        for (std::uint8_t row : rows) EXPECT_EQ(row, rows[0]) << describe(set, c.code);
      }
    }
}

// Each box-drawing glyph must meet its neighbours: along each edge of the cell it
// shows exactly what ─ ═ │ ║ show there, or nothing, as its name says. A wrong
// mapping, a look-alike (║ drawn as │) or a stroke out of line fails here.
TEST(GlyphTables, BoxLinesMeetTheirNeighbours) {
  struct Case {
    int code;
    int up, down, left, right;  // 0 none, 1 single, 2 double
  };
  const Case cases[] = {
      {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
      {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
      {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
      {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
      {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
      {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
      {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
      {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
  };
  // The dots down the leftmost (bit 0x80) or rightmost (bit 0x01) column.
  const auto column = [](Rows rows, std::uint8_t bit) {
    std::vector<bool> edge;
    for (std::uint8_t row : rows) edge.push_back((row & bit) != 0);
    return edge;
  };
  for (const auto& set : sets) {
    const Rows across[3] = {set.glyph(0), set.glyph(196), set.glyph(205)};  // none, ─, ═
    const Rows down[3] = {set.glyph(0), set.glyph(179), set.glyph(186)};    // none, │, ║
    for (const auto& c : cases) {
      const Rows rows = set.glyph(c.code);
      EXPECT_EQ(int{rows.front()}, int{down[c.up].front()}) << "up: " << describe(set, c.code);
      EXPECT_EQ(int{rows.back()}, int{down[c.down].back()}) << "down: " << describe(set, c.code);
      EXPECT_EQ(column(rows, 0x80), column(across[c.left], 0x80)) << "left: " << describe(set, c.code);
      EXPECT_EQ(column(rows, 0x01), column(across[c.right], 0x01)) << "right: " << describe(set, c.code);
    }
  }
}

// An accented letter is its plain letter with a mark above; a table shifted by a
// code or two, or a font with another code page's letters, fails here.
TEST(GlyphTables, AccentedLettersAreTheirPlainLetterWithAMark) {
  struct Case {
    int accented;
    char plain;
  };
  const Case cases[] = {{132, 'a'}, {148, 'o'}, {129, 'u'}, {130, 'e'}, {133, 'a'}, {137, 'e'}};
  for (const auto& set : sets)
    for (const auto& c : cases) {
      const Rows accented = set.glyph(c.accented), plain = set.glyph(static_cast<unsigned char>(c.plain));
      std::size_t first = 0;
      while (first < plain.size() && plain[first] == 0) ++first;
      ASSERT_LT(first, plain.size()) << describe(set, c.plain);
      EXPECT_TRUE(std::equal(plain.begin() + static_cast<std::ptrdiff_t>(first), plain.end(),
                             accented.begin() + static_cast<std::ptrdiff_t>(first)))
          << describe(set, c.plain) << "\n" << describe(set, c.accented);
      EXPECT_GT(dot_count(accented.first(first)), 0) << describe(set, c.accented);
    }
}

// ◘ and ◙ are • and ○ in reverse.
TEST(GlyphTables, InverseBulletsAreTheBulletsInReverse) {
  for (const auto& set : sets)
    for (const auto& [inverse, bullet] : {std::pair{8, 7}, std::pair{10, 9}}) {
      const Rows a = set.glyph(inverse), b = set.glyph(bullet);
      for (std::size_t r = 0; r < a.size(); ++r)
        EXPECT_EQ(int{a[r]}, ~b[r] & 0xFF) << describe(set, inverse) << "\n" << describe(set, bullet);
    }
}

template <std::size_t Height, std::size_t Count, typename Table>
void expect_drawn(const char* name, const std::array<drawn::Glyph<Height>, Count>& drawn, const Table& table) {
  for (const auto& glyph : drawn)
    EXPECT_EQ(table[glyph.code], glyph.dots()) << name << " code " << int{glyph.code};
}

TEST(GlyphTables, OurDrawingsAreInPlace) {
  expect_drawn("8x8", drawn::glyphs_8x8, glyphs_8x8);
  expect_drawn("8x16", drawn::glyphs_8x16, glyphs_8x16);
  // Their dots are read with the leftmost as the high bit, as the fonts' are: the
  // top row of ► is one dot at the left.
  EXPECT_EQ(glyphs_8x8[16][0], 0x80);
}

// ---- The PSF reader ----

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_utf8(std::vector<std::uint8_t>& out, char32_t c) {
  std::string s;
  append_utf8(s, c);
  out.insert(out.end(), s.begin(), s.end());
}

// A version-1 font of 256 glyphs two rows high, glyph g being the rows g and 255 - g.
// Glyph 0 is A and Greek Alpha; glyph 1 is B and, as a sequence, x with an accent.
std::vector<std::uint8_t> psf1_font() {
  std::vector<std::uint8_t> out = {0x36, 0x04, 0x06, 2};
  for (int g = 0; g < 256; ++g) {
    out.push_back(static_cast<std::uint8_t>(g));
    out.push_back(static_cast<std::uint8_t>(255 - g));
  }
  const auto put = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put('A'), put(0x0391), put(0xFFFF);
  put('B'), put(0xFFFE), put('x'), put(0x0301), put(0xFFFF);
  for (int g = 2; g < 256; ++g) put(0xFFFF);
  return out;
}

// A version-2 font of three glyphs 10 dots wide (two bytes a row) and 3 rows high,
// with a header padded to 40 bytes. Glyph 0 is A and Omega; glyph 1 is é and, as a
// sequence, e with an accent; glyph 2 has no characters.
std::vector<std::uint8_t> psf2_font() {
  std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  for (std::uint32_t v : {0u, 40u, 1u, 3u, 6u, 3u, 10u}) put_u32(out, v);
  out.resize(40, 0);
  for (int g = 0; g < 3; ++g)
    for (int b = 0; b < 6; ++b) out.push_back(static_cast<std::uint8_t>(16 * g + b));
  out.push_back('A'), put_utf8(out, 0x03A9), out.push_back(0xFF);
  put_utf8(out, 0x00E9), out.push_back(0xFE), out.push_back('e'), put_utf8(out, 0x0301), out.push_back(0xFF);
  out.push_back(0xFF);
  return out;
}

TEST(PsfReader, Version1WithItsUnicodeTable) {
  const PsfFont font = parse_psf(psf1_font());
  EXPECT_EQ(font.width, 8);
  EXPECT_EQ(font.height, 2);
  ASSERT_EQ(font.glyphs.size(), 256u);
  EXPECT_EQ(font.glyphs[3], (std::vector<std::uint8_t>{3, 252}));
  EXPECT_EQ(font.characters[0], (std::vector<char32_t>{U'A', U'Α'}));
  EXPECT_EQ(font.characters[1], (std::vector<char32_t>{U'B'}));
  EXPECT_TRUE(font.characters[2].empty());
}

TEST(PsfReader, Version2WithItsUnicodeTable) {
  const PsfFont font = parse_psf(psf2_font());
  EXPECT_EQ(font.width, 10);
  EXPECT_EQ(font.height, 3);
  EXPECT_EQ(font.bytes_per_row, 2);
  ASSERT_EQ(font.glyphs.size(), 3u);
  EXPECT_EQ(font.glyphs[1], (std::vector<std::uint8_t>{16, 17, 18, 19, 20, 21}));
  EXPECT_EQ(font.characters[0], (std::vector<char32_t>{U'A', U'Ω'}));
  EXPECT_EQ(font.characters[1], (std::vector<char32_t>{U'é'}));
  EXPECT_TRUE(font.characters[2].empty());
}

TEST(PsfReader, RefusesWhatIsNoWholeFont) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"compressed", {0x1F, 0x8B, 0x08, 0x00}},
      {"version_1_cut_in_the_glyphs", psf1_font()},
      {"version_1_cut_in_the_table", psf1_font()},
      {"version_2_cut_in_the_header", psf2_font()},
      {"version_2_cut_in_the_table", psf2_font()},
      {"version_2_bad_utf8", psf2_font()},
  };
  cases[2].bytes.resize(4 + 100);
  cases[3].bytes.resize(cases[3].bytes.size() - 2);
  cases[4].bytes.resize(20);
  cases[5].bytes.resize(cases[5].bytes.size() - 1);
  cases[6].bytes[40 + 18] = 0x80;  // a continuation byte where a character should start
  for (const auto& c : cases) EXPECT_THROW(parse_psf(c.bytes), PsfError) << c.name;
}

}  // namespace
}  // namespace pccon
