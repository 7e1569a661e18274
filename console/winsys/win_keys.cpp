#include "winsys/win_keys.h"

#include <array>

#include "core/cp437.h"
#include "core/pc_keys.h"

namespace pccon {

namespace {

using pc_keys::Keycap;

// The keys by their scan code (set 1), as far as the key table names them.
constexpr std::optional<Keycap> keycap_of(unsigned scan) {
  // The letters' scan codes, A to Z, by the keys' places.
  constexpr std::array<unsigned, 26> letters = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int k = 0; k < 26; ++k)
    if (letters[static_cast<std::size_t>(k)] == scan) return pc_keys::letter_key(k);
  if (scan >= 2 && scan <= 11) return pc_keys::digit_key(static_cast<int>(scan - 2));
  if (scan >= 59 && scan <= 68) return pc_keys::function_key(static_cast<int>(scan - 58));
  switch (scan) {
    case 1: return Keycap::escape;
    case 12: return Keycap::minus;
    case 13: return Keycap::equals;
    case 14: return Keycap::backspace;
    case 15: return Keycap::tab;
    case 28: return Keycap::enter;
    case 87: return Keycap::f11;
    case 88: return Keycap::f12;
    default: return std::nullopt;
  }
}

// The navigation block (and the keypad's keys, which type digits with Num Lock on).
constexpr std::optional<Keycap> navigation_keycap(unsigned scan) {
  switch (scan) {
    case 72: return Keycap::up;
    case 80: return Keycap::down;
    case 75: return Keycap::left;
    case 77: return Keycap::right;
    case 71: return Keycap::home;
    case 79: return Keycap::end;
    case 73: return Keycap::page_up;
    case 81: return Keycap::page_down;
    case 82: return Keycap::insert;
    case 83: return Keycap::del;
    default: return std::nullopt;
  }
}

std::optional<Key> typed_character(char32_t c) {
  if (c == 0) return std::nullopt;
  const auto code = unicode_to_cp437(c);
  if (!code) return std::nullopt;
  return Key(1, static_cast<char>(*code));
}

}  // namespace

std::optional<Key> pc_key(const WindowsKey& key) {
  const pc_keys::Shift shift = pc_keys::shift_state(key.shift, key.control, key.alt);
  std::optional<Keycap> keycap = navigation_keycap(key.scan);
  // A keypad key that types a digit (Num Lock) is that digit.
  if (keycap && !key.extended && key.character != 0) keycap.reset();
  else if (!keycap) keycap = keycap_of(key.scan);
  if (!keycap) {
    // A key the table does not name (ä ö ü ß, punctuation, the blank): what the layout
    // types, unless Alt makes it a command the PC had no code for.
    if (key.alt) return std::nullopt;
    return typed_character(key.character);
  }
  const pc_keys::Code code = pc_keys::code(*keycap, shift);
  if (code.kind == pc_keys::Code::typed) return typed_character(key.character);
  if (code.is_key()) return code.key();
  return std::nullopt;
}

}  // namespace pccon
