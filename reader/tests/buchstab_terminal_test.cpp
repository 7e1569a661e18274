// BUCHSTAB end to end in a terminal: a text typed out character by character in its
// colours, the prompt, any key, the end.
#include <gtest/gtest.h>

#include <fstream>

#include "cp437.h"
#include "testing/headless_run.h"
#include "vterm_harness.h"

namespace {

using pccon::operator""_cp;
using pccon::testing::rgb;
using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;

TEST(BuchstabTerminal, TypesOutTheTextAndEndsOnAKey) {
  const std::string folder = pccon::testing::make_temporary_folder();
  std::ofstream(folder + "/brief.txt", std::ios::binary)
      << "Hallo Welt\r\n"_cp << "╔══╗ Grüße\r\n"_cp << "\aEnde";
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

}  // namespace
