// RATEZAHL end to end in a terminal: the main path from the question to the end, as a
// user at a terminal sees it.
#include <gtest/gtest.h>

#include "testkit/vterm_harness.h"

namespace {

using pccon::testing::rgb;
using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;

TerminalRunOptions terminal_options() {
  TerminalRunOptions options;
  options.env["PCCON_DISPLAY"] = "terminal";
  return options;
}

TEST(RatezahlTerminal, GuessesTheNumberAndLeavesTheTerminalAsItWas) {
  TerminalRun run("ratezahl", terminal_options());
  ASSERT_TRUE(run.wait_for_text("Denke Dir eine Zahl zwischen 0 und 63 aus !")) << run.screen_text();
  EXPECT_EQ(run.cell(24, 0).bg, rgb(0x0000AA));  // the banner on blue
  run.send("x");
  ASSERT_TRUE(run.wait_for_text("Ist die gedachte Zahl im aktuellen Fenster ?")) << run.screen_text();
  ASSERT_TRUE(run.wait_for_text("16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27"));
  // A refused key leaves the card open; the answers J J J N N N name 16 + 2 + 1.
  run.send("x");
  for (const char* key : {"j", "J", "j", "n", "N", "n"}) run.send(key);
  ASSERT_TRUE(run.wait_for_text("<<< 19 >>>", std::chrono::seconds(10))) << run.screen_text();
  ASSERT_TRUE(run.wait_for_text("Gedacht war wohl die Zahl:"));
  const auto marker = run.cell(12, 35);
  EXPECT_EQ(marker.glyph, U'<');
  EXPECT_EQ(marker.fg, rgb(0xFFFF55));  // yellow on red
  EXPECT_EQ(marker.bg, rgb(0xAA0000));
  // The closing banner blinks: shown and hidden in turn, on blue all the while.
  const auto banner_shown = [&] { return run.row_text(24).find("Zweierpotenzen") != std::string::npos; };
  EXPECT_TRUE(run.wait_until(banner_shown));
  EXPECT_TRUE(run.wait_until([&] { return !banner_shown(); }));
  EXPECT_TRUE(run.wait_until(banner_shown));
  EXPECT_EQ(run.cell(24, 5).bg, rgb(0x0000AA));
  run.send("q");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
  EXPECT_FALSE(run.title_set());
}

}  // namespace
