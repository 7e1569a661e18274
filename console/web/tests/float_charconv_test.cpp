// The browser build's floating-point to_chars and from_chars give what the native
// library gives, for the forms the programs use.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "web/float_charconv.h"

namespace {

namespace fc = pccon::float_charconv;

// Neither helper checks the error code, because 400 characters exceed any shortest form. The text
// ends at the returned pointer, as no terminating null is written.
std::string native_shortest(double v) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}
std::string ours_shortest(double v) {
  char buffer[400];
  const auto r = fc::shortest(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

TEST(FloatCharconv, ShortestFormsAsTheNativeLibrary) {
  // The list covers both sides of the choice between forms: 0.001 ties with 1e-03 at five
  // characters and stays fixed, while 0.0001 loses to the shorter 1e-04. Zero keeps its sign, so
  // -0.0 gives -0.
  std::vector<double> values = {
      799.7198391420911, 1193182.0 / 1492.0, 150, 37, 0.5, 0.1, 0.0001, 0.001, 1e22, 1e21,
      123456789012.0, 1e-7, 5e-324, std::numeric_limits<double>::max(), -2.5, 1e15, 1e16,
      1e17, 123.456, 20000.000001, 1.0 / 3.0, -0.0, 0.0,
  };
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> frequency(37.0, 32767.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 3000; ++i) values.push_back(frequency(random));
  // Scaling spreads the values from about 3.7e-29 to 3.3e34, so long fixed forms compete with
  // scientific ones.
  for (int i = 0; i < 3000; ++i) values.push_back(frequency(random) * std::pow(10.0, exponent(random)));
  for (const double v : values) EXPECT_EQ(ours_shortest(v), native_shortest(v)) << v;
}

TEST(FloatCharconv, ReadsAsTheNativeLibrary) {
  const std::vector<std::string> texts = {
      "0.5", "-12.25", "1e39", "1e-50", "3", "1e400", "-1e400", "1e-400", "12abc", "+1",
      " 1", "", "-", "0x10", ".5", "5.", "1.5e", "inf", "nan", "99999999999999999999",
      "0.1", "3.4028235e38", "3.4028236e38",
  };
  for (const std::string& t : texts) {
    double native_d = -7, ours_d = -7;
    const auto n = std::from_chars(t.data(), t.data() + t.size(), native_d);
    const auto o = fc::parse(t.data(), t.data() + t.size(), ours_d);
    EXPECT_EQ(o.ec, n.ec) << t;
    // Offsets show how much was consumed: 2 for 12abc, 1 for 0x10, 0 for invalid text, but all 5
    // characters for 1e400, which is out of range.
    EXPECT_EQ(o.ptr - t.data(), n.ptr - t.data()) << t;
    // A NaN equals nothing, itself included, and after an error there is no parsed value to
    // compare.
    if (n.ec == std::errc{} && !std::isnan(native_d)) {
      EXPECT_EQ(ours_d, native_d) << t;
    }
    // The float range is narrower: 1e39 and 1e-50 fit a double but are out of range here, and
    // 3.4028236e38 rounds past the largest float while 3.4028235e38 does not.
    float native_f = -7, ours_f = -7;
    const auto nf = std::from_chars(t.data(), t.data() + t.size(), native_f);
    const auto of = fc::parse(t.data(), t.data() + t.size(), ours_f);
    EXPECT_EQ(of.ec, nf.ec) << t;
    if (nf.ec == std::errc{} && !std::isnan(native_f)) {
      EXPECT_EQ(ours_f, native_f) << t;
    }
  }
}

TEST(FloatCharconv, FixedAndScientificAsPrintf) {
  char buffer[400];
  const auto r = fc::printf_out(buffer, buffer + sizeof buffer, "%.*e", 6, 0.1f);
  char native[400];
  const auto n = std::to_chars(native, native + sizeof native, 0.1f, std::chars_format::scientific, 6);
  EXPECT_EQ(std::string(buffer, r.ptr), std::string(native, n.ptr));
  // 1e25 has no exact double, so both must print the stored value's 26 digits,
  // 10000000000000000905969664, rather than a one and zeros.
  const auto w = fc::printf_out(buffer, buffer + sizeof buffer, "%.*f", 0, 1e25);
  const auto nw = std::to_chars(native, native + sizeof native, 1e25, std::chars_format::fixed);
  EXPECT_EQ(std::string(buffer, w.ptr), std::string(native, nw.ptr));
}

}  // namespace
