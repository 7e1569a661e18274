// A small program of the console's own, for trying the displays by hand and for their
// end-to-end tests. The first argument picks what it shows:
//   text      colours, blinking, the glyphs, a frame and the border; waits for a key
//   graphics  the graphics mode with lines, a box, a dot pattern and text; waits for a key
//   timer     the graphics mode with a frame animated by a timer event every 0.14 s;
//             Escape ends it
//   keys      shows the code of every key typed; Alt+X ends it
//   line      reads a line and greets; the screen stays after the end
//   type FILE writes the file's lines with their control bytes as they are
//   beep      waits for J or N; other keys are refused with the beep
//   clear     writes, then clears the screen before the end
//   fail      opens a missing file: an untrapped failure (error 53)
//   crash     dies of a fatal signal
//   throw     ends with an exception no one catches
//   overflow  dies of a stack overflow
#include <csignal>
#include <stdexcept>
#include <string>

#include "core/cp437.h"
#include "core/helpers.h"
#include "core/numbers.h"
#include "run/program.h"

namespace {

using pccon::Console;
using pccon::Helpers;
using pccon::Text;
using namespace std::string_view_literals;
using pccon::cp437;

Text key_description(const pccon::Key& key) {
  Text text = "Taste:";
  for (char c : key) text += ' ' + std::to_string(static_cast<unsigned char>(c));
  return text;
}

void show_text_mode(Console& console) {
  Helpers h(console);
  h.set_screen(7, 0, 1);
  h.put_text(1, 0, 14, 1, cp437<" Textmodus: 16 Farben auf 8 Hintergründen ">);
  for (int bg = 0; bg < 8; ++bg) {
    console.place_cursor(3 + bg, 8);
    for (int fg = 0; fg < 16; ++fg) {
      console.set_colours(fg, bg);
      console.write_text(fg < 10 ? " " + std::to_string(fg) + " " : " " + std::to_string(fg));
      console.write_text(" ");
    }
  }
  h.put_text(12, 0, 16 + 15, 4, " Blinkender Text "sv);
  console.set_colours(7, 0);
  console.place_cursor(14, 8);
  // The codes that act (bell, tab, line ends, home, clear, cursor moves) as a dot.
  const auto acts = [](int code) { return (code >= 7 && code <= 13 && code != 8) || code >= 28; };
  for (int code = 1; code < 32; ++code)
    console.write_text(Text(1, static_cast<char>(acts(code) ? 250 : code)));
  console.place_cursor(15, 8);
  for (int code = 176; code < 224; ++code) console.write_text(Text(1, static_cast<char>(code)));
  console.place_cursor(16, 8);
  for (int code = 128; code < 176; ++code) console.write_text(Text(1, static_cast<char>(code)));
  h.draw_window(18, 20, 22, 60, 4, 15, 3);
  h.put_text(20, 0, 15, 3, cp437<"Umlaute: äöü ÄÖÜ ß">);
  h.put_text(24, 0, 7, 0, cp437<"Eine Taste beendet.">);
  h.wait_key("");
}

void draw_graphics(Console& console) {
  console.set_screen_mode(1);
  console.draw_box(0, 0, 319, 199, 3);
  console.draw_box(4, 4, 315, 195, 1, 0xCCCC);
  for (int x = 20; x < 300; x += 20) console.draw_line(x, 40, 320 - x, 160, 2);
  // A hatched band, as the trainer's title has one.
  for (int y = 60; y < 140; y += 2) console.draw_line(110, y, 210, y, 1);
  Helpers h(console);
  h.put_text(2, 12, -1, 0, "Grafikmodus"sv);
  h.put_text(23, 6, -1, 0, cp437<"Eine Taste beendet.">);
}

void show_graphics(Console& console) {
  draw_graphics(console);
  Helpers(console).wait_key("");
}

void show_timer(Console& console) {
  console.set_screen_mode(1);
  Helpers h(console);
  h.put_text(12, 9, -1, 0, "Escape beendet."sv);
  int step = 0;
  console.set_timer_event(0.14, [&console, &step] {
    // A frame whose dot pattern moves on at each event, like a marquee.
    const auto pattern = static_cast<std::uint16_t>(0xF0F0u >> (step % 8) | 0xF0F0u << (16 - step % 8));
    console.draw_box(40, 60, 279, 139, 1 + step % 2, pattern);
    ++step;
  });
  console.timer_on();
  do {
    h.wait_key_without_click("");
  } while (h.last_key != "\x1b");
  console.timer_off();
}

void show_keys(Console& console) {
  Helpers h(console);
  h.set_screen(7, 0, 0);
  console.write_line(cp437<"Tasten zeigen ihren Code; Alt+X beendet.">);
  do {
    h.wait_key_without_click("");
    console.write_line(key_description(h.last_key));
  } while (h.last_key != Text("\0-", 2));
}

void read_a_line(Console& console) {
  const Text name = console.read_line(cp437<"Wie heißt du? ">);
  console.write_line("Hallo, " + name + "!");
}

void type_file(Console& console, std::string_view name) {
  console.open_native_for_reading(1, name);
  while (!console.at_end_of_file(1)) {
    console.write_text(console.read_file_line(1));
    console.end_line();
  }
  console.close_file(1);
}

void beep_until_accepted(Console& console) {
  Helpers h(console);
  console.write_text("J oder N? "sv);
  h.wait_key("JNjn");
  console.write_line(h.last_key_upper == "J" ? "Ja"sv : "Nein"sv);
}

// Deep enough to overflow any stack; the frame's bytes are used so that no compiler can
// turn the recursion into a loop.
volatile int overflow_bottom = 1 << 30;

int overflow_stack(int depth) {
  if (depth >= overflow_bottom) return 0;
  volatile char frame[1024];
  frame[depth % 1024] = static_cast<char>(depth);
  return overflow_stack(depth + 1) + frame[(depth + 1) % 1024];
}

}  // namespace

