// What the terminal can do: asked at the start with queries that end in the primary
// device attributes request (CSI c), which every terminal answers, so the wait is short;
// a terminal that answers nothing is given up on after a fifth of a second.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "colours.h"
#include "keys.h"
#include "glyphs.h"
#include "key_decoder.h"
#include "settings.h"

namespace pccon::terminal {

class TerminalSession;

struct ProbeAnswers {
  bool answered = false;         // the DA1 answer came
  std::optional<int> kitty_flags;  // the kitty keyboard protocol is offered
  bool direct_colour = false;    // XTGETTCAP knows RGB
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
};

// Decides from the PCCON_COLOURS and PCCON_BLOCKS settings (automatic: what the
// terminal tells), the COLORTERM and TERM variables and the answers.
TerminalTraits choose_traits(ColourChoice colours, BlockChoice blocks, const std::string& colorterm,
                             const std::string& term, const ProbeAnswers& answers);

}  // namespace pccon::terminal
