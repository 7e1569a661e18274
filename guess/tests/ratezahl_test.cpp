// RATEZAHL through the real program, headless: its screens, answers, tones and end.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "guessing_trick.h"
#include "testkit/headless_run.h"
#include "testkit/snapshot_checks.h"

namespace {

using pccon::cp437;
using pccon::Text;
using pccon::testing::LoggedTone;
using pccon::testing::RunResult;
using pccon::testing::Snapshot;
using pccon::testing::expect_text_at;
using pccon::testing::row_of;

RunResult run_trick(const std::string& keys) {
  pccon::testing::RunOptions options;
  options.keys = keys;
  return pccon::testing::run_headless("ratezahl", options);
}

bool is_beep(const LoggedTone& t) { return std::abs(t.frequency - 1193182.0 / 1492.0) < 0.01; }
bool is_click(const LoggedTone& t) { return t.frequency == 150.0 && t.duration == 3; }

Text join(std::initializer_list<std::string_view> pieces) {
  Text out;
  for (const auto piece : pieces) out += piece;
  return out;
}

Text repeated(std::string_view piece, int times) {
  Text out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The frame of a style-2 window with a blank interior, as its rows read.
void expect_card_frame(const Snapshot& s, int top, int left, int fg, int bg) {
  expect_text_at(s, top, left, join({cp437<"╒">, repeated(cp437<"═">, 46), cp437<"╕">}), fg, bg);
  expect_text_at(s, top + 4, left, join({cp437<"╘">, repeated(cp437<"═">, 46), cp437<"╛">}), fg, bg);
}

// ---------------------------------------------------------------- the fixed texts

TEST(RatezahlTexts, BannersFillTheBottomRowExactly) {
  EXPECT_EQ(ratezahl::title_banner.size(), 80u);
  EXPECT_EQ(ratezahl::closing_banner.size(), 80u);
  EXPECT_NE(ratezahl::title_banner, ratezahl::closing_banner);
}

// Every card lists exactly the numbers 0..63 that have its bit set, in rising order, and its
// lines fill the 46 inner columns of the window (the third line of the card of value 1 is the
// one of 31 characters).
TEST(RatezahlTexts, EachCardListsTheNumbersWithItsBit) {
  std::set<int> weights;
  for (const auto& card : ratezahl::cards) {
    SCOPED_TRACE("card of value " + std::to_string(card.value));
    weights.insert(card.value);
    EXPECT_EQ(card.lines[0].size(), 46u);
    EXPECT_EQ(card.lines[1].size(), 46u);
    std::vector<int> listed;
    for (const auto line : card.lines) {
      int number = -1;
      for (char ch : line) {
        if (ch >= '0' && ch <= '9') {
          number = (number < 0 ? 0 : number * 10) + (ch - '0');
        } else if (number >= 0) {
          listed.push_back(number);
          number = -1;
        }
      }
      if (number >= 0) listed.push_back(number);
    }
    std::vector<int> expected;
    for (int n = 0; n < 64; ++n)
      if (n & card.value) expected.push_back(n);
    EXPECT_EQ(listed, expected);
  }
  EXPECT_EQ(weights, (std::set<int>{1, 2, 4, 8, 16, 32}));
  EXPECT_EQ(ratezahl::cards[2].lines[2], "49, 51 ,53, 55, 57, 59, 61, 63 ");
}

TEST(RatezahlTexts, ResultTextHasNoSignOrPadding) {
  EXPECT_EQ(ratezahl::GuessingTrick::result_text(0), "<<< 0 >>>");
  EXPECT_EQ(ratezahl::GuessingTrick::result_text(63), "<<< 63 >>>");
}

// ---------------------------------------------------------------- the run

TEST(Ratezahl, StartScreenAsksToThinkOfANumber) {
  const RunResult r = run_trick("<snap>");
  ASSERT_EQ(r.status, 3) << r.err;
  const Snapshot& s = r.snapshots.at(0);
  EXPECT_EQ(s.border, 15);
  expect_text_at(s, 25, 1, ratezahl::title_banner, 15, 1);
  expect_text_at(s, 2, 3, join({cp437<"█">, repeated(cp437<"▀">, 46), cp437<"█">}), 9, 3);
  expect_text_at(s, 5, 3, join({cp437<"█">, repeated(cp437<"▄">, 46), cp437<"█">}), 9, 3);
  expect_text_at(s, 3, 3, cp437<"█ ">, 9, 3);
  expect_text_at(s, 3, 5, cp437<"Denke Dir eine Zahl zwischen 0 und 63 aus !">, 15, 3);
  expect_text_at(s, 4, 5, cp437<"  Bist Du so weit, dann drücke eine Taste.">, 15, 3);
  expect_text_at(s, 4, 50, cp437<"█">, 9, 3);
  // The rest is the cleared light grey screen, and the banner did not scroll it.
  expect_text_at(s, 1, 1, Text(80, ' '), 0, 7);
  expect_text_at(s, 6, 1, Text(80, ' '), 0, 7);
  expect_text_at(s, 24, 1, Text(80, ' '), 0, 7);
  expect_text_at(s, 3, 51, Text(30, ' '), 0, 7);
}

// The cards appear in their fixed order as a cascade, each two rows lower and five columns
// further right; earlier cards and the question window stay visible behind them.
TEST(Ratezahl, CardsCascadeInTheirFixedOrder) {
  const RunResult r = run_trick("x<snap>n<snap>n<snap>n<snap>n<snap>n<snap>n<snap>");
  ASSERT_EQ(r.status, 3) << r.err;
  ASSERT_EQ(r.snapshots.size(), 8u);
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE("card " + std::to_string(k + 1));
    const auto& card = ratezahl::cards[k];
    const Snapshot& s = r.snapshots[k];
    const int top = 7 + 2 * static_cast<int>(k), left = 3 + 5 * static_cast<int>(k);
    expect_card_frame(s, top, left, card.frame_fg, card.frame_bg);
    for (int line = 0; line < 3; ++line) {
      expect_text_at(s, top + 1 + line, left, cp437<"│">, card.frame_fg, card.frame_bg);
      expect_text_at(s, top + 1 + line, left + 1, card.lines[static_cast<std::size_t>(line)], 15,
                     card.frame_bg);
      expect_text_at(s, top + 1 + line, left + 47, cp437<"│">, card.frame_fg, card.frame_bg);
    }
    // The question window of the card rounds, cyan blocks on blue with yellow text.
    expect_text_at(s, 2, 3, join({cp437<"█">, repeated(cp437<"▀">, 46), cp437<"█">}), 3, 1);
    expect_text_at(s, 3, 5, cp437<"Ist die gedachte Zahl im aktuellen Fenster ?">, 14, 1);
    expect_text_at(s, 4, 5, cp437<"  DRÜCKE -->  (J) für JA oder (N) für NEIN">, 14, 1);
    expect_text_at(s, 4, 47, cp437<"   █">, 3, 1);
    expect_text_at(s, 25, 1, ratezahl::title_banner, 15, 1);
  }
  // With the last card asked, every earlier card still shows its top and first line.
  const Snapshot& last = r.snapshots[5];
  for (std::size_t k = 0; k < 6; ++k) {
    const int top = 7 + 2 * static_cast<int>(k), left = 3 + 5 * static_cast<int>(k);
    const auto& card = ratezahl::cards[k];
    expect_text_at(last, top, left, join({cp437<"╒">, repeated(cp437<"═">, 46), cp437<"╕">}), card.frame_fg,
                   card.frame_bg);
    expect_text_at(last, top + 1, left + 1, card.lines[0], 15, card.frame_bg);
  }
  // Nothing of the cards lies beyond column 75 or below row 21.
  for (int row = 6; row <= 24; ++row) expect_text_at(last, row, 76, Text(5, ' '), 0, 7);
  for (int row = 22; row <= 24; ++row) expect_text_at(last, row, 1, Text(80, ' '), 0, 7);
}

struct Answers {
  std::string keys;
  int result;
};

// Names the case in the test list.
void PrintTo(const Answers& a, std::ostream* out) { *out << a.keys; }

class RatezahlResult : public ::testing::TestWithParam<Answers> {};

// The result is the sum of the values of the cards answered with J (or j); the number stands
// between its markers, centred so that one and two digits both start in column 36.
TEST_P(RatezahlResult, NamesTheSumOfTheCardsAnsweredYes) {
  const Answers& a = GetParam();
  const RunResult r = run_trick("x" + a.keys + "<snap>");
  ASSERT_EQ(r.status, 3) << r.err;
  const Snapshot& s = r.snapshots.at(0);
  expect_text_at(s, 12, 28, cp437<"Gedacht war wohl die Zahl:">, 12, 4);
  const Text shown = join({cp437<"<<< ">, std::to_string(a.result), cp437<" >>>">});
  expect_text_at(s, 13, 36, shown, 14, 4);
  // The last box's block frame lies right and left of the result.
  expect_text_at(s, 13, 18, cp437<"█">, 0, 4);
  expect_text_at(s, 13, 62, cp437<"█">, 0, 4);
  expect_text_at(s, 13, static_cast<int>(36 + shown.size()), Text(62 - 36 - shown.size(), ' '),
                 0, 4);
}

INSTANTIATE_TEST_SUITE_P(Answers, RatezahlResult,
                         ::testing::Values(Answers{"NNNNNN", 0}, Answers{"JJJJJJ", 63},
                                           Answers{"JJJNNN", 19}, Answers{"jjjnnn", 19},
                                           Answers{"nnnnnj", 8}, Answers{"NNJNNN", 1},
                                           Answers{"jnjnjn", 49}, Answers{"NJNJNJ", 14},
                                           Answers{"nnnnJn", 32}));

// Refused keys at a card beep, change nothing on the screen and leave the card open.
TEST(Ratezahl, RefusedKeysAtACardBeepAndChangeNothing) {
  const RunResult r = run_trick("x<snap>a<Up><F1><Enter><Esc>1<snap>J<snap>nnnnn<snap>");
  ASSERT_EQ(r.status, 3) << r.err;
  ASSERT_EQ(r.snapshots.size(), 5u);
  const Snapshot &before = r.snapshots[0], &after = r.snapshots[1];
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.attr, before.attr);
  // The beep's pause holds the program up: at least 8 ticks for each of the six beeps.
  EXPECT_GE(after.tick - before.tick, 6 * 8);
  // The J then answered the first card: the second card is shown, and the result is 16.
  expect_text_at(r.snapshots[2], 10, 9, ratezahl::cards[1].lines[0], 15, 3);
  expect_text_at(r.snapshots[3], 13, 36, "<<< 16 >>>", 14, 4);
  const auto tones = r.logged_tones();
  int beeps = 0;
  for (const auto& t : tones) beeps += is_beep(t);
  EXPECT_EQ(beeps, 6);
}

