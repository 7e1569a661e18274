// The characters the terminal is sent: code-page-437 glyphs and block characters.
#include "terminal/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "core/cp437.h"

namespace pccon::terminal {
namespace {

// All 256 glyphs as written independently of the table, 32 a line. Codes 0 and 255
// are blanks.
constexpr std::string_view all_glyphs =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";

TEST(TerminalGlyphs, AllCodesShowTheirGlyph) {
  std::size_t at = 0;
  for (int code = 0; code < 256; ++code) {
    ASSERT_LT(at, all_glyphs.size());
    const char32_t expected = decode_utf8(all_glyphs, at);
    EXPECT_EQ(terminal_glyph(static_cast<std::uint8_t>(code)), expected) << "code " << code;
  }
  EXPECT_EQ(at, all_glyphs.size());
}

TEST(TerminalGlyphs, NoCodeReachesTheTerminalAsAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    const char32_t g = terminal_glyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(g, U' ') << code;
    EXPECT_NE(g, U'\x7f') << code;
    EXPECT_FALSE(g >= 0x80 && g < 0xA0) << code;  // the C1 controls
    const auto [first, second] = wide_glyph(static_cast<std::uint8_t>(code));
    EXPECT_GE(first, U' ') << code;
    EXPECT_GE(second, U' ') << code;
  }
}

TEST(TerminalGlyphs, WideCellsContinueLinesAndBlocks) {
  struct Case {
    std::uint8_t code;
    char32_t first, second;
  };
  const Case cases[] = {
      {'A', U'A', U' '},           {196, U'─', U'─'},  {218, U'┌', U'─'},
      {191, U'┐', U' '},           {205, U'═', U'═'},  {201, U'╔', U'═'},
      {187, U'╗', U' '},           {214, U'╓', U'─'},  {186, U'║', U' '},
      {219, U'█', U'█'},           {223, U'▀', U'▀'},  {176, U'░', U'░'},
      {221, U'█', U' '},           {222, U' ', U'█'},  {0, U' ', U' '},
  };
  for (const auto& c : cases) {
    const auto [first, second] = wide_glyph(c.code);
    EXPECT_EQ(first, c.first) << int(c.code);
    EXPECT_EQ(second, c.second) << int(c.code);
  }
}

TEST(TerminalGlyphs, QuadrantsByMask) {
  // Bit 0 top left, 1 top right, 2 bottom left, 3 bottom right.
  constexpr std::u32string_view expected = U" ▘▝▀▖▌▞▛▗▚▐▜▄▙▟█";
  for (unsigned m = 0; m < 16; ++m) EXPECT_EQ(block_glyph(BlockStyle::quadrants, m), expected[m]) << m;
}

TEST(TerminalGlyphs, SextantsFollowTheirUnicodeNames) {
  struct Case {
    unsigned mask;
    char32_t glyph;
  };
  // BLOCK SEXTANT-n: n counts the sub-cells row by row from the top left.
  const Case cases[] = {
      {0, U' '},        {0b000001, 0x1FB00}, {0b000010, 0x1FB01}, {0b000011, 0x1FB02},
      {0b010100, 0x1FB13},  // SEXTANT-35
      {0b010101, 0x258C},   // left half block
      {0b010110, 0x1FB14},  // SEXTANT-235
      {0b101010, 0x2590},   // right half block
      {0b111110, 0x1FB3B},  // SEXTANT-23456
      {0b111111, 0x2588},
  };
  for (const auto& c : cases) EXPECT_EQ(block_glyph(BlockStyle::sextants, c.mask), c.glyph) << c.mask;
}

TEST(TerminalGlyphs, OctantsFollowTheirUnicodeNames) {
  struct Case {
    unsigned mask;
    char32_t glyph;
  };
  const Case cases[] = {
      {0b00000100, 0x1CD00},  // OCTANT-3, the first of the block
      {0b00000110, 0x1CD01},  // OCTANT-23
      {0b00100001, 0x1CD19},  // OCTANT-16
      {0b10000001, 0x1CD71},  // OCTANT-18
      {0b11111110, 0x1CDE5},  // OCTANT-2345678, the last
      {0b00000011, 0x1FB82},  // upper one quarter block
      {0b11000000, 0x2582},   // lower one quarter block
      {0b00001111, 0x2580},   // upper half block
      {0b01010101, 0x258C},   // left half block
      {0b00000101, 0x2598},   // quadrant upper left
      {0b00010100, 0x1FBE6},  // middle left one quarter block
      {0, U' '},
      {255, 0x2588},
  };
  for (const auto& c : cases) EXPECT_EQ(block_glyph(BlockStyle::octants, c.mask), c.glyph) << c.mask;
  std::set<char32_t> distinct;
  for (unsigned m = 0; m < 256; ++m) distinct.insert(block_glyph(BlockStyle::octants, m));
  EXPECT_EQ(distinct.size(), 256u);
}

}  // namespace
}  // namespace pccon::terminal
