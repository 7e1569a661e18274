// What the terminal is sent for a screen cell: the code-page-437 glyph as Unicode, the
// two halves of a double-width cell, and the block characters that draw graphics dots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pccon::terminal {

// The character that shows `code`: the code page's glyph, never a control character.
// Codes 0 and 255 are plain blanks.
char32_t terminal_glyph(std::uint8_t code);

// A cell of a 40-column screen takes two terminal columns: the glyph and what continues
// it to the right (lines and blocks that reach the cell's right edge go on, letters
// are followed by a blank). The half blocks are split between the two columns.
std::pair<char32_t, char32_t> wide_glyph(std::uint8_t code);

// How finely a terminal cell of 4 x 8 dots is drawn with block characters.
enum class BlockStyle { quadrants, sextants, octants };

// Sub-cell grid of a style: always 2 columns; 2, 3 or 4 rows.
constexpr int block_rows(BlockStyle style) {
  return style == BlockStyle::quadrants ? 2 : style == BlockStyle::sextants ? 3 : 4;
}

// The character whose set sub-cells are the bits of `mask`, counted row by row from
// the top left (bit 0 top left, bit 1 top right, bit 2 the next row's left, ...).
char32_t block_glyph(BlockStyle style, unsigned mask);


}  // namespace pccon::terminal
