// The trainer end to end in a terminal (libvterm under a pseudo-terminal): the question,
// the menu, one problem answered right, and the way out.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "trainer_test_support.h"
#include "testkit/vterm_harness.h"

namespace zahlwerk::testing {
namespace {

using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;
namespace keys = pccon::testing::keys;

using pccon::testing::spaced;

// Without the blanks at either end.
std::string stripped(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "N" to the question: the menu with its seven entries.
void decline_instructions_to_menu(TerminalRun& run) {
  run.send("n");
  ASSERT_TRUE(run.wait_for_text(spaced("AUSWAHL: Cursor hoch/runter und RETURN")))
      << run.screen_text();
  for (int n = 1; n <= 7; ++n) {
    EXPECT_NE(run.screen_text().find(spaced(stripped(menu_texts[static_cast<std::size_t>(n)]))),
              std::string::npos)
        << n << run.screen_text();
  }
}

// From the menu: ADDITION with both maxima 10, the problem answered right, and an
// empty answer back to the menu. The first maximum comes as the number and Enter apart,
// the second as one write.
void answer_one_addition(TerminalRun& run, const Problem& problem) {
  run.send(keys::enter);  // ADDITION
  ASSERT_TRUE(run.wait_for_text(spaced("Maximum der 1. Zahl (10-1000) ="))) << run.screen_text();
  run.send("10");
  run.send(keys::enter);
  ASSERT_TRUE(run.wait_for_text(spaced("Maximum der 2. Zahl (10-1000) ="))) << run.screen_text();
  run.send("10\r");
  ASSERT_TRUE(run.wait_for_text(spaced("Aufgabe=  1 / Richtig=  0 / Falsch=  0")))
      << run.screen_text();
  // The problem row is written after the status row: wait for it too.
  EXPECT_TRUE(run.wait_for_text(spaced(stripped(problem.problem_row())))) << run.screen_text();

  run.send(problem.right_answer());
  run.send(keys::enter);
  ASSERT_TRUE(run.wait_for_text(spaced("Aufgabe=  2 / Richtig=  1 / Falsch=  0")))
      << run.screen_text();
  // An empty answer leads back to the menu.
  run.send(keys::enter);
  ASSERT_TRUE(run.wait_for_text(spaced("AUSWAHL: Cursor hoch/runter und RETURN")));
}

TEST(TrainerInTerminal, QuestionMenuAndOneRightAnswer) {
  const unsigned seed = 3;
  const Problem problem = problems_for_seed(seed, {{1, 10}})[0];
  TerminalRunOptions options;
  options.env["PCCON_SEED"] = std::to_string(seed);
  options.env["PCCON_SOUND"] = "off";
  TerminalRun run("zahlwerk", options);

  ASSERT_TRUE(run.wait_for_text("│ Die Anleitung vorab lesen ?    (J/N) │")) << run.screen_text();
  EXPECT_EQ(run.row_text(11), std::string(20, ' ') + "┌" + [] {
              std::string rule;
              for (int k = 0; k < 38; ++k) rule += "─";
              return rule;
            }() + "┐");
  EXPECT_EQ(run.cell(12, 20).glyph, U'│');
  EXPECT_EQ(run.cell(12, 20).fg, pccon::testing::rgb(0xAAAAAA));

  ASSERT_NO_FATAL_FAILURE(decline_instructions_to_menu(run));
  EXPECT_NE(run.screen_text().find(spaced("Zahlflinker will")), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(answer_one_addition(run, problem));
  // ALT+X leads to the closing screen, a key ends.
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *")) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
}

// Rows `first` to `last` as the terminal shows them: glyphs and colours.
std::string rows_shown(const TerminalRun& run, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < run.columns(); ++c) {
      const pccon::testing::TerminalCell cell = run.cell(r, c);
      out += std::to_string(static_cast<std::uint32_t>(cell.glyph)) + ':' + std::to_string(cell.fg.r) + ',' +
             std::to_string(cell.fg.g) + ',' + std::to_string(cell.fg.b) + ':' + std::to_string(cell.bg.r) + ',' +
             std::to_string(cell.bg.g) + ',' + std::to_string(cell.bg.b) + ' ';
    }
    out += '\n';
  }
  return out;
}

// Waiting at the menu, the display soon writes the frame's steps again from what it
// wrote for them, without the program: the frame goes on moving through the same
// pictures, and after a key the program catches up: the highlight moves, and what the
// terminal shows is what the display draws afresh.
TEST(TrainerInTerminal, MenuFrameRunsOnWhileTheDisplayRepeatsItsSteps) {
  TerminalRunOptions options;
  options.env["PCCON_SOUND"] = "off";
  TerminalRun run("zahlwerk", options);
  ASSERT_TRUE(run.wait_for_text("│ Die Anleitung vorab lesen ?    (J/N) │")) << run.screen_text();
  ASSERT_NO_FATAL_FAILURE(decline_instructions_to_menu(run));
  const auto pictures = [&](std::chrono::milliseconds time) {
    std::set<std::string> seen;
    for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;) {
      run.pump(std::chrono::milliseconds(20));
      seen.insert(rows_shown(run, 0, 7));
    }
    return seen;
  };
  const std::set<std::string> early = pictures(std::chrono::milliseconds(2500));
  run.pump(std::chrono::milliseconds(2500));  // two cycles seen: the display repeats them
  const std::set<std::string> late = pictures(std::chrono::milliseconds(2500));
  EXPECT_GE(late.size(), 5u);
  for (const std::string& picture : late) EXPECT_EQ(early.count(picture), 1u) << picture;

