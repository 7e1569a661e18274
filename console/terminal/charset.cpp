#include "terminal/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <utility>

#include "core/cp437.h"

namespace pccon::terminal {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool names_utf8(const std::string& codeset) {
  const std::string u = upper(codeset);
  return u == "UTF-8" || u == "UTF8";
}

// The VT100 line-drawing letter that draws `c`, or 0.
char line_drawing_letter(char32_t c) {
  switch (c) {
    case U'─': case U'═': return 'q';
    case U'│': case U'║': return 'x';
    case U'┌': case U'╔': case U'╒': case U'╓': return 'l';
    case U'┐': case U'╗': case U'╕': case U'╖': return 'k';
    case U'└': case U'╚': case U'╘': case U'╙': return 'm';
    case U'┘': case U'╝': case U'╛': case U'╜': return 'j';
    case U'├': case U'╠': case U'╞': case U'╟': return 't';
    case U'┤': case U'╣': case U'╡': case U'╢': return 'u';
    case U'┬': case U'╦': case U'╤': case U'╥': return 'w';
    case U'┴': case U'╩': case U'╧': case U'╨': return 'v';
    case U'┼': case U'╬': case U'╪': case U'╫': return 'n';
    case U'░': case U'▒': case U'▓': return 'a';  // the checker board
    case U'°': return 'f';
    case U'±': return 'g';
    case U'≤': return 'y';
    case U'≥': return 'z';
    case U'π': return '{';
    case U'£': return '}';
    case U'·': case U'∙': return '~';
    case U'♦': return '`';
    default: return 0;
  }
}

}  // namespace

char ascii_likeness(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
  static constexpr std::pair<char32_t, char> table[] = {
      {U'Ç', 'C'}, {U'ü', 'u'}, {U'é', 'e'}, {U'â', 'a'}, {U'ä', 'a'}, {U'à', 'a'}, {U'å', 'a'},
      {U'ç', 'c'}, {U'ê', 'e'}, {U'ë', 'e'}, {U'è', 'e'}, {U'ï', 'i'}, {U'î', 'i'}, {U'ì', 'i'},
      {U'Ä', 'A'}, {U'Å', 'A'}, {U'É', 'E'}, {U'æ', 'a'}, {U'Æ', 'A'}, {U'ô', 'o'}, {U'ö', 'o'},
      {U'ò', 'o'}, {U'û', 'u'}, {U'ù', 'u'}, {U'ÿ', 'y'}, {U'Ö', 'O'}, {U'Ü', 'U'}, {U'¢', 'c'},
      {U'£', 'L'}, {U'¥', 'Y'}, {U'₧', 'P'}, {U'ƒ', 'f'}, {U'á', 'a'}, {U'í', 'i'}, {U'ó', 'o'},
      {U'ú', 'u'}, {U'ñ', 'n'}, {U'Ñ', 'N'}, {U'ª', 'a'}, {U'º', 'o'}, {U'¿', '?'}, {U'⌐', '-'},
      {U'¬', '-'}, {U'¡', '!'}, {U'«', '<'}, {U'»', '>'}, {U'α', 'a'}, {U'ß', 's'}, {U'Γ', 'G'},
      {U'π', 'p'}, {U'Σ', 'S'}, {U'σ', 's'}, {U'µ', 'u'}, {U'τ', 't'}, {U'Φ', 'F'}, {U'Θ', 'O'},
      {U'Ω', 'O'}, {U'δ', 'd'}, {U'∞', '8'}, {U'φ', 'f'}, {U'ε', 'e'}, {U'∩', 'n'}, {U'≡', '='},
      {U'±', '+'}, {U'≥', '>'}, {U'≤', '<'}, {U'⌠', '|'}, {U'⌡', '|'}, {U'÷', '/'}, {U'≈', '~'},
      {U'°', 'o'}, {U'∙', '.'}, {U'·', '.'}, {U'√', 'v'}, {U'ⁿ', 'n'}, {U'²', '2'}, {U'■', '#'},
      {U'☺', 'o'}, {U'☻', 'o'}, {U'♥', '*'}, {U'♦', '*'}, {U'♣', '*'}, {U'♠', '*'}, {U'•', 'o'},
      {U'◘', 'o'}, {U'○', 'o'}, {U'◙', 'o'}, {U'♂', 'm'}, {U'♀', 'f'}, {U'♪', 'd'}, {U'♫', 'd'},
      {U'☼', '*'}, {U'►', '>'}, {U'◄', '<'}, {U'↕', '|'}, {U'‼', '!'}, {U'¶', 'P'}, {U'§', 'S'},
      {U'▬', '-'}, {U'↨', '|'}, {U'↑', '^'}, {U'↓', 'v'}, {U'→', '>'}, {U'←', '<'}, {U'∟', 'L'},
      {U'↔', '-'}, {U'▲', '^'}, {U'▼', 'v'}, {U'⌂', '^'}, {U'▴', '^'}, {U'▾', 'v'},
      {U'─', '-'}, {U'═', '='}, {U'│', '|'}, {U'║', '|'}, {U'░', '.'}, {U'▒', ':'}, {U'▓', '#'},
      {U'█', '#'}, {U'▄', '_'}, {U'▀', '"'}, {U'▌', '|'}, {U'▐', '|'},
  };
  for (const auto& [from, to] : table)
    if (from == c) return to;
  // The corners, tees and crossings of lines.
  if (c >= 0x2500 && c <= 0x257F) return '+';
  return '?';
}

