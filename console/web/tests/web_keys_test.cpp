// The browser's key presses as PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/web_keys.h"

namespace pccon {
namespace {

using Action = WebKeyPress::Action;

Key ext(int scan) { return Key{'\0', static_cast<char>(scan)}; }

struct Case {
  const char* code;
  const char* key;  // KeyboardEvent.key
  unsigned modifiers;
  Key expected;
};

TEST(WebKeys, PressesGiveTheirPcKeys) {
  const std::vector<Case> cases = {
      {"ArrowUp", "ArrowUp", 0, ext(72)},       {"ArrowDown", "ArrowDown", 0, ext(80)},
      {"ArrowLeft", "ArrowLeft", 0, ext(75)},   {"ArrowRight", "ArrowRight", 0, ext(77)},
      {"Home", "Home", 0, ext(71)},             {"End", "End", 0, ext(79)},
      {"PageUp", "PageUp", 0, ext(73)},         {"PageDown", "PageDown", 0, ext(81)},
      {"Insert", "Insert", 0, ext(82)},         {"Delete", "Delete", 0, ext(83)},
      {"F1", "F1", 0, ext(59)},                 {"F10", "F10", 0, ext(68)},
      {"F11", "F11", web_shift, ext(135)},      {"F12", "F12", web_shift, ext(136)},
      {"F1", "F1", web_shift, ext(84)},         {"F2", "F2", web_control, ext(95)},
      {"F3", "F3", web_alt, ext(106)},          {"F12", "F12", web_alt, ext(140)},
      {"ArrowLeft", "ArrowLeft", web_control, ext(115)},
      {"PageUp", "PageUp", web_control, ext(132)},
      {"Numpad8", "ArrowUp", 0, ext(72)},       // the keypad without Num Lock
      {"NumpadDecimal", "Delete", 0, ext(83)},
      {"Enter", "Enter", 0, Key(1, '\r')},      {"NumpadEnter", "Enter", 0, Key(1, '\r')},
      {"Enter", "Enter", web_control, Key(1, '\n')},
      {"Escape", "Escape", 0, Key(1, '\x1b')},  {"Backspace", "Backspace", 0, Key(1, '\b')},
      {"Tab", "Tab", 0, Key(1, '\t')},          {"Tab", "Tab", web_shift, ext(15)},
      {"KeyX", "x", web_alt, ext(45)},          // Alt+X ends the trainer
      {"KeyX", "≈", web_alt, ext(45)},          // whatever a Mac's Option makes of it
      {"KeyQ", "q", web_alt, ext(16)},          {"KeyM", "m", web_alt, ext(50)},
      {"Digit1", "1", web_alt, ext(120)},       {"Digit0", "0", web_alt, ext(129)},
      {"KeyA", "a", web_control, Key(1, '\x01')}, {"KeyZ", "z", web_control, Key(1, '\x1a')},
      // Characters come from what the layout typed: a German one here.
      {"KeyJ", "j", 0, Key(1, 'j')},            {"KeyJ", "J", web_shift, Key(1, 'J')},
      {"Quote", "ä", 0, Key(1, '\x84')},        {"Semicolon", "ö", 0, Key(1, '\x94')},
      {"BracketLeft", "ü", 0, Key(1, '\x81')},  {"Minus", "ß", 0, Key(1, '\xe1')},
      {"Quote", "Ä", web_shift, Key(1, '\x8e')},
      {"Comma", ",", 0, Key(1, ',')},           {"Slash", "-", 0, Key(1, '-')},
      {"Space", " ", 0, Key(1, ' ')},
      {"KeyQ", "@", web_alt_graph | web_control | web_alt, Key(1, '@')},  // AltGr+Q (Windows)
      {"KeyQ", "@", web_alt_graph, Key(1, '@')},
      {"Numpad7", "7", web_num_lock, Key(1, '7')},  // a digit with Num Lock
  };
  for (const Case& c : cases) {
    const WebKeyPress press = translate_web_key(c.code, c.key, c.modifiers);
    EXPECT_EQ(press.action, Action::key) << c.code << " " << c.key;
    EXPECT_EQ(press.key, c.expected) << c.code << " " << c.key << " modifiers " << c.modifiers;
    EXPECT_TRUE(press.keep_from_browser) << c.code;
  }
}

// What is no PC key: the browser keeps its own shortcuts and the lone modifiers.
TEST(WebKeys, OtherPressesStayTheBrowsers) {
  const std::vector<Case> cases = {
      {"ShiftLeft", "Shift", web_shift, {}},   {"AltLeft", "Alt", web_alt, {}},
      {"KeyR", "r", web_meta, {}},             // Cmd+R on a Mac
      {"Equal", "+", web_control, {}},         // zooming
      {"BracketRight", "Dead", 0, {}},         // a dead key: its character comes next
      {"KeyL", "Unidentified", 0, {}},
  };
  for (const Case& c : cases) {
    const WebKeyPress press = translate_web_key(c.code, c.key, c.modifiers);
    EXPECT_EQ(press.action, Action::none) << c.code << " " << c.key;
    EXPECT_FALSE(press.keep_from_browser) << c.code << " " << c.key;
  }
  // A character code page 437 lacks reaches the program as nothing, and not the page.
  const WebKeyPress euro = translate_web_key("KeyE", "€", web_alt_graph);
  EXPECT_EQ(euro.action, Action::none);
  EXPECT_TRUE(euro.keep_from_browser);
}

TEST(WebKeys, ChordsOfTheDisplay) {
  EXPECT_EQ(translate_web_key("Enter", "Enter", web_alt).action, Action::toggle_full_screen);
  EXPECT_EQ(translate_web_key("Pause", "Cancel", web_control).action, Action::break_program);
  // AltGr+C types a character on some layouts; it is no break.
  EXPECT_NE(translate_web_key("KeyC", "©", web_alt_graph | web_control).action,
            Action::break_program);
}

// The browser's own shortcuts stay the browser's: no key for the program, nothing kept
// from the browser. Ctrl+C (copy) in particular is no break in the browser.
TEST(WebKeys, BrowserShortcutsStayTheBrowsers) {
  const std::vector<Case> shortcuts = {
      {"KeyC", "c", web_control, {}},          {"KeyR", "r", web_control, {}},
      {"KeyR", "R", web_control | web_shift, {}},
      {"KeyL", "l", web_control, {}},          {"KeyF", "f", web_control, {}},
      {"KeyP", "p", web_control, {}},          {"F5", "F5", 0, {}},
      {"F5", "F5", web_control, {}},           {"F11", "F11", 0, {}},
      {"F12", "F12", 0, {}},                   {"ArrowLeft", "ArrowLeft", web_alt, {}},
      {"ArrowRight", "ArrowRight", web_alt, {}},
  };
  for (const Case& c : shortcuts) {
    const WebKeyPress press = translate_web_key(c.code, c.key, c.modifiers);
    EXPECT_EQ(press.action, Action::none) << c.code << " " << c.modifiers;
    EXPECT_FALSE(press.keep_from_browser) << c.code << " " << c.modifiers;
  }
  // Their neighbours still reach the program.
  EXPECT_EQ(translate_web_key("KeyX", "x", web_control).key, Key(1, '\x18'));
  EXPECT_EQ(translate_web_key("F4", "F4", 0).key, ext(62));
  EXPECT_EQ(translate_web_key("ArrowLeft", "ArrowLeft", 0).key, ext(75));
}

}  // namespace
}  // namespace pccon
