// What the terminal's terminfo entry (the one TERM names) says it can do, read from the
// compiled entry in the folders ncurses looks in (the same entry ncurses would read):
// the few capabilities used, without the library's set-up of all of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pccon::terminal {

struct TermInfo {
  bool found = false;          // TERM names an entry of the terminfo database
  int colours = -1;            // "colors": -1 where the entry names none
  bool direct_colour = false;  // "RGB", or colours for every 24-bit value
  bool cursor_addressing = true;  // "cup": it can place the cursor (full screen)
  // Its sequences are the ANSI ones (ECMA-48: "cup" begins with CSI), which the display
  // writes; a VT52 or an HP terminal places the cursor with sequences of its own.
  bool ansi_sequences = true;
  bool scroll_region = true;      // "csr": it can scroll a region of rows
  bool background_erase = false;  // "bce": new rows take the current background
  // "acsc": the line-drawing characters the terminal has (the VT100 letters, such as
  // q for a horizontal line), empty where it has none ("smacs" missing).
  std::string line_drawing;
};

// The entry of `term`; `found` false where there is none (an unknown or empty TERM, or a
// name that is no file's name). Looked for under TERMINFO, ~/.terminfo and TERMINFO_DIRS
// (where the program runs with its user's rights), then /etc/terminfo, /lib/terminfo
// and /usr/share/terminfo.
TermInfo read_terminfo(const std::string& term);

// What a compiled entry says, as setupterm would take it: `found` false for one that is
// malformed, or of a generic type (gn) that cannot place the cursor and clear; a printing
// terminal (hc), or a generic type that can, has no cursor addressing.
TermInfo parse_terminfo(std::string_view bytes);

}  // namespace pccon::terminal
