// The PC's colours in the three forms a terminal may take them.
#include "colours.h"

#include <gtest/gtest.h>

#include "probe.h"
#include "settings.h"

namespace pccon::terminal {
namespace {

struct ColourCase {
  int pc;
  const char* truecolor_fg;  // the PC's exact value
  int nearest;               // in the 256-colour palette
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
    EXPECT_EQ(nearest_256(colour.rgb()), c.nearest) << c.pc;
    EXPECT_EQ(sgr_foreground(colour, ColourDepth::palette256), "38;5;" + std::to_string(c.nearest)) << c.pc;
    EXPECT_EQ(sgr_foreground(colour, ColourDepth::ansi16), c.ansi_fg) << c.pc;
    EXPECT_EQ(sgr_background(colour, ColourDepth::ansi16), c.ansi_bg) << c.pc;
  }
}

TEST(TerminalColours, BackgroundAndPairForms) {
  const Colour white{15}, blue{1};
  EXPECT_EQ(sgr_background(blue, ColourDepth::truecolor), "48;2;0;0;170");
  EXPECT_EQ(sgr_background(blue, ColourDepth::palette256), "48;5;19");
  EXPECT_EQ(sgr_parameters(white, blue, ColourDepth::ansi16), "97;44");
}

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
  kitty.kitty_flags = 0;
  constexpr auto automatic = ColourChoice::automatic;
  constexpr auto any_blocks = BlockChoice::automatic;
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
    const TerminalTraits t = choose_traits(c.colours, c.blocks_setting, c.colorterm, c.term, c.answers);
    EXPECT_EQ(t.depth, c.depth) << c.what;
    EXPECT_EQ(t.blocks, c.blocks) << c.what;
  }
  EXPECT_TRUE(choose_traits(automatic, any_blocks, "", "", kitty).kitty_keys);
  EXPECT_FALSE(choose_traits(automatic, any_blocks, "", "", none).kitty_keys);
}

}  // namespace
}  // namespace pccon::terminal
