#include "core/helpers.h"

#include <array>

#include "core/numbers.h"

namespace pccon {

Text capitals(std::string_view text) {
  Text out(text);
  for (char& ch : out) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 'a' && code <= 'z') ch = static_cast<char>(code - 32);
    switch (code) {
      case 132: ch = static_cast<char>(142); break;  // ä Ä
      case 148: ch = static_cast<char>(153); break;  // ö Ö
      case 129: ch = static_cast<char>(154); break;  // ü Ü
      case 130: ch = static_cast<char>(144); break;  // é É
      case 164: ch = static_cast<char>(165); break;  // ñ Ñ
      case 134: ch = static_cast<char>(143); break;  // å Å
      case 135: ch = static_cast<char>(128); break;  // ç Ç
      default: break;
    }
  }
  return out;
}

void Helpers::wait_for_accepted_key(std::string_view accepted, bool click) {
  last_key.clear();
  while (last_key.empty()) {
    last_key = console_.read_key();
    if (last_key.empty()) {
      // Nothing typed: sleep until a key may be there or the timer event is due.
      console_.wait_for_key_or_event();
      continue;
    }
    // A plain substring test: a one-character key also passes as the second character
    // of an extended-key pair in the list.
    if (!accepted.empty() && accepted.find(last_key) == std::string_view::npos) {
      last_key.clear();
      console_.beep();
    }
  }
  if (click) console_.play_tone(150, 0.1);
  // An extended key (code 0 and its scan code) stays as it is: its scan code is no letter.
  last_key_upper = last_key.size() == 2 && last_key[0] == '\0' ? last_key : capitals(last_key);
}

void Helpers::wait_key(std::string_view accepted) { wait_for_accepted_key(accepted, true); }

void Helpers::wait_key_without_click(std::string_view accepted) {
  wait_for_accepted_key(accepted, false);
}

void Helpers::put_text(int row, int column, int fg, int bg, std::string_view text) {
  if (fg > -1) console_.set_colours(fg, bg);
  if (column < 1)
    column = static_cast<int>(
        round_half_even((80.0 - static_cast<double>(text.size())) / 2.0 + 1.0));
  console_.place_cursor(row, column);
  console_.write_text(text);
}

namespace {
// Top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
constexpr std::array<std::array<unsigned char, 8>, 10> frame_sets = {{
    {32, 32, 32, 32, 32, 32, 32, 32},
    {218, 196, 191, 179, 179, 192, 196, 217},
    {213, 205, 184, 179, 179, 212, 205, 190},
    {214, 196, 183, 186, 186, 211, 196, 189},
    {201, 205, 187, 186, 186, 200, 205, 188},
    {201, 205, 184, 186, 179, 211, 196, 217},
    {218, 196, 183, 179, 186, 212, 205, 188},
    {219, 223, 219, 219, 219, 219, 220, 219},
    {0, 0, 0, 0, 0, 0, 0, 0},  // digits 8 and 9 have no set: code 0, a blank cell
    {0, 0, 0, 0, 0, 0, 0, 0},
}};
}  // namespace

void Helpers::draw_window(int top, int left, int bottom, int right, int style, int fg, int bg) {
  int digit = style;
  while (digit > 9) digit -= 10;
  const auto& set = frame_sets[static_cast<std::size_t>(digit < 0 ? 0 : digit)];
  const auto c = [&](int i) { return static_cast<char>(set[static_cast<std::size_t>(i)]); };
  const int n = right - left - 1;
  const auto times = [](int count, char ch) { return Text(count > 0 ? count : 0, ch); };
  const Text interior = style < 10   ? times(n, ' ')
                        : style > 19 ? times(n, static_cast<char>(176))
                                     : Text{};
  put_text(top, left, fg, bg, c(0) + times(n, c(1)) + c(2));
  for (int r = top + 1; r <= bottom - 1; ++r) {
    put_text(r, left, -1, bg, c(3) + interior);
    put_text(r, right, -1, bg, Text(1, c(4)));
  }
  put_text(bottom, left, -1, bg, c(5) + times(n, c(6)) + c(7));
}

void Helpers::set_screen(int fg, int bg, int border) {
  console_.set_colours(fg, bg);
  // The colour-select register's low four bits give the border in the text modes.
  console_.set_border(border & 0xFF);
  console_.clear_screen();
}

}  // namespace pccon
