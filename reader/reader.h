// BUCHSTAB: types out the text file named on the command line one character at a time,
// the way a typewriter would write it, with a pause after each visible character.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/console.h"
#include "core/errors.h"
#include "core/helpers.h"

namespace buchstab {

// The two lines of the usage screen that name the program and its maker's address.
extern const std::string_view title_line;
extern const std::string_view address_line;

class Reader {
 public:
  explicit Reader(pccon::Console& c) : console(c) {}
  // Start to end: the usage screen, the not-found message or the text, then the prompt.
  void run();

  // A line is read and written in pieces of at most this many characters, so that a line
  // of any length takes bounded memory.
  static constexpr std::size_t piece_length = 4096;

  pccon::Console& console;
  pccon::Helpers ui{console};

  pccon::Text file_name;
  // The same name with the bytes the system gave: a name that code page 437 cannot spell
  // (ł, a Latin-1 byte) still opens its file.
  std::string native_file_name;
  int error_code = 0;  // the code of the last failed operation
  int file_number = 0;
  pccon::Text current_line;  // the piece of the current line in hand
  pccon::LinePiece piece;    // the piece read last
  std::size_t line_length = 0;
  std::size_t position = 0;
  char current_character = 0;

  // The error trap over the whole run: a failing step records its code and the run goes
  // on with the next step. Tells whether the step went through.
  template <class Step>
  bool trapped(Step&& step) {
    try {
      step();
      return true;
    } catch (const pccon::ConsoleError& e) {
      error_code = e.code();
      return false;
    }
  }

  void open_file();
  void show_usage();
  void show_not_found();
  void show_text();
  // Writes the characters of `current_line`, each in its colours and with its pause.
  void write_current_line();
  // The prompt, one key, the cleared grey screen and the end.
  [[noreturn]] void finish();
};

}  // namespace buchstab