  const std::string menu = rows_shown(run, 8, 24);
  run.send(keys::down);
  ASSERT_TRUE(run.wait_until([&] { return rows_shown(run, 8, 24) != menu; })) << run.screen_text();
  EXPECT_EQ(early.count(rows_shown(run, 0, 7)), 1u) << run.screen_text();
  // The frame as the program draws it again, through every picture it had.
  for (const std::string& picture : pictures(std::chrono::milliseconds(1000)))
    EXPECT_EQ(early.count(picture), 1u) << picture;
  const std::string moved = rows_shown(run, 8, 24);
  run.resize(80, 25);  // drawn afresh
  run.pump(std::chrono::milliseconds(300));
  EXPECT_EQ(rows_shown(run, 8, 24), moved);
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *")) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

// xterm's default size: 24 rows show all that matters of each screen (a row that holds
// nothing, or the one farther from the cursor and from what was written last, is left
// out). A tmux pane in such a window has 23 rows, kitty's default 20 (at 71 columns
// only a picture shows it; here in cells at 80 x 20). Alt+X arrives as xterm sends it
// once asked (ESC x); "ø" is a Danish letter, not Alt+X.
TEST(TrainerInTerminal, UsableAtEightyByTwentyFourAndFewerRows) {
  for (const int rows : {24, 23, 20}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    const unsigned seed = 3;
    const Problem problem = problems_for_seed(seed, {{1, 10}})[0];
    TerminalRunOptions options;
    options.env["PCCON_SEED"] = std::to_string(seed);
    options.env["PCCON_SOUND"] = "off";
    options.rows = rows;
    TerminalRun run("zahlwerk", options);

    ASSERT_TRUE(run.wait_for_text("│ Die Anleitung vorab lesen ?    (J/N) │")) << run.screen_text();
    EXPECT_EQ(run.screen_text().find("vergrößern"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(decline_instructions_to_menu(run));
    ASSERT_NO_FATAL_FAILURE(answer_one_addition(run, problem));
    run.send("\xc3\xb8");  // ø: a letter the code page lacks, no key
    run.pump(std::chrono::milliseconds(200));
    EXPECT_EQ(run.screen_text().find("ZAHLFLINKER V1.1"), std::string::npos) << run.screen_text();
    run.send(pccon::testing::keys::alt_x);
    ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *")) << run.screen_text();
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(pccon::testing::same_modes(run.modes_now(), run.modes_before()));
  }
}

// Without audio output (here an audio driver that does not open) the verdict is heard
// as the terminal's bell: the right answer's sweep rings once, the wrong one's twice,
// each within its sweep; the click of an accepted key rings nothing.
TEST(TrainerInTerminal, VerdictRingsTheBellWithoutAudio) {
  const unsigned seed = 3;
  const std::vector<Problem> problems = problems_for_seed(seed, {{1, 10}, {1, 10}});
  TerminalRunOptions options;
  options.env["PCCON_SEED"] = std::to_string(seed);
  options.env["SDL_AUDIODRIVER"] = "pccon-no-such-driver";
  TerminalRun run("zahlwerk", options);
  ASSERT_TRUE(run.wait_for_text("│ Die Anleitung vorab lesen ?    (J/N) │")) << run.screen_text();
  ASSERT_NO_FATAL_FAILURE(decline_instructions_to_menu(run));
  run.send(keys::enter);  // ADDITION
  ASSERT_TRUE(run.wait_for_text(spaced("Maximum der 1. Zahl (10-1000) ="))) << run.screen_text();
  run.send("10\r");
  ASSERT_TRUE(run.wait_for_text(spaced("Maximum der 2. Zahl (10-1000) ="))) << run.screen_text();
  run.send("10\r");
  ASSERT_TRUE(run.wait_for_text(spaced("Aufgabe=  1 / Richtig=  0 / Falsch=  0"))) << run.screen_text();
  run.pump(std::chrono::milliseconds(300));
  const int before = run.bells();
  run.send(problems[0].right_answer() + "\r");
  ASSERT_TRUE(run.wait_for_text(spaced("Aufgabe=  2 / Richtig=  1 / Falsch=  0"))) << run.screen_text();
  run.pump(std::chrono::milliseconds(800));  // the sweep lasts 0.56 s
  EXPECT_EQ(run.bells(), before + 1);
  run.send("99999\r");  // no sum of two numbers up to 10
  ASSERT_TRUE(run.wait_for_text(spaced("Falsch=  1"))) << run.screen_text();
  run.pump(std::chrono::milliseconds(800));
  EXPECT_EQ(run.bells(), before + 3);
  run.send(keys::enter);  // an empty answer: back to the menu
  ASSERT_TRUE(run.wait_for_text(spaced("AUSWAHL: Cursor hoch/runter und RETURN")));
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *")) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

// The exercise's heading is written over its hatched band: it reads as its word in
// every block style.
TEST(TrainerInTerminal, ExerciseHeadingReadsAsItsWordInEveryBlockStyle) {
  for (const char* blocks : {"quadrants", "sextants", "octants"}) {
    TerminalRunOptions options;
    options.env["PCCON_SOUND"] = "off";
    options.env["PCCON_BLOCKS"] = blocks;
    TerminalRun run("zahlwerk", options);
    ASSERT_TRUE(run.wait_for_text("│ Die Anleitung vorab lesen ?    (J/N) │")) << run.screen_text();
    run.send("n");
    ASSERT_TRUE(run.wait_for_text(spaced("AUSWAHL: Cursor hoch/runter und RETURN")));
    run.send(keys::enter);
    ASSERT_TRUE(run.wait_for_text(spaced("Maximum der 1. Zahl (10-1000) ="))) << run.screen_text();
    EXPECT_NE(run.row_text(10).find(spaced("ADDITION")), std::string::npos)
        << blocks << "\n" << run.screen_text();
    run.send(keys::alt_x);
  }
}

// Where the terminal draws rows of double-width characters well (xterm), the graphics
// mode's rows of text are such rows instead of letters with blanks between them; the rows
// with dots stay as they were.
TEST(TrainerInTerminal, TextRowsOfTheGraphicsModeInDoubleWidthWhereTheTerminalDrawsThem) {
  TerminalRunOptions options;
  options.env["PCCON_SOUND"] = "off";
  options.version = "XTerm(390)";
  TerminalRun run("zahlwerk", options);
  ASSERT_TRUE(run.wait_for_text("│ Die Anleitung vorab lesen ?    (J/N) │")) << run.screen_text();
  EXPECT_FALSE(run.double_width(12));  // the 80-column text mode as it is
  run.send("n");
  ASSERT_TRUE(run.wait_for_text(" AUSWAHL: Cursor hoch/runter und RETURN")) << run.screen_text();
  EXPECT_TRUE(run.double_width(23));
  EXPECT_EQ(run.row_text(23), " AUSWAHL: Cursor hoch/runter und RETURN");
  EXPECT_FALSE(run.double_width(22));  // the separator line
  EXPECT_TRUE(run.wait_for_text(stripped(menu_texts[3]))) << run.screen_text();
  // Every entry in the same width, the highlighted one (its box's sides beside the
  // text) too, before and after the highlight moves.
  const auto entries_double = [&] {
    for (const int row : {9, 11, 13, 15, 17, 19, 21})
      if (!run.double_width(row)) return false;
    return true;
  };
  EXPECT_TRUE(run.wait_until(entries_double)) << run.screen_text();
  run.send(keys::down);
  run.pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(run.wait_until(entries_double)) << run.screen_text();
  // The box has left the first entry whole: its row is the word alone.
  EXPECT_TRUE(run.wait_until([&] {
    const std::string row = run.row_text(9);
    return row.substr(row.find_first_not_of(' ')) == "ADDITION";
  })) << run.row_text(9);
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("* * * * * ZAHLFLINKER V1.1 * * * * *")) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

}  // namespace
}  // namespace zahlwerk::testing
