// Problem generation, expected results, decimal places, judging and the tone sweeps.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/numbers.h"
#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

// Tests the arithmetic of the exercises directly on a Trainer, without going through the menu or
// the dialogs. Seeded runs check the rules that hold for every draw and the spread of the
// operands; scripted random numbers force particular problems, including divisions that are given
// up and drawn anew. Expected results and answers are checked by setting the operands and the
// operator by hand. The toggles for the mixed kinds survive from draw to draw within one trainer,
// so tests that depend on them start from a new one.
class Problems : public ::testing::Test {
 protected:
  TrainerOnConsole t;
  // Refers into the member above and therefore has to be declared after it.
  Trainer& trainer = t.trainer;

  // Leaves the toggles as the previous draw set them, so the order of calls decides which operator
  // a mixed kind gets.
  void draw(int kind, int maximum) {
    trainer.menu_choice = static_cast<Integer>(kind);
    trainer.first_maximum = static_cast<Integer>(maximum);
    trainer.draw_problem();
  }
};

// Every kind over thousands of draws with fixed seeds: operands within the first
// maximum, the kind's operators, and the division rules.
TEST_F(Problems, ManyDrawsKeepEveryRule) {
  const std::map<int, std::set<std::string>> operators = {
      {1, {" + "}}, {2, {" - "}}, {3, {" * "}}, {4, {" / "}},
      {5, {" + ", " - "}}, {6, {" * ", " / "}},
  };
  for (const int maximum : {10, 37, 1000}) {
    for (int kind = 1; kind <= 6; ++kind) {
      // Gives each pair of kind and maximum its own fixed seed, e.g. 2037 for kind 2 up to 37, so
      // a failing draw can be repeated.
      t.test->seed_random(static_cast<std::uint32_t>(1000 * kind + maximum));
      std::set<std::string> seen;
      for (int n = 0; n < 4000; ++n) {
        draw(kind, maximum);
        // The draw number is part of the trace because the assertions below run thousands of times
        // with the same text.
        SCOPED_TRACE("kind " + std::to_string(kind) + " maximum " + std::to_string(maximum) +
                     " draw " + std::to_string(n));
        // Both ends are allowed: rounding can give 0 as well as the maximum itself.
        ASSERT_GE(trainer.first_operand, 0);
        ASSERT_LE(trainer.first_operand, maximum);
        ASSERT_GE(trainer.second_operand, 0);
        ASSERT_LE(trainer.second_operand, maximum);
        ASSERT_TRUE(operators.at(kind).count(trainer.operator_text)) << trainer.operator_text;
        seen.insert(trainer.operator_text);
        if (trainer.operator_text == " / ") {
          ASSERT_GE(trainer.second_operand, 1);
          // draw_problem redraws the dividend until it is no smaller than the divisor, so a
          // quotient is at least 1.
          ASSERT_GE(trainer.first_operand, trainer.second_operand);
          // Worked out again from the operands and cut like in draw_problem, where the first
          // character is the sign place. For 7 / 2 this leaves "3.5": length 3, point at position
          // 2, one decimal place.
          const pccon::Text quotient =
              pccon::number_text(static_cast<float>(trainer.first_operand) /
                                 static_cast<float>(trainer.second_operand))
                  .substr(1);
          const auto point = quotient.find('.');
          ASSERT_EQ(trainer.quotient_length, static_cast<int>(quotient.size()));
          // The position counts from 1, which frees 0 to mean a whole quotient.
          ASSERT_EQ(trainer.point_position,
                    point == std::string::npos ? 0 : static_cast<int>(point + 1));
          const auto places = trainer.decimal_places();
          if (point == std::string::npos) {
            ASSERT_FALSE(places);
          } else {
            // Zero places cannot occur together with a point, and more than three make
            // draw_problem start over.
            ASSERT_TRUE(places && *places >= 1 && *places <= 3) << quotient;
          }
        } else {
          // A problem that is no division must not keep the point or length of an earlier one, or
          // a hint would appear for it.
          ASSERT_EQ(trainer.point_position, 0);
          ASSERT_EQ(trainer.quotient_length, 0);
          ASSERT_FALSE(trainer.decimal_places());
        }
      }
      // Equality also demands that the mixed kinds really produced both of their operators.
      EXPECT_EQ(seen, operators.at(kind)) << "kind " << kind;
    }
  }
}

