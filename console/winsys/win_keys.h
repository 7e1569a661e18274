// The keys of a Windows keyboard as the PC's key codes, for the console and the window:
// Windows tells each key by its scan code (the key's place, the PC's own numbering) and
// the character the keyboard layout makes of it (ä ö ü ß on a German one). Keys that type
// no character, and every key with Ctrl or Alt, take their codes from the one key table
// (core/pc_keys.h) by the key's place.
#pragma once

#include <optional>

#include "core/keys.h"

namespace pccon {

struct WindowsKey {
  unsigned scan = 0;        // the scan code (set 1), without the extended prefix
  bool extended = false;    // the key of the extended block (arrows, Insert ... beside)
  char32_t character = 0;   // what the layout types with it, 0 for none
  bool shift = false;
  bool control = false;     // a Ctrl key (not the one that AltGr implies)
  bool alt = false;         // the left Alt key, or the right one where it is no AltGr
};

// The PC's code of a key press; none for a key the PC had no code for (Shift alone, a
// character outside code page 437).
std::optional<Key> pc_key(const WindowsKey& key);

}  // namespace pccon
