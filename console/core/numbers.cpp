// Numbers as the console reads and writes them.
//
// Parsing and formatting go through std::from_chars and std::to_chars (core/charconv.h):
// both are exact (correct rounding of the decimal digits, exact decimal rounding of the
// binary value) and, unlike strtod and printf, they do not depend on the process locale,
// which a display may set for its own needs.
#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "core/charconv.h"

namespace pccon {

double round_half_even(double value) {
  // std::round is exact and takes halves away from zero; a half that landed on an odd
  // number goes back one step. This does not depend on the floating-point rounding mode.
  double whole = std::round(value);
  if (std::fabs(whole - value) == 0.5 && std::fmod(whole, 2.0) != 0.0) {
    whole -= std::copysign(1.0, value);
  }
  return whole == 0.0 ? std::copysign(0.0, value) : whole;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of the base, or -1 if it is none.
int digit_value(char c, int base) {
  int value = -1;
  if (is_digit(c)) value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// The "&" notation: "&H" hexadecimal, "&B" binary, "&O" or a bare "&" octal, letters in
// either case. It has no sign, point or exponent; reading stops at the first character
// that is no digit of the base, and "&H" without digits reads 0. The value stops growing
// at 2^53, the largest range in which every whole number is exact in double precision;
// anything near that is far beyond single precision and never a right answer anyway.
double read_based(std::string_view text) {
  int base = 8;
  if (!text.empty()) {
    switch (text.front()) {
      case 'H': case 'h': base = 16; text.remove_prefix(1); break;
      case 'B': case 'b': base = 2; text.remove_prefix(1); break;
      case 'O': case 'o': base = 8; text.remove_prefix(1); break;
      default: break;
    }
  }
  constexpr std::uint64_t limit = std::uint64_t{1} << 53;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = digit_value(c, base);
    if (digit < 0) break;
    value = std::min(limit, value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit));
  }
  return static_cast<double>(value);
}

// The decimal number at the start of an entry, rewritten for std::from_chars: "-" if
// negative, the digits and point as typed, and "e" with the exponent.
struct DecimalEntry {
  std::string text;  // empty when the entry holds no digits
  bool negative = false;
  // The decimal order of a non-zero value: it lies in [10^(order-1), 10^order). Decides
  // whether a value out of range is too large or too small.
  long long order = 0;
};

DecimalEntry scan_decimal(std::string_view text, std::size_t i) {
  DecimalEntry entry;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    entry.negative = text[i] == '-';
    ++i;
  }
  std::string mantissa;
  bool any_digit = false;
  bool seen_point = false;
  bool seen_nonzero = false;
  long long order = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (is_digit(c)) {
      any_digit = true;
      if (c != '0') seen_nonzero = true;
      if (!seen_point && seen_nonzero) ++order;    // a digit before the point
      if (seen_point && !seen_nonzero) --order;    // a zero right after the point
    } else {
      break;
    }
    mantissa += c;
  }
  if (!any_digit) return entry;

  // An exponent counts only with at least one digit: "3E" and "3E+" read as 3.
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    // Held well beyond any range a floating-point type has; an entry line is too short
    // for its digits to shift the value back from there.
    constexpr long long exponent_limit = 99999;
    for (; j < text.size() && is_digit(text[j]); ++j) {
      exponent = std::min(exponent_limit, exponent * 10 + (text[j] - '0'));
    }
    if (exponent_negative) exponent = -exponent;
  }

  entry.text = entry.negative ? "-" : "";
  entry.text += mantissa;
  if (exponent != 0) entry.text += "e" + std::to_string(exponent);
  entry.order = order + exponent;
  return entry;
}

