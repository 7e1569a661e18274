#include "snapshot.h"

#include "../cp437.h"

namespace pccon {

namespace {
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

std::string screen_text(const Screen& screen) {
  std::string out;
  std::size_t kept = 0;  // the length up to the last row with text
  for (int r = 1; r <= Screen::rows; ++r) {
    int last = screen.width();
    while (last >= 1 && (screen.cell(r, last).code == ' ' || screen.cell(r, last).code == 0)) --last;
    for (int c = 1; c <= last; ++c) {
      const std::uint8_t code = screen.cell(r, c).code;
      append_utf8(out, code == 0 ? U' ' : cp437_to_unicode[code]);
    }
    if (last >= 1) kept = out.size();
    out += '\n';
  }
  out.resize(kept);
  return out;
}

}  // namespace pccon
