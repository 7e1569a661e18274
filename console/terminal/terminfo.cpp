#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace pccon::terminal {

namespace {

// tigetstr answers null for a capability the entry lacks and -1 for a name that is no
// string capability.
const char* string_capability(const char* name) {
  const char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

}  // namespace

TermInfo read_terminfo(const std::string& term) {
  TermInfo info;
  if (term.empty()) return info;
  int error = 0;
  // fd -1: only the entry is read; nothing is asked of the terminal.
  if (::setupterm(term.c_str(), -1, &error) != OK) {
    // 1: the entry is that of a printing terminal (hc), which has no screen at all.
    if (error == 1) {
      info.found = true;
      info.cursor_addressing = info.scroll_region = false;
    }
    return info;
  }
  info.found = true;
  info.colours = ::tigetnum("colors");
  info.direct_colour = ::tigetflag("RGB") > 0 || info.colours >= (1 << 24);
  const char* cup = string_capability("cup");
  info.cursor_addressing = cup != nullptr;
  info.ansi_sequences =
      cup && ((cup[0] == '\x1b' && cup[1] == '[') || static_cast<unsigned char>(cup[0]) == 0x9b);
  info.scroll_region = string_capability("csr") != nullptr;
  info.background_erase = ::tigetflag("bce") > 0;
  const char* acsc = string_capability("acsc");
  if (string_capability("smacs") && acsc) {
    // The pairs name the VT100 letter and what the terminal draws it with; only the
    // terminals that draw the VT100 letters themselves are used here.
    for (const char* p = acsc; p[0] && p[1]; p += 2)
      if (p[0] == p[1]) info.line_drawing += p[0];
  }
  TERMINAL* entry = ::cur_term;
  ::del_curterm(entry);
  return info;
}

}  // namespace pccon::terminal
