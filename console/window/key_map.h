// The desktop keyboard as the PC's: keys that type no character come by their position
// (SDL scan code) as PC key codes; characters come from the text the layout typed, so a
// German layout gives its umlauts, ß and AltGr characters as code-page-437 keys.
#pragma once

#include <SDL.h>

#include "core/keys.h"

namespace pccon {

struct KeyPress {
  enum class Action { none, key, toggle_full_screen, break_program };
  Action action = Action::none;
  Key key;  // for Action::key
  // The press typed a character that must not arrive a second time as text (Alt or Ctrl
  // with a character key).
  bool swallow_text = false;
};

// What a key press means. Character keys without Alt or Ctrl give Action::none: their
// character arrives as text input.
KeyPress translate_key_press(SDL_Scancode scancode, Uint16 modifiers);

// The keys of a text-input event: one per character code page 437 has, others dropped.
Text translate_text_input(const char* utf8);

}  // namespace pccon
