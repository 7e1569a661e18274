// RATEZAHL: the number-guessing trick. The user thinks of a number from 0 to 63, answers
// J or N for six cards of numbers, and the program names the number.
#pragma once

#include <array>
#include <string_view>

#include "core/console.h"
#include "core/helpers.h"

namespace ratezahl {

// One card: the numbers 0..63 that have one bit set, written on three lines.
struct Card {
  int value;  // the weight of that bit
  int frame_fg, frame_bg;
  std::array<std::string_view, 3> lines;
};

// The cards in the order they are shown (not in the order of their weights).
extern const std::array<Card, 6> cards;

// The two banners of row 25, each exactly one screen row wide.
extern const std::string_view title_banner;    // while the cards are asked
extern const std::string_view closing_banner;  // blinking under the reveal

// The window of the card being asked; each answer moves it down and to the right.
struct WindowPosition {
  int top, left, bottom, right;
};

class GuessingTrick {
 public:
  explicit GuessingTrick(pccon::Console& c) : console(c) {}
  // The whole trick, from the question window to the cleared screen at its end.
  void run();

  pccon::Console& console;
  pccon::Helpers ui{console};

  WindowPosition card_window{7, 3, 11, 50};
  std::array<int, 6> contributions{};
  int result = 0;

  void ask_to_think_of_a_number();
  void show_question_window();
  // Shows card `index` at the card window and records the answer's contribution.
  void ask_card(std::size_t index);
  void add_up_result();
  void reveal_result();

  // "<<< 19 >>>": the result between its markers.
  static pccon::Text result_text(int value);
};

}  // namespace ratezahl
