#include "guessing_trick.h"

#include <numeric>
#include <string>

namespace ratezahl {

using pccon::cp437;

void GuessingTrick::run() {
  ui.set_screen(0, 7, 15);
  ui.put_text(25, 1, 15, 1, title_banner);
  ask_to_think_of_a_number();
  show_question_window();
  card_window = {7, 3, 11, 50};
  for (std::size_t index = 0; index < cards.size(); ++index) ask_card(index);
  add_up_result();
  reveal_result();
  ui.wait_key("");
  ui.set_screen(7, 0, 0);
  console.end_program();
}

void GuessingTrick::ask_to_think_of_a_number() {
  ui.draw_window(2, 3, 5, 50, 7, 9, 3);
  ui.put_text(3, 5, 15, 3, cp437<"Denke Dir eine Zahl zwischen 0 und 63 aus !">);
  ui.put_text(4, 5, 15, 3, cp437<"  Bist Du so weit, dann drücke eine Taste.">);
  ui.wait_key("");
}

void GuessingTrick::show_question_window() {
  // Drawn again in new colours; its blank interior wipes the first two lines.
  ui.draw_window(2, 3, 5, 50, 7, 3, 1);
  ui.put_text(3, 5, 14, 1, cp437<"Ist die gedachte Zahl im aktuellen Fenster ?">);
  ui.put_text(4, 5, 14, 1, cp437<"  DRÜCKE -->  (J) für JA oder (N) für NEIN">);
}

void GuessingTrick::ask_card(std::size_t index) {
  const Card& card = cards[index];
  const WindowPosition& w = card_window;
  ui.draw_window(w.top, w.left, w.bottom, w.right, 2, card.frame_fg, card.frame_bg);
  for (int line = 0; line < 3; ++line)
    ui.put_text(w.top + 1 + line, w.left + 1, 15, card.frame_bg,
                card.lines[static_cast<std::size_t>(line)]);
  ui.wait_key("JNjn");
  contributions[index] = ui.last_key_upper == "J" ? card.value : 0;
  // The next card lies two rows lower and five columns further right, over this one.
  card_window.top += 2;
  card_window.bottom += 2;
  card_window.left += 5;
  card_window.right += 5;
}

void GuessingTrick::add_up_result() {
  result = std::accumulate(contributions.begin(), contributions.end(), 0);
}

void GuessingTrick::reveal_result() {
  // Shade everything above the bottom row; the shading style leaves a blank border.
  ui.draw_window(1, 1, 24, 80, 20, 0, 7);
  ui.put_text(25, 1, 31, 1, closing_banner);
  // Boxes ever shorter and wider, each with a rising tone; the tones queue up and play
  // while the boxes are drawn.
  for (int i = 3; i <= 11; ++i) {
    ui.draw_window(i, 40 - 2 * i, 25 - i, 40 + 2 * i, 7, 0, 4);
    console.play_tone(i * i + 1000, 0.1);
  }
  ui.put_text(12, 0, 12, 4, cp437<"Gedacht war wohl die Zahl:">);
  ui.put_text(13, 0, 14, 4, result_text(result));
}

pccon::Text GuessingTrick::result_text(int value) {
  return pccon::Text(cp437<"<<< ">) + std::to_string(value) + pccon::Text(cp437<" >>>">);
}

}  // namespace ratezahl
