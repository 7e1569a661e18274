// Start-up, main loop and closing screen of the trainer.
#include "trainer.h"

#include "banner_lines.h"
#include "core/numbers.h"

namespace zahlwerk {

using pccon::cp437;

namespace {

constexpr std::string_view question_row = cp437<"│ Die Anleitung vorab lesen ?    (J/N) │">;
constexpr std::string_view title_first_row = cp437<"   Zahlflinker will  gelernt sein und   ">;
constexpr std::string_view title_second_row = cp437<"    dabei hilft  dieses Programm !!!    ">;
constexpr std::string_view closing_title = cp437<"* * * * * ZAHLFLINKER V1.1 * * * * *">;
// Stands in the bottom row of the closing frame, in place of three of its blocks.
constexpr std::string_view return_mark = cp437<"◄═╛">;

constexpr double frame_interval_seconds = 0.14;
constexpr Integer closing_entry = 7;

static_assert(question_row.size() == 40 && title_first_row.size() == 40 &&
              title_second_row.size() == 40 && closing_title.size() == 36);

Text repeated(std::string_view one_character, std::size_t count) {
  return Text(count, one_character.front());
}

}  // namespace

Trainer::Trainer(pccon::Console& console_in)
    : console(console_in),
      next_random([this] { return console.random_number(); }),
      installed_data_folder(ZAHLWERK_DATA_DIR) {}

void Trainer::run() {
  start_up();
  for (;;) {
    menu_choice = choose_from_menu(menu_choice);
    if (menu_choice == closing_entry) show_closing_screen();  // does not return
    clear_menu_area();
    run_exercise();
  }
}

void Trainer::start_up() {
  frame_colour = 1;
  menu_choice = 1;
  // The console seeded its random generator when the program started (from the time of
  // day, or from the fixed seed of a reproducible run); seeding again here would undo
  // the latter.
  for (std::size_t k = 0; k < banner_lines.size(); ++k)
    banner_lines[k] = unscramble_line(stored_banner_lines[k]);
  console.clear_screen();
  ask_for_instructions();
  show_title();
  // The frame's five steps in two colours: after ten events it is drawn as before.
  console.set_timer_event(frame_interval_seconds, [this] { frame_tick(); }, 10);
  console.timer_on();
}

void Trainer::ask_for_instructions() {
  console.place_cursor(12, 1);
  const Text top = Text(cp437<"┌">) + repeated(cp437<"─">, 38) + Text(cp437<"┐">);
  const Text bottom = Text(cp437<"└">) + repeated(cp437<"─">, 38) + Text(cp437<"┘">);
  for (std::string_view row : {std::string_view(top), question_row, std::string_view(bottom)}) {
    console.tab_to(21);
    console.write_line(row);
  }
  ui.wait_key("JNjn");
  if (ui.last_key_upper == "J") show_instructions(instruction_file_name);
}

void Trainer::show_title() {
  console.set_screen_mode(1);
  console.end_line();
  console.write_text(title_first_row);
  console.write_text(title_second_row);
  console.end_line();
  console.write_line(" " + banner_lines[0]);
  console.write_line(" " + banner_lines[1]);
}

void Trainer::show_closing_screen() {
  console.timer_off();
  // From the graphics mode the text mode comes back with 40 columns; widen it after.
  console.set_screen_mode(0);
  console.set_screen_width(80);
  ui.set_screen(7, 0, 0);
  ui.draw_window(2, 21, 11, 60, 7, 15, 3);
  ui.put_text(3, 0, 0, 3, closing_title);
  ui.put_text(5, 0, 9, 3, banner_lines[2]);
  ui.put_text(6, 0, 15, 3, repeated(cp437<"═">, 38));
  for (std::size_t k = 1; k <= 4; ++k)
    ui.put_text(static_cast<int>(6 + k), 0, 14, 3, banner_lines[2 + k]);
  ui.put_text(11, 56, 0, 3, return_mark);
  console.place_cursor(13, 1);
  ui.wait_key("");
  console.end_program();
}

Text Trainer::unscramble_line(std::string_view stored) {
  Text plain;
  plain.reserve(stored.size() / 2);
  for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
    const auto a = static_cast<unsigned char>(stored[i]);
    const auto b = static_cast<unsigned char>(stored[i + 1]);
    if (a < banner_threshold) {
      plain += static_cast<char>(b);
    } else {
      const double code = pccon::round_half_even(static_cast<double>(a + b) / banner_divisor);
      plain += static_cast<char>(static_cast<unsigned char>(code));
    }
  }
  return plain;
}

}  // namespace zahlwerk
