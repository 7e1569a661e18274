// The exercise flow: the limits dialog, counting, repetition and the ways back to the
// menu; on a test console and through the real program.
#include <gtest/gtest.h>

#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

constexpr int exhausted = 3;

class ExerciseOnConsole : public ::testing::Test {
 protected:
  // Runs one exercise of `kind` with the keys; the status (0 when it returned).
  int run(TrainerOnConsole& t, int kind) {
    t.test->set_screen_mode(1);
    t.trainer.menu_choice = static_cast<Integer>(kind);
    return t.test.run([&](pccon::Console&) { t.trainer.run_exercise(); });
  }
  static int beeps(const TrainerOnConsole& t) {
    int n = 0;
    for (const auto& tone : t.test.tones()) n += tone.beep;
    return n;
  }
};

struct LimitCase {
  const char* name;
  std::string keys;
  int status;  // 0: back to the menu; 3: waiting at a prompt
  int maximum;  // the first maximum afterwards (0: none accepted)
  int beeps;
  int waiting_row;  // the prompt's row while waiting
};

TEST_F(ExerciseOnConsole, LimitsDialogTable) {
  const std::vector<LimitCase> cases = {
      {"nine_refused", "9<Enter>", exhausted, 0, 1, 19},
      {"1001_refused", "1001<Enter>", exhausted, 0, 1, 19},
      {"ten_accepted", "10<Enter>", exhausted, 10, 0, 21},
      {"1000_accepted", "1000<Enter>", exhausted, 1000, 0, 21},
      {"9.5_is_10", "9.5<Enter>", exhausted, 10, 0, 21},
      {"1000.5_is_1000", "1000.5<Enter>", exhausted, 1000, 0, 21},
      {"1000.6_refused", "1000.6<Enter>", exhausted, 0, 1, 19},
      {"letters_refused", "abc<Enter>", exhausted, 0, 1, 19},
      {"far_too_large_refused", "100000<Enter>", exhausted, 0, 1, 19},
      {"beyond_16_bits_refused", "65546<Enter>", exhausted, 0, 1, 19},
      {"refused_then_accepted", "5<Enter>20<Enter>", exhausted, 20, 1, 21},
      {"empty_at_the_first", "<Enter>", 0, 0, 0, 0},
      {"empty_at_the_second", "50<Enter><Enter>", 0, 50, 0, 0},
      {"second_refused_asks_the_second_again", "50<Enter>9<Enter>", exhausted, 50, 1, 21},
      // A tab stays in the entry: the reading skips it at the start and stops at it.
      {"leading_tab_skipped", "<Tab>50<Enter>", exhausted, 50, 0, 21},
      {"tab_ends_the_number", "2<Tab>0<Enter>", exhausted, 0, 1, 19},
      {"tab_alone_is_no_empty_entry", "<Tab><Enter>", exhausted, 0, 1, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrainerOnConsole t(c.keys);
    t.trainer.add_sub_toggle = 1;
    t.trainer.mul_div_toggle = 1;
    t.trainer.Aufgabe = 4;
    EXPECT_EQ(run(t, 5), c.status);
    EXPECT_EQ(t.trainer.first_maximum, c.maximum);
    EXPECT_EQ(beeps(t), c.beeps);
    if (c.waiting_row) {
      EXPECT_EQ(t.test.screen().cursor_row(), c.waiting_row);
      EXPECT_EQ(t.test.screen().cursor_column(), 33);
    }
    // Nothing was drawn: the toggles and the numbering stay.
    EXPECT_EQ(t.trainer.add_sub_toggle, 1);
    EXPECT_EQ(t.trainer.mul_div_toggle, 1);
    EXPECT_EQ(t.trainer.Aufgabe, 4);
  }
}

TEST_F(ExerciseOnConsole, RightWrongAndEmptyAnswers) {
  TrainerOnConsole t("10<Enter>10<Enter>7<Enter>11<Enter><Enter>");
  t.script_random({0.3f, 0.4f, 0.5f, 0.5f});  // 3 + 4, then 5 + 5
  ASSERT_EQ(run(t, 1), 0);
  EXPECT_EQ(t.random_left(), 0u);  // the wrongly answered problem was not drawn again
  EXPECT_EQ(t.trainer.Aufgabe, 2);  // three shown, the abandoned one not counted
  EXPECT_EQ(t.trainer.Richtig, 1);
  EXPECT_EQ(t.trainer.Falsch, 1);
  const auto& tones = t.test.tones();
  ASSERT_EQ(tones.size(), 102u);
  EXPECT_EQ(tones.front().frequency, 1000);
  EXPECT_EQ(tones[50].frequency, 1500);
  EXPECT_EQ(tones[51].frequency, 500);
  EXPECT_EQ(tones.back().frequency, 1000);
  EXPECT_EQ(t.test.row_text(14), " Aufgabe=  3 / Richtig=  1 / Falsch=  1 ");
  EXPECT_EQ(trimmed(t.test.row_text(19)), "      5  +  5  =");
}

// Control codes typed into an answer stay in it and are read by the rules of a number:
// a leading tab is skipped, a tab inside ends the number, a tab alone is no empty entry.
TEST_F(ExerciseOnConsole, TabsInAnAnswerAreRead) {
  TrainerOnConsole t("10<Enter>10<Enter><Tab>7<Enter>1<Tab>0<Enter><Tab><Enter><Enter>");
  t.script_random({0.3f, 0.4f, 0.5f, 0.5f});  // 3 + 4, then 5 + 5
  ASSERT_EQ(run(t, 1), 0);
  EXPECT_EQ(t.trainer.Richtig, 1);
  EXPECT_EQ(t.trainer.Falsch, 2);
  EXPECT_EQ(t.trainer.Aufgabe, 3);
}

TEST_F(ExerciseOnConsole, CountersStartAgainAfterProblem999) {
  TrainerOnConsole t("10<Enter>10<Enter>7<Enter>");
  t.script_random({0.3f, 0.4f, 0.1f, 0.2f});
  t.trainer.Aufgabe = 998;
  t.trainer.Richtig = 600;
  t.trainer.Falsch = 398;
  ASSERT_EQ(run(t, 1), exhausted);
  EXPECT_EQ(t.trainer.Aufgabe, 1);
  EXPECT_EQ(t.trainer.Richtig, 0);
  EXPECT_EQ(t.trainer.Falsch, 0);
  EXPECT_EQ(t.test.row_text(14), " Aufgabe=  1 / Richtig=  0 / Falsch=  0 ");
}

TEST_F(ExerciseOnConsole, SecondMaximumDoesNotBoundTheOperands) {
  TrainerOnConsole t("10<Enter>1000<Enter>");
  ASSERT_EQ(run(t, 3), exhausted);
  EXPECT_EQ(t.trainer.first_maximum, 10);
  for (int n = 0; n < 2000; ++n) {
    t.trainer.draw_problem();
    ASSERT_LE(t.trainer.first_operand, 10);
    ASSERT_LE(t.trainer.second_operand, 10);
  }
}

// ---- through the real program ----

TEST(Exercise, OpeningScreen) {
  const auto r = run_trainer(choose_kind(2) + "<snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  const Snapshot& s = r.snaps.at(0);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.row_text(11), "             SUBTRAKTION                ");
  EXPECT_EQ(trimmed(s.row_text(24)), " Ist Eingabe = NICHTS, dann Lernabbruch");
  EXPECT_EQ(s.row_text(15), " Fuer jede Aufgabe werden zwei neue Zu- ");
  EXPECT_EQ(s.row_text(16), " fallszahlen bestimmt, dazu muss man die");
  EXPECT_EQ(s.row_text(17), " Obergrenze dieser Zahlen vorgeben !!!  ");
  EXPECT_EQ(trimmed(s.row_text(19)), " Maximum der 1. Zahl (10-1000) =");
  EXPECT_EQ(s.row, 19);
  EXPECT_EQ(s.column, 33);
  for (int r2 : {9, 10, 12, 13, 14, 18, 20, 21, 22, 23, 25}) EXPECT_EQ(trimmed(s.row_text(r2)), "");
  // The hatched band: dots every fourth pixel, rows alternating between offsets 0 and 2.
  for (int y = 69; y <= 98; ++y) {
    const int offset = y % 2 == 1 ? 0 : 2;
    for (int x = 0; x < 320; ++x) {
      const bool dot = x >= offset && x <= offset + 316 && (x - offset) % 4 == 0;
      if (dot) {
        ASSERT_EQ(s.pixel(x, y), 1) << x << "," << y;
      } else if (y < 80 || y > 87) {  // outside the heading's text row
        ASSERT_EQ(s.pixel(x, y), 0) << x << "," << y;
      }
    }
  }
  for (int x = 0; x < 320; ++x) EXPECT_EQ(s.pixel(x, 182), 2) << x;
}

TEST(Exercise, LimitsDialogThroughTheProgram) {
  struct Case {
    const char* name;
    std::string keys;
    int waiting_row;  // 19 or 21: that prompt waits; 0: back in the menu
    int beeps;
  };
  const std::vector<Case> cases = {
      {"nine", "9<Enter>", 19, 1},           {"1001", "1001<Enter>", 19, 1},
      {"ten", "10<Enter>", 21, 0},           {"1000", "1000<Enter>", 21, 0},
      {"9.5", "9.5<Enter>", 21, 0},          {"1000.5", "1000.5<Enter>", 21, 0},
      {"1000.6", "1000.6<Enter>", 19, 1},    {"letters", "zehn<Enter>", 19, 1},
      {"100000", "100000<Enter>", 19, 1},    {"empty_first", "<Enter>", 0, 0},
      {"empty_second", "10<Enter><Enter>", 0, 0},
      {"second_refused", "10<Enter>1001<Enter>", 21, 1},
      {"both_accepted", "10<Enter>1000<Enter>", 19, 0},
  };
  for (const auto& c : cases) {
    const auto r = run_trainer(choose_kind(5) + c.keys + "<snap>");
    ASSERT_EQ(r.status, exhausted) << c.name << r.err;
    const Snapshot& s = r.snaps.at(0);
    if (c.waiting_row == 0) {
      EXPECT_EQ(highlighted_entries(s), std::vector<int>{5}) << c.name;
    } else {
      EXPECT_EQ(s.row, c.waiting_row) << c.name;
      EXPECT_EQ(trimmed(s.row_text(14)).empty(), c.name != std::string("both_accepted")) << c.name;
    }
    EXPECT_EQ(count_beeps(parse_tones(r.tones)), c.beeps) << c.name;
  }
}

TEST(Exercise, RefusedLimitIsOverwrittenNotBlanked) {
  const auto r = run_trainer(choose_kind(1) + "1000.6<Enter>20<snap><Enter><snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 2u);
  EXPECT_EQ(trimmed(r.snaps[0].row_text(19)), " Maximum der 1. Zahl (10-1000) =2000.6");
  EXPECT_EQ(r.snaps[0].column, 35);
  EXPECT_EQ(trimmed(r.snaps[1].row_text(21)), " Maximum der 2. Zahl (10-1000) =");
  EXPECT_EQ(count_beeps(parse_tones(r.tones)), 1);
}

TEST(Exercise, EmptyLimitReturnsToTheMenuOnTheKind) {
  for (const std::string& leave : {std::string("<Enter>"), std::string("50<Enter><Enter>")}) {
    const auto r = run_trainer(choose_kind(4) + leave + "<snap>");
    ASSERT_EQ(r.status, exhausted) << r.err;
    const Snapshot& s = r.snaps.at(0);
    EXPECT_EQ(s.row_text(16), "               DIVISION                 ") << leave;
    EXPECT_EQ(highlighted_entries(s), std::vector<int>{4}) << leave;
    // DIVISION's box: pixel rows 117 to 129.
    EXPECT_EQ(s.pixel(30, 117), 1);
    EXPECT_EQ(s.pixel(30, 116), 0);
  }
}

// A right answer, a wrong one with the problem shown again, then an empty answer; the
// next exercise goes on with the numbering.
TEST(Exercise, CountingRepetitionAndReturn) {
  const unsigned seed = 11;
  const auto problems = problems_for_seed(seed, {{1, 10}, {1, 10}, {3, 10}});
  const Problem& p1 = problems[0];
  const Problem& p2 = problems[1];
  const Problem& p3 = problems[2];
  const std::string wrong = std::to_string(static_cast<int>(p2.expected) + 1);
  const std::string keys = choose_kind(1) + "10<Enter>10<Enter><snap>" + p1.right_answer() +
                           "<Enter><snap>" + wrong + "<Enter><snap><wait 30><Enter><snap>" +
                           "<Down><Down><Enter>10<Enter>10<Enter><snap>";
  RunOptions options;
  options.seed = seed;
  const auto r = run_trainer(keys, options);
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 5u);
  struct Shown {
    const Problem* problem;
    const char* status;
  };
  const std::vector<std::pair<int, Shown>> shown = {
      {0, {&p1, " Aufgabe=  1 / Richtig=  0 / Falsch=  0"}},
      {1, {&p2, " Aufgabe=  2 / Richtig=  1 / Falsch=  0"}},
      {2, {&p2, " Aufgabe=  3 / Richtig=  1 / Falsch=  1"}},
      {4, {&p3, " Aufgabe=  3 / Richtig=  1 / Falsch=  1"}},
  };
  for (const auto& [index, expected] : shown) {
    const Snapshot& s = r.snaps[static_cast<std::size_t>(index)];
    EXPECT_EQ(trimmed(s.row_text(14)), expected.status) << index;
    EXPECT_EQ(s.row_text(19).substr(0, expected.problem->problem_row().size()),
              expected.problem->problem_row())
        << index;
    EXPECT_EQ(s.column, static_cast<int>(expected.problem->problem_row().size()) + 1) << index;
    EXPECT_EQ(trimmed(s.row_text(15)), "") << index;
    EXPECT_EQ(trimmed(s.row_text(21)), "") << index;  // no hint line for whole results
    for (int x = 0; x < 320; ++x) ASSERT_EQ(s.pixel(x, 112), 2) << index << " " << x;
  }
  // Back in the menu on ADDITION after the empty answer.
  EXPECT_EQ(highlighted_entries(r.snaps[3]), std::vector<int>{1});
  const auto tones = parse_tones(r.tones);
  // The right sweep after the first answer, the wrong one after the second.
  std::vector<double> swept, expected_sweeps;
  for (const auto& tone : tones)
    if (tone.duration == 6) swept.push_back(tone.frequency);
  for (int f = 1000; f <= 1500; f += 10) expected_sweeps.push_back(f);
  for (int f = 500; f <= 1000; f += 10) expected_sweeps.push_back(f);
  EXPECT_EQ(swept, expected_sweeps);
}

TEST(Exercise, HintLineOfADivisionWithDecimals) {
  // The first seed whose first problem of kind 4 up to 10 has decimal places, and one
  // whose first problem is whole.
  std::optional<unsigned> with_places, whole;
  for (unsigned seed = 1; seed < 500 && !(with_places && whole); ++seed) {
    const Problem p = problems_for_seed(seed, {{4, 10}})[0];
    if (p.places > 0 && !with_places) with_places = seed;
    if (p.places == 0 && !whole) whole = seed;
  }
  ASSERT_TRUE(with_places && whole);

  RunOptions options;
  options.seed = *with_places;
  const Problem p = problems_for_seed(*with_places, {{4, 10}})[0];
  const std::string hint =
      "   (Hilfestellung:  " + std::to_string(p.places) + "  Kommastelle'n)";
  const auto r = run_trainer(choose_kind(4) + "10<Enter>10<Enter><snap>x<Enter><snap>", options);
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 2u);
  for (const Snapshot& s : r.snaps) {
    EXPECT_EQ(s.row_text(19).substr(0, p.problem_row().size()), p.problem_row());
    EXPECT_EQ(trimmed(s.row_text(21)), hint);
  }
  EXPECT_EQ(trimmed(r.snaps[1].row_text(14)), " Aufgabe=  2 / Richtig=  0 / Falsch=  1");

  options.seed = *whole;
  const auto w = run_trainer(choose_kind(4) + "10<Enter>10<Enter><snap>", options);
  ASSERT_EQ(w.status, exhausted) << w.err;
  EXPECT_EQ(trimmed(w.snaps.at(0).row_text(21)), "");
}

TEST(Exercise, DecimalCommaAnswerOfADivisionIsRight) {
  // Up to 10, a problem with places whose answer is typed with a comma.
  for (unsigned seed = 1; seed < 500; ++seed) {
    const Problem p = problems_for_seed(seed, {{4, 10}})[0];
    if (p.places == 0) continue;
    std::string answer = p.right_answer();
    answer[answer.find('.')] = ',';
    RunOptions options;
    options.seed = seed;
    const auto r = run_trainer(choose_kind(4) + "10<Enter>10<Enter>" + answer + "<Enter><snap>",
                               options);
    ASSERT_EQ(r.status, exhausted) << r.err;
    EXPECT_EQ(trimmed(r.snaps.at(0).row_text(14)), " Aufgabe=  2 / Richtig=  1 / Falsch=  0")
        << p.first << p.op << p.second << " answered " << answer;
    return;
  }
  FAIL() << "no seed gave a division with decimal places";
}

// While an answer is typed the frame stands still; one held interval is served after it.
TEST(Exercise, FrameWaitsDuringTheAnswer) {
  const auto r = run_trainer(choose_kind(1) + "10<Enter>10<Enter><snap>1<wait 40><snap><Backspace><Enter><snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 3u);
  const auto frame = [](const Snapshot& s) {
    std::vector<int> colours;
    for (int k = 0; k < 5; ++k) colours.push_back(s.pixel(160, k));
    return colours;
  };
  EXPECT_EQ(frame(r.snaps[0]), frame(r.snaps[1]));
  EXPECT_GE(r.snaps[1].tick - r.snaps[0].tick, 40);
  // The frame's states call after call from program start: the held interval is served
  // exactly once, so the frame moves on by one state.
  std::vector<std::vector<int>> states{{0, 0, 0, 0, 0}};
  for (int step = 0, colour = 1, n = 0; n < 40; ++n) {
    if (++step > 4) {
      step = 0;
      colour = colour == 2 ? 1 : 2;
    }
    states.push_back(states.back());
    states.back()[static_cast<std::size_t>(step)] = colour;
  }
  std::optional<std::size_t> at;
  for (std::size_t n = 0; n + 1 < states.size() && !at; ++n)
    if (states[n] == frame(r.snaps[1])) at = n;
  ASSERT_TRUE(at);
  EXPECT_EQ(frame(r.snaps[2]), states[*at + 1]);
  EXPECT_EQ(highlighted_entries(r.snaps[2]), std::vector<int>{1});
}

}  // namespace
}  // namespace zahlwerk::testing
