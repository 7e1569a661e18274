// One exercise: heading, the limits dialog, then problem after problem until an empty
// entry leads back to the menu.
#include "trainer.h"

#include "core/numbers.h"

namespace zahlwerk {

namespace {

constexpr std::string_view leave_hint = " Ist Eingabe = NICHTS, dann Lernabbruch";
constexpr std::array<std::string_view, 3> explanation = {
    " Fuer jede Aufgabe werden zwei neue Zu- ",
    " fallszahlen bestimmt, dazu muss man die",
    " Obergrenze dieser Zahlen vorgeben !!!  ",
};
constexpr std::string_view first_limit_prompt = " Maximum der 1. Zahl (10-1000) =";
constexpr std::string_view second_limit_prompt = " Maximum der 2. Zahl (10-1000) =";
constexpr std::string_view status_template = " Aufgabe=### / Richtig=### / Falsch=###";
constexpr std::string_view hint_start = "   (Hilfestellung: ";
constexpr std::string_view hint_end = " Kommastelle'n)";
constexpr std::uint16_t hatching = 0x8888;

static_assert(explanation[0].size() == 40 && explanation[1].size() == 40 &&
              explanation[2].size() == 40);

void blank_rows(pccon::Console& console, int first, int last) {
  for (int row = first; row <= last; ++row) {
    console.place_cursor(row, 1);
    console.write_text(std::string(40, ' '));
  }
}

// Asks for one limit until the entry lies in 10..1000; none when the entry is empty.
// A refused entry is not blanked: the prompt and the next entry are written over it.
std::optional<Integer> read_limit(pccon::Console& console, int row, std::string_view prompt) {
  for (;;) {
    console.place_cursor(row, 1);
    const Text entry = console.read_line(prompt);
    if (entry.empty()) return std::nullopt;
    // Compared before any narrowing, so that entries far beyond 16 bits are refused too.
    const double value = pccon::round_half_even(pccon::read_number(entry));
    if (value >= 10 && value <= 1000) return static_cast<Integer>(value);
    console.beep();
  }
}

}  // namespace

void Trainer::run_exercise() {
  console.place_cursor(11, 1);
  console.write_line(menu_texts[static_cast<std::size_t>(menu_choice)]);
  for (int y = 69; y <= 98; ++y) {
    const int x = y % 2 == 1 ? 0 : 2;
    console.draw_box(x, y, x + 316, y, 1, hatching);
  }
  console.place_cursor(24, 1);
  console.write_text(leave_hint);
  console.draw_line(0, 182, 319, 182, 2);
  console.place_cursor(15, 1);
  for (std::string_view line : explanation) console.write_text(line);

  const auto first_limit = read_limit(console, 19, first_limit_prompt);
  if (!first_limit) return;
  first_maximum = *first_limit;
  // The second limit is asked for as well, but the operands are both drawn up to the
  // first one.
  if (!read_limit(console, 21, second_limit_prompt)) return;
  blank_rows(console, 15, 22);

  bool new_problem = true;
  for (;;) {
    if (new_problem) {
      console.draw_line(0, 112, 319, 112, 2);
      draw_problem();
    }
    ++Aufgabe;
    if (Aufgabe > 999) {
      Aufgabe = 1;
      Richtig = 0;
      Falsch = 0;
    }
    console.place_cursor(14, 1);
    console.write_template(status_template, {static_cast<double>(Aufgabe),
                                             static_cast<double>(Richtig),
                                             static_cast<double>(Falsch)});
    console.end_line();
    compute_expected();
    blank_rows(console, 16, 22);
    if (const auto places = decimal_places()) {
      console.place_cursor(21, 1);
      console.write_text(hint_start);
      console.write_number(*places);
      console.write_text(hint_end);
      console.end_line();
    }
    console.place_cursor(19, 1);
    console.write_text("     ");
    console.write_number(first_operand);
    console.write_text(operator_text);
    console.write_number(second_operand);
    console.write_text(" = ");

    // The frame waits while the answer is typed; an interval that falls due meanwhile is
    // served once right after the entry.
    console.timer_stop();
    const Text entry = console.read_line();
    console.timer_on();

    if (entry.empty()) {
      --Aufgabe;  // the abandoned problem is not counted
      return;
    }
    if (judge_answer(entry)) {
      ++Richtig;
      right_sweep();
      new_problem = true;
    } else {
      ++Falsch;
      wrong_sweep();
      new_problem = false;
    }
  }
}

}  // namespace zahlwerk
