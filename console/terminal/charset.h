// The character set of the user's locale, as the terminal shows it: UTF-8, a set of one
// byte a character (such as ISO-8859-1), or plain ASCII. What the set lacks is drawn
// from the terminal's line-drawing set (DEC special graphics: lines, corners, shades)
// or as the nearest ASCII character, so that no byte goes out that the terminal would
// show wrongly; and bytes typed in the set are read as its characters.
#pragma once

#include <array>
#include <string>

namespace pccon::terminal {

class Charset {
 public:
  // UTF-8: every character as itself.
  Charset() = default;
  // The set `codeset` names (as nl_langinfo gives it: "UTF-8", "ISO-8859-1",
  // "ANSI_X3.4-1968"); one it does not know counts as ASCII. `line_drawing` holds the
  // VT100 letters of the line-drawing set the terminal has (terminfo's acsc).
  Charset(const std::string& codeset, const std::string& line_drawing);
  // The set of the locale that LC_ALL, LC_CTYPE or LANG name, also where that locale
  // is not installed here (the terminal may well be set up for it).
  static std::string locale_codeset();

  bool utf8() const { return utf8_; }
  // True when `c` goes out as itself.
  bool shows(char32_t c) const;
  // Appends what shows `c`; `line_drawing` tells whether the terminal's G0 is the
  // line-drawing set and is switched (ESC ( 0, ESC ( B) as needed.
  void append(std::string& out, char32_t c, bool& line_drawing) const;
  // The character a byte of 0x80 or more stands for; 0 for none (then a meta key's).
  char32_t from_byte(unsigned char byte) const { return utf8_ ? 0 : high_[byte & 0x7F]; }

 private:
  bool utf8_ = true;
  std::array<char32_t, 128> high_{};  // bytes 0x80..0xFF, 0 where the set has none
  std::string line_drawing_;
};

// The nearest ASCII character for a character of code page 437, '?' where none is near.
char ascii_likeness(char32_t c);

}  // namespace pccon::terminal
