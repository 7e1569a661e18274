// Reading typed numbers, writing numbers in the console's format, and "###" templates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/numbers.h"

namespace pccon {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr float infinity_single = std::numeric_limits<float>::infinity();

// The long values catch shortcuts. 0.49999999999999994 is the largest double below one half, and
// adding 0.5 to it before cutting would give 1. 4503599627370497 is 2^52 + 1, where doubles have
// no fractions left, so adding 0.5 would itself round to the next even number.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value, expected;
  };
  const std::vector<Case> cases = {
      {2.5, 2},       {3.5, 4},      {-2.5, -2},    {-3.5, -4},   {9.5, 10},      {1000.5, 1000},
      {1000.6, 1001}, {0.5, 0},      {1.5, 2},      {2.4, 2},     {2.6, 3},       {-2.6, -3},
      {7, 7},         {0.49999999999999994, 0},     {2251799813685248.5, 2251799813685248},
      {2251799813685249.5, 2251799813685250},       {4503599627370497.0, 4503599627370497.0},
      {infinity, infinity},                         {-infinity, -infinity},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.value), c.expected) << c.value;
  // Minus zero equals zero in a comparison, so the sign kept from -0.5 has to be asked for
  // separately. NaN equals nothing, not even itself, and needs its own check as well.
  EXPECT_TRUE(std::signbit(round_half_even(-0.5)));
  EXPECT_TRUE(std::isnan(round_half_even(std::nan(""))));
}

struct ReadCase {
  std::string text;
  double expected;
};

// Reading rules shared by both precisions: read_single gives the expected value rounded
// to single precision (these short values cannot suffer from rounding twice).
const std::vector<ReadCase> read_cases = {
    {"12", 12},        {"  12", 12},    {"\t\n 7", 7},   {"+3.5", 3.5},    {"-5", -5},
    {"3.5", 3.5},      {"3.50", 3.5},   {"35E-1", 3.5},  {"35e-1", 3.5},   {"35D-1", 3.5},
    {"35d-1", 3.5},    {"2E3", 2000},   {"2e+3", 2000},  {"-2D+2", -200},  {".5", 0.5},
    {"5.", 5},         {"-.25", -0.25}, {"007", 7},      {"3E", 3},        {"3E+", 3},
    {"3e-x", 3},       {"3,5", 3},      {"3.5,0", 3.5},  {"1.2.3", 1.2},  {"12abc", 12},
    {"3 5", 3},        {"1e2e3", 100},  {"", 0},         {" ", 0},         {"abc", 0},
    {"+", 0},          {".", 0},        {"-", 0},        {"- 5", 0},       {"+-5", 0},
    {".e5", 0},        {"\r5", 0},      {"0E99999", 0},  {"0.000E99999999999999999999", 0},
    {"1E400", infinity},                {"-1E400", -infinity},              {"1E99999999999999999999", infinity},
    {"1E-400", 0},     {"-1E-99999999999999999999", 0},  {"100000", 100000},
    {"&H1F", 31},      {"&h1f", 31},    {"&O17", 15},    {"&o17", 15},     {"&17", 15},
    {"&B101", 5},      {"&b101", 5},    {" &H10", 16},   {"&H", 0},        {"&", 0},
    {"&HFFz", 255},    {"&B102", 2},    {"&O19", 1},     {"&9", 0},        {"&H1.5", 1},
    {"-&H10", 0},
};

TEST(ReadNumber, FollowsTheReadingRules) {
  for (const auto& c : read_cases) {
    EXPECT_EQ(read_number(c.text), c.expected) << '"' << c.text << '"';
  }
}