std::string Charset::locale_codeset() {
  // The locale as set up here, where it is installed.
  std::string codeset;
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = before ? before : "C";
  const char* name = std::setlocale(LC_CTYPE, "");
  if (name) {
    const char* set = nl_langinfo(CODESET);
    codeset = set ? set : "";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  if (name) return codeset;
  // Not installed here (as over SSH from elsewhere): the set its name gives, such as
  // "de_DE.ISO-8859-1"; a name without one is taken as ASCII.
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return "ANSI_X3.4-1968";
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

Charset::Charset(const std::string& codeset, const std::string& line_drawing)
    : utf8_(names_utf8(codeset)), line_drawing_(line_drawing) {
  if (utf8_) return;
  // The characters of the bytes 0xA0..0xFF, by iconv; 0x80..0x9F are control codes
  // in the ISO sets and are never sent. A set of several bytes a character has none.
  iconv_t conversion = ::iconv_open("UTF-32LE", codeset.c_str());
  if (conversion == reinterpret_cast<iconv_t>(-1)) return;
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    ::iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(conversion, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) continue;
    if (in_left != 0 || sizeof out - out_left != 4) continue;
    const char32_t c = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    if (c >= 0xA0) high_[static_cast<std::size_t>(byte - 0x80)] = c;
  }
  ::iconv_close(conversion);
}

bool Charset::shows(char32_t c) const {
  if (utf8_ || (c >= 0x20 && c < 0x7F)) return true;
  return c >= 0xA0 && std::find(high_.begin(), high_.end(), c) != high_.end();
}

void Charset::append(std::string& out, char32_t c, bool& line_drawing) const {
  const auto plain = [&] {
    if (line_drawing) out += "\x1B(B";
    line_drawing = false;
  };
  if (utf8_) {
    plain();
    append_utf8(out, c);
    return;
  }
  if (c >= 0x20 && c < 0x7F) {
    plain();
    out += static_cast<char>(c);
    return;
  }
  if (c >= 0xA0) {
    const auto at = std::find(high_.begin(), high_.end(), c);
    if (at != high_.end()) {
      plain();
      out += static_cast<char>(0x80 + (at - high_.begin()));
      return;
    }
  }
  const char letter = line_drawing_letter(c);
  if (letter && line_drawing_.find(letter) != std::string::npos) {
    if (!line_drawing) out += "\x1B(0";
    line_drawing = true;
    out += letter;
    return;
  }
  plain();
  out += ascii_likeness(c);
}

}  // namespace pccon::terminal
