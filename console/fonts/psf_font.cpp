/*
 * Turns the bytes of a PSF font into a PsfFont. The leading bytes choose between the two format
 * parsers, and each parser decodes its header and passes the glyph area to a shared reader. That
 * reader checks the sizes, copies the glyphs and makes an empty character list for each one. It
 * has to run first, because the Unicode table is found from the glyph sizes it has checked and is
 * read into those lists. Bad data ends in a PsfError, to which the file reader adds the path.
 */
#include "fonts/psf_font.h"

#include <fstream>
#include <iterator>
#include <string>

namespace pccon {
namespace {

constexpr std::uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf1_mode_512 = 0x01;
constexpr std::uint8_t psf1_mode_has_table = 0x02;
constexpr std::uint8_t psf1_mode_has_sequences = 0x04;
constexpr std::uint16_t psf1_sequence_start = 0xFFFE;
constexpr std::uint16_t psf1_glyph_end = 0xFFFF;

constexpr std::uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t psf2_flag_has_table = 0x01;
constexpr std::uint8_t psf2_sequence_start = 0xFE;
constexpr std::uint8_t psf2_glyph_end = 0xFF;

// Little-endian; the caller makes sure that four bytes exist at `at`. The casts come before the
// shifts because a byte would otherwise be promoted to signed int, which a shift by 24 can
// overflow.
std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

void read_glyphs(PsfFont& font, std::span<const std::uint8_t> data, std::size_t offset,
                 std::size_t count, std::size_t glyph_size) {
  if (font.width <= 0 || font.height <= 0 || count == 0) throw PsfError("PSF font without glyphs");
  // Rows are padded to whole bytes: 8 dots take 1 byte, 9 dots take 2.
  font.bytes_per_row = (font.width + 7) / 8;
  if (glyph_size != static_cast<std::size_t>(font.bytes_per_row) * static_cast<std::size_t>(font.height))
    throw PsfError("PSF glyph size does not match its width and height");
  // Dividing avoids a product that could overflow, and testing offset first keeps the subtraction
  // from wrapping. With 4100 bytes and offset 4, 16-byte glyphs fit 256 times.
  if (offset > data.size() || count > (data.size() - offset) / glyph_size)
    throw PsfError("PSF font cut short in its glyphs");
  font.glyphs.reserve(count);
  for (std::size_t g = 0; g < count; ++g) {
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(offset + g * glyph_size);
    font.glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(glyph_size));
  }
  font.characters.assign(count, {});
}

PsfFont parse_psf1(std::span<const std::uint8_t> data) {
  if (data.size() < 4) throw PsfError("PSF font cut short in its header");
  const std::uint8_t mode = data[2];
  PsfFont font;
  font.width = 8;
  font.height = data[3];
  const std::size_t count = (mode & psf1_mode_512) ? 512 : 256;
  // At a width of 8 a row is one byte, so the height is also the glyph size. A height of 0 is
  // rejected in read_glyphs before it divides by it.
  read_glyphs(font, data, 4, count, data[3]);
  if (!(mode & (psf1_mode_has_table | psf1_mode_has_sequences))) return font;

  std::size_t at = 4 + count * font.glyphs[0].size();
  for (std::size_t g = 0; g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (at + 2 > data.size()) throw PsfError("PSF font cut short in its Unicode table");
      const auto value = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
      at += 2;
      if (value == psf1_glyph_end) break;
      // Once a sequence starts, the rest of this glyph's entry is skipped, further sequences
      // included; the flag is reset for the next glyph.
      if (value == psf1_sequence_start) in_sequence = true;
      else if (!in_sequence) font.characters[g].push_back(value);
    }
  }
  return font;
}

// One UTF-8 character of a PSF2 table at data[at]; advances at.
char32_t read_utf8(std::span<const std::uint8_t> data, std::size_t& at) {
  // The caller ensures at < data.size(). For E2 95 91, c goes 0x2, 0x95, 0x2551 and at moves on by
  // 3.
  const std::uint8_t lead = data[at];
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) { c = lead; }
  else if ((lead & 0xE0) == 0xC0) { extra = 1; c = lead & 0x1Fu; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; c = lead & 0x0Fu; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; c = lead & 0x07u; }
  else throw PsfError("PSF Unicode table holds malformed UTF-8");
  if (at + 1 + static_cast<std::size_t>(extra) > data.size())
    throw PsfError("PSF font cut short in its Unicode table");
  for (int k = 1; k <= extra; ++k) {
    const std::uint8_t b = data[at + static_cast<std::size_t>(k)];
    if ((b & 0xC0) != 0x80) throw PsfError("PSF Unicode table holds malformed UTF-8");
    c = c << 6 | (b & 0x3Fu);
  }
  at += 1 + static_cast<std::size_t>(extra);
  return c;
}

PsfFont parse_psf2(std::span<const std::uint8_t> data) {
  if (data.size() < 32) throw PsfError("PSF font cut short in its header");
  const std::uint32_t header_size = read_u32(data, 8);
  const std::uint32_t flags = read_u32(data, 12);
  const std::uint32_t count = read_u32(data, 16);
  const std::uint32_t glyph_size = read_u32(data, 20);
  const std::uint32_t height = read_u32(data, 24);
  const std::uint32_t width = read_u32(data, 28);
  if (count > 0x10000 || height > 256 || width > 256 || glyph_size == 0)
    throw PsfError("PSF font with implausible sizes");
  PsfFont font;
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  read_glyphs(font, data, header_size, count, glyph_size);
  if (!(flags & psf2_flag_has_table)) return font;

  // Cannot pass the end of the data, since read_glyphs has checked this same extent.
  std::size_t at = header_size + std::size_t{count} * glyph_size;
  for (std::size_t g = 0; g < count; ++g) {
    bool in_sequence = false;
    for (;;) {
      if (at >= data.size()) throw PsfError("PSF font cut short in its Unicode table");
      const std::uint8_t b = data[at];
      // Neither mark can begin a UTF-8 character, so both are tested before decoding.
      if (b == psf2_glyph_end) { ++at; break; }
      if (b == psf2_sequence_start) { ++at; in_sequence = true; continue; }
      const char32_t c = read_utf8(data, at);
      if (!in_sequence) font.characters[g].push_back(c);
    }
  }
  return font;
}

}  // namespace

PsfFont parse_psf(std::span<const std::uint8_t> data) {
  // A file holding just these two bytes still goes to parse_psf1, whose header check rejects it.
  if (data.size() >= 2 && data[0] == psf1_magic[0] && data[1] == psf1_magic[1]) return parse_psf1(data);
  if (data.size() >= 4 && data[0] == psf2_magic[0] && data[1] == psf2_magic[1] &&
      data[2] == psf2_magic[2] && data[3] == psf2_magic[3])
    return parse_psf2(data);
  throw PsfError("not a PSF font (a compressed .psf.gz must be unpacked first)");
}

PsfFont read_psf_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PsfError(path.string() + ": cannot be opened");
  // Stream buffer iterators deliver every byte, whereas formatted extraction would skip whitespace
  // values.
  const std::istreambuf_iterator<char> first(in), end;
  const std::vector<std::uint8_t> data(first, end);
  try {
    return parse_psf(data);
  } catch (const PsfError& e) {
    throw PsfError(path.string() + ": " + e.what());
  }
}

}  // namespace pccon
