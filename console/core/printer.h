// The printer as the core sees it: a port that takes bytes, and the fit of printed text
// into the printer's 80-column lines. Where the bytes go is the runner's choice
// (printers/printers.h).
#pragma once

#include <string>
#include <string_view>

namespace pccon {

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Sends code-page-437 bytes at once; a fault throws ConsoleError 27, 57 or 24.
  virtual void send(std::string_view bytes) = 0;
  // A run of output has ended: the program waits for a key, or ends.
  virtual void end_of_job() {}
};

// The printer's line of 80 columns: a text that does not fit in the rest of the line but
// fits in one line starts a new line, and a line that reaches 80 characters is ended.
class PrinterLine {
 public:
  static constexpr int width = 80;
  // The bytes that print `text` from the current column on, line ends included.
  std::string fit(std::string_view text);
  // The bytes of a line end.
  std::string end_line();
  int column() const { return column_; }  // characters on the line so far

 private:
  int column_ = 0;
};

}  // namespace pccon
