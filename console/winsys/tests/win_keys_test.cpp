// The Windows keyboard's keys as the PC's codes (the Windows console's and window's map).
#include <gtest/gtest.h>

#include "winsys/win_keys.h"

namespace pccon {
namespace {

// The two-byte form of a key without a character: a zero byte, then the code. Codes above 127 wrap
// into a char, so 133 is stored as the byte 0x85. The braces keep the leading zero, which a C
// string would end at.
std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// One key press and the bytes expected for it; nullopt means that the press types nothing.
struct Case {
  const char* name;
  WindowsKey key;
  std::optional<std::string> code;
};

// Each row goes through pc_key alone, with no keyboard or window. Rows that share a scan code show
// what decides between them: 72 gives the arrow's code without a character but "8" with one, and
// 39 types the umlaut until Alt is held.
TEST(WindowsKeys, ScanCodesAndCharactersBecomeThePcsCodes) {
  // The second byte is often not the scan code: F1 keeps 59, but Shift+F1 expects 84 and F11, scan
  // code 87, expects 133. With Alt the key's place counts, so scan code 21 expects 21 although the
  // layout types z.
  const Case cases[] = {
      {"letter", {.scan = 30, .character = U'a'}, "a"},
      {"umlaut of a German layout", {.scan = 39, .character = U'ö'}, "\x94"},
      {"sharp s", {.scan = 12, .character = U'ß'}, "\xE1"},
      {"AltGr's @ (the caller takes AltGr for neither Ctrl nor Alt)", {.scan = 16, .character = U'@'}, "@"},
      {"Enter", {.scan = 28, .character = U'\r'}, "\r"},
      {"Escape", {.scan = 1, .character = 0x1B}, "\x1B"},
      {"Ctrl+letter", {.scan = 46, .character = 3, .control = true}, "\x03"},
      {"outside code page 437", {.scan = 18, .character = U'€'}, std::nullopt},
      {"Alt+X", {.scan = 45, .character = U'x', .alt = true}, extended(45)},
      {"Alt+1", {.scan = 2, .character = U'1', .alt = true}, extended(120)},
      {"Shift+Tab", {.scan = 15, .character = U'\t', .shift = true}, extended(15)},
      {"F1", {.scan = 59}, extended(59)},
      {"Shift+F1", {.scan = 59, .shift = true}, extended(84)},
      {"Ctrl+F10", {.scan = 68, .control = true}, extended(103)},
      {"Alt+F4", {.scan = 62, .alt = true}, extended(107)},
      {"F11", {.scan = 87}, extended(133)},
      {"F12", {.scan = 88}, extended(134)},
      {"arrow up", {.scan = 72, .extended = true}, extended(72)},
      {"keypad 8 without Num Lock", {.scan = 72}, extended(72)},
      {"keypad 8 with Num Lock types 8", {.scan = 72, .character = U'8'}, "8"},
      {"Ctrl+Left", {.scan = 75, .extended = true, .control = true}, extended(115)},
      {"Ctrl+Page Up", {.scan = 73, .extended = true, .control = true}, extended(132)},
      {"Delete", {.scan = 83, .extended = true}, extended(83)},
      {"Ctrl+Up", {.scan = 72, .extended = true, .control = true}, extended(141)},
      {"Alt+Backspace", {.scan = 14, .character = 8, .alt = true}, extended(14)},
      {"Ctrl+Enter", {.scan = 28, .character = 10, .control = true}, "\n"},
      {"Z of a German layout (Y's place)", {.scan = 21, .character = U'z'}, "z"},
      {"Alt with the German Z: the place's code", {.scan = 21, .character = U'z', .alt = true}, extended(21)},
      {"Alt+ö: no code", {.scan = 39, .character = U'ö', .alt = true}, std::nullopt},
      {"keypad Enter", {.scan = 28, .extended = true, .character = U'\r'}, "\r"},
      {"Shift alone", {.scan = 42, .shift = true}, std::nullopt},
      {"Alt alone", {.scan = 56, .alt = true}, std::nullopt},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(pc_key(c.key), c.code) << c.name;
}

}  // namespace
}  // namespace pccon
