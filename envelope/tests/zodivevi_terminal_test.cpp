// ZODIVEVI end to end in a terminal: one envelope printed, and the usage screen that
// stays on the terminal after the program has ended.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/cp437.h"
#include "envelope_printer.h"
#include "testkit/headless_run.h"
#include "testkit/vterm_harness.h"

namespace {

using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;

TerminalRunOptions terminal_options(std::vector<std::string> args) {
  TerminalRunOptions options;
  options.env["PCCON_DISPLAY"] = "terminal";
  options.args = std::move(args);
  return options;
}

TEST(ZodiveviTerminal, PrintsAnEnvelopeAndEnds) {
  const std::string printer = pccon::testing::make_temporary_folder() + "/drucker.bin";
  auto options = terminal_options({"/g"});
  options.env["PCCON_PRINTER"] = "file:" + printer;
  TerminalRun run("zodivevi", options);
  ASSERT_TRUE(run.wait_for_text("Taste (ESC) = Abbruch...")) << run.screen_text();
  EXPECT_EQ(run.row_text(0),
            "Bitte einen Briefumschlag einlegen, wenn fertig beliebige Taste drücken.");
  run.send(pccon::testing::keys::down);
  ASSERT_TRUE(run.wait_for_text("Noch einen Briefumschlag beschriften ?  (J/N)")) << run.screen_text();
  EXPECT_EQ(run.row_text(3), "Noch einen Briefumschlag beschriften ?  (J/N)");
  run.send("n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
  std::ifstream in(printer, std::ios::binary);
  const std::string printed(std::istreambuf_iterator<char>(in), {});
  std::string expected;
  for (const auto line : zodivevi::form_texts) expected += std::string(10, ' ') + std::string(line) + "\r\n";
  EXPECT_EQ(printed, expected);
}

// Without a switch the usage screen is the program's last word: it stays on the terminal
// for the user to read after the program has ended.
TEST(ZodiveviTerminal, UsageScreenStaysAfterTheEnd) {
  auto options = terminal_options({});
  options.shown_before = "$ frühere Ausgabe\r\n$ zodivevi\r\n";
  TerminalRun run("zodivevi", options);
  EXPECT_EQ(run.wait_exit(), 0);
  run.pump();
  EXPECT_FALSE(run.alternate_screen());
  const std::string screen = run.screen_text();
  EXPECT_NE(screen.find("       Bitte an den Zusteller:    (So steht es auf vielen Briefrückseiten)"),
            std::string::npos) << screen;
  EXPECT_NE(screen.find("            BITTE AN DEN ZUSTELLER:              Falls diese Sendung"),
            std::string::npos) << screen;
  EXPECT_NE(screen.find("     dann rufen Sie das Programm bitte wie folgt auf : ZODIVEVI.EXE /(Form)"),
            std::string::npos) << screen;
  EXPECT_NE(screen.find("     Tipp: Zuerst ein Blatt Papier probieren, dann die Umschläge einlegen !"),
            std::string::npos) << screen;
  // As the screen stood: row 1 empty, the rules on rows 4, 17, 20 and 22, row 23 empty
  // and the prompt to come on row 24; the earlier output has moved up out of sight.
  EXPECT_EQ(run.row_text(0), "") << screen;
  EXPECT_EQ(run.row_text(1), "       Bitte an den Zusteller:    (So steht es auf vielen Briefrückseiten)");
  for (int row : {4, 17, 20, 22}) EXPECT_EQ(run.cell(row - 1, 5).glyph, U'═') << row;
  EXPECT_EQ(run.row_text(22), "");
  EXPECT_EQ(run.cursor_row(), 23);
  EXPECT_EQ(run.cursor_column(), 0);
  EXPECT_EQ(screen.find("frühere Ausgabe"), std::string::npos) << screen;
  EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
}

}  // namespace
