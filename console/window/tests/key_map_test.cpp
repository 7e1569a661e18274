// The desktop keyboard's presses as PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/key_map.h"

namespace pccon {
namespace {

using Action = KeyPress::Action;

// Builds the two-character key of a press that types nothing: a zero, then the code. Codes above
// 127 keep their byte value through the cast, so 134 for F12 is '\x86'.
Key ext(int scan) { return Key{'\0', static_cast<char>(scan)}; }

// The modifier selects among several codes for one key, so F1 is 59 alone but 84 with Shift. The
// digit rows also pin the order of the scan codes, where 0 follows 9: Alt+1 gives 120 and Alt+0,
// nine places on, gives 129. Ctrl with a letter gives its place in the alphabet, 1 for A and 26
// for Z.
TEST(KeyMap, PressesWithoutACharacter) {
  struct Case {
    SDL_Scancode scancode;
    Uint16 mod;
    Key key;
  };
  const std::vector<Case> cases = {
      {SDL_SCANCODE_UP, 0, ext(72)},          {SDL_SCANCODE_DOWN, 0, ext(80)},
      {SDL_SCANCODE_LEFT, 0, ext(75)},        {SDL_SCANCODE_RIGHT, 0, ext(77)},
      {SDL_SCANCODE_HOME, 0, ext(71)},        {SDL_SCANCODE_END, 0, ext(79)},
      {SDL_SCANCODE_PAGEUP, 0, ext(73)},      {SDL_SCANCODE_PAGEDOWN, 0, ext(81)},
      {SDL_SCANCODE_INSERT, 0, ext(82)},      {SDL_SCANCODE_DELETE, 0, ext(83)},
      {SDL_SCANCODE_F1, 0, ext(59)},          {SDL_SCANCODE_F10, 0, ext(68)},
      {SDL_SCANCODE_F11, 0, ext(133)},        {SDL_SCANCODE_F12, 0, ext(134)},
      {SDL_SCANCODE_F1, KMOD_LSHIFT, ext(84)}, {SDL_SCANCODE_F2, KMOD_LCTRL, ext(95)},
      {SDL_SCANCODE_F3, KMOD_LALT, ext(106)}, {SDL_SCANCODE_F12, KMOD_LALT, ext(140)},
      {SDL_SCANCODE_LEFT, KMOD_RCTRL, ext(115)}, {SDL_SCANCODE_PAGEUP, KMOD_LCTRL, ext(132)},
      {SDL_SCANCODE_KP_8, 0, ext(72)},        // keypad without Num Lock
      {SDL_SCANCODE_KP_PERIOD, 0, ext(83)},
      {SDL_SCANCODE_RETURN, 0, Key(1, '\r')}, {SDL_SCANCODE_KP_ENTER, 0, Key(1, '\r')},
      {SDL_SCANCODE_ESCAPE, 0, Key(1, '\x1b')}, {SDL_SCANCODE_BACKSPACE, 0, Key(1, '\b')},
      {SDL_SCANCODE_TAB, 0, Key(1, '\t')},    {SDL_SCANCODE_TAB, KMOD_LSHIFT, ext(15)},
      {SDL_SCANCODE_X, KMOD_LALT, ext(45)},   // Alt+X ends the trainer
      {SDL_SCANCODE_Q, KMOD_LALT, ext(16)},   {SDL_SCANCODE_M, KMOD_LALT, ext(50)},
      {SDL_SCANCODE_1, KMOD_LALT, ext(120)},  {SDL_SCANCODE_0, KMOD_LALT, ext(129)},
      {SDL_SCANCODE_A, KMOD_LCTRL, Key(1, '\x01')}, {SDL_SCANCODE_Z, KMOD_RCTRL, Key(1, '\x1a')},
  };
  for (const Case& c : cases) {
    const KeyPress press = translate_key_press(c.scancode, c.mod);
    EXPECT_EQ(press.action, Action::key) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(press.key, c.key) << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
  }
}

TEST(KeyMap, CharacterKeysLeaveTheirCharacterToTheTextInput) {
  struct Case {
    SDL_Scancode scancode;
    Uint16 mod;
    bool swallow;  // Alt or Ctrl already made a key of it
  };
  // The right Alt and the mode key cancel Ctrl in the translation, so a chord that includes them
  // still leaves its text to arrive. The keypad 8 with Num Lock matches no navigation key and is
  // left to the text input in the same way.
  const std::vector<Case> cases = {
      {SDL_SCANCODE_A, 0, false},
      {SDL_SCANCODE_A, KMOD_LSHIFT, false},
      {SDL_SCANCODE_KP_8, KMOD_NUM, false},            // a digit with Num Lock
      {SDL_SCANCODE_Q, KMOD_RALT, false},              // AltGr+Q types @ on a German layout
      {SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT, false}, // ... where AltGr comes as Ctrl+Alt
      {SDL_SCANCODE_MINUS, KMOD_MODE, false},
      {SDL_SCANCODE_X, KMOD_LALT, true},
      {SDL_SCANCODE_MINUS, KMOD_LCTRL, true},
  };
  for (const Case& c : cases) {
    const KeyPress press = translate_key_press(c.scancode, c.mod);
    EXPECT_EQ(press.swallow_text, c.swallow) << SDL_GetScancodeName(c.scancode) << " " << c.mod;
    // The action is checked just for presses whose text is kept. A swallowed press may carry a
    // key, as Alt+X does, but its text is held back whether or not the chord has a code.
    if (!c.swallow) {
      EXPECT_EQ(press.action, Action::none) << SDL_GetScancodeName(c.scancode);
    }
  }
}

TEST(KeyMap, BreakAndFullScreen) {
  EXPECT_EQ(translate_key_press(SDL_SCANCODE_C, KMOD_LCTRL).action, Action::break_program);
  EXPECT_EQ(translate_key_press(SDL_SCANCODE_PAUSE, KMOD_RCTRL).action, Action::break_program);
  // The right Alt without Ctrl must not break the program, since it may be typing a character.
  EXPECT_EQ(translate_key_press(SDL_SCANCODE_C, KMOD_RALT).action, Action::none);
  EXPECT_EQ(translate_key_press(SDL_SCANCODE_RETURN, KMOD_LALT).action, Action::toggle_full_screen);
  // Full screen accepts either Alt, unlike the key codes, where the right one doesn't count as
  // Alt.
  EXPECT_EQ(translate_key_press(SDL_SCANCODE_RETURN, KMOD_RALT).action, Action::toggle_full_screen);
}

TEST(KeyMap, TextInputBecomesCodePage437Keys) {
  struct Case {
    const char* utf8;
    std::string keys;
  };
  // The expected strings hold one byte per character, however many bytes its UTF-8 form takes: the
  // two bytes of ä become the single 0x84. One event may carry several characters, and one that
  // has no code yields an empty result.
  const std::vector<Case> cases = {
      {"a", "a"},
      {"ä", "\x84"},
      {"Ö", "\x99"},
      {"ß", "\xE1"},
      {"é", "\x82"},
      {"@", "@"},
      {"µ", "\xE6"},
      {"€", ""},  // not in the code page
      {"ab", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(translate_text_input(c.utf8), c.keys) << c.utf8;
}

}  // namespace
}  // namespace pccon
