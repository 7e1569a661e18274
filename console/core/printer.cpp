/*
 * Breaks text into printer lines, carrying the column from one call to the next.
 */
#include "core/printer.h"

namespace pccon {

std::string PrinterLine::fit(std::string_view text) {
  std::string bytes;
  // At column 75, six characters start a new line; 81 begin there and split.
  if (text.size() > static_cast<std::size_t>(width - column_) &&
      text.size() <= static_cast<std::size_t>(width) && column_ > 0) {
    bytes += "\r\n";
    column_ = 0;
  }
  for (char ch : text) {
    bytes += ch;
    if (++column_ == width) {
      bytes += "\r\n";
      column_ = 0;
    }
  }
  return bytes;
}

std::string PrinterLine::end_line() {
  column_ = 0;
  return "\r\n";
}

}  // namespace pccon
