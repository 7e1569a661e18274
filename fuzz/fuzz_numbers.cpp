// Typed text to number, number to text and the "###" template on arbitrary input: no
// crash, and what number_text writes reads back to the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "check.h"
#include "core/numbers.h"

namespace {

bool is_number_character(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '+' || c == '.' || c == 'E' ||
         c == 'D';
}

void check_number_text(double value) {
  const pccon::Text text = pccon::number_text(value);
  FUZZ_CHECK(!text.empty() && text.size() <= 16);
  if (!std::isfinite(static_cast<float>(value))) return;  // its form is the platform's
  for (char c : text)
    FUZZ_CHECK(is_number_character(c));
  // Reading what was written and writing it again gives the same text.
  const float back = pccon::read_single(text);
  FUZZ_CHECK(pccon::number_text(back) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double read = pccon::read_number(text);
  const float single = pccon::read_single(text);
  FUZZ_CHECK(std::isnan(read) == std::isnan(single));
  check_number_text(read);
  check_number_text(single);

  // The raw bytes as numbers, for values no typed text reaches.
  std::vector<double> values;
  for (std::size_t i = 0; i + sizeof(double) <= size && values.size() < 8; i += sizeof(double)) {
    double value;
    std::memcpy(&value, data + i, sizeof value);
    values.push_back(value);
    check_number_text(value);
  }
  const pccon::Text filled = pccon::fill_template(text, values);
  // A field too narrow for its value makes it longer, by at most the value's whole
  // digits (309 for the largest double) and a "%"; nothing else adds characters.
  FUZZ_CHECK(filled.size() <= text.size() + values.size() * 311);
  return 0;
}
