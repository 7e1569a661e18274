/*
 * Turns a screen into text: a header line, the rows of characters as UTF-8 between bars, then two
 * colour characters per cell or, in graphics mode, one digit per pixel.
 */
#include "headless/snapshot.h"

#include "core/cp437.h"

namespace pccon {

namespace {
// The mask keeps the index within the 32 digits: 15 gives f, 30 gives u.
char colour_digit(int colour) { return "0123456789abcdefghijklmnopqrstuv"[colour & 31]; }
}  // namespace

std::string format_snapshot(const Screen& screen, int number, const std::string& reason,
                            std::int64_t tick) {
  const int width = screen.width();
  std::string out = "=== snapshot " + std::to_string(number) + " reason=" + reason +
                    " tick=" + std::to_string(tick) + " mode=" + std::to_string(screen.mode()) +
                    " width=" + std::to_string(width) +
                    " cursor=" + std::to_string(screen.cursor_row()) + "," +
                    std::to_string(screen.cursor_column()) +
                    " border=" + std::to_string(screen.border()) + "\ntext\n";
  // Rows and columns count from 1, pixels further down from 0.
  for (int r = 1; r <= Screen::rows; ++r) {
    out += '|';
    for (int c = 1; c <= width; ++c) append_utf8(out, cp437_to_unicode[screen.cell(r, c).code]);
    out += "|\n";
  }
  if (!screen.graphics()) {
    out += "attr\n";
    for (int r = 1; r <= Screen::rows; ++r) {
      out += '|';
      for (int c = 1; c <= width; ++c) {
        out += colour_digit(screen.cell(r, c).fg);
        // Only the low three bits of the background count, so foreground 30 on background 1 reads
        // "u1".
        out += static_cast<char>('0' + (screen.cell(r, c).bg & 7));
      }
      out += "|\n";
    }
  } else {
    out += "pixels\n";
    for (int y = 0; y < Screen::pixel_height; ++y) {
      out += '|';
      for (int x = 0; x < Screen::pixel_width; ++x)
        out += static_cast<char>('0' + screen.pixel(x, y));
      out += "|\n";
    }
  }
  out += "===\n";
  return out;
}

}  // namespace pccon
