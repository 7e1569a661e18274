// A small program of the console's own, for tests of the headless mode and the runner.
// Its argument picks what it does; each way uses a handful of console services.
#include "core/helpers.h"
#include "core/numbers.h"
#include "run/program.h"

using namespace pccon;

namespace {

void keys_tones_and_printer(Console& c) {
  Helpers ui(c);
  ui.put_text(1, 1, 14, 1, cp437<"Hallo, Prüfung">);
  ui.wait_key("");
  c.place_cursor(2, 1);
  c.write_text("Taste:");
  for (char ch : ui.last_key) c.write_number(static_cast<unsigned char>(ch));
  c.play_tone(440, 1);
  c.print_text(cp437<"Zeile für den Drucker">);
  c.print_line_end();
  ui.wait_key("JN");
  c.write_line(" Ende");
}

void timer_counter(Console& c) {
  int calls = 0;
  c.set_timer_event(0.14, [&] {
    ++calls;
    c.place_cursor(5, 1);
    c.write_number(calls);
  });
  c.timer_on();
  Helpers ui(c);
  ui.wait_key_without_click("q");
  c.timer_off();
}

}  // namespace

int main(int argc, char** argv) {
  return run_program(argc, argv, "pccon_sample", [](Console& c) {
    const Text& mode = c.command_tail();
    if (mode == "fail") {
      c.write_text("vorher");
      c.open_for_reading(c.free_file_number(), "gibt-es-nicht.txt");
    } else if (mode == "line") {
      const Text entry = c.read_line("Eingabe: ");
      c.write_line("[" + entry + "]");
      Helpers(c).wait_key("");
    } else if (mode == "timer") {
      timer_counter(c);
    } else if (mode == "tones") {
      // Three tones of two ticks each, queued at once: they start at ticks 0, 2 and 4.
      for (double f : {440.0, 550.0, 660.0}) c.play_tone(f, 2);
      Helpers(c).wait_key_without_click("q");
    } else if (mode == "graphics") {
      c.set_screen_mode(1);
      c.draw_box(0, 0, 319, 63, 1);
      c.write_text("Grafik");
      Helpers(c).wait_key("");
    } else {
      keys_tones_and_printer(c);
    }
  });
}
