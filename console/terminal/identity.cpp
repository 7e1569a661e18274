/*
 * Turns the clues into a name and a multiplexer, worked out separately, and answers questions
 * about the terminal's quirks from those two alone. The two sixel questions also require that no
 * multiplexer is present; the others go by the name only, so a caller must weigh a multiplexer
 * itself.
 */
#include "terminal/identity.h"

#include <array>
#include <string_view>
#include <utility>

namespace pccon::terminal {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

TerminalIdentity identify_terminal(const TerminalClues& clues) {
  TerminalIdentity identity;
  // xterm's answer is "XTerm(patch)"; the others name themselves in theirs.
  static constexpr std::array<std::pair<std::string_view, TerminalName>, 5> names = {{
      {"kitty", TerminalName::kitty},
      {"foot", TerminalName::foot},
      {"WezTerm", TerminalName::wezterm},
      {"ghostty", TerminalName::ghostty},
      {"contour", TerminalName::contour},
  }};
  // This must open the answer, while the names in the table may stand anywhere in it.
  if (clues.version.starts_with("XTerm(")) {
    identity.name = TerminalName::xterm;
  } else {
    for (const auto& [part, name] : names)
      if (contains(clues.version, part)) {
        identity.name = name;
        break;
      }
  }
  // The environment counts only when the answer named nothing: "kitty(0.26.5)" with TERM "linux"
  // stays kitty.
  if (identity.name == TerminalName::unknown) {
    if (clues.term.starts_with("linux")) identity.name = TerminalName::linux_console;
    else if (!clues.mlterm.empty()) identity.name = TerminalName::mlterm;
  }

  // TERM "tmux-256color" without TMUX gives the multiplexer tmux but leaves this false.
  identity.tmux_session = !clues.tmux.empty();
  // The first clue that fits wins, so TMUX comes before TERM: TMUX set with TERM "screen-256color"
  // gives tmux, not screen.
  if (!clues.tmux.empty()) identity.multiplexer = Multiplexer::tmux;
  else if (!clues.sty.empty()) identity.multiplexer = Multiplexer::screen;
  else if (clues.term.starts_with("tmux")) identity.multiplexer = Multiplexer::tmux;
  else if (clues.term.starts_with("screen")) identity.multiplexer = Multiplexer::screen;
  else if (clues.version.starts_with("tmux")) identity.multiplexer = Multiplexer::tmux;
  return identity;
}

bool TerminalIdentity::draws_sextants() const {
  switch (name) {
    case TerminalName::kitty:
    case TerminalName::foot:
    case TerminalName::wezterm:
    case TerminalName::ghostty:
    case TerminalName::contour: return true;
    default: return false;
  }
}

// A name not listed here, unknown included, answers false.
bool TerminalIdentity::repeats_characters() const {
  switch (name) {
    case TerminalName::xterm:
    case TerminalName::kitty:
    case TerminalName::foot:
    case TerminalName::wezterm: return true;
    default: return false;
  }
}

bool TerminalIdentity::draws_double_width_lines() const {
  return name == TerminalName::xterm || name == TerminalName::mlterm;
}

bool TerminalIdentity::layers_sixel_pixels() const {
  return name == TerminalName::xterm && multiplexer == Multiplexer::none;
}

bool TerminalIdentity::shows_cell_background_under_sixels() const {
  return name == TerminalName::mlterm && multiplexer == Multiplexer::none;
}

}  // namespace pccon::terminal
