// The PC's codes of the keys that type no character, in their shift states: one table for
// every display's key map (the window's by SDL scan code, the browser's by
// KeyboardEvent.code), which only says which of these keys was pressed.
#pragma once

#include <array>
#include <cstdint>

#include "core/keys.h"

namespace pccon::pc_keys {

// The shift state a key code depends on; Alt before Ctrl before Shift.
enum Shift { plain, shifted, control, alt };

// Code 0 followed by the scan code.
inline Key extended(int scan) { return Key{'\0', static_cast<char>(scan)}; }

// The scan code of letter key 0..25 (A..Z), by position as the PC's were (Alt+letter).
inline constexpr std::array<std::uint8_t, 26> letter_scan_codes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// The code of function key 0..11 (F1..F12).
constexpr int function_key(int index, Shift shift) {
  if (index < 10) {
    constexpr std::array<int, 4> base = {59, 84, 94, 104};
    return base[shift] + index;
  }
  constexpr std::array<int, 4> base = {133, 135, 137, 139};
  return base[shift] + index - 10;
}

// The navigation block (and the keypad's keys when Num Lock is off), in this order; a
// display's table of its own key names follows it.
inline constexpr int navigation_keys = 10;
// Up, Down, Left, Right, Home, End, Page Up, Page Down, Insert, Delete.
constexpr int navigation_key(int index, Shift shift) {
  struct Codes {
    int code;
    int with_control;  // 0: the same code
  };
  constexpr std::array<Codes, navigation_keys> table = {{
      {72, 0}, {80, 0}, {75, 115}, {77, 116}, {71, 119},
      {79, 117}, {73, 132}, {81, 118}, {82, 0}, {83, 0},
  }};
  const Codes& codes = table[static_cast<std::size_t>(index)];
  return shift == control && codes.with_control ? codes.with_control : codes.code;
}

// Alt with digit key 0..9 (1..9, 0 in the keyboard's order).
constexpr int alt_digit_key(int index) { return 120 + index; }

}  // namespace pccon::pc_keys
