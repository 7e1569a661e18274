// The whole trainer through the real program: the question, the title, the menu, the
// frame, the closing screen and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tools/banner_plain.h"
#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

// Runs the whole trainer on scripted keys and checks the screens it passes through, from the
// opening question to the end. In a script <snap> records the screen and <wait n> lets n ticks
// pass; the tests then compare the snapshots' text, colours, cursor and pixels and count the
// tones. A script that runs out while the program still wants a key gives status 3, which is what
// the tests expect except those of the closing screen, where the program must end by itself with
// 0. The status is asserted before a snapshot is read, since a failed run may not have recorded
// one.
constexpr int exhausted = 3;

const std::vector<std::string> question_box = {
    "┌──────────────────────────────────────┐",
    "│ Die Anleitung vorab lesen ?    (J/N) │",
    "└──────────────────────────────────────┘",
};

TEST(Question, BoxOnTheTextScreen) {
  const auto r = run_trainer("<snap>n");
  ASSERT_EQ(r.status, exhausted) << r.err;
  const Snapshot& s = r.snaps.at(0);
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.width, 80);
  // The box is 40 columns wide, so 20 blanks on both sides fill the 80-column row.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(s.row_text(12 + k), std::string(20, ' ') + question_box[k] + std::string(20, ' '));
  for (int row : {1, 11, 15, 25}) EXPECT_EQ(trimmed(s.row_text(row)), "");
  EXPECT_EQ(s.row, 15);
  EXPECT_EQ(s.column, 1);
  // Column 21 of row 13 is the box's left side. Colours are given as one hexadecimal digit, here
  // light grey on black.
  EXPECT_EQ(s.fg(13, 21), '7');
  EXPECT_EQ(s.bg(13, 21), '0');
}

TEST(Question, AnswersAndRefusedKeys) {
  struct Case {
    const char* name;
    std::string keys;
    // True if the answer opens the instructions, false if it goes straight to the menu.
    bool viewer;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"small_j", "j", true, 0},          {"capital_j", "J", true, 0},
      {"small_n", "n", false, 0},         {"capital_n", "N", false, 0},
      {"refused_then_n", "x<Up>n", false, 2}, {"refused_then_j", "1J", true, 1},
  };
  for (const auto& c : cases) {
    const auto r = run_trainer(c.keys + "<snap>");
    ASSERT_EQ(r.status, exhausted) << c.name << r.err;
    const Snapshot& s = r.snaps.at(0);
    if (c.viewer) {
      EXPECT_EQ(s.mode, 0) << c.name;
      EXPECT_EQ(s.border, 15) << c.name;
      // The prompt has 36 characters and is centred in 80 columns, which puts 22 before it.
      EXPECT_EQ(s.row_text(25).substr(22, 36), "<<< Mit beliebiger  Taste weiter >>>") << c.name;
    } else {
      EXPECT_EQ(s.mode, 1) << c.name;
      EXPECT_EQ(highlighted_entries(s), std::vector<int>{1}) << c.name;
    }
    const auto tones = parse_tones(r.tones);
    EXPECT_EQ(count_beeps(tones), c.beeps) << c.name;
    // The accepted answer clicks, and refused keys before it add beeps only: "x<Up>n" gives two
    // beeps and still at least one click.
    EXPECT_GE(count_clicks(tones), 1) << c.name;
  }
}

TEST(Title, BlockWithTheBannerLines) {
  const auto r = run_trainer("n<snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  const Snapshot& s = r.snaps.at(0);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.width, 40);
  EXPECT_EQ(s.row_text(2), "   Zahlflinker will  gelernt sein und   ");
  EXPECT_EQ(s.row_text(3), "    dabei hilft  dieses Programm !!!    ");
  EXPECT_EQ(s.row_text(5), " " + glyphs(tools::plain_banner_lines[0]) + " ");
  EXPECT_EQ(s.row_text(6), " " + glyphs(tools::plain_banner_lines[1]) + " ");
  for (int row : {1, 4, 7, 8, 9}) EXPECT_EQ(trimmed(s.row_text(row)), "") << row;
  // The menu is already waiting when the snapshot is taken, so the cursor is at the end of its
  // prompt row.
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.column, 40);
}