// With 5000 draws a pair such as 7 / 2 is due about 50 times, so its absence would mean a fault
// and not bad luck. 10 / 10 is more frequent still: a divisor of 10 has the dividend redrawn until
// it is 10 too.
TEST_F(Problems, SmallDivisionsCoverTheirRangeAndNeverThePurgedOnes) {
  t.test->seed_random(4);
  std::set<std::pair<int, int>> posed;
  for (int n = 0; n < 5000; ++n) {
    draw(4, 10);
    posed.insert({trainer.first_operand, trainer.second_operand});
  }
  EXPECT_TRUE(posed.count({7, 2}));     // 3.5
  EXPECT_TRUE(posed.count({10, 8}));    // 1.25
  EXPECT_TRUE(posed.count({10, 10}));   // the maximum as both operands
  EXPECT_FALSE(posed.count({10, 3}));   // 3.333...
  EXPECT_FALSE(posed.count({9, 7}));    // 1.285714...
}

// The operand's rounding gives 0 and the maximum half the share of the values between.
TEST_F(Problems, RandomOperandEndsComeUpHalfAsOften) {
  t.test->seed_random(99);
  std::map<int, int> counts;
  for (int n = 0; n < 40000; ++n) ++counts[trainer.random_operand(10)];
  // Eleven different values: 0 to 10 with both ends.
  ASSERT_EQ(counts.size(), 11u);
  // For a maximum of 10, a middle value owns a stretch of 0.1 of the random range, 0 and 10 just
  // 0.05 each: about 4000 against 2000 of the 40000 draws. Averaging three middle values steadies
  // the yardstick.
  const double middle = (counts[4] + counts[5] + counts[6]) / 3.0;
  for (const int end : {0, 10}) {
    EXPECT_GT(counts[end], 0.4 * middle) << end;
    EXPECT_LT(counts[end], 0.6 * middle) << end;
  }
}

// The tied cases use fractions that are exact in binary, so the product lies precisely on a half:
// 0.25 * 10 = 2.5 gives 2, and 0.375 * 4 = 1.5 gives 2. Rounding halves up would turn the first
// into 3.
TEST_F(Problems, RandomOperandRoundsHalvesToEven) {
  struct Case {
    float r;
    int maximum, operand;
  };
  for (const Case c : {Case{0.25f, 10, 2}, Case{0.125f, 4, 0}, Case{0.375f, 4, 2},
                       Case{0.625f, 4, 2}, Case{0.875f, 4, 4}, Case{0.999f, 1000, 999},
                       Case{0.9999f, 1000, 1000}, Case{0.0f, 1000, 0}}) {
    t.script_random({c.r});
    EXPECT_EQ(trainer.random_operand(static_cast<Integer>(c.maximum)), c.operand) << c.r;
  }
}

