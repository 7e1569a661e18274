// The character set of the locale, and the sets of one byte a character, through the C
// library's locale and iconv (POSIX systems; the Windows console is always UTF-8).
#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "terminal/charset.h"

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

// The locale's name for the character set, as the C library takes it: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "";
}

// The set the name spells, such as "ISO-8859-1" of "de_DE.ISO-8859-1@euro"; empty where
// it spells none.
std::string named_codeset(const std::string& locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return "";
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

}  // namespace

std::string Charset::locale_codeset() {
  const std::string named = named_codeset(ctype_locale_name());
  // A name that spells UTF-8 is that set, installed or not: the locale is not loaded to
  // be told (its files take a tenth of a millisecond at the start).
  if (names_utf8(named)) return "UTF-8";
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
  // Not installed here (as over SSH from elsewhere): the set its name gives; a name
  // without one is taken as ASCII.
  return named.empty() ? "ANSI_X3.4-1968" : named;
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

}  // namespace pccon::terminal