TEST(Title, SameAfterTheInstructions) {
  const auto direct = run_trainer("n<snap>");
  // One key for each page prompt of the built instruction file and one for the last.
  std::ifstream file(ZAHLWERK_BUILT_INSTRUCTIONS, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
  // A page holds 22 lines: a file of 50 lines would need 50 / 22 + 1 = 3 keys.
  const auto viewed = run_trainer("j" + std::string(static_cast<std::size_t>(lines / 22 + 1), ' ') + "<snap>");
  ASSERT_EQ(direct.status, exhausted) << direct.err;
  ASSERT_EQ(viewed.status, exhausted) << viewed.err;
  const Snapshot& a = direct.snaps.at(0);
  const Snapshot& b = viewed.snaps.at(0);
  // With too few keys the snapshot would still show the viewer, which runs in mode 0.
  ASSERT_EQ(b.mode, 1);
  EXPECT_EQ(a.text, b.text);
  // Pixels are compared only below the title block, because the frame moves with the ticks and the
  // two runs need not reach the menu at the same frame step.
  for (int y = 64; y < 200; ++y) EXPECT_EQ(a.pixels[y], b.pixels[y]) << y;
  EXPECT_EQ(a.row, b.row);
  EXPECT_EQ(a.column, b.column);
}

TEST(Menu, NavigationThroughTheProgram) {
  struct Step {
    std::string keys;
    int entry;
    int beeps;  // so far
  };
  const std::vector<Step> steps = {
      {"", 1, 0},      {"<Up>", 7, 0},   {"<Down>", 1, 0}, {"<Down><Down>", 3, 0},
      {"<Home>", 1, 0}, {"<End>", 7, 0}, {"<Up>", 6, 0},  {"P", 6, 0},
      {"H", 6, 0},     {"a", 6, 1},      {"<F1>", 6, 2},  {"<Left>", 6, 3},
  };
  std::string keys = "n";
  // All steps go into one run, so a step starts from the entry the one before it left: <End>
  // reaches 7 and the next <Up> gives 6.
  for (const auto& step : steps) keys += step.keys + "<snap>";
  const auto r = run_trainer(keys);
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    // Comparing with a list of exactly one entry also shows that the old highlight was erased.
    EXPECT_EQ(highlighted_entries(r.snaps[k]), std::vector<int>{steps[k].entry})
        << "after " << steps[k].keys;
    for (int n = 1; n <= 7; ++n)
      EXPECT_EQ(r.snaps[k].row_text(2 * n + 8), std::string(menu_texts[static_cast<std::size_t>(n)]));
  }
  EXPECT_EQ(count_beeps(parse_tones(r.tones)), 3);
}

