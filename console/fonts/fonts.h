// The glyph dots of code page 437, made at build time from freely licensed VGA fonts.
#pragma once

#include <array>
#include <cstdint>

namespace pccon {

// One byte a dot row, the most significant bit the leftmost dot.
using Glyph8x8 = std::array<std::uint8_t, 8>;
using Glyph8x16 = std::array<std::uint8_t, 16>;

extern const std::array<Glyph8x8, 256> glyphs_8x8;
extern const std::array<Glyph8x16, 256> glyphs_8x16;

}  // namespace pccon
