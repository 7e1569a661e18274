// ZAHLWERK, the mental-arithmetic trainer: all of its run-wide state and procedures in
// one place. The procedures are spread over a few files by topic: start-up and closing
// (trainer.cpp), menu and title frame (menu.cpp), instruction viewer (instructions.cpp),
// exercise flow (exercise.cpp), problems and verdicts (problems.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/helpers.h"

namespace zahlwerk {

using pccon::Text;

// The trainer works with the PC's 16-bit counters and positions.
using Integer = std::int16_t;

// The menu's entries, index 1..7 (index 0 unused); 1..6 are also the kinds of exercise.
extern const std::array<std::string_view, 8> menu_texts;

// The instruction file's name, as the trainer asks for it.
inline constexpr std::string_view instruction_file_name = "ZAHLWERK.ANL";

class Trainer {
 public:
  explicit Trainer(pccon::Console& console_in);

  // The whole program: start-up, the menu loop and the closing screen (which ends it).
  void run();

  // ---- start-up and closing ----
  void start_up();
  void ask_for_instructions();
  void show_title();
  void show_closing_screen();
  static Text unscramble_line(std::string_view stored);

  // ---- menu and title frame ----
  Integer choose_from_menu(Integer first_entry);
  void clear_menu_area();
  void frame_tick();

  // ---- instruction viewer ----
  void show_instructions(std::string_view file_name);
  void press_any_key();
  // Where the instruction file is read from: the current folder first, then the
  // installed data folder, then the data folder beside the executable. The name as the
  // system spells it, for the open.
  std::string locate_instructions(std::string_view file_name) const;
  // The folders the instruction file is looked for in, in order.
  std::vector<std::string> instruction_folders() const;

  // ---- exercise flow ----
  void run_exercise();

  // ---- problems and verdicts ----
  void draw_problem();
  Integer random_operand(Integer maximum);
  void compute_expected();
  std::optional<Integer> decimal_places() const;
  bool judge_answer(std::string_view entry) const;
  void right_sweep();
  void wrong_sweep();

  pccon::Console& console;
  pccon::Helpers ui{console};

  // The menu entry chosen last (1..7); the kind of exercise while one runs.
  Integer menu_choice = 1;
  // Title lines 1 and 2, the closing heading, closing lines 1 to 4 (index 0..6).
  std::array<Text, 7> banner_lines;

  // The moving frame around the title block.
  Integer frame_step = 0;
  Integer frame_colour = 1;
  // Pixel row of the top edge of the menu's highlight box.
  Integer highlight_top = 69;

  // The counters of the status line and the operands' upper limit; they outlive an
  // exercise, so a new one continues the numbering.
  Integer first_maximum = 0;
  Integer Aufgabe = 0;
  Integer Richtig = 0;
  Integer Falsch = 0;

  // The alternation of the two mixed kinds, kept over the whole run.
  Integer add_sub_toggle = 0;
  Integer mul_div_toggle = 0;

  // The current problem.
  Integer first_operand = 0;
  Integer second_operand = 0;
  Text operator_text = " + ";
  Integer point_position = 0;
  Integer quotient_length = 0;
  float expected_result = 0;

  // Where the problems' random numbers come from: the console's generator. Tests put a
  // fixed sequence here to reach particular problems.
  std::function<float()> next_random;

  // The installed data folder that is searched after the current one (build setting).
  std::string installed_data_folder;
};

}  // namespace zahlwerk