// Both waits for any key take every key, extended ones included, and click; answered
// cards click too, and the program ends on the cleared grey-on-black screen.
TEST(Ratezahl, AnyKeyWaitsTakeEveryKeyAndTheEndClearsTheScreen) {
  for (const std::string first : {"<F1>", "<Up>", "x", "<Esc>"}) {
    for (const std::string last : {"<Down>", "<F10>", "q", "<Enter>"}) {
      SCOPED_TRACE(first + " ... " + last);
      const RunResult r = run_trick(first + "jNjNjN" + last);
      ASSERT_EQ(r.status, 0) << r.err;
      const Snapshot& end = r.last();
      EXPECT_EQ(end.reason, "end");
      EXPECT_EQ(end.border, 0);
      EXPECT_EQ(end.row, 1);
      EXPECT_EQ(end.column, 1);
      for (int row = 1; row <= 25; ++row) expect_text_at(end, row, 1, Text(80, ' '), 7, 0);
      const auto tones = r.logged_tones();
      int clicks = 0;
      for (const auto& t : tones) {
        EXPECT_FALSE(is_beep(t));
        clicks += is_click(t);
      }
      EXPECT_EQ(clicks, 8);
    }
  }
}

// The reveal: the shaded background with its blank border, the blinking banner, and nine
// block boxes, each shorter and wider than the one before, each with its rising tone.
TEST(Ratezahl, RevealDrawsNineBoxesWithRisingTones) {
  // The run ends by itself, so that the end waits for the queued tones and all are logged.
  const RunResult r = run_trick("xjjjjjj<snap>q");
  ASSERT_EQ(r.status, 0) << r.err;
  const Snapshot& s = r.snapshots.at(0);
  expect_text_at(s, 1, 1, Text(80, ' '), 0, 7);
  expect_text_at(s, 2, 1, join({cp437<" ">, repeated(cp437<"░">, 78), cp437<" ">}), 0, 7);
  expect_text_at(s, 23, 1, join({cp437<" ">, repeated(cp437<"░">, 78), cp437<" ">}), 0, 7);
  expect_text_at(s, 24, 1, Text(80, ' '), 0, 7);
  expect_text_at(s, 25, 1, ratezahl::closing_banner, 31, 1);
  for (int i = 3; i <= 11; ++i) {
    SCOPED_TRACE("box " + std::to_string(i));
    const int left = 40 - 2 * i, width = 4 * i + 1;
    // Each box's top and bottom rows stay in view: the later boxes are shorter.
    expect_text_at(s, i, left, join({cp437<"█">, repeated(cp437<"▀">, width - 2), cp437<"█">}), 0, 4);
    expect_text_at(s, 25 - i, left, join({cp437<"█">, repeated(cp437<"▄">, width - 2), cp437<"█">}), 0, 4);
    // Left of it the shading, as far as the earlier, narrower boxes leave it.
    expect_text_at(s, i, 2, repeated(cp437<"░">, left - 2), 0, 7);
  }
  // Inside the last box: red blanks but for the two texts.
  expect_text_at(s, 12, 19, Text(9, ' '), 0, 4);
  expect_text_at(s, 12, 54, Text(8, ' '), 0, 4);

  std::vector<double> reveal;
  for (const auto& t : r.logged_tones())
    if (!is_click(t) && !is_beep(t)) {
      reveal.push_back(t.frequency);
      EXPECT_EQ(t.duration, 3);
    }
  EXPECT_EQ(reveal, (std::vector<double>{1009, 1016, 1025, 1036, 1049, 1064, 1081, 1100, 1121}));
}

// Keys typed ahead answer the waits in turn: the whole run goes through at once.
TEST(Ratezahl, TypedAheadKeysAnswerEachWait) {
  const RunResult r = run_trick("xJnJnJnq");
  ASSERT_EQ(r.status, 0) << r.err;
  // The ticks of the run are those of the tones and the end waiting for them, no more.
  EXPECT_LT(r.last().tick, 10);
}

}  // namespace
