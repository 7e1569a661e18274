// Enciphering a banner line into the stored form that Trainer::unscramble_line undoes.
// Deterministic, so that the stored lines can be made again byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "banner_lines.h"

namespace zahlwerk::tools {

class BannerCipher {
 public:
  explicit BannerCipher(std::uint32_t seed = 20240611u) : state_(seed) {}

  // Two bytes for every plain byte; no stored byte is 0.
  std::string encipher(std::string_view plain) {
    std::string stored;
    for (char ch : plain) {
      const int p = static_cast<unsigned char>(ch);
      int a = 0, b = p;
      if (next() % 3 != 0 && sum_form(p, a, b)) {
        // a at or above the threshold: the plain byte is (a + b) / divisor, rounded.
      } else {
        a = 1 + static_cast<int>(next() % (banner_threshold - 1));
        b = p;
      }
      stored += static_cast<char>(a);
      stored += static_cast<char>(b);
    }
    return stored;
  }

 private:
  // A pair (a, b) with a in threshold..255 and b in 1..255 whose sum divided by the
  // divisor rounds to p; false when the code is too small or too large for one.
  bool sum_form(int p, int& a, int& b) {
    const int d = static_cast<int>(banner_divisor);
    const int threshold = static_cast<int>(banner_threshold);
    // Sums that round to p without a tie: p * d and, for the divisor 3, one either side.
    const int offsets[] = {static_cast<int>(next() % 3) - 1, 0};
    for (int offset : offsets) {
      const int sum = p * d + (d == 3 ? offset : 0);
      const int low = std::max(threshold, sum - 255);
      const int high = std::min(255, sum - 1);
      if (low > high) continue;
      a = low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
      b = sum - a;
      return true;
    }
    return false;
  }

  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

  std::uint32_t state_;
};

}  // namespace zahlwerk::tools
