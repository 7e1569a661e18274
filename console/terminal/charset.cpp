/*
 * Turns a character into bytes the terminal can show, trying the most faithful form first.
 * Charset::append sends the character itself in UTF-8, as ASCII or as a byte of the locale's set,
 * then tries a line-drawing letter, and last falls back on ascii_likeness. The caller owns the
 * `line_drawing` flag and passes the same one from call to call, since escape sequences go out
 * only when the set changes. Text that ends with the flag true needs ESC ( B after it.
 */
#include "terminal/charset.h"

#include <algorithm>
#include <utility>

#include "core/cp437.h"

namespace pccon::terminal {

namespace {

// The VT100 line-drawing letter that draws `c`, or 0.
char line_drawing_letter(char32_t c) {
  // The line-drawing set has single lines only, so double and mixed lines share the letter of the
  // single shape: both ┼ and ╬ give 'n'. The three shades likewise become one.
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
  // The table goes before the range test below, so that ─ gives '-' and ║ gives '|', while ╔,
  // which it lacks, gives '+'.
  for (const auto& [from, to] : table)
    if (from == c) return to;
  // The corners, tees and crossings of lines.
  if (c >= 0x2500 && c <= 0x257F) return '+';
  // Control codes end here too, so none is passed through as itself.
  return '?';
}

bool Charset::shows(char32_t c) const {
  if (utf8_ || (c >= 0x20 && c < 0x7F)) return true;
  // Unused entries of `high_` are 0; the lower bound keeps a `c` of 0 from matching one of them.
  return c >= 0xA0 && std::find(high_.begin(), high_.end(), c) != high_.end();
}

void Charset::append(std::string& out, char32_t c, bool& line_drawing) const {
  // While the line-drawing set is on, a plain 'q' would show as ─, so each branch that writes
  // ordinary text calls this first.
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
      // The index counts from byte 0x80: in ISO-8859-1 é is at 0x69 and goes out as 0xE9.
      out += static_cast<char>(0x80 + (at - high_.begin()));
      return;
    }
  }
  const char letter = line_drawing_letter(c);
  if (letter && line_drawing_.find(letter) != std::string::npos) {
    // Only the first of a run switches: three ─ in a row give one ESC ( 0 and then "qqq".
    if (!line_drawing) out += "\x1B(0";
    line_drawing = true;
    out += letter;
    return;
  }
  plain();
  out += ascii_likeness(c);
}

}  // namespace pccon::terminal
