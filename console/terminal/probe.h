// What the terminal can do: asked at the start with queries that end in the primary
// device attributes request (CSI c), which every terminal answers, so the wait is short;
// a terminal that answers nothing is given up on after a fifth of a second.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "charset.h"
#include "colours.h"
#include "keys.h"
#include "glyphs.h"
#include "key_decoder.h"
#include "settings.h"
#include "terminfo.h"

namespace pccon::terminal {

class TerminalSession;

struct ProbeAnswers {
  bool answered = false;         // the DA1 answer came
  std::optional<int> kitty_flags;  // the kitty keyboard protocol is offered
  bool direct_colour = false;    // XTGETTCAP knows RGB
  int colours = 0;               // XTGETTCAP's colors (the terminal's own count), 0: none
  std::string version;           // XTVERSION's name of the terminal
};

inline constexpr std::chrono::milliseconds probe_patience{200};

// The queries, in one write. `with_capabilities` adds XTGETTCAP, which a terminal that
// knows no DCS strings would show (the Linux console).
std::string probe_queries(bool with_capabilities);

// Sends the queries and reads until the DA1 answer or the patience is spent. Keys
// typed meanwhile are kept in `typed`, in order.
ProbeAnswers run_probe(const TerminalSession& session, KeyDecoder& decoder,
                       std::vector<TerminalInput>& typed, bool with_capabilities);

// Takes an answer into `answers`; false when `input` is no answer.
bool take_answer(const TerminalInput& input, ProbeAnswers& answers);

struct TerminalTraits {
  ColourDepth depth = ColourDepth::ansi16;
  BlockStyle blocks = BlockStyle::quadrants;
  bool kitty_keys = false;
  bool repeat = false;  // REP (CSI n b) may be used
  bool scroll_region = true;  // rows can be scrolled by a scrolling region (DECSTBM)
  bool background_erase = false;  // the rows scrolled in take the current background
  bool double_width_lines = false;  // draws DECDWL rows well: 40 columns in them
  Charset charset;  // the locale's (set apart from the choice here)
};

// Decides from the PCCON_COLOURS and PCCON_BLOCKS settings (automatic: what the
// terminal tells), the COLORTERM and TERM variables, TERM's terminfo entry, NO_COLOR
// (set and not empty) and the answers.
//
// The colour depth: the setting where there is one; else none with NO_COLOR; else
// what the entry gives (colors, RGB), raised to 24 bits by COLORTERM or by the
// terminal's answers where the entry has colours at all; a TERM without an entry is
// judged by its name.
TerminalTraits choose_traits(ColourChoice colours, BlockChoice blocks, const std::string& colorterm,
                             const std::string& term, const ProbeAnswers& answers,
                             const TermInfo& info = {}, bool no_color = false,
                             bool mlterm = false);

}  // namespace pccon::terminal
