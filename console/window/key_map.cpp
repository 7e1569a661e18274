#include "window/key_map.h"

#include <cstring>
#include <optional>

#include "core/pc_keys.h"

namespace pccon {

namespace {

using pc_keys::Keycap;

// The PC key at an SDL scan code; the keypad's navigation keys count only without Num Lock.
std::optional<Keycap> keycap_at(SDL_Scancode sc, bool num_lock) {
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return pc_keys::function_key(sc - SDL_SCANCODE_F1 + 1);
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return pc_keys::letter_key(sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return pc_keys::digit_key(sc - SDL_SCANCODE_1);
  struct Place {
    SDL_Scancode key;
    Keycap keycap;
    bool keypad;  // a navigation key of the keypad
  };
  static constexpr Place places[] = {
      {SDL_SCANCODE_ESCAPE, Keycap::escape, false},   {SDL_SCANCODE_BACKSPACE, Keycap::backspace, false},
      {SDL_SCANCODE_TAB, Keycap::tab, false},         {SDL_SCANCODE_RETURN, Keycap::enter, false},
      {SDL_SCANCODE_KP_ENTER, Keycap::enter, false},  {SDL_SCANCODE_MINUS, Keycap::minus, false},
      {SDL_SCANCODE_EQUALS, Keycap::equals, false},
      {SDL_SCANCODE_UP, Keycap::up, false},           {SDL_SCANCODE_KP_8, Keycap::up, true},
      {SDL_SCANCODE_DOWN, Keycap::down, false},       {SDL_SCANCODE_KP_2, Keycap::down, true},
      {SDL_SCANCODE_LEFT, Keycap::left, false},       {SDL_SCANCODE_KP_4, Keycap::left, true},
      {SDL_SCANCODE_RIGHT, Keycap::right, false},     {SDL_SCANCODE_KP_6, Keycap::right, true},
      {SDL_SCANCODE_HOME, Keycap::home, false},       {SDL_SCANCODE_KP_7, Keycap::home, true},
      {SDL_SCANCODE_END, Keycap::end, false},         {SDL_SCANCODE_KP_1, Keycap::end, true},
      {SDL_SCANCODE_PAGEUP, Keycap::page_up, false},  {SDL_SCANCODE_KP_9, Keycap::page_up, true},
      {SDL_SCANCODE_PAGEDOWN, Keycap::page_down, false}, {SDL_SCANCODE_KP_3, Keycap::page_down, true},
      {SDL_SCANCODE_INSERT, Keycap::insert, false},   {SDL_SCANCODE_KP_0, Keycap::insert, true},
      {SDL_SCANCODE_DELETE, Keycap::del, false},      {SDL_SCANCODE_KP_PERIOD, Keycap::del, true},
  };
  for (const Place& place : places)
    if (sc == place.key && !(place.keypad && num_lock)) return place.keycap;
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
  const pc_keys::Shift shift = pc_keys::shift_state((mod & KMOD_SHIFT) != 0, ctrl, alt);

  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT))
    return {Action::toggle_full_screen, {}, true};
  if ((sc == SDL_SCANCODE_C && ctrl && !alt) || (sc == SDL_SCANCODE_PAUSE && ctrl) ||
      sc == SDL_SCANCODE_CANCEL)
    return {Action::break_program, {}, true};

  const auto keycap = keycap_at(sc, (mod & KMOD_NUM) != 0);
  // A character key with Alt or Ctrl types its character too, which must not arrive again.
  const bool swallow = (alt || ctrl) && (!keycap || pc_keys::types_character(*keycap));
  if (keycap) {
    const pc_keys::Code code = pc_keys::code(*keycap, shift);
    if (code.is_key()) return {Action::key, code.key(), swallow};
  }
  // The character arrives as text input; other Alt or Ctrl chords type nothing on the PC.
  return {Action::none, {}, swallow};
}

Text translate_text_input(const char* utf8) {
  return utf8_to_cp437(std::string_view(utf8, std::strlen(utf8)));
}

}  // namespace pccon
