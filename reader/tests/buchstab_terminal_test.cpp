// BUCHSTAB end to end in a terminal: a text typed out character by character in its
// colours, the prompt, any key, the end.
#include <gtest/gtest.h>

#include <fstream>

#include "core/cp437.h"
#include "testkit/headless_run.h"
#include "testkit/vterm_harness.h"

namespace {

using pccon::cp437;
using pccon::testing::rgb;
using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;

TEST(BuchstabTerminal, TypesOutTheTextAndEndsOnAKey) {
  const std::string folder = pccon::testing::make_temporary_folder();
  std::ofstream(folder + "/brief.txt", std::ios::binary)
      << cp437<"Hallo Welt\r\n"> << cp437<"╔══╗ Grüße\r\n"> << "\aEnde";
  TerminalRunOptions options;
  options.env["PCCON_DISPLAY"] = "terminal";
  options.args = {"brief.txt"};
  options.directory = folder;
  TerminalRun run("buchstab", options);
  ASSERT_TRUE(run.wait_for_text("Bitte Taste drücken...", std::chrono::seconds(10)))
      << run.screen_text();
  // Rows 18 to 20 (counted from 0 here: 17 to 19) hold the text, the prompt row 23 (22).
  EXPECT_EQ(run.row_text(17), "Hallo Welt");
  EXPECT_EQ(run.row_text(18), "╔══╗ Grüße");
  EXPECT_EQ(run.row_text(19), "Ende");
  EXPECT_EQ(run.row_text(22), "    Bitte Taste drücken...");
  EXPECT_EQ(run.cell(17, 0).fg, rgb(0x00AAAA));  // text in cyan
  EXPECT_EQ(run.cell(18, 0).fg, rgb(0x55FFFF));  // box characters in light cyan
  EXPECT_EQ(run.cell(18, 6).fg, rgb(0x00AAAA));
  EXPECT_EQ(run.cell(10, 40).bg, rgb(0x0000AA));  // all on blue
  run.send(pccon::testing::keys::f1);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
}

// Each line end on row 24 moves rows 1 to 24 up: the terminal scrolls them itself in
// its scrolling region, so a line costs a few bytes and not the whole screen again.
TEST(BuchstabTerminal, ScrollingIsDoneByTheTerminal) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const char* lines[] = {"Brief an Dich", "wie geht es?", "Hier regnet", "es seit Tagen.",
                         "Gruss, Anna", "PS: bis bald"};
  {
    std::ofstream out(folder + "/brief.txt", std::ios::binary);
    for (const char* line : lines) out << line << "\r\n";
  }
  TerminalRunOptions options;
  options.env["PCCON_DISPLAY"] = "terminal";
  options.args = {"brief.txt"};
  options.directory = folder;
  TerminalRun run("buchstab", options);
  ASSERT_TRUE(run.wait_for_text("Brief an Dich", std::chrono::seconds(10))) << run.screen_text();
  const std::size_t start = run.output().size();
  ASSERT_TRUE(run.wait_for_text("Bitte Taste drücken...", std::chrono::seconds(15)))
      << run.screen_text();
  const std::string out = run.output().substr(start);
  std::size_t scrolls = 0;
  // Each scroll: the region (rows 1 to 24, or 25 while row 25 is blank too), line
  // feeds at its foot, the region back to the whole screen.
  for (std::size_t at = out.find("\x1b[r"); at != std::string::npos; at = out.find("\x1b[r", at + 1))
    ++scrolls;
  EXPECT_NE(out.find("\x1b[1;2"), std::string::npos);
  EXPECT_GE(scrolls, 5u);
  // The text typed out, its colours, the moves: well under what rewriting 23 rows a line
  // (some 350 to 600 bytes) would take.
  const std::size_t characters = std::string("wie geht es?Hier regnetes seit Tagen.Gruss, AnnaPS: bis bald").size();
  EXPECT_LT(out.size(), characters * 12 + scrolls * 40) << out.size() << " bytes";
  // And the screen is as it should be.
  const std::string screen = run.screen_text();
  std::size_t previous = 0;
  for (const char* line : lines) {
    const std::size_t at = screen.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << screen;
    EXPECT_GE(at, previous) << line;
    previous = at;
  }
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

}  // namespace