// Divisions reached by given random numbers: the posed problem, its decimal places,
// and how many random numbers the attempts took.
TEST_F(Problems, DivisionAttemptsUntilOneCanBePosed) {
  struct Case {
    const char* name;
    int maximum;
    std::vector<float> randoms;
    int first, second;
    std::optional<int> places;
  };
  // The randoms are listed in the order draw_problem uses them: dividend, divisor, then any
  // redrawn dividends. In too_many_places_given_up 3 and 7 come first, the dividend is redrawn as
  // 9, 9 / 7 has too many places, and a fresh pair gives 7 / 2.
  const std::vector<Case> cases = {
      {"three_places", 1000, {0.999f, 0.008f}, 999, 8, 3},
      {"one_place", 10, {0.7f, 0.2f}, 7, 2, 1},
      {"two_places", 10, {0.5f, 0.4f}, 5, 4, 2},
      {"whole", 1000, {0.96f, 0.008f}, 960, 8, std::nullopt},
      {"divisor_0_given_up", 10, {0.5f, 0.0f, 0.7f, 0.2f}, 7, 2, 1},
      {"dividend_drawn_again", 10, {0.3f, 0.7f, 0.1f, 0.0f, 0.7f}, 7, 7, std::nullopt},
      {"too_many_places_given_up", 10, {0.3f, 0.7f, 0.9f, 0.7f, 0.2f}, 7, 2, 1},
      {"1000_by_7_given_up", 1000, {1.0f - 1e-7f, 0.007f, 0.999f, 0.008f}, 999, 8, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.script_random(c.randoms);
    ASSERT_NO_THROW(draw(4, c.maximum));
    EXPECT_EQ(trainer.first_operand, c.first);
    EXPECT_EQ(trainer.second_operand, c.second);
    EXPECT_EQ(trainer.operator_text, " / ");
    EXPECT_EQ(trainer.decimal_places(), c.places);
    // Nothing left over shows that the attempts took as many numbers as the case lists.
    EXPECT_EQ(t.random_left(), 0u);
  }
}

// A mixed kind begins with the operator that its toggle at 0 selects: subtraction for kind 5,
// division for kind 6. That draw sets the toggle, and the next one clears it again.
TEST_F(Problems, MixedKindsAlternateFromProgramStart) {
  draw(5, 100);
  std::vector<std::string> ops{trainer.operator_text};
  for (int n = 0; n < 5; ++n) {
    draw(5, 100);
    ops.push_back(trainer.operator_text);
  }
  EXPECT_EQ(ops, (std::vector<std::string>{" - ", " + ", " - ", " + ", " - ", " + "}));

  TrainerOnConsole fresh;
  // Divisions that pass at once: 8 / 4 each time.
  fresh.script_random({0.8f, 0.4f, 0.1f, 0.2f, 0.8f, 0.4f, 0.3f, 0.3f});
  // Set by hand, as the draw helper works on the fixture's own trainer. The scripted pairs in
  // between give 1 * 2 and 3 * 3.
  fresh.trainer.first_maximum = 10;
  fresh.trainer.menu_choice = 6;
  ops.clear();
  for (int n = 0; n < 4; ++n) {
    fresh.trainer.draw_problem();
    ops.push_back(fresh.trainer.operator_text);
  }
  EXPECT_EQ(ops, (std::vector<std::string>{" / ", " * ", " / ", " * "}));
}

// The toggle is set before the division is examined. 5 / 0 is given up with the toggle already at
// 1, so the second attempt takes the multiplication branch, clears the toggle and poses 3 * 4.
TEST_F(Problems, AGivenUpDivisionOfKindSixBecomesAMultiplication) {
  t.script_random({0.5f, 0.0f, 0.3f, 0.4f});
  draw(6, 10);
  EXPECT_EQ(trainer.operator_text, " * ");
  EXPECT_EQ(trainer.first_operand, 3);
  EXPECT_EQ(trainer.second_operand, 4);
  EXPECT_EQ(trainer.mul_div_toggle, 0);
  EXPECT_EQ(t.random_left(), 0u);
}

// The toggles are run-wide: a draw of kind 5 flips the first, any other draw clears it;
// likewise kind 6 and the second.
TEST_F(Problems, TogglesFollowTheKindsDrawnBefore) {
  struct Case {
    const char* name;
    std::vector<int> kinds;
    std::vector<std::string> operators;
  };
  // In left_after_a_subtraction the third draw leaves the toggle at 1. The draw of kind 2 clears
  // it, so the last draw subtracts again instead of adding.
  const std::vector<Case> cases = {
      {"another_kind_between", {5, 1, 5}, {" - ", " + ", " - "}},
      {"left_after_a_subtraction", {5, 5, 5, 2, 5}, {" - ", " + ", " - ", " - ", " - "}},
      {"after_an_addition_of_kind_5", {5, 5, 5}, {" - ", " + ", " - "}},
      {"kind_6_between", {5, 6, 5, 6}, {" - ", " / ", " - ", " / "}},
      {"kind_5_between", {6, 5, 6}, {" / ", " - ", " / "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new trainer for each case, so that no toggle carries over from the case before.
    TrainerOnConsole fresh;
    fresh.test->seed_random(7);
    fresh.trainer.first_maximum = 10;
    std::vector<std::string> ops;
    for (int kind : c.kinds) {
      fresh.trainer.menu_choice = static_cast<Integer>(kind);
      // Kind 6 may give up its division attempt; make it pass with 8 / 4.
      if (kind == 6) fresh.script_random({0.8f, 0.4f});
      fresh.trainer.draw_problem();
      // Puts the console's generator back once the scripted pair is used up, for the kinds that
      // follow.
      if (kind == 6) fresh.trainer.next_random = [&fresh] { return fresh.test->random_number(); };
      ops.push_back(fresh.trainer.operator_text);
    }
    EXPECT_EQ(ops, c.operators);
  }
}

// The comparison is exact, without a tolerance, because judge_answer also compares for equality.
// Setting the operands directly allows 1000 / 7, which draw_problem would refuse for its many
// decimal places.
TEST_F(Problems, ExpectedResultsInSinglePrecision) {
  struct Case {
    int first;
    const char* op;
    int second;
    float expected;
  };
  for (const Case c : {Case{12, " + ", 7, 19.0f}, Case{3, " - ", 8, -5.0f},
                       Case{1000, " * ", 1000, 1.0e6f}, Case{7, " / ", 2, 3.5f},
                       Case{999, " / ", 125, 7.992f}, Case{1000, " / ", 7, 1000.0f / 7.0f},
                       Case{0, " + ", 0, 0.0f}}) {
    trainer.first_operand = static_cast<Integer>(c.first);
    trainer.second_operand = static_cast<Integer>(c.second);
    trainer.operator_text = c.op;
    trainer.compute_expected();
    EXPECT_EQ(trainer.expected_result, c.expected) << c.first << c.op << c.second;
  }
}

// Each entry quoted for the answer check, with the problem it answers.
TEST_F(Problems, JudgeAnswerTable) {
  struct Case {
    int first;
    const char* op;
    int second;
    std::string entry;
    bool right;
  };
  // Reading stops where the number ends: "3,5,0" has just its first comma changed and reads as
  // 3.5. Text without a number reads as 0 and is therefore right for 0 + 0. "7.9920001" rounds to
  // the same single as 7.992, while "7.9921" does not. "1E39" exceeds the single range and is
  // wrong.
  const std::vector<Case> cases = {
      {7, " / ", 2, "3,5", true},        {7, " / ", 2, "3.5", true},
      {7, " / ", 2, "3.50", true},       {7, " / ", 2, "+3.5", true},
      {7, " / ", 2, "35E-1", true},      {7, " / ", 2, "3,5,0", true},
      {7, " / ", 2, "  3.5", true},      {7, " / ", 2, "3.5 Stück", true},
      {7, " / ", 2, "3", false},         {7, " / ", 2, "4", false},
      {7, " / ", 2, "3.4999", false},    {999, " / ", 125, "7.9920001", true},
      {999, " / ", 125, "7,992", true},  {999, " / ", 125, "7.9921", false},
      {0, " + ", 0, "0", true},          {0, " + ", 0, "-0", true},
      {0, " + ", 0, " ", true},          {0, " + ", 0, "abc", true},
      {0, " + ", 0, "1", false},         {3, " - ", 8, "-5", true},
      {3, " - ", 8, "5", false},         {12, " + ", 7, "19", true},
      {12, " + ", 7, "1.9E1", true},     {12, " + ", 7, "&H13", true},
      {1000, " * ", 1000, "1E6", true},  {1000, " * ", 1000, "1E39", false},
      {1000, " * ", 1000, "-1E39", false}, {1000, " * ", 1000, "1D400", false},
  };
  for (const auto& c : cases) {
    trainer.first_operand = static_cast<Integer>(c.first);
    trainer.second_operand = static_cast<Integer>(c.second);
    trainer.operator_text = c.op;
    // Has to run before judging, since judge_answer looks at expected_result and not at the
    // operands.
    trainer.compute_expected();
    // The table is written in UTF-8; the trainer gets its entries in code page 437, which matters
    // for the umlaut in "3.5 Stück".
    const std::string entry = pccon::utf8_to_cp437(c.entry);
    EXPECT_EQ(trainer.judge_answer(entry), c.right)
        << c.first << c.op << c.second << " answered \"" << c.entry << "\"";
  }
}

TEST_F(Problems, SweepsRiseInFiftyOneShortTones) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop check both sweeps, which differ just in their lowest tone.
    void (Trainer::*sweep)();
    int lowest;
  };
  for (const Case c : {Case{"right", &Trainer::right_sweep, 1000},
                       Case{"wrong", &Trainer::wrong_sweep, 500}}) {
    TrainerOnConsole fresh;
    (fresh.trainer.*c.sweep)();
    const auto& tones = fresh.test.tones();
    // Steps of 10 over a span of 500 with both ends included: 500 / 10 + 1 = 51.
    ASSERT_EQ(tones.size(), 51u) << c.name;
    for (std::size_t k = 0; k < tones.size(); ++k) {
      EXPECT_EQ(tones[k].frequency, c.lowest + 10.0 * static_cast<double>(k)) << c.name;
      EXPECT_EQ(tones[k].duration, 6) << c.name;  // 0.2 ticks in 32nds
      if (k > 0) {
        // Each tone starts where the one before ends, so the sweep has no gaps.
        EXPECT_EQ(tones[k].start, tones[k - 1].start + 6) << c.name;
      }
    }
    // It returns as soon as the last tone is queued, not when the sweep has sounded.
    EXPECT_LT(fresh.test->now(), tones.back().start + tones.back().duration) << c.name;
  }
}

}  // namespace
}  // namespace zahlwerk::testing