// The conversion to float leaves infinity and zero as they are, so the overflow and underflow
// entries of the shared table hold here too.
TEST(ReadSingle, FollowsTheReadingRules) {
  for (const auto& c : read_cases) {
    EXPECT_EQ(read_single(c.text), static_cast<float>(c.expected)) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, MinusZeroKeepsItsSignAndEqualsZero) {
  EXPECT_TRUE(std::signbit(read_number("-0")));
  EXPECT_TRUE(std::signbit(read_single("-0")));
  EXPECT_EQ(read_single("-0"), 0.0f);
}

// The expected values are literals rounded by the compiler, and the comparison is exact. The third
// has more digits than a double can hold, and the last is the smallest positive double, which must
// not become 0.
TEST(ReadNumber, IsCorrectlyRoundedInDoublePrecision) {
  EXPECT_EQ(read_number("0.1"), 0.1);
  EXPECT_EQ(read_number("7.9920001"), 7.9920001);
  EXPECT_EQ(read_number("123456789012345678"), 123456789012345678.0);
  EXPECT_EQ(read_number("4.9406564584124654E-324"), std::numeric_limits<double>::denorm_min());
}

// Thirteen digits, 1 and twelve or more F, still fit exactly below 2^53. Beyond that the value
// stays at 2^53 however many digits follow: 24 digits F and 200 binary ones both give
// 9007199254740992, not a larger number or infinity.
TEST(ReadNumber, BasedNotationStopsGrowingAt2To53) {
  EXPECT_EQ(read_number("&H1FFFFFFFFFFFFF"), 9007199254740991.0);
  EXPECT_EQ(read_number("&HFFFFFFFFFFFFFFFFFFFFFFFF"), 9007199254740992.0);
  EXPECT_EQ(read_number("&B" + std::string(200, '1')), 9007199254740992.0);
}

TEST(ReadSingle, RoundsOnceFromTheDigits) {
  struct Case {
    std::string text;
    float expected;
  };
  // From 2^24 on singles are 2 apart, so 16777217 lies midway and goes down to 16777216, while
  // 16777219 goes up to 16777220; in both the even neighbour wins. 3.40282357E38 is just past the
  // midpoint above the largest single and so becomes infinity. 1E-40 is below the normal range but
  // is kept as a subnormal; 1E-50 is too small even for that.
  const std::vector<Case> cases = {
      // Just above the midpoint between 1 and the next single: through double it would
      // land on the midpoint and then go to even, down to 1.
      {"1.000000059604644785390625", std::nextafter(1.0f, 2.0f)},
      {"1.000000059604644775390625", 1.0f},  // the midpoint itself goes to even
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"7.992", 999.0f / 125.0f},
      {"7.9920001", 999.0f / 125.0f},
      {"3.4028235E38", std::numeric_limits<float>::max()},
      {"1E39", infinity_single},
      {"-1E39", -infinity_single},
      {"3.40282357E38", infinity_single},
      {"1E-40", 1e-40f},
      {"1E-50", 0.0f},
      {"&HFFFFFF", 16777215.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(read_single(c.text), c.expected) << c.text;
}

// The trainer's judgement: an entry is right when it reads, in single precision, as the
// expected single-precision result.
TEST(ReadSingle, JudgesTheTrainersAnswers) {
  // right tells whether the entry must count as correct for the expected result. Both sides are
  // singles compared with ==, so nearness alone is not enough, but different digits that round to
  // the same single are equal.
  struct Case {
    std::string entry;
    float expected;
    bool right;
  };
  // An entry without a number reads as 0, so a blank or "abc" is right when 0 is expected.
  // 7.9920001 rounds to the same single as 999/125, while 7.9921 does not. 1E39 reads as infinity,
  // which differs from the largest single.
  const std::vector<Case> cases = {
      {"0", 0, true},         {"-0", 0, true},       {" ", 0, true},        {"abc", 0, true},
      {"-5", -5, true},       {"5", -5, false},      {"3.5", 3.5f, true},   {"3.50", 3.5f, true},
      {"+3.5", 3.5f, true},   {"35E-1", 3.5f, true}, {"3", 3.5f, false},    {"4", 3.5f, false},
      {"124.875", 999.0f / 8.0f, true},             {"7.9920001", 999.0f / 125.0f, true},
      {"7.9921", 999.0f / 125.0f, false},           {"1E39", std::numeric_limits<float>::max(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_single(c.entry) == c.expected, c.right) << c.entry;
}

TEST(ReadNumber, LimitEntriesRoundToWholeNumbers) {
  struct Case {
    std::string entry;
    double whole;
  };
  const std::vector<Case> cases = {
      {"9", 9},      {"10", 10},     {"1000", 1000},     {"1001", 1001},     {"9.5", 10},
      {"10.5", 10},  {"1000.5", 1000}, {"1000.6", 1001}, {"abc", 0},         {"100000", 100000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_half_even(read_number(c.entry)), c.whole) << c.entry;
    EXPECT_EQ(round_half_even(read_single(c.entry)), c.whole) << c.entry;
  }
}

TEST(NumberText, WritesTheConsolesFormat) {
  struct Case {
    double value;
    const char* text;
  };
  // The first place holds a minus or a blank, no zero stands before the point, and at most seven
  // digits are written. Fixed notation holds while seven places are enough: .0001234 fits, but
  // .00001234 would need eight and becomes 1.234E-05. Likewise 9999999 is written out and 10000000
  // is not. The value passes through single precision, so 1e39 gives INF and 1e-50 gives 0.
  const std::vector<Case> cases = {
      {12, " 12"},
      {-5, "-5"},
      {0, " 0"},
      {-0.0, " 0"},
      {3.5, " 3.5"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      {0.1, " .1"},
      {1.1, " 1.1"},
      {124.875, " 124.875"},
      {999.0f / 125.0f, " 7.992"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {1000.0f / 7.0f, " 142.8571"},
      {-1000.0f / 7.0f, "-142.8571"},
      {100000, " 100000"},
      {9999999, " 9999999"},
      {10000000, " 1E+07"},
      {-10000000, "-1E+07"},
      {16777216, " 1.677722E+07"},
      {123456789, " 1.234568E+08"},
      {12345678, " 1.234568E+07"},
      // Ties at the seventh digit of the exact single value go to even.
      {10000005, " 1E+07"},
      {10000015, " 1.000002E+07"},
      {10000025, " 1.000002E+07"},
      {1234567.5, " 1234568"},
      {1234568.5, " 1234568"},
      // Rounded to single first (1234567.5), then to seven digits.
      {1234567.49, " 1234568"},
      {9999999.6, " 1E+07"},
      {0.0001234, " .0001234"},
      {0.00001234, " 1.234E-05"},
      {0.00001, " .00001"},
      {0.0000001, " .0000001"},
      {0.00000001, " 1E-08"},
      {0.00000015, " 1.5E-07"},
      {-0.00000015, "-1.5E-07"},
      {3.4028234663852886e38, " 3.402823E+38"},
      {1.401298464324817e-45, " 1.401298E-45"},
      {1e-50, " 0"},
      {1e39, " INF"},
      {-1e39, "-INF"},
      {infinity, " INF"},
      {-infinity, "-INF"},
      {std::nan(""), " NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

// The trainer counts the decimal places of a quotient in its text without the sign place.
TEST(NumberText, QuotientTextGivesTheDecimalPlaces) {
  struct Case {
    int dividend, divisor;
    const char* text;
    // With a point, the length of the text minus this position is the number of decimal places:
    // for "124.875" that is 7 - 4 = 3.
    std::size_t point_position;  // counted from 1, 0 without a point
  };
  const std::vector<Case> cases = {
      {7, 2, "3.5", 2},      {999, 8, "124.875", 4}, {3, 7, ".4285714", 1},
      {10, 4, "2.5", 2},     {6, 3, "2", 0},         {1000, 7, "142.8571", 4},
  };
  for (const auto& c : cases) {
    // The operands are converted before dividing, since dividing the integers would cut 7/2 to 3.
    // substr(1) then drops the sign place, which would shift each position by one.
    const Text text = number_text(static_cast<float>(c.dividend) / static_cast<float>(c.divisor)).substr(1);
    EXPECT_EQ(text, c.text) << c.dividend << '/' << c.divisor;
    const std::size_t point = text.find('.');
    // find counts from 0, so 1 is added, which leaves 0 free to mean that there is no point. For
    // ".4285714" the point is found at 0 and gives 1.
    EXPECT_EQ(point == Text::npos ? 0 : point + 1, c.point_position) << c.dividend << '/' << c.divisor;
  }
}

TEST(FillTemplate, FillsFieldsRightAligned) {
  struct Case {
    std::string pattern;
    std::vector<double> values;
    Text expected;
  };
  // Each run of # is one field, and the values go to the fields in order. A value is first rounded
  // to a whole number, halves to even, so 2.5 gives 2 and -0.4 gives 0 without a minus. The minus
  // takes a place: -12 fills three, but -123 needs four. A value too wide for its field is written
  // in full after a %, which lengthens the line rather than losing digits.
  const std::vector<Case> cases = {
      {" Aufgabe=### / Richtig=### / Falsch=###", {1, 0, 0}, " Aufgabe=  1 / Richtig=  0 / Falsch=  0"},
      {" Aufgabe=### / Richtig=### / Falsch=###", {999, 12, 987}, " Aufgabe=999 / Richtig= 12 / Falsch=987"},
      {"###", {1234}, "%1234"},
      {"[###]", {-12}, "[-12]"},
      {"[###]", {-123}, "[%-123]"},
      {"#", {5}, "5"},
      {"#-#", {1, 2}, "1-2"},
      {"###", {2.5}, "  2"},
      {"###", {3.5}, "  4"},
      {"###", {-0.4}, "  0"},
      {"###", {1e10}, "%10000000000"},
      {"##", {infinity}, "%INF"},
      {"###", {std::nan("")}, "NAN"},
      {"a##b", {1, 2}, "a 1b"},        // values beyond the fields are ignored
      {"[##][##]", {7}, "[ 7][  ]"},   // a field without a value stays blank
      {"no fields %", {1}, "no fields %"},
      {"", {1}, ""},
      {"##", {}, "  "},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_template(c.pattern, c.values), c.expected) << c.pattern;
}

TEST(FillTemplate, CopiesOtherBytesUnchanged) {
  // The bytes of ö and ß are above 127 and are compared as code page bytes, so treating them as
  // anything but plain text between fields would show here.
  EXPECT_EQ(fill_template(cp437<"Größe=##">, {7}), Text(cp437<"Größe= 7">));
}

}  // namespace
}  // namespace pccon
