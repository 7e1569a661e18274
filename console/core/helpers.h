// The four small screen and key helpers all programs share.
#pragma once

#include <string_view>

#include "core/console.h"
#include "core/pc_keys.h"

namespace pccon {

class Helpers {
 public:
  explicit Helpers(Console& console) : console_(console) {}

  // The last key wait_key took, as read, and in capitals. Both stay until the next call.
  Key last_key;
  Key last_key_upper;

  // Waits for a key that stands in `accepted` as a run of characters (empty: any key);
  // refused keys beep. An accepted key clicks (150 Hz for 0.1 tick).
  void wait_key(std::string_view accepted);
  // The same without the click.
  void wait_key_without_click(std::string_view accepted);
  // Writes text at row and column; foreground -1 keeps the colours; column below 1
  // centres the text on a fixed 80 columns.
  void put_text(int row, int column, int fg, int bg, std::string_view text);
  // A frame from box-drawing characters in one of eight styles, the interior blanked,
  // kept or shaded by the style's size.
  void draw_window(int top, int left, int bottom, int right, int style, int fg, int bg);
  // Colours, border and a cleared screen.
  void set_screen(int fg, int bg, int border);

 private:
  void wait_for_accepted_key(std::string_view accepted, bool click);
  Console& console_;
};

// Capitals: a..z and the code-page-437 letters ä ö ü é ñ å ç.
Text capitals(std::string_view text);

// The scan codes of the extended keys the programs name (their key codes: extended_key).
namespace scan {
using pc_keys::Keycap;
constexpr unsigned char of(Keycap keycap, pc_keys::Shift shift = pc_keys::plain) {
  return pc_keys::scan_code(keycap, shift);
}
inline constexpr unsigned char home = of(Keycap::home), up = of(Keycap::up),
                               page_up = of(Keycap::page_up), left = of(Keycap::left),
                               right = of(Keycap::right), end = of(Keycap::end),
                               down = of(Keycap::down), page_down = of(Keycap::page_down),
                               insert = of(Keycap::insert), del = of(Keycap::del),
                               alt_x = of(Keycap::x, pc_keys::alt), f1 = of(Keycap::f1),
                               f10 = of(Keycap::f10), f11 = of(Keycap::f11), f12 = of(Keycap::f12);
}  // namespace scan
inline constexpr char enter_key = 13, escape_key = 27, backspace_key = 8, tab_key = 9;

}  // namespace pccon
