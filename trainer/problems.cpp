// The arithmetic of the exercises: drawing problems, the expected result, the hint's
// decimal places, judging a typed answer and the two tone sweeps.
#include <cmath>

#include "core/numbers.h"
#include "trainer.h"

namespace zahlwerk {

namespace {

constexpr Integer kind_add_sub = 5;
constexpr Integer kind_mul_div = 6;
constexpr int most_decimal_places = 3;

}  // namespace

Integer Trainer::random_operand(Integer maximum) {
  const double r = next_random();
  return static_cast<Integer>(pccon::round_half_even(maximum * r));
}

void Trainer::draw_problem() {
  for (;;) {
    first_operand = random_operand(first_maximum);
    second_operand = random_operand(first_maximum);
    switch (menu_choice) {
      case 2: operator_text = " - "; break;
      case 3: case kind_mul_div: operator_text = " * "; break;
      case 4: operator_text = " / "; break;
      default: operator_text = " + "; break;
    }
    if (menu_choice == kind_add_sub && add_sub_toggle == 0) {
      add_sub_toggle = 1;
      operator_text = " - ";
    } else {
      add_sub_toggle = 0;
    }
    if (menu_choice == kind_mul_div && mul_div_toggle == 0) {
      mul_div_toggle = 1;
      operator_text = " / ";
    } else {
      mul_div_toggle = 0;
    }
    point_position = 0;
    quotient_length = 0;
    if (operator_text != " / ") return;

    if (second_operand < 1) continue;  // no division by 0: draw anew
    while (second_operand > first_operand) first_operand = random_operand(first_maximum);
    const float quotient = static_cast<float>(first_operand) / static_cast<float>(second_operand);
    const Text digits = pccon::number_text(quotient).substr(1);  // without the sign place
    const auto point = digits.find('.');
    point_position = static_cast<Integer>(point == Text::npos ? 0 : point + 1);
    quotient_length = static_cast<Integer>(digits.size());
    if (point_position > 0 && quotient_length - point_position > most_decimal_places) continue;
    return;
  }
}

void Trainer::compute_expected() {
  // Sums, differences and products of operands up to 1000 are exact in single
  // precision; the single-precision division rounds the exact quotient once.
  const auto a = static_cast<float>(first_operand);
  const auto b = static_cast<float>(second_operand);
  if (operator_text == " + ") expected_result = a + b;
  else if (operator_text == " - ") expected_result = a - b;
  else if (operator_text == " * ") expected_result = a * b;
  else expected_result = a / b;
}

std::optional<Integer> Trainer::decimal_places() const {
  if (point_position == 0) return std::nullopt;
  return static_cast<Integer>(quotient_length - point_position);
}

bool Trainer::judge_answer(std::string_view entry) const {
  Text answer(entry);
  if (const auto comma = answer.find(','); comma != Text::npos) answer[comma] = '.';
  // Read straight into single precision (no double rounding). No problem has a result
  // anywhere near the end of the single range, so an answer beyond it (an infinity) is
  // simply wrong.
  const float value = pccon::read_single(answer);
  return std::isfinite(value) && value == expected_result;
}

void Trainer::right_sweep() {
  for (int frequency = 1000; frequency <= 1500; frequency += 10) console.play_tone(frequency, 0.2);
}

void Trainer::wrong_sweep() {
  for (int frequency = 500; frequency <= 1000; frequency += 10) console.play_tone(frequency, 0.2);
}

}  // namespace zahlwerk