template <typename Real>
Real read_as(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return static_cast<Real>(read_based(text.substr(i + 1)));

  const DecimalEntry entry = scan_decimal(text, i);
  if (entry.text.empty()) return Real{0};
  Real value{};
  const char* first = entry.text.data();
  const auto [end, error] = charconv::from_chars(first, first + entry.text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; give what rounding would have given.
    value = entry.order > 0 ? std::numeric_limits<Real>::infinity() : Real{0};
    if (entry.negative) value = -value;
  }
  return value;
}

// A whole number for a template field; infinities and NaN get short words, as in
// number_text.
Text whole_number_text(double value) {
  const double whole = round_half_even(value);
  if (std::isnan(whole)) return "NAN";
  if (std::isinf(whole)) return whole < 0 ? "-INF" : "INF";
  if (whole == 0.0) return "0";  // also for -0
  char buffer[400];  // the largest double has 309 digits
  const auto [end, error] = charconv::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed);
  return error == std::errc{} ? Text(buffer, end) : Text("?");
}

}  // namespace

double read_number(std::string_view text) { return read_as<double>(text); }

// An entry beyond the single range (such as 1E39) reads as an infinity. Every expected
// result is finite, so such an answer is judged wrong.
float read_single(std::string_view text) { return read_as<float>(text); }

Text number_text(double value) {
  const float single = static_cast<float>(value);
  // Infinities and NaN cannot come from typed entries or the trainer's arithmetic; they
  // get a readable word in the same sign place instead of digits.
  if (std::isnan(single)) return " NAN";
  if (std::isinf(single)) return single < 0 ? "-INF" : " INF";
  if (single == 0.0f) return " 0";  // also for -0
  const Text sign = single < 0 ? "-" : " ";

  // Seven significant digits, rounded from the exact binary value, as "d.dddddde+xx".
  char buffer[32];
  const auto [end, error] =
      charconv::to_chars(buffer, buffer + sizeof buffer, std::fabs(single), std::chars_format::scientific, 6);
  if (error != std::errc{}) return sign + "?";
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e_at = scientific.find('e');
  std::string digits = std::string(1, scientific[0]) + std::string(scientific.substr(2, e_at - 2));
  int exponent = 0;
  charconv::from_chars(scientific.data() + e_at + 2, end, exponent);
  if (scientific[e_at + 1] == '-') exponent = -exponent;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  // Fixed notation while it needs no more than seven digits, zeros after the point
  // included; below 1 without a leading zero, as the PC wrote it (" .5").
  if (exponent >= 0 && exponent < 7) {
    if (count <= exponent + 1) return sign + digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    const auto point = static_cast<std::size_t>(exponent + 1);
    return sign + digits.substr(0, point) + "." + digits.substr(point);
  }
  if (exponent < 0 && -exponent - 1 + count <= 7) {
    return sign + "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  Text mantissa = digits.substr(0, 1);
  if (count > 1) mantissa += "." + digits.substr(1);
  const int magnitude = std::abs(exponent);
  return sign + mantissa + (exponent < 0 ? "E-" : "E+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
}

Text fill_template(std::string_view pattern, std::initializer_list<double> values) {
  return fill_template(pattern, std::span<const double>(values.begin(), values.size()));
}

// Values are rounded to whole numbers, halves to even (2.5 shows as 2), the field being
// one of whole places. A negative number's "-" takes a place of its field. Values left
// over when the fields run out are ignored (the pattern is not started again), and a
// field left over when the values run out is filled with blanks, so that the text
// around it keeps its place.
Text fill_template(std::string_view pattern, std::span<const double> values) {
  Text result;
  std::size_t next_value = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '#') {
      result += pattern[i++];
      continue;
    }
    std::size_t width = 0;
    for (; i < pattern.size() && pattern[i] == '#'; ++i) ++width;
    if (next_value >= values.size()) {
      result.append(width, ' ');
      continue;
    }
    const Text number = whole_number_text(values[next_value++]);
    if (number.size() > width) result += "%" + number;
    else result += std::string(width - number.size(), ' ') + number;
  }
  return result;
}

}  // namespace pccon
