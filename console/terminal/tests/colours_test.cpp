// The PC's colours in the three forms a terminal may take them.
#include "terminal/colours.h"

#include <gtest/gtest.h>

#include "terminal/probe.h"
#include "core/settings.h"

namespace pccon::terminal {
namespace {

// Checks how a PC colour number turns into what a terminal is sent: the SGR parameters at each
// depth, the RGB values of palette entries, the depth and block style chosen for a terminal, and
// the bold or reversed look where there is no colour. One table of the sixteen colours feeds the
// first two tests, so its palette index serves both for the text written and for the colour shown.
// The depth tests both go through choose_traits, first with TERM, COLORTERM and the answers, then
// with a terminfo entry and NO_COLOR added. The tests share only constant data, so they can run in
// any order.
struct ColourCase {
  int pc;
  const char* truecolor_fg;  // the PC's exact value
  // Worked for colour 6 (170, 85, 0): the nearest cube levels are 175, 95 and 0, steps 3, 1 and 0,
  // so the index is 16 + 36*3 + 6*1 + 0 = 130. Greys can fall nearer to the ramp: for colour 7
  // (170), 168 beats the cube's 175, which gives 232 + 16 = 248.
  int nearest;               // in the 256-colour palette
  // PC and ANSI numbering swap the bits of red and blue: PC 1 is blue and becomes 34, PC 4 is red
  // and becomes 31. Colours 8 to 15 move to 90-97, and a background is its foreground plus 10.
  const char* ansi_fg;
  const char* ansi_bg;
};

const ColourCase colour_cases[] = {
    {0, "38;2;0;0;0", 16, "30", "40"},
    {1, "38;2;0;0;170", 19, "34", "44"},
    {2, "38;2;0;170;0", 34, "32", "42"},
    {3, "38;2;0;170;170", 37, "36", "46"},
    {4, "38;2;170;0;0", 124, "31", "41"},
    {5, "38;2;170;0;170", 127, "35", "45"},
    {6, "38;2;170;85;0", 130, "33", "43"},
    {7, "38;2;170;170;170", 248, "37", "47"},
    {8, "38;2;85;85;85", 240, "90", "100"},
    {9, "38;2;85;85;255", 63, "94", "104"},
    {10, "38;2;85;255;85", 83, "92", "102"},
    {11, "38;2;85;255;255", 87, "96", "106"},
    {12, "38;2;255;85;85", 203, "91", "101"},
    {13, "38;2;255;85;255", 207, "95", "105"},
    {14, "38;2;255;255;85", 227, "93", "103"},
    {15, "38;2;255;255;255", 231, "97", "107"},
};

TEST(TerminalColours, EachPcColourInEachDepth) {
  for (const auto& c : colour_cases) {
    const Colour colour{static_cast<std::uint8_t>(c.pc)};
    EXPECT_EQ(sgr_foreground(colour, ColourDepth::truecolor), c.truecolor_fg) << c.pc;
    // The index is checked by itself before the text built from it, so a failure tells a wrong
    // search from wrong formatting.
    EXPECT_EQ(nearest_256(colour.rgb()), c.nearest) << c.pc;
    EXPECT_EQ(sgr_foreground(colour, ColourDepth::palette256), "38;5;" + std::to_string(c.nearest)) << c.pc;
    EXPECT_EQ(sgr_foreground(colour, ColourDepth::ansi16), c.ansi_fg) << c.pc;
    EXPECT_EQ(sgr_background(colour, ColourDepth::ansi16), c.ansi_bg) << c.pc;
  }
}

// The colour a cell shows is known in 24 bits and in the 256-colour palette's fixed entries
// (the cube, the grey ramp), not in the 16 ANSI colours, which users set.
TEST(TerminalColours, TheColourShownIsKnownOnlyOutsideTheUsersColours) {
  for (const auto& c : colour_cases) {
    const Colour colour{static_cast<std::uint8_t>(c.pc)};
    EXPECT_EQ(shown_colour(colour, ColourDepth::truecolor), colour.rgb()) << c.pc;
    // What is shown is the palette entry's value, not the PC's own: colour 1 is 0000AA, but its
    // entry 19 shows 0000AF.
    EXPECT_EQ(shown_colour(colour, ColourDepth::palette256), palette_256(c.nearest)) << c.pc;
    EXPECT_EQ(shown_colour(colour, ColourDepth::ansi16), std::nullopt) << c.pc;
    EXPECT_EQ(shown_colour(colour, ColourDepth::monochrome), std::nullopt) << c.pc;
  }
  struct Entry {
    int index;
    Rgb rgb;
  };
  // Both ends of the cube (16, 231) and of the grey ramp (232, 255) are here, where an index off
  // by one would show. Entry 19 is 3 past the start of the cube, blue step 3, so 175 or AF; entry
  // 248 is 8 + 10*16 = 168 or A8.
  for (const Entry& e : {Entry{16, 0x000000}, Entry{19, 0x0000AF}, Entry{130, 0xAF5F00}, Entry{231, 0xFFFFFF},
                         Entry{232, 0x080808}, Entry{248, 0xA8A8A8}, Entry{255, 0xEEEEEE}})
    EXPECT_EQ(palette_256(e.index), e.rgb) << e.index;
}

TEST(TerminalColours, BackgroundAndPairForms) {
  const Colour white{15}, blue{1};
  EXPECT_EQ(sgr_background(blue, ColourDepth::truecolor), "48;2;0;0;170");
  EXPECT_EQ(sgr_background(blue, ColourDepth::palette256), "48;5;19");
  // The foreground comes first, joined by one semicolon, without the escape or the closing letter.
  EXPECT_EQ(sgr_parameters(white, blue, ColourDepth::ansi16), "97;44");
}

// The first members are the inputs, depth and blocks the expected result; `what` only labels a
// failure.
struct TraitsCase {
  const char* what;
  ColourChoice colours;
  BlockChoice blocks_setting;
  std::string colorterm, term;
  ProbeAnswers answers;
  ColourDepth depth;
  BlockStyle blocks;
};

TEST(TerminalColours, DepthAndBlocksChosenFromSettingsEnvironmentAndAnswers) {
  ProbeAnswers none;
  ProbeAnswers rgb;
  rgb.direct_colour = true;
  ProbeAnswers kitty;
  kitty.version = "kitty(0.26.5)";
  // An answer with no flag set still counts as an answer: kitty_keys is expected to be true with
  // it further down.
  kitty.kitty_flags = 0;
  constexpr auto automatic = ColourChoice::automatic;
  constexpr auto any_blocks = BlockChoice::automatic;
  // COLORTERM lifts even "screen" to 24 bits, which by its name alone gets 16 colours. A setting
  // beats both: in the "settings win" row ansi16 holds against "truecolor" and a terminal that
  // would get 24 bits by itself.
  const std::vector<TraitsCase> cases = {
      {"COLORTERM", automatic, any_blocks, "truecolor", "xterm-256color", none, ColourDepth::truecolor, BlockStyle::quadrants},
      {"COLORTERM 24bit", automatic, any_blocks, "24bit", "screen", none, ColourDepth::truecolor, BlockStyle::quadrants},
      {"capability answer", automatic, any_blocks, "", "xterm", rgb, ColourDepth::truecolor, BlockStyle::quadrants},
      {"256 by TERM", automatic, any_blocks, "", "tmux-256color", none, ColourDepth::palette256, BlockStyle::quadrants},
      {"xterm", automatic, any_blocks, "", "xterm", none, ColourDepth::palette256, BlockStyle::quadrants},
      {"Linux console", automatic, any_blocks, "", "linux", none, ColourDepth::ansi16, BlockStyle::quadrants},
      {"screen", automatic, any_blocks, "", "screen", none, ColourDepth::ansi16, BlockStyle::quadrants},
      {"kitty draws sextants", automatic, any_blocks, "", "xterm-kitty", kitty, ColourDepth::truecolor, BlockStyle::sextants},
      {"settings win", ColourChoice::ansi16, BlockChoice::octants, "truecolor", "xterm-kitty", kitty, ColourDepth::ansi16, BlockStyle::octants},
      {"256 setting", ColourChoice::palette256, BlockChoice::quadrants, "truecolor", "", kitty, ColourDepth::palette256, BlockStyle::quadrants},
  };
  for (const auto& c : cases) {
    // The identity has to be made first, as choose_traits takes it as an argument. In the "256
    // setting" row TERM is empty, so the version answer is all there is to identify the terminal
    // by.
    const TerminalIdentity identity = identify_terminal({.term = c.term, .version = c.answers.version});
    const TerminalTraits t = choose_traits(c.colours, c.blocks_setting, c.colorterm, c.term, identity, c.answers);
    EXPECT_EQ(t.depth, c.depth) << c.what;
    EXPECT_EQ(t.blocks, c.blocks) << c.what;
  }
  // TERM and the identity are empty in both calls, so the difference can come only from the
  // answers.
  EXPECT_TRUE(choose_traits(automatic, any_blocks, "", "", {}, kitty).kitty_keys);
  EXPECT_FALSE(choose_traits(automatic, any_blocks, "", "", {}, none).kitty_keys);
  // REP: in full where the terminal repeats any character, after ASCII only in tmux.
  struct RepeatCase {
    const char* version;
    bool repeat, repeat_ascii;
  };
  // TERM is the same in each row, so the version answer alone decides; with an empty one neither
  // form of REP may be used.
  for (const RepeatCase& c : {RepeatCase{"XTerm(379)", true, false}, RepeatCase{"tmux 3.3a", false, true},
                              RepeatCase{"", false, false}}) {
    ProbeAnswers answers;
    answers.version = c.version;
    const TerminalIdentity identity = identify_terminal({.term = "xterm-256color", .version = c.version});
    const TerminalTraits t = choose_traits(automatic, any_blocks, "", "xterm-256color", identity, answers);
    EXPECT_EQ(t.repeat, c.repeat) << c.version;
    EXPECT_EQ(t.repeat_ascii, c.repeat_ascii) << c.version;
  }
}

TEST(TerminalColours, DepthFollowsTheTerminfoEntry) {
  const auto entry = [](int colours, bool rgb = false) {
    TermInfo info;
    // Needed because a fresh TermInfo has `found` false, which would stand for a terminal without
    // an entry.
    info.found = true;
    info.colours = colours;
    info.direct_colour = rgb;
    return info;
  };
  ProbeAnswers rgb, count256, count16;
  rgb.direct_colour = true;
  count256.colours = 256;
  count16.colours = 16;
  struct Case {
    const char* what;
    TermInfo info;
    std::string colorterm;
    ColourChoice setting;
    ProbeAnswers answers;
    bool no_color;
    ColourDepth depth;
  };
  // The order of precedence: an explicit setting first, then NO_COLOR, then an entry without
  // colours, which nothing but a setting overrides. Otherwise the highest claim wins: 8 in the
  // entry and 256 in the answer give 256, while 256 in the entry and 16 in the answer stay at 256.
  const Case cases[] = {
      {"16 colours, although named xterm", entry(16), "", ColourChoice::automatic, {}, false, ColourDepth::ansi16},
      {"8 colours are shown as 16", entry(8), "", ColourChoice::automatic, {}, false, ColourDepth::ansi16},
      {"256", entry(256), "", ColourChoice::automatic, {}, false, ColourDepth::palette256},
      {"direct by RGB", entry(256, true), "", ColourChoice::automatic, {}, false, ColourDepth::truecolor},
      {"raised by COLORTERM", entry(16), "truecolor", ColourChoice::automatic, {}, false, ColourDepth::truecolor},
      {"raised by the answer", entry(8), "", ColourChoice::automatic, rgb, false, ColourDepth::truecolor},
      {"raised by the terminal's count (mlterm)", entry(8), "", ColourChoice::automatic, count256, false, ColourDepth::palette256},
      {"not lowered by it", entry(256), "", ColourChoice::automatic, count16, false, ColourDepth::palette256},
      {"no colours: nothing raises it", entry(-1), "truecolor", ColourChoice::automatic, rgb, false, ColourDepth::monochrome},
      {"NO_COLOR", entry(256), "truecolor", ColourChoice::automatic, rgb, true, ColourDepth::monochrome},
      {"the setting over NO_COLOR", entry(256), "", ColourChoice::ansi16, {}, true, ColourDepth::ansi16},
      {"the setting over the entry", entry(-1), "", ColourChoice::palette256, {}, false, ColourDepth::palette256},
      {"the setting caps the answer", entry(256), "truecolor", ColourChoice::ansi16, rgb, false, ColourDepth::ansi16},
      {"none set", entry(256), "", ColourChoice::none, {}, false, ColourDepth::monochrome},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_traits(c.setting, BlockChoice::automatic, c.colorterm, "xterm-256color", {}, c.answers, c.info, c.no_color).depth,
              c.depth)
        << c.what;
}

TEST(TerminalColours, MonochromeLooks) {
  // Highlights (a light background) are reversed, bright text is bold.
  EXPECT_EQ(mono_look(Colour{0}, Colour{7}, false), (MonoLook{false, true}));
  // MonoLook holds bold, then reverse: bright ink 14 on dark blue is bold and not reversed.
  EXPECT_EQ(mono_look(Colour{14}, Colour{1}, false), (MonoLook{true, false}));
  EXPECT_EQ(mono_look(Colour{7}, Colour{0}, false), (MonoLook{false, false}));
  // The last argument marks a blank cell. With ink and paper both 7 there is no contrast to go by,
  // and the light area is still reversed.
  EXPECT_EQ(mono_look(Colour{7}, Colour{7}, true), (MonoLook{false, true}));
  // Ink 15 would be bold as a letter, but a blank has nothing to embolden, so the look stays
  // plain.
  EXPECT_EQ(mono_look(Colour{15}, Colour{1}, true), (MonoLook{false, false}));
}

// A heading of dark text on a mid colour (the trainer's black on cyan) is reversed as one
// bar: its blanks as its letters, whatever the colour's brightness.
TEST(TerminalColours, MonochromeBarsRunOnThroughTheirBlanks) {
  for (int paper = 1; paper < 16; ++paper)
    for (int ink : {0, 1}) {
      // Leaves out just ink 1 on paper 1, where a letter could not be seen; the blank of that pair
      // is checked after the loop.
      if (ink == paper) continue;
      const bool letter = mono_look(Colour{std::uint8_t(ink)}, Colour{std::uint8_t(paper)}, false).reverse;
      const bool blank = mono_look(Colour{std::uint8_t(ink)}, Colour{std::uint8_t(paper)}, true).reverse;
      // Were the two to differ, a heading would show gaps between its words, as the blanks would
      // not be reversed with the letters.
      EXPECT_EQ(letter, blank) << ink << " on " << paper;
    }
  EXPECT_TRUE(mono_look(Colour{0}, Colour{3}, true).reverse);  // black on cyan
  // With ink equal to paper the brightness decides: 1 stays plain, 15 is reversed.
  EXPECT_FALSE(mono_look(Colour{1}, Colour{1}, true).reverse);  // a dark area
  EXPECT_TRUE(mono_look(Colour{15}, Colour{15}, true).reverse);  // a light area
}

}  // namespace
}  // namespace pccon::terminal
