#include "winsys/win_keys.h"

#include <algorithm>

#include "core/cp437.h"
#include "core/pc_keys.h"

namespace pccon {

namespace {

constexpr unsigned first_function_scan = 59;   // F1 .. F10: 59 .. 68
constexpr unsigned f11_scan = 87, f12_scan = 88;
constexpr unsigned tab_scan = 15;
constexpr unsigned first_digit_scan = 2;       // 1 .. 9, 0: 2 .. 11

// The navigation block's scan codes in the key table's order: Up, Down, Left, Right,
// Home, End, Page Up, Page Down, Insert, Delete (the keypad's keys without Num Lock too).
constexpr unsigned navigation_scans[pc_keys::navigation_keys] = {72, 80, 75, 77, 71,
                                                                 79, 73, 81, 82, 83};

pc_keys::Shift shift_of(const WindowsKey& key) {
  if (key.alt) return pc_keys::alt;
  if (key.control) return pc_keys::control;
  if (key.shift) return pc_keys::shifted;
  return pc_keys::plain;
}

}  // namespace

std::optional<Key> pc_key(const WindowsKey& key) {
  const pc_keys::Shift shift = shift_of(key);
  // What the layout types, unless Alt makes it a command (Alt+X). AltGr's characters
  // (@ on a German layout) come without `alt`.
  if (key.character != 0 && !key.alt) {
    if (key.shift && key.scan == tab_scan) return pc_keys::extended(static_cast<int>(tab_scan));
    const auto code = unicode_to_cp437(key.character);
    if (!code) return std::nullopt;
    return Key(1, static_cast<char>(*code));
  }
  if (key.scan >= first_function_scan && key.scan < first_function_scan + 10)
    return pc_keys::extended(pc_keys::function_key(static_cast<int>(key.scan - first_function_scan), shift));
  if (key.scan == f11_scan || key.scan == f12_scan)
    return pc_keys::extended(pc_keys::function_key(key.scan == f11_scan ? 10 : 11, shift));
  const auto* nav = std::find(std::begin(navigation_scans), std::end(navigation_scans), key.scan);
  if (nav != std::end(navigation_scans) && (key.extended || key.character == 0))
    return pc_keys::extended(pc_keys::navigation_key(static_cast<int>(nav - navigation_scans), shift));
  if (key.alt) {
    // Alt with a letter: its scan code, as the PC gave it; with a digit of the top row,
    // the PC's codes for those.
    const auto& letters = pc_keys::letter_scan_codes;
    if (std::find(letters.begin(), letters.end(), key.scan) != letters.end())
      return pc_keys::extended(static_cast<int>(key.scan));
    if (key.scan >= first_digit_scan && key.scan < first_digit_scan + 10)
      return pc_keys::extended(pc_keys::alt_digit_key(static_cast<int>(key.scan - first_digit_scan)));
  }
  if (key.shift && key.scan == tab_scan) return pc_keys::extended(static_cast<int>(tab_scan));
  return std::nullopt;
}

}  // namespace pccon
