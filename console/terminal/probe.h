// What the terminal can do: asked at the start with queries that end in the primary
// device attributes request (CSI c), which every terminal answers, so the wait is short;
// a terminal that answers nothing is given up on after a fifth of a second.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "terminal/charset.h"
#include "terminal/colours.h"
#include "core/keys.h"
#include "terminal/glyphs.h"
#include "terminal/identity.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_kind.h"
#include "core/settings.h"
#include "terminal/terminfo.h"

namespace pccon::terminal {

class TerminalSession;

struct ProbeAnswers {
  bool answered = false;         // the DA1 answer came
  std::optional<int> kitty_flags;  // the kitty keyboard protocol is offered
  bool direct_colour = false;    // XTGETTCAP knows RGB
  int colours = 0;               // XTGETTCAP's colors (the terminal's own count), 0: none
  std::string version;           // XTVERSION's name of the terminal
  bool sixel = false;            // DA1 names attribute 4
  bool kitty_graphics = false;   // the kitty graphics query was answered OK
  int cell_width = 0, cell_height = 0;  // CSI 16 t: a cell in pixels (0: no answer)
  int area_width = 0, area_height = 0;  // CSI 14 t: the text area in pixels
  // DECRQM's state of mode 1036 (Alt sends ESC): 1 or 3 set, 2 or 4 reset, 0 unknown;
  // none without an answer.
  std::optional<int> alt_escape_mode;
};

inline constexpr std::chrono::milliseconds probe_patience{200};

// The queries, in one write. `with_capabilities` adds XTGETTCAP, which a terminal that
// knows no DCS strings would show (the Linux console); `with_graphics` the kitty graphics
// query (an APC string, shown there too) and the size reports in pixels.
std::string probe_queries(bool with_capabilities, bool with_graphics = false);

// Reads the answers to the queries (written with the sequence that takes the terminal,
// see TerminalSession::open) until the DA1 answer or `give_up` (the patience after they
// were sent). Keys typed meanwhile are kept in `typed`, in order.
ProbeAnswers await_answers(const TerminalSession& session, KeyDecoder& decoder,
                           std::vector<TerminalInput>& typed,
                           std::chrono::steady_clock::time_point give_up);

// Takes an answer into `answers`; false when `input` is no answer.
bool take_answer(const TerminalInput& input, ProbeAnswers& answers);

struct TerminalTraits {
  ColourDepth depth = ColourDepth::ansi16;
  BlockStyle blocks = BlockStyle::quadrants;
  bool kitty_keys = false;
  bool repeat = false;  // REP (CSI n b) may be used
  bool repeat_ascii = false;  // REP may be used after an ASCII character (tmux)
  bool scroll_region = true;  // rows can be scrolled by a scrolling region (DECSTBM)
  bool background_erase = false;  // the rows scrolled in take the current background
  bool double_width_lines = false;  // draws DECDWL rows well: 40 columns in them
  Charset charset;  // the locale's (set apart from the choice here)
};

// Decides from the PCCON_COLOURS and PCCON_BLOCKS settings (automatic: what the
// terminal tells), the COLORTERM and TERM variables, TERM's terminfo entry, NO_COLOR
// (set and not empty), the terminal's identity and the answers.
//
// The colour depth: the setting where there is one; else none with NO_COLOR; else
// what the entry gives (colors, RGB), raised to 24 bits by COLORTERM or by the
// terminal's answers where the entry has colours at all; a TERM without an entry is
// judged by its name.
TerminalTraits choose_traits(ColourChoice colours, BlockChoice blocks, const std::string& colorterm,
                             const std::string& term, const TerminalIdentity& identity,
                             const ProbeAnswers& answers, const TermInfo& info = {},
                             bool no_color = false);

// A cell's size in pixels: the terminal's own answer (CSI 16 t), else its text area
// (CSI 14 t) or the pixels the pty reports (TIOCGWINSZ) divided by the cells, else 10 x 20.
// Answers out of reason (under 2 or over 256 pixels a cell) count as none.
CellSize cell_size(const ProbeAnswers& answers, int columns, int rows, int x_pixels, int y_pixels);

// Whether a character of U+00A0..U+00FF that code page 437 lacks is read as Alt with its
// low seven bits: only where the terminal is known to set the high bit for Alt, i.e. it
// has the mode that sends Alt as ESC x (1036) and says it is off, or it is GNU screen,
// which keeps the modes to itself.
bool reads_meta_characters(const ProbeAnswers& answers, const TerminalIdentity& identity);

// The way of showing the graphics mode: what PCCON_GRAPHICS asks for; `automatic` takes
// kitty pictures where the terminal answered the query, else sixel where DA1 names it,
// else cells, and cells inside a multiplexer.
GraphicsProtocol choose_graphics(GraphicsChoice setting, bool multiplexer,
                                 const ProbeAnswers& answers);

}  // namespace pccon::terminal
