#include "web/web_keys.h"

#include <array>
#include <optional>

#include "core/pc_keys.h"

namespace pccon {

namespace {

using namespace pc_keys;

// "F1" .. "F12" as 0 .. 11.
std::optional<int> function_index(std::string_view code) {
  if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return std::nullopt;
  int n = 0;
  for (char ch : code.substr(1)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  if (n < 1 || n > 12) return std::nullopt;
  return n - 1;
}

std::optional<int> function_key(std::string_view code, Shift shift) {
  const auto index = function_index(code);
  if (!index) return std::nullopt;
  return pc_keys::function_key(*index, shift);
}

// The navigation block, and the keypad's keys when Num Lock is off.
std::optional<int> navigation_key(std::string_view code, bool num_lock, Shift shift) {
  struct Nav {
    std::string_view key;
    std::string_view pad;
  };
  // In the order of pc_keys::navigation_key.
  static constexpr std::array<Nav, navigation_keys> table = {{
      {"ArrowUp", "Numpad8"},
      {"ArrowDown", "Numpad2"},
      {"ArrowLeft", "Numpad4"},
      {"ArrowRight", "Numpad6"},
      {"Home", "Numpad7"},
      {"End", "Numpad1"},
      {"PageUp", "Numpad9"},
      {"PageDown", "Numpad3"},
      {"Insert", "Numpad0"},
      {"Delete", "NumpadDecimal"},
  }};
  for (int i = 0; i < navigation_keys; ++i) {
    const Nav& nav = table[static_cast<std::size_t>(i)];
    if (code == nav.key || (code == nav.pad && !num_lock)) return pc_keys::navigation_key(i, shift);
  }
  return std::nullopt;
}

// "KeyA" .. "KeyZ" as 0 .. 25; "Digit1" .. "Digit0" as 0 .. 9 (in the keyboard's order).
std::optional<int> letter_index(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return code[3] - 'A';
  return std::nullopt;
}
std::optional<int> digit_index(std::string_view code) {
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return code[5] == '0' ? 9 : code[5] - '1';
  return std::nullopt;
}

// The key is one typed character (not a name such as "Enter" or "Dead").
bool is_one_character(std::string_view key) {
  if (key.empty()) return false;
  std::size_t i = 0;
  decode_utf8(key, i);
  return i == key.size();
}

}  // namespace

WebKeyPress translate_web_key(std::string_view code, std::string_view key, unsigned modifiers) {
  using Action = WebKeyPress::Action;
  // The system's own chords (Cmd on a Mac, the Windows key) stay the browser's.
  if (modifiers & web_meta) return {};
  // AltGr types characters, so it is neither Alt nor Ctrl (browsers on Windows report it
  // as both).
  const bool alt_gr = (modifiers & web_alt_graph) != 0;
  const bool alt = (modifiers & web_alt) != 0 && !alt_gr;
  const bool ctrl = (modifiers & web_control) != 0 && !alt_gr;
  const bool shift_held = (modifiers & web_shift) != 0;
  const Shift shift = alt ? Shift::alt : ctrl ? Shift::control : shift_held ? Shift::shifted : plain;
  const auto pc_key = [](Key k) { return WebKeyPress{Action::key, std::move(k), true}; };

  if ((code == "Enter" || code == "NumpadEnter") && alt)
    return {Action::toggle_full_screen, {}, true};
  if ((code == "KeyC" && ctrl && !alt) || (code == "Pause" && ctrl) || code == "Cancel")
    return {Action::break_program, {}, true};

  if (auto scan = function_key(code, shift)) return pc_key(extended(*scan));
  if (auto scan = navigation_key(code, (modifiers & web_num_lock) != 0, shift))
    return pc_key(extended(*scan));

  if (code == "Enter" || code == "NumpadEnter") return pc_key(Key(1, ctrl ? '\n' : '\r'));
  if (code == "Escape") return pc_key(Key(1, '\x1b'));
  if (code == "Backspace") return pc_key(Key(1, ctrl ? '\x7f' : '\b'));
  if (code == "Tab") return shift_held ? pc_key(extended(15)) : pc_key(Key(1, '\t'));

  if (const auto letter = letter_index(code)) {
    if (alt) return pc_key(extended(letter_scan_codes[*letter]));
    if (ctrl) return pc_key(Key(1, static_cast<char>(*letter + 1)));
  }
  if (const auto digit = digit_index(code); digit && alt) return pc_key(extended(alt_digit_key(*digit)));
  // Other Alt or Ctrl chords type nothing on the PC; the browser may have them (zoom...).
  if (alt || ctrl) return {};

  if (is_one_character(key)) {
    const Text typed = utf8_to_cp437(key);
    if (typed.empty()) return {Action::none, {}, true};  // a character the PC lacks
    return pc_key(typed);
  }
  return {};
}

}  // namespace pccon