TEST(Menu, ExerciseOfKindFourComesBackToDivision) {
  // The bare Enter leaves the exercise, and the menu must reopen on the entry chosen last instead
  // of on entry 1.
  const auto r = run_trainer(choose_kind(4) + "<Enter><snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  EXPECT_EQ(highlighted_entries(r.snaps.at(0)), std::vector<int>{4});
}

// The frame's five outlines change one after the other, every third tick, in the order
// (1,1), (2,1), (3,1), (4,1), (0,2), (1,2), ... from program start.
TEST(Frame, TenCallsThroughTheProgram) {
  std::string keys = "n<snap>";
  // One snapshot a tick dates a change to its exact tick. The eleven changes expected below take
  // at most 3 + 10 * 3 = 33 ticks, so 36 are enough.
  for (int n = 0; n < 36; ++n) keys += "<wait 1><snap>";
  const auto r = run_trainer(keys);
  ASSERT_EQ(r.status, exhausted) << r.err;
  std::vector<std::vector<int>> states;
  std::vector<long> ticks;
  for (const Snapshot& s : r.snaps) {
    std::vector<int> colours;
    for (int k = 0; k < 5; ++k) {
      // One point in the middle of each side stands for the whole outline.
      colours.push_back(s.pixel(160, k));
      EXPECT_EQ(s.pixel(k, 32), s.pixel(160, k));
      EXPECT_EQ(s.pixel(319 - k, 32), s.pixel(160, k));
      EXPECT_EQ(s.pixel(160, 63 - k), s.pixel(160, k));
    }
    // Snapshots that show the same picture are folded into one state, dated by the first tick that
    // showed it.
    if (states.empty() || states.back() != colours) {
      states.push_back(colours);
      ticks.push_back(s.tick);
    }
  }
  const std::vector<std::vector<int>> expected = {
      {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 1, 0},
      {0, 1, 1, 1, 1}, {2, 1, 1, 1, 1}, {2, 2, 1, 1, 1}, {2, 2, 2, 1, 1},
      {2, 2, 2, 2, 1}, {2, 2, 2, 2, 2}, {1, 2, 2, 2, 2}, {1, 1, 2, 2, 2},
  };
  ASSERT_GE(states.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(states[k], expected[k]) << k;
  // The gap before the first change is left out: ticks[0] is when the first snapshot was taken,
  // not when the frame changed.
  for (std::size_t k = 2; k < expected.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], 3) << k;
}

struct ClosingCase {
  const char* name;
  // Typed after the "n" to the question; they must lead from the menu to the closing screen.
  std::string keys;
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.name; }

class Closing : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(Closing, ScreenThenAnyKeyEnds) {
  const auto r = run_trainer("n" + GetParam().keys + "<snap><wait 30><snap><F1>");
  // Status 0 shows that <F1> ended the program; had it gone on waiting, the script would have run
  // out with status 3.
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.snaps.size(), 2u);
  const Snapshot& s = r.snaps[0];
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.border, 0);
  EXPECT_EQ(s.row, 13);
  EXPECT_EQ(s.column, 1);
  const std::string pad(20, ' ');
  // 20 blanks, a side, 38 characters, a side and 20 blanks make up the 80 columns.
  const auto inside = [&](const std::string& text) {
    return pad + "█" + text + "█" + pad;
  };
  const auto centred = [](std::string_view cp437) { return glyphs(cp437); };
  std::string top = "█";
  // The block glyphs take several bytes in UTF-8, so they are appended as strings; the
  // std::string(n, char) form repeats a single byte only.
  for (int k = 0; k < 38; ++k) top += "▀";
  top += "█";
  EXPECT_EQ(s.row_text(2), pad + top + pad);
  EXPECT_EQ(s.row_text(3), inside(" * * * * * ZAHLFLINKER V1.1 * * * * * "));
  EXPECT_EQ(s.row_text(4), inside(std::string(38, ' ')));
  EXPECT_EQ(s.row_text(5), inside(centred(tools::plain_banner_lines[2])));
  std::string rule;
  for (int k = 0; k < 38; ++k) rule += "═";
  EXPECT_EQ(s.row_text(6), inside(rule));
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(s.row_text(6 + k), inside(centred(tools::plain_banner_lines[2 + k]))) << k;
  std::string bottom = "█";
  // The corner and 34 half blocks reach column 55, so the mark's three glyphs stand in columns 56
  // to 58 and the last two frame glyphs in 59 and 60. The colour checks for row 11 rely on these
  // columns.
  for (int k = 0; k < 34; ++k) bottom += "▄";
  bottom += "◄═╛▄█";
  EXPECT_EQ(s.row_text(11), pad + bottom + pad);
  for (int row : {1, 12, 13, 25}) EXPECT_EQ(trimmed(s.row_text(row)), "") << row;
  // Colours: the frame white on cyan, the title black, the heading light blue, the rule
  // white, the closing lines yellow, the mark black; all on cyan.
  struct Colour {
    int row, column;
    char fg, bg;
  };
  // The last two points lie outside the box and keep the text screen's light grey on black.
  for (const Colour c : {Colour{2, 21, 'f', '3'}, Colour{2, 60, 'f', '3'}, Colour{4, 40, 'f', '3'},
                         Colour{3, 23, '0', '3'}, Colour{5, 22, '9', '3'}, Colour{6, 22, 'f', '3'},
                         Colour{7, 40, 'e', '3'}, Colour{10, 40, 'e', '3'}, Colour{11, 55, 'f', '3'},
                         Colour{11, 56, '0', '3'}, Colour{11, 58, '0', '3'}, Colour{11, 60, 'f', '3'},
                         Colour{12, 40, '7', '0'}, Colour{1, 1, '7', '0'}}) {
    EXPECT_EQ(s.fg(c.row, c.column), c.fg) << c.row << "," << c.column;
    EXPECT_EQ(s.bg(c.row, c.column), c.bg) << c.row << "," << c.column;
  }
  // The frame event is off: nothing changes while the closing screen waits.
  EXPECT_EQ(r.snaps[1].text, s.text);
  EXPECT_EQ(r.snaps[1].attr, s.attr);
  // The end restores the start-up mode, which clears the screen.
  const Snapshot& end = r.last();
  EXPECT_EQ(end.reason, "end");
  EXPECT_EQ(end.mode, 0);
  EXPECT_EQ(end.width, 80);
  EXPECT_EQ(end.row, 1);
  EXPECT_EQ(end.column, 1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(trimmed(end.row_text(row)), "") << row;
}

// In the last case the first Enter opens the exercise of entry 1 and the second leaves it. The
// menu is then back on entry 1, Up wraps round to entry 7, and Enter picks the end.
INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         ::testing::Values(ClosingCase{"alt_x", "<Alt-X>"},
                                           ClosingCase{"alt_x_from_another_entry", "<Down><Down><Alt-X>"},
                                           ClosingCase{"feierabend", "<End><Enter>"},
                                           ClosingCase{"after_an_exercise", "<Enter><Enter><Up><Enter>"}),
                         [](const ::testing::TestParamInfo<ClosingCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace zahlwerk::testing
