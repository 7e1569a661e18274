#include "reader.h"

#include <array>

namespace buchstab {

using pccon::cp437;

namespace {
constexpr int text_fg = 3, box_fg = 11, text_bg = 1;

// Shade, box-drawing and block characters stand out from the text.
constexpr bool is_box_character(unsigned char code) { return code > 175 && code < 224; }
// Letters, digits and punctuation; blanks, control codes and codes from 127 up come at once.
constexpr bool is_visible(unsigned char code) { return code > 32 && code < 127; }

// How each code is written: with its pause, or at once in the text's colours or in a box
// character's (a table: the reader looks up every character of the text).
enum class Kind : unsigned char { paused, plain, box };
constexpr std::array<Kind, 256> kinds = [] {
  std::array<Kind, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    table[c] = is_visible(c) ? Kind::paused : is_box_character(c) ? Kind::box : Kind::plain;
  }
  return table;
}();
Kind kind_of(char character) { return kinds[static_cast<unsigned char>(character)]; }
}  // namespace

void Reader::run() {
  file_name = console.command_tail();
  native_file_name = console.native_command_tail();
  if (file_name.empty()) {
    show_usage();
    finish();
  }
  open_file();
  if (error_code > 0) {
    // Whatever failed — no such file, a wildcard, a folder or a device — it reads the same.
    show_not_found();
    finish();
  }
  show_text();
  finish();
}

void Reader::open_file() {
  error_code = 0;
  trapped([&] { file_number = console.free_file_number(); });
  trapped([&] { console.open_native_for_reading(file_number, native_file_name); });
}

void Reader::show_usage() {
  console.set_colours(text_fg, text_bg);
  console.clear_screen();
  // Every line end on row 24 scrolls: the text rises from the bottom of the screen.
  console.place_cursor(24, 1);
  console.end_line();
  console.write_line(title_line);
  console.end_line();
  console.write_line(cp437<"    Zettelmeister / Software-Entwicklung">);
  console.write_line(address_line);
  console.end_line();
  console.write_line(cp437<"    Es dient zum Lesen einer (ASCII) Text-Datei.">);
  console.write_line(cp437<"    (Zum Beispiel : Lesen von Anleitungen...)">);
  console.end_line();
  console.write_line(cp437<"    Es wird jedes Zeichen einzeln ausgegeben, so daß man">);
  console.write_line(cp437<"    direkt mitlesen kann. (Nicht wie üblich seitenweise)">);
  console.end_line();
  console.write_line(cp437<"    Der Aufruf zum Lesen ist : BUCHSTAB.EXE (Laufwerk+Verzeichnis+Dateiname)">);
  console.write_line(cp437<"    (Zum Beispiel : BUCHSTAB C:\\TEXT\\HALLO.TXT )">);
  for (int i = 0; i < 3; ++i) console.end_line();
}

void Reader::show_not_found() {
  // In the colours the run started with: none has been set on this way.
  console.clear_screen();
  console.end_line();
  console.write_text(cp437<"    Datei ">);
  console.write_text(cp437<"\"">);
  console.write_text(file_name);
  console.write_text(cp437<"\"">);
  console.write_text(cp437<" nicht gefunden !!!">);
  console.end_line();
}

void Reader::show_text() {
  console.set_colours(text_fg, text_bg);
  console.clear_screen();
  console.place_cursor(24, 1);
  // A failing read ends the text: the file service reports the end after it, and the loop
  // stops on the failure itself as well, so that it can never run on.
  bool reading = true;
  const auto more_text = [&] {
    bool at_end = true;
    if (!trapped([&] { at_end = console.at_end_of_file(file_number); })) reading = false;
    return reading && !at_end;
  };
  while (more_text()) {
    // One line, piece after piece, so that only a piece is ever held.
    for (;;) {
      if (!trapped([&] { console.read_file_line_piece(file_number, piece_length, piece); })) {
        reading = false;
        break;
      }
      // (The two swap their room, so that neither needs new memory for the next line.)
      current_line.swap(piece.text);
      line_length = current_line.size();
      write_current_line();
      if (piece.line_ended || !more_text()) break;
    }
    console.end_line();
  }
  trapped([&] { console.close_file(file_number); });
}

void Reader::write_current_line() {
  const std::string_view line(current_line);
  for (position = 1; position <= line_length;) {
    current_character = line[position - 1];
    const Kind kind = kind_of(current_character);
    if (kind == Kind::paused) {
      // One character at a time through the ordinary write, each shown the moment it is
      // written, then its pause.
      console.set_colours(text_fg, text_bg);
      console.write_text(std::string_view(&current_character, 1));
      console.wait_seconds(0.028);
      ++position;
      continue;
    }
    // The characters without a pause up to the next one with, of the same kind, go in one
    // call that writes them one at a time the same way (control codes act as they do in
    // the ordinary write): each in the text's colours, a box character then in its own.
    std::size_t end = position;  // one past the run, counted from 0
    while (end < line_length && kind_of(line[end]) == kind) ++end;
    const std::string_view run = line.substr(position - 1, end - (position - 1));
    if (kind == Kind::box) {
      console.write_each(run, {{text_fg, text_bg}, {box_fg, text_bg}});
    } else {
      console.write_each(run, {{text_fg, text_bg}});
    }
    current_character = line[end - 1];
    position = end + 1;
  }
}

void Reader::finish() {
  // In the colours in force: those of the last character written, or of the message.
  console.end_line();
  console.end_line();
  console.write_line(cp437<"    Bitte Taste drücken...">);
  ui.wait_key("");
  console.set_colours(7, 0);
  console.clear_screen();
  console.end_program();
}

}  // namespace buchstab
