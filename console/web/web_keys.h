// The browser's keyboard as the PC's: keys that type no character come by their position
// (KeyboardEvent.code) as PC key codes; characters come from what the layout typed
// (KeyboardEvent.key), so a German layout gives ä ö ü ß and its AltGr characters.
#pragma once

#include <string_view>

#include "core/keys.h"

namespace pccon {

// KeyboardEvent's modifier state, as bits.
enum WebModifier : unsigned {
  web_shift = 1,
  web_control = 2,
  web_alt = 4,
  web_meta = 8,
  web_alt_graph = 16,
  web_num_lock = 32,
};

struct WebKeyPress {
  enum class Action { none, key, toggle_full_screen, break_program };
  Action action = Action::none;
  Key key;  // for Action::key
  // The page keeps the browser from acting on the press (scrolling, its own shortcuts).
  bool keep_from_browser = false;
};

// What a key press means: `code` and `key` as KeyboardEvent gives them.
WebKeyPress translate_web_key(std::string_view code, std::string_view key, unsigned modifiers);

}  // namespace pccon
