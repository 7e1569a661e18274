// ZODIVEVI: prints the twelve-line form for the postman on the back of envelopes, one
// envelope after another, indented for a small (/K) or a large (/G) envelope.
#pragma once

#include <array>
#include <string_view>

#include "core/console.h"
#include "core/helpers.h"

namespace zodivevi {

// The form, twelve lines of 56 characters each.
extern const std::array<std::string_view, 12> form_texts;

// The usage screen's closing hint, one 75-character row.
extern const std::string_view usage_hint;

class EnvelopePrinter {
 public:
  explicit EnvelopePrinter(pccon::Console& c) : console(c) {}
  // Start to end: the usage screen without a valid switch, else the envelope cycle.
  void run();

  pccon::Console& console;
  pccon::Helpers ui{console};

  std::array<pccon::Text, 12> form_line;
  int indent = 0;  // blanks before every printed form line
  pccon::Text command_tail;

  void fill_form();
  // Sets `indent` from the switch; false when the tail is no valid switch.
  bool take_switch();
  void show_usage();
  // One envelope after another until Escape at the prompt or N at the question.
  void print_envelopes();
  void print_form();
};

}  // namespace zodivevi
