// Reading of PC Screen Font files (the Linux console's PSF, versions 1 and 2) together
// with their Unicode tables, so that glyphs can be looked up by character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace pccon {

struct PsfError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytes_per_row = 0;
  // One entry a glyph: height rows of bytes_per_row bytes, the most significant bit
  // of a row's first byte its leftmost dot.
  std::vector<std::vector<std::uint8_t>> glyphs;
  // One entry a glyph: the characters the font's table gives for it, in table order.
  // Sequences of combining characters are left out: a cell shows one character.
  std::vector<std::vector<char32_t>> characters;
};

// Throws PsfError when the data is no PSF font or is cut short.
PsfFont parse_psf(std::span<const std::uint8_t> data);

// Reads an uncompressed PSF file. Throws PsfError, naming the file, on any failure.
PsfFont read_psf_file(const std::filesystem::path& path);

}  // namespace pccon
