// Build tool: writes the C++ source of the code-page-437 glyph tables declared in
// fonts.h, taking each glyph from the first of the given PSF fonts that has it and
// our own drawings (drawn_glyphs.h) where those are better or the fonts have none.
//
//   make_font_tables OUTPUT.cpp --8x8 FONT.psf... --8x16 FONT.psf...
//
// Fails, writing nothing, when a code is left without a glyph, when a glyph that
// should show something is blank, or when two codes would share one glyph.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "fonts/drawn_glyphs.h"
#include "fonts/psf_font.h"

namespace pccon {
namespace {

struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool is_blank_code(int code) { return code == 0 || code == 32 || code == 255; }

bool is_cp437_glyph(char32_t c) {
  for (int code = 0; code < 256; ++code)
    if (!is_blank_code(code) && cp437_to_unicode[code] == c) return true;
  return false;
}

std::string code_name(int code) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(cp437_to_unicode[code]));
  std::string name = std::to_string(code) + " (" + number + " ";
  append_utf8(name, cp437_to_unicode[code]);
  return name + ")";
}

struct Font {
  std::string name;
  PsfFont psf;
  // The glyph a character is drawn with, for the characters the font really draws.
  std::map<char32_t, std::size_t> glyph_of;
};

// The console fonts stand in for characters they lack with a look-alike: their
// table lists ║ with the glyph of │ and ▲ with that of ↑. A character of code page
// 437 listed after another one on the same glyph is such a stand-in, and we would
// rather draw it from another font.
Font load_font(const std::filesystem::path& path, int height) {
  Font font{path.filename().string(), read_psf_file(path), {}};
  if (font.psf.width != 8 || font.psf.height != height)
    throw BuildError(font.name + ": glyphs are " + std::to_string(font.psf.width) + " x " +
                     std::to_string(font.psf.height) + ", not 8 x " + std::to_string(height));
  for (std::size_t g = 0; g < font.psf.characters.size(); ++g) {
    const auto& listed = font.psf.characters[g];
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const bool stand_in = k > 0 && is_cp437_glyph(listed[0]) && is_cp437_glyph(listed[k]);
      if (!stand_in) font.glyph_of.emplace(listed[k], g);
    }
  }
  if (font.glyph_of.empty()) throw BuildError(font.name + ": the font has no Unicode table");
  return font;
}

template <std::size_t Height>
using Table = std::array<std::array<std::uint8_t, Height>, 256>;

template <std::size_t Height, std::size_t Drawn>
Table<Height> make_table(const std::vector<std::filesystem::path>& paths,
                         const std::array<drawn::Glyph<Height>, Drawn>& drawn_glyphs) {
  std::vector<Font> fonts;
  for (const auto& path : paths) fonts.push_back(load_font(path, static_cast<int>(Height)));

  Table<Height> table{};
  std::vector<std::string> problems;
  for (int code = 0; code < 256; ++code) {
    if (is_blank_code(code)) continue;
    const auto drawn = std::find_if(drawn_glyphs.begin(), drawn_glyphs.end(),
                                    [&](const auto& g) { return g.code == code; });
    std::optional<std::array<std::uint8_t, Height>> glyph;
    if (drawn != drawn_glyphs.end()) glyph = drawn->dots();
    for (auto font = fonts.begin(); !glyph && font != fonts.end(); ++font) {
      const auto found = font->glyph_of.find(cp437_to_unicode[code]);
      if (found == font->glyph_of.end()) continue;
      const auto& rows = font->psf.glyphs[found->second];
      glyph.emplace();
      std::copy(rows.begin(), rows.end(), glyph->begin());
    }
    if (!glyph) {
      problems.push_back("no font has a glyph for code " + code_name(code));
    } else if (std::all_of(glyph->begin(), glyph->end(), [](std::uint8_t row) { return row == 0; })) {
      problems.push_back("the glyph of code " + code_name(code) + " is blank");
    } else {
      table[static_cast<std::size_t>(code)] = *glyph;
    }
  }
  if (problems.empty()) {
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < a; ++b)
        if (!is_blank_code(a) && !is_blank_code(b) &&
            table[static_cast<std::size_t>(a)] == table[static_cast<std::size_t>(b)])
          problems.push_back("codes " + code_name(b) + " and " + code_name(a) + " have the same glyph");
  }
  if (!problems.empty()) {
    std::string message = "8 x " + std::to_string(Height) + " glyphs:";
    for (const auto& p : problems) message += "\n  " + p;
    throw BuildError(message);
  }
  return table;
}

template <std::size_t Height>
void write_table(std::ostream& out, const char* type, const char* name, const Table<Height>& table) {
  out << "const std::array<" << type << ", 256> " << name << " = {{\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {{";
    char byte[8];
    for (std::size_t r = 0; r < Height; ++r) {
      std::snprintf(byte, sizeof byte, "0x%02X", table[static_cast<std::size_t>(code)][r]);
      out << (r ? ", " : "") << byte;
    }
    out << "}},  // " << code_name(code) << "\n";
  }
  out << "}};\n";
}

std::string font_names(const std::vector<std::filesystem::path>& paths) {
  std::string names;
  for (const auto& p : paths) names += (names.empty() ? "" : ", ") + p.filename().string();
  return names;
}

int run(int argc, char** argv) {
  if (argc < 2) throw BuildError("usage: make_font_tables OUTPUT.cpp --8x8 FONT.psf... --8x16 FONT.psf...");
  const std::filesystem::path output = argv[1];
  std::vector<std::filesystem::path> small, large, *current = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--8x8") current = &small;
    else if (arg == "--8x16") current = &large;
    else if (current) current->push_back(arg);
    else throw BuildError("a font must follow --8x8 or --8x16: " + arg);
  }
  if (small.empty() || large.empty()) throw BuildError("give fonts for both --8x8 and --8x16");

  const auto table_8x8 = make_table(small, drawn::glyphs_8x8);
  const auto table_8x16 = make_table(large, drawn::glyphs_8x16);

  std::ostringstream text;
  text << "// Made by make_font_tables at build time; do not edit.\n"
       << "// 8 x 8 glyphs from " << font_names(small) << " and console/fonts/drawn_glyphs.h.\n"
       << "// 8 x 16 glyphs from " << font_names(large) << " and console/fonts/drawn_glyphs.h.\n"
       << "#include \"fonts/fonts.h\"\n\nnamespace pccon {\n\n";
  write_table(text, "Glyph8x8", "glyphs_8x8", table_8x8);
  text << "\n";
  write_table(text, "Glyph8x16", "glyphs_8x16", table_8x16);
  text << "\n}  // namespace pccon\n";

  // Written only when complete, so that a failed run leaves nothing to compile.
  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream file(partial, std::ios::binary);
    file << text.str();
    if (!file.flush()) throw BuildError(partial.string() + ": cannot be written");
  }
  std::filesystem::rename(partial, output);
  return 0;
}

}  // namespace
}  // namespace pccon

int main(int argc, char** argv) {
  try {
    return pccon::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_font_tables: %s\n", e.what());
    return 1;
  }
}
