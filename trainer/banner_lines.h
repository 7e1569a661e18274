// The seven banner lines of the title and closing screens, kept enciphered in the
// program so that they are not plain text in the executable.
#pragma once

#include <array>
#include <string_view>

namespace zahlwerk {

// A stored line holds two bytes (a, b) for every plain character: below the threshold,
// a only hides b, the plain character; from the threshold on, the plain character is
// (a + b) / divisor, rounded.
inline constexpr unsigned banner_threshold = 112;
inline constexpr unsigned banner_divisor = 3;
inline constexpr std::size_t banner_line_length = 38;

// Title lines 1 and 2, the closing heading, closing lines 1 to 4.
extern const std::array<std::string_view, 7> stored_banner_lines;

}  // namespace zahlwerk
