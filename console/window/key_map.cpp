#include "window/key_map.h"

#include <array>
#include <cstring>
#include <optional>

#include "core/pc_keys.h"

namespace pccon {

namespace {

using namespace pc_keys;

// Function keys F1..F12 in their four shift states.
std::optional<int> function_key(SDL_Scancode sc, Shift shift) {
  int index = -1;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) index = sc - SDL_SCANCODE_F1;
  else if (sc == SDL_SCANCODE_F11) index = 10;
  else if (sc == SDL_SCANCODE_F12) index = 11;
  if (index < 0) return std::nullopt;
  return pc_keys::function_key(index, shift);
}

// The navigation block, and the keypad's keys when Num Lock is off.
std::optional<int> navigation_key(SDL_Scancode sc, bool num_lock, Shift shift) {
  struct Nav {
    SDL_Scancode key;
    SDL_Scancode pad;
  };
  // In the order of pc_keys::navigation_key.
  static constexpr std::array<Nav, navigation_keys> table = {{
      {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
      {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},
      {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
      {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},
      {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7},
      {SDL_SCANCODE_END, SDL_SCANCODE_KP_1},
      {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9},
      {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3},
      {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0},
      {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD},
  }};
  for (int i = 0; i < navigation_keys; ++i) {
    const Nav& nav = table[static_cast<std::size_t>(i)];
    if (sc == nav.key || (sc == nav.pad && !num_lock)) return pc_keys::navigation_key(i, shift);
  }
  return std::nullopt;
}

}  // namespace

KeyPress translate_key_press(SDL_Scancode sc, Uint16 mod) {
  using Action = KeyPress::Action;
  // AltGr (right Alt on many layouts) types characters, so only the left Alt is Alt here,
  // and Ctrl together with AltGr is no Ctrl either.
  const bool alt_gr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
  const bool alt = (mod & KMOD_LALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0 && !alt_gr;
  const bool shift_held = (mod & KMOD_SHIFT) != 0;
  const Shift shift = alt ? Shift::alt : ctrl ? Shift::control : shift_held ? Shift::shifted : plain;
  const auto key = [](Key k, bool swallow = false) { return KeyPress{Action::key, std::move(k), swallow}; };

  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT))
    return {Action::toggle_full_screen, {}, true};
  if ((sc == SDL_SCANCODE_C && ctrl && !alt) || (sc == SDL_SCANCODE_PAUSE && ctrl) ||
      sc == SDL_SCANCODE_CANCEL)
    return {Action::break_program, {}, true};

  if (auto code = function_key(sc, shift)) return key(extended(*code));
  if (auto code = navigation_key(sc, (mod & KMOD_NUM) != 0, shift)) return key(extended(*code));

  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return key(Key(1, ctrl ? '\n' : '\r'));
    case SDL_SCANCODE_ESCAPE:
      return key(Key(1, '\x1b'));
    case SDL_SCANCODE_BACKSPACE:
      return key(Key(1, ctrl ? '\x7f' : '\b'));
    case SDL_SCANCODE_TAB:
      return shift_held ? key(extended(15)) : key(Key(1, '\t'));
    default:
      break;
  }

  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    const int letter = sc - SDL_SCANCODE_A;
    if (alt) return key(extended(letter_scan_codes[letter]), true);
    if (ctrl) return key(Key(1, static_cast<char>(letter + 1)), true);
  }
  if (alt && sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
    return key(extended(alt_digit_key(sc - SDL_SCANCODE_1)), true);
  // Other Alt or Ctrl chords type nothing on the PC.
  if (alt || ctrl) return {Action::none, {}, true};
  return {};
}

Text translate_text_input(const char* utf8) {
  return utf8_to_cp437(std::string_view(utf8, std::strlen(utf8)));
}

}  // namespace pccon
