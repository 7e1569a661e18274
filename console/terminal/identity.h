// Which terminal the programs run in, decided once from what the environment and the
// terminal itself tell, and the few things known of such a terminal that the display
// cannot ask it (its quirks). Everything else is asked (probe.h) or read from terminfo.
#pragma once

#include <string>

namespace pccon::terminal {

enum class TerminalName { unknown, xterm, kitty, foot, wezterm, ghostty, contour, mlterm, linux_console };
enum class Multiplexer { none, tmux, screen };

// What names the terminal: the environment, and its answer to XTVERSION (CSI > q).
struct TerminalClues {
  std::string term;     // TERM
  std::string tmux;     // TMUX: set inside a tmux session
  std::string sty;      // STY: set inside a screen session
  std::string mlterm;   // MLTERM: mlterm names itself here, not in XTVERSION
  std::string version;  // the XTVERSION answer; empty before the probe or without one
};

struct TerminalIdentity {
  TerminalName name = TerminalName::unknown;
  // tmux or screen between the programs and the terminal, which pass no pictures on by
  // themselves and repeat only ASCII.
  Multiplexer multiplexer = Multiplexer::none;
  // In a tmux session of this machine (TMUX is set), where kitty commands can go
  // through tmux's passthrough.
  bool tmux_session = false;

  bool inside_multiplexer() const { return multiplexer != Multiplexer::none; }
  // Draws the block characters itself rather than from a font, so its sextants always
  // look right (and it has direct colour).
  bool draws_sextants() const;
  // Repeats the last character, block characters included, on CSI n b (REP). Others
  // drop the repeated cells (the Linux console, screen) or repeat only ASCII (tmux), so
  // REP is used only where the terminal is known.
  bool repeats_characters() const;
  // Draws rows of double-width characters (DECDWL) well, in its own font scaled.
  bool draws_double_width_lines() const;
  // Puts a sixel's pixels over what it shows, pixel by pixel, leaving the rest of the
  // cells the sixel touches as they were (xterm). Others may take those cells whole and
  // show only the sixel's pixels in them (mlterm), so a sixel there covers whole cells.
  bool layers_sixel_pixels() const;
  // Takes the cells a sixel touches whole and shows their background colour where the
  // sixel leaves pixels unset (mlterm).
  bool shows_cell_background_under_sixels() const;
  // Shows a DCS or APC string it does not know instead of ignoring it, so it is asked
  // nothing in one (the Linux console).
  bool shows_unknown_strings() const { return name == TerminalName::linux_console; }
};

// The terminal's name from the XTVERSION answer (which starts with it: "XTerm(379)",
// "kitty(0.26.5)", "WezTerm 20230712-...", ...), else the Linux console by TERM, else
// mlterm by MLTERM; the multiplexer from TMUX, STY, TERM (tmux..., screen...) or an answer of
// tmux's own (over SSH, where no variable reaches).
TerminalIdentity identify_terminal(const TerminalClues& clues);

}  // namespace pccon::terminal
