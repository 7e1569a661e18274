// Floating-point to_chars and from_chars for the browser build: the libc++ of Debian's
// emscripten has only the integer ones. Built on printf and strtod, which are exact; the
// shortest form is found by trying precisions. The browser build includes this header
// first in every file (-include): it adds them to pccon::charconv, through which the
// library calls std's (core/charconv.h). Native builds have std's own and use these only
// in the test that compares both.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace pccon::float_charconv {

inline std::to_chars_result copy_out(char* first, char* last, const char* text, std::size_t n) {
  if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc{}};
}

inline std::to_chars_result printf_out(char* first, char* last, const char* format, int precision,
                                       double value) {
  char buffer[400];
  const int n = std::snprintf(buffer, sizeof buffer, format, precision, value);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {last, std::errc::value_too_large};
  return copy_out(first, last, buffer, static_cast<std::size_t>(n));
}

// The shortest form that reads back as `value`: fixed or scientific, whichever is shorter
// (fixed on a tie), as std::to_chars without a format gives it.
template <typename Real>
std::to_chars_result shortest(char* first, char* last, Real value, bool fixed_only = false) {
  if (std::isnan(value)) return copy_out(first, last, std::signbit(value) ? "-nan" : "nan", std::signbit(value) ? 4 : 3);
  if (std::isinf(value)) return copy_out(first, last, value < 0 ? "-inf" : "inf", value < 0 ? 4 : 3);
  const bool negative = std::signbit(value);
  if (value == 0) return copy_out(first, last, negative ? "-0" : "0", negative ? 2 : 1);
  // The fewest significant digits that read back exactly.
  char sci[64];
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, static_cast<double>(std::fabs(value)));
    const Real back = sizeof(Real) == sizeof(float) ? static_cast<Real>(std::strtof(sci, nullptr))
                                                    : static_cast<Real>(std::strtod(sci, nullptr));
    if (back == std::fabs(value)) break;
  }
  const char* e = std::strchr(sci, 'e');
  const char* after_point = sci + 2;
  std::string digits(1, sci[0]);
  if (sci[1] == '.') digits.append(after_point, static_cast<std::size_t>(e - after_point));
  const int exponent = std::atoi(e + 1);
  const std::string sign = negative ? "-" : "";
  const int count = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= 0) {
    if (count <= exponent + 1) {
      // A whole number: as long as its digits whichever they are, so the exact ones.
      char whole[400];
      std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
      fixed = whole;
    }
    else fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." + digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  fixed = sign + fixed;
  if (fixed_only) return copy_out(first, last, fixed.data(), fixed.size());
  std::string scientific = sign + digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += exp_text;
  const std::string& best = fixed.size() <= scientific.size() ? fixed : scientific;
  return copy_out(first, last, best.data(), best.size());
}

template <typename Real>
std::from_chars_result parse(const char* first, const char* last, Real& value) {
  // std::from_chars takes no leading blank, no plus sign and, in the general format, no
  // hexadecimal form; strtod would.
  if (first == last || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n' ||
      *first == '\v' || *first == '\f' || *first == '\r')
    return {first, std::errc::invalid_argument};
  std::string text(first, last);
  const std::size_t hex = text.find_first_of("xXpP");
  if (hex != std::string::npos) text.resize(hex);
  errno = 0;
  char* end = nullptr;
  const Real parsed = sizeof(Real) == sizeof(float) ? static_cast<Real>(std::strtof(text.c_str(), &end))
                                                    : static_cast<Real>(std::strtod(text.c_str(), &end));
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE && (parsed == 0 || std::isinf(parsed))) return {stop, std::errc::result_out_of_range};
  value = parsed;
  return {stop, std::errc{}};
}

}  // namespace pccon::float_charconv

#if defined(__EMSCRIPTEN__)
namespace pccon::charconv {

using std::chars_format;
using std::from_chars_result;
using std::to_chars_result;

inline to_chars_result to_chars(char* first, char* last, double value) {
  return pccon::float_charconv::shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
  if (format == chars_format::fixed && value == std::trunc(value) && std::fabs(value) < 1e300)
    return pccon::float_charconv::printf_out(first, last, "%.*f", 0, value);
  if (format == chars_format::fixed) return pccon::float_charconv::shortest(first, last, value, true);
  return pccon::float_charconv::shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  return pccon::float_charconv::printf_out(
      first, last, format == chars_format::fixed ? "%.*f" : format == chars_format::scientific ? "%.*e" : "%.*g",
      precision, value);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format format,
                                int precision) {
  return to_chars(first, last, static_cast<double>(value), format, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return pccon::float_charconv::parse(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return pccon::float_charconv::parse(first, last, value);
}

}  // namespace pccon::charconv
#endif
