#include "terminal/glyphs.h"

#include <array>

#include "core/cp437.h"

namespace pccon::terminal {

namespace {

constexpr char32_t full_block = 0x2588;
constexpr char32_t single_horizontal = 0x2500;
constexpr char32_t double_horizontal = 0x2550;

// Quadrants by mask (bit 0 top left, 1 top right, 2 bottom left, 3 bottom right).
constexpr std::array<char32_t, 16> quadrants = {
    U' ',   0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
    0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588,
};

char32_t sextant(unsigned m) {
  // U+1FB00.. holds the 60 patterns that no older character draws, in mask order.
  if (m == 0) return U' ';
  if (m == 63) return full_block;
  if (m == 0b010101) return 0x258C;  // left half
  if (m == 0b101010) return 0x2590;  // right half
  return 0x1FB00 + (m - 1) - (m > 0b010101 ? 1 : 0) - (m > 0b101010 ? 1 : 0);
}

// An octant pattern that an older character already draws, or 0.
char32_t older_octant(unsigned m) {
  const unsigned row0 = m & 3, row1 = (m >> 2) & 3, row2 = (m >> 4) & 3, row3 = (m >> 6) & 3;
  if (row0 == row1 && row2 == row3) return quadrants[row0 | (row2 << 2)];
  switch (m) {
    case 0x01: return 0x1CEA8;  // left half upper one quarter
    case 0x02: return 0x1CEAB;  // right half upper one quarter
    case 0x40: return 0x1CEA3;  // left half lower one quarter
    case 0x80: return 0x1CEA0;  // right half lower one quarter
    case 0x14: return 0x1FBE6;  // middle left one quarter
    case 0x28: return 0x1FBE7;  // middle right one quarter
    case 0x03: return 0x1FB82;  // upper one quarter
    case 0xC0: return 0x2582;   // lower one quarter
    case 0x3F: return 0x1FB85;  // upper three quarters
    case 0xFC: return 0x2586;   // lower three quarters
    default: return 0;
  }
}

// U+1CD00.. holds the 230 octant patterns that no older character draws, in mask order.
const std::array<char32_t, 256> octants = [] {
  std::array<char32_t, 256> table{};
  char32_t next = 0x1CD00;
  for (unsigned m = 0; m < 256; ++m) {
    const char32_t older = older_octant(m);
    table[m] = older ? older : next++;
  }
  return table;
}();

}  // namespace

char32_t terminal_glyph(std::uint8_t code) {
  if (code == 0 || code == 255) return U' ';
  return cp437_to_unicode[code];
}

std::pair<char32_t, char32_t> wide_glyph(std::uint8_t code) {
  const char32_t glyph = terminal_glyph(code);
  switch (code) {
    // Single horizontal lines that reach the right edge.
    case 192: case 193: case 194: case 195: case 196: case 197: case 199: case 208:
    case 210: case 211: case 214: case 215: case 218:
      return {glyph, single_horizontal};
    // Double horizontal lines that reach the right edge.
    case 198: case 200: case 201: case 202: case 203: case 204: case 205: case 206:
    case 207: case 209: case 212: case 213: case 216:
      return {glyph, double_horizontal};
    // Shades and blocks that fill the cell's width.
    case 176: case 177: case 178: case 219: case 220: case 223:
      return {glyph, glyph};
    case 221: return {full_block, U' '};  // left half block
    case 222: return {U' ', full_block};  // right half block
    default: return {glyph, U' '};
  }
}

char32_t block_glyph(BlockStyle style, unsigned mask) {
  switch (style) {
    case BlockStyle::quadrants: return quadrants[mask & 15];
    case BlockStyle::sextants: return sextant(mask & 63);
    case BlockStyle::octants: return octants[mask & 255];
  }
  return U' ';
}

}  // namespace pccon::terminal