int main(int argc, char** argv) {
  return pccon::run_program(argc, argv, "pccon_demo", [](Console& console) {
    const Text tail = console.command_tail();
    const auto blank = tail.find(' ');
    const Text mode = tail.substr(0, blank);
    // The file to type is named with the system's own bytes.
    const std::string_view native = console.native_command_tail();
    const auto native_blank = native.find(' ');
    const std::string_view rest =
        native_blank == std::string_view::npos ? std::string_view{} : native.substr(native_blank + 1);
    if (mode == "text") show_text_mode(console);
    else if (mode == "graphics") show_graphics(console);
    else if (mode == "timer") show_timer(console);
    else if (mode == "keys") show_keys(console);
    else if (mode == "line") read_a_line(console);
    else if (mode == "type") type_file(console, rest);
    else if (mode == "beep") beep_until_accepted(console);
    else if (mode == "clear") {
      console.write_line("gleich weg"sv);
      console.wait_seconds(0.2);
      console.clear_screen();
    } else if (mode == "fail") {
      console.write_line("Gleich kommt ein Fehler."sv);
      console.open_for_reading(1, "gibt-es-nicht.txt");
    } else if (mode == "crash") {
      console.write_line(cp437<"Gleich stürzt es ab.">);
      console.present_now();
      std::raise(SIGSEGV);
    } else if (mode == "throw") {
      console.write_line("Gleich kommt eine Ausnahme."sv);
      console.present_now();
      throw std::runtime_error("nicht gefangen");
    } else if (mode == "overflow") {
      console.write_line(cp437<"Gleich läuft der Stapel über.">);
      console.present_now();
      console.write_number(overflow_stack(0));
    } else {
      console.write_line("Aufruf: pccon_demo text|graphics|timer|keys|line|type DATEI|beep|clear|fail|crash|throw|overflow"sv);
    }
  });
}
