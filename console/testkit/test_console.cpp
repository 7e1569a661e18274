/*
 * Wires a Console to a scripted display, a virtual clock and a tone recorder, then runs test code
 * on it and turns the way it ended into a status.
 */
#include "testkit/test_console.h"

#include "printers/printers.h"

namespace pccon::testing {

TestConsole::TestConsole(const std::string& key_script, Text command_tail,
                         std::optional<std::string> printer_setting) {
  HeadlessOptions options;
  options.script = key_script;
  display_ = std::make_unique<HeadlessDisplay>(clock_, options);
  ConsoleSetup setup;
  // The setup takes plain pointers to members; console_ is declared last and so destroyed first,
  // before what it points to.
  setup.clock = &clock_;
  setup.display = display_.get();
  setup.sounds.push_back(&tones_);
  setup.seed = 1;
  // Has to come before the next line, which moves command_tail away.
  setup.native_command_tail = text_as_utf8(command_tail);
  setup.command_tail = std::move(command_tail);
  if (printer_setting) setup.printer = open_printer(*printer_setting);
  console_ = std::make_unique<Console>(std::move(setup));
}

std::string TestConsole::row_text(int r) const {
  std::string out;
  for (int c = 1; c <= screen().width(); ++c)
    append_utf8(out, cp437_to_unicode[screen().cell(r, c).code]);
  return out;
}

int TestConsole::run(const std::function<void(Console&)>& body) {
  try {
    body(*console_);
    return 0;
  } catch (const ProgramEnded& e) {
    return e.status;
  } catch (const ConsoleError& e) {
    return e.code();
  }
}

}  // namespace pccon::testing
