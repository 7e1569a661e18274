#include "web/web_keys.h"

#include <optional>

#include "core/pc_keys.h"

namespace pccon {

namespace {

using pc_keys::Keycap;

// The PC key at a KeyboardEvent.code; the keypad's navigation keys count only without Num
// Lock.
std::optional<Keycap> keycap_at(std::string_view code, bool num_lock) {
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    // "F1" .. "F12"
    int n = 0;
    for (char ch : code.substr(1)) {
      if (ch < '0' || ch > '9') return std::nullopt;
      n = n * 10 + (ch - '0');
    }
    if (n < 1 || n > 12) return std::nullopt;
    return pc_keys::function_key(n);
  }
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return pc_keys::letter_key(code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return pc_keys::digit_key(code[5] == '0' ? 9 : code[5] - '1');
  struct Place {
    std::string_view code;
    Keycap keycap;
    bool keypad;  // a navigation key of the keypad
  };
  static constexpr Place places[] = {
      {"Escape", Keycap::escape, false},     {"Backspace", Keycap::backspace, false},
      {"Tab", Keycap::tab, false},           {"Enter", Keycap::enter, false},
      {"NumpadEnter", Keycap::enter, false}, {"Minus", Keycap::minus, false},
      {"Equal", Keycap::equals, false},
      {"ArrowUp", Keycap::up, false},        {"Numpad8", Keycap::up, true},
      {"ArrowDown", Keycap::down, false},    {"Numpad2", Keycap::down, true},
      {"ArrowLeft", Keycap::left, false},    {"Numpad4", Keycap::left, true},
      {"ArrowRight", Keycap::right, false},  {"Numpad6", Keycap::right, true},
      {"Home", Keycap::home, false},         {"Numpad7", Keycap::home, true},
      {"End", Keycap::end, false},           {"Numpad1", Keycap::end, true},
      {"PageUp", Keycap::page_up, false},    {"Numpad9", Keycap::page_up, true},
      {"PageDown", Keycap::page_down, false}, {"Numpad3", Keycap::page_down, true},
      {"Insert", Keycap::insert, false},     {"Numpad0", Keycap::insert, true},
      {"Delete", Keycap::del, false},        {"NumpadDecimal", Keycap::del, true},
  };
  for (const Place& place : places)
    if (code == place.code && !(place.keypad && num_lock)) return place.keycap;
  return std::nullopt;
}

// The key is one typed character (not a name such as "Enter" or "Dead").
bool is_one_character(std::string_view key) {
  if (key.empty()) return false;
  std::size_t i = 0;
  decode_utf8(key, i);
  return i == key.size();
}

// The browser's own shortcuts that none of the programs reads: the page leaves them to the
// browser (copy, reload, address bar, find, print, developer tools, full screen, back and
// forward). A break is Ctrl+Pause, so a child's copy shortcut cannot end the trainer.
bool browser_shortcut(std::string_view code, bool ctrl, bool alt, bool shift) {
  if (ctrl && !alt && (code == "KeyC" || code == "KeyR" || code == "KeyL" || code == "KeyF" ||
                       code == "KeyP"))
    return true;
  if (code == "F5" && !alt) return true;  // also Ctrl+F5, Shift+F5: reload
  if ((code == "F11" || code == "F12") && !alt && !ctrl && !shift) return true;
  return alt && !ctrl && (code == "ArrowLeft" || code == "ArrowRight");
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
  const pc_keys::Shift shift = pc_keys::shift_state((modifiers & web_shift) != 0, ctrl, alt);

  if ((code == "Enter" || code == "NumpadEnter") && alt)
    return {Action::toggle_full_screen, {}, true};
  if ((code == "Pause" && ctrl) || code == "Cancel") return {Action::break_program, {}, true};
  if (browser_shortcut(code, ctrl, alt, (modifiers & web_shift) != 0)) return {};

  if (const auto keycap = keycap_at(code, (modifiers & web_num_lock) != 0)) {
    const pc_keys::Code pc_code = pc_keys::code(*keycap, shift);
    if (pc_code.is_key()) return {Action::key, pc_code.key(), true};
  }
  // Other Alt or Ctrl chords type nothing on the PC; the browser may have them (zoom...).
  if (alt || ctrl) return {};

  if (is_one_character(key)) {
    const Text typed = utf8_to_cp437(key);
    if (typed.empty()) return {Action::none, {}, true};  // a character the PC lacks
    return {Action::key, typed, true};
  }
  return {};
}

}  // namespace pccon
