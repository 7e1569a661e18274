// Code page 437: the one table between the PC's byte codes and Unicode, and the
// compile-time conversion of the UTF-8 texts in our sources into code-page-437 bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pccon {

// Console text: bytes in code page 437, compared as unsigned codes.
using Text = std::string;

// The glyph of every code as Unicode. Codes 1..31 and 127 are their graphic forms;
// code 0 shows as a blank and code 255 as a no-break space.
inline constexpr std::array<char32_t, 256> cp437_to_unicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace detail {
struct UnicodeAndCode {
  char32_t unicode;
  std::uint8_t code;
};
// Codes 1..31 and 127..255 by their glyph's Unicode value (the lower code first where two
// codes share a glyph), for a quick look-up.
inline constexpr auto cp437_by_unicode = [] {
  std::array<UnicodeAndCode, 31 + 129> table{};
  std::size_t k = 0;
  for (int code = 1; code < 256; ++code) {
    if (code >= 32 && code < 127) continue;
    table[k++] = {cp437_to_unicode[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code)};
  }
  std::sort(table.begin(), table.end(), [](const UnicodeAndCode& a, const UnicodeAndCode& b) {
    return a.unicode < b.unicode || (a.unicode == b.unicode && a.code < b.code);
  });
  return table;
}();
}  // namespace detail

// The code-page-437 byte of a Unicode character, if the code page has it.
// ASCII (control characters included) maps to itself; the graphic forms of
// codes 1..31 and 127 map to those codes; a few look-alikes are accepted too.
constexpr std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  switch (c) {
    case 0x03B2: return 225;  // Greek beta for sharp s
    case 0x03BC: return 230;  // Greek mu for micro sign
    case 0x2126: return 234;  // ohm sign for omega
    case 0x2205: return 237;  // empty set for phi
    case 0x2208: return 238;  // element of for epsilon
    default: break;
  }
  const auto& table = detail::cp437_by_unicode;
  const auto* found = std::lower_bound(
      table.begin(), table.end(), c,
      [](const detail::UnicodeAndCode& entry, char32_t value) { return entry.unicode < value; });
  if (found != table.end() && found->unicode == c) return found->code;
  return std::nullopt;
}

// Decodes one UTF-8 character at s[i]; advances i. Returns U+FFFD for a malformed sequence.
constexpr char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) { ++i; return b0; }
  int extra = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; }
  else { ++i; return 0xFFFD; }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are malformed too.
  constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < smallest[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) { ++i; return 0xFFFD; }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

// Appends the UTF-8 form of c.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The glyphs of a console text as UTF-8 (for snapshots and the printer spooler).
inline std::string glyphs_as_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) append_utf8(out, cp437_to_unicode[static_cast<unsigned char>(ch)]);
  return out;
}

// A console text as UTF-8 with ASCII (control characters included) as itself: for file
// names and for text handed to other programs, where a line end must stay a line end.
inline std::string text_as_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    append_utf8(out, code < 0x80 ? char32_t{code} : cp437_to_unicode[code]);
  }
  return out;
}

// Converts UTF-8 text to code page 437; characters the code page lacks are dropped
// (or, when `missing` is given, replaced by it).
inline Text utf8_to_cp437(std::string_view utf8, std::optional<char> missing = std::nullopt) {
  Text out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto code = unicode_to_cp437(decode_utf8(utf8, i));
    if (code) out += static_cast<char>(*code);
    else if (missing) out += *missing;
  }
  return out;
}

// How text files are read: as code-page-437 bytes, as UTF-8 mapped to code page 437, or
// (automatic) as UTF-8 where the file is UTF-8 with characters beyond ASCII.
enum class TextEncoding { automatic, cp437, utf8 };

// What a console text shows for a character that code page 437 lacks: the block ■, as
// a font shows a glyph it does not have.
inline constexpr char stand_in = '\xfe';

// Text of the system (a file name, a command line) as code page 437, for showing it:
// UTF-8, where a byte that belongs to no UTF-8 character is taken as Latin-1. Characters
// the code page lacks become `missing`.
inline Text system_text_to_cp437(std::string_view bytes, char missing = stand_in) {
  Text out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t at = i;
    char32_t c = decode_utf8(bytes, i);
    if (c == 0xFFFD && i == at + 1) c = static_cast<unsigned char>(bytes[at]);  // Latin-1
    const auto code = unicode_to_cp437(c);
    out += code ? static_cast<char>(*code) : missing;
  }
  return out;
}

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};

consteval std::size_t count_characters(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) decode_utf8(s, i);
  return n;
}

template <Utf8Literal S>
struct Cp437Bytes {
  static constexpr std::size_t size = count_characters(S.view());
  static constexpr std::array<char, size + 1> bytes = [] {
    std::array<char, size + 1> out{};
    std::size_t k = 0;
    const std::string_view s = S.view();
    for (std::size_t i = 0; i < s.size();) {
      const auto code = unicode_to_cp437(decode_utf8(s, i));
      if (!code) throw "character missing from code page 437";
      out[k++] = static_cast<char>(*code);
    }
    return out;
  }();
};

}  // namespace detail

// cp437<"Drücke"> is the code-page-437 form of a UTF-8 literal, made at compile time; a
// character the code page lacks stops the compilation. (A string literal operator template
// would read shorter, but clang 14 crashes printing one in its notes on a constant
// evaluation.)
template <detail::Utf8Literal S>
inline constexpr std::string_view cp437{detail::Cp437Bytes<S>::bytes.data(),
                                        detail::Cp437Bytes<S>::size};

}  // namespace pccon
