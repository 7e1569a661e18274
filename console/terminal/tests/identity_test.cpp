// The terminal's identity, decided once from TERM, the variables of multiplexers and of
// mlterm and the XTVERSION answer, and the quirks taken from it.
#include "terminal/identity.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/probe.h"

namespace pccon::terminal {
namespace {

TEST(TerminalIdentity, MultiplexersAreTmuxAndScreenByTheirTracesOrTheirName) {
  struct Case {
    const char *term, *tmux, *sty, *version;
    Multiplexer multiplexer;
    bool tmux_session;
  };
  for (const Case& c : std::vector<Case>{
           {"xterm-256color", "", "", "XTerm(379)", Multiplexer::none, false},
           {"xterm-256color", "/tmp/tmux-1000/default,123,0", "", "", Multiplexer::tmux, true},
           // tmux's own TERM is often screen: the variable tells it is tmux.
           {"screen-256color", "/tmp/tmux-1000/default,123,0", "", "", Multiplexer::tmux, true},
           {"xterm-256color", "", "1234.pts-0.host", "", Multiplexer::screen, false},
           {"screen-256color", "", "", "", Multiplexer::screen, false},
           {"tmux-256color", "", "", "", Multiplexer::tmux, false},
           {"xterm-kitty", "", "", "tmux 3.3a", Multiplexer::tmux, false},  // over SSH, where no variable reaches
       }) {
    const TerminalIdentity identity = identify_terminal({c.term, c.tmux, c.sty, "", c.version});
    EXPECT_EQ(identity.multiplexer, c.multiplexer) << c.term << ' ' << c.version;
    EXPECT_EQ(identity.inside_multiplexer(), c.multiplexer != Multiplexer::none) << c.term << ' ' << c.version;
    EXPECT_EQ(identity.tmux_session, c.tmux_session) << c.term << ' ' << c.version;
  }
}

// Each terminal by its answer (or its variable), and what is known of it.
TEST(TerminalIdentity, NamedByTheAnswerThenByTheEnvironmentWithTheirQuirks) {
  struct Case {
    const char* what;
    TerminalClues clues;
    TerminalName name;
    bool sextants, repeats, double_width, shows_strings;
  };
  const std::vector<Case> cases = {
      {"xterm", {.term = "xterm-256color", .version = "XTerm(379)"}, TerminalName::xterm, false, true, true, false},
      {"kitty", {.term = "xterm-kitty", .version = "kitty(0.26.5)"}, TerminalName::kitty, true, true, false, false},
      {"foot", {.term = "foot", .version = "foot(1.13.1)"}, TerminalName::foot, true, true, false, false},
      {"WezTerm", {.term = "xterm-256color", .version = "WezTerm 20230712-072601-f4abf8fd"}, TerminalName::wezterm, true, true, false, false},
      {"ghostty", {.term = "xterm-ghostty", .version = "ghostty 1.0.1"}, TerminalName::ghostty, true, false, false, false},
      {"contour", {.term = "contour", .version = "contour 0.4.3"}, TerminalName::contour, true, false, false, false},
      {"mlterm by its variable", {.term = "xterm", .mlterm = "3.9.3"}, TerminalName::mlterm, false, false, true, false},
      // Started from an mlterm, kitty inherits MLTERM; its own answer is the truth.
      {"kitty from an mlterm", {.term = "xterm-kitty", .mlterm = "3.9.3", .version = "kitty(0.26.5)"}, TerminalName::kitty, true, true, false, false},
      {"the Linux console", {.term = "linux"}, TerminalName::linux_console, false, false, false, true},
      {"the Linux console, MLTERM inherited", {.term = "linux", .mlterm = "3.9.3"}, TerminalName::linux_console, false, false, false, true},
      {"VTE (no answer)", {.term = "xterm-256color"}, TerminalName::unknown, false, false, false, false},
      {"tmux's own answer names no terminal", {.term = "tmux-256color", .version = "tmux 3.3a"}, TerminalName::unknown, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TerminalIdentity identity = identify_terminal(c.clues);
    EXPECT_EQ(identity.name, c.name) << c.what;
    EXPECT_EQ(identity.draws_sextants(), c.sextants) << c.what;
    EXPECT_EQ(identity.repeats_characters(), c.repeats) << c.what;
    EXPECT_EQ(identity.draws_double_width_lines(), c.double_width) << c.what;
    EXPECT_EQ(identity.shows_unknown_strings(), c.shows_strings) << c.what;
  }
}

// Only a terminal known to layer a sixel's pixels gets sixels cut to the changed pixels:
// xterm itself, not through a multiplexer, and no terminal that is not known; only one
// known to show the cells' background where a sixel leaves pixels unset gets sixels
// without the border's pixels: mlterm itself.
TEST(TerminalIdentity, SixelsAreLayeredByPixelOnlyInXtermItself) {
  struct Case {
    const char* what;
    TerminalClues clues;
    bool layers, background;
  };
  for (const Case& c : std::vector<Case>{
           {"xterm", {.term = "xterm-256color", .version = "XTerm(379)"}, true, false},
           {"xterm in tmux", {.term = "tmux-256color", .tmux = "/tmp/tmux-1000/default,1,0", .version = "XTerm(379)"}, false, false},
           {"mlterm", {.term = "xterm", .mlterm = "3.9.3"}, false, true},
           {"mlterm in screen", {.term = "screen", .sty = "1234.pts-0.host", .mlterm = "3.9.3"}, false, false},
           {"foot", {.term = "foot", .version = "foot(1.13.1)"}, false, false},
           {"no answer", {.term = "xterm-256color"}, false, false},
       }) {
    EXPECT_EQ(identify_terminal(c.clues).layers_sixel_pixels(), c.layers) << c.what;
    EXPECT_EQ(identify_terminal(c.clues).shows_cell_background_under_sixels(), c.background) << c.what;
  }
}

// The traits take the terminal's quirks from its identity alone.
TEST(TerminalIdentity, TraitsFollowTheIdentity) {
  const ProbeAnswers none;
  for (const TerminalName name : {TerminalName::unknown, TerminalName::xterm, TerminalName::kitty,
                                  TerminalName::mlterm, TerminalName::ghostty}) {
    TerminalIdentity identity;
    identity.name = name;
    const TerminalTraits traits = choose_traits(ColourChoice::automatic, BlockChoice::automatic, "",
                                                "xterm-256color", identity, none);
    EXPECT_EQ(traits.repeat, identity.repeats_characters());
    EXPECT_EQ(traits.double_width_lines, identity.draws_double_width_lines());
    EXPECT_EQ(traits.blocks, identity.draws_sextants() ? BlockStyle::sextants : BlockStyle::quadrants);
    // A terminal that draws its blocks has direct colour, whatever its TERM says.
    if (identity.draws_sextants()) EXPECT_EQ(traits.depth, ColourDepth::truecolor);
    else EXPECT_EQ(traits.depth, ColourDepth::palette256);
  }
}

}  // namespace
}  // namespace pccon::terminal
