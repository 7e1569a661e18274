// One key with the same modifiers gives the same PC code in every display: the terminal
// (its bytes made by libvterm's key encoder, an encoder of its own, then decoded), the
// window (by SDL scan code), the browser (by KeyboardEvent.code and .key) and the headless
// key script (by name). The expected codes are the PC enhanced keyboard's.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "headless/key_script.h"
#include "core/keys.h"
#include "terminal/key_decoder.h"
#include "web/web_keys.h"

#ifdef PCCON_KEY_TABLE_TEST_VTERM
#include <vterm.h>
#endif
#ifdef PCCON_KEY_TABLE_TEST_WINDOW
#include "window/key_map.h"
#endif

namespace pccon {
namespace {

Key ext(int scan) { return Key{'\0', static_cast<char>(scan)}; }
Key ch(int code) { return Key(1, static_cast<char>(code)); }

// The keys of the cases, with how each display names them.
struct KeyNames {
  const char* what;
  int vterm_key;       // a VTermKey, or 0 for a character key
  char32_t character;  // for a character key: what libvterm types
  int sdl_scancode;    // an SDL_Scancode
  const char* code;    // KeyboardEvent.code
  const char* key;     // KeyboardEvent.key without modifiers
};

// VTermKey and SDL_Scancode numbers, so that the table stands without either header (checked
// against them at the end).
constexpr int vt_enter = 1, vt_tab = 2, vt_backspace = 3, vt_escape = 4, vt_up = 5, vt_down = 6,
              vt_left = 7, vt_right = 8, vt_ins = 9, vt_del = 10, vt_home = 11, vt_end = 12,
              vt_pageup = 13, vt_pagedown = 14, vt_function_0 = 256;
constexpr int sdl_a = 4, sdl_x = 27, sdl_z = 29, sdl_1 = 30, sdl_2 = 31, sdl_6 = 35, sdl_0 = 39,
              sdl_return = 40, sdl_escape = 41, sdl_backspace = 42, sdl_tab = 43, sdl_minus = 45,
              sdl_equals = 46, sdl_f1 = 58, sdl_f10 = 67, sdl_f11 = 68, sdl_f12 = 69,
              sdl_insert = 73, sdl_home = 74, sdl_pageup = 75, sdl_delete = 76, sdl_end = 77,
              sdl_pagedown = 78, sdl_right = 79, sdl_left = 80, sdl_down = 81, sdl_up = 82;

const KeyNames up{"Up", vt_up, 0, sdl_up, "ArrowUp", "ArrowUp"};
const KeyNames down{"Down", vt_down, 0, sdl_down, "ArrowDown", "ArrowDown"};
const KeyNames left{"Left", vt_left, 0, sdl_left, "ArrowLeft", "ArrowLeft"};
const KeyNames right{"Right", vt_right, 0, sdl_right, "ArrowRight", "ArrowRight"};
const KeyNames home{"Home", vt_home, 0, sdl_home, "Home", "Home"};
const KeyNames end{"End", vt_end, 0, sdl_end, "End", "End"};
const KeyNames page_up{"PgUp", vt_pageup, 0, sdl_pageup, "PageUp", "PageUp"};
const KeyNames page_down{"PgDn", vt_pagedown, 0, sdl_pagedown, "PageDown", "PageDown"};
const KeyNames insert{"Ins", vt_ins, 0, sdl_insert, "Insert", "Insert"};
const KeyNames del{"Del", vt_del, 0, sdl_delete, "Delete", "Delete"};
const KeyNames f1{"F1", vt_function_0 + 1, 0, sdl_f1, "F1", "F1"};
const KeyNames f10{"F10", vt_function_0 + 10, 0, sdl_f10, "F10", "F10"};
const KeyNames f11{"F11", vt_function_0 + 11, 0, sdl_f11, "F11", "F11"};
const KeyNames f12{"F12", vt_function_0 + 12, 0, sdl_f12, "F12", "F12"};
const KeyNames enter{"Enter", vt_enter, 0, sdl_return, "Enter", "Enter"};
const KeyNames escape{"Esc", vt_escape, 0, sdl_escape, "Escape", "Escape"};
const KeyNames backspace{"Backspace", vt_backspace, 0, sdl_backspace, "Backspace", "Backspace"};
const KeyNames tab{"Tab", vt_tab, 0, sdl_tab, "Tab", "Tab"};
const KeyNames key_a{"A", 0, 'a', sdl_a, "KeyA", "a"};
const KeyNames key_x{"X", 0, 'x', sdl_x, "KeyX", "x"};
const KeyNames key_z{"Z", 0, 'z', sdl_z, "KeyZ", "z"};
const KeyNames digit_1{"1", 0, '1', sdl_1, "Digit1", "1"};
const KeyNames digit_2{"2", 0, '2', sdl_2, "Digit2", "2"};
const KeyNames digit_6{"6", 0, '6', sdl_6, "Digit6", "6"};
const KeyNames digit_0{"0", 0, '0', sdl_0, "Digit0", "0"};
const KeyNames minus{"-", 0, '-', sdl_minus, "Minus", "-"};
const KeyNames equals{"=", 0, '=', sdl_equals, "Equal", "="};

enum Modifier : unsigned { none = 0, shift = 1, alt = 2, ctrl = 4 };  // as libvterm counts them

// Displays that have a chord of their own, or cannot tell it from another.
enum Display : unsigned { terminal = 1, window = 2, browser = 4 };

struct Case {
  const KeyNames& names;
  unsigned modifiers;
  Key expected;
  const char* script = nullptr;  // the key script's name for it, if it has one
  unsigned not_in = 0;           // displays left out (Display bits)
};

// clang-format off
const std::vector<Case> cases = {
    // The navigation block with each modifier.
    {up, none, ext(72), "<Up>"},      {up, shift, ext(72)},      {up, ctrl, ext(141)},      {up, alt, ext(152)},
    {down, none, ext(80), "<Down>"},  {down, shift, ext(80)},    {down, ctrl, ext(145)},    {down, alt, ext(160)},
    {left, none, ext(75), "<Left>"},  {left, ctrl, ext(115)},
    {left, alt, ext(155), nullptr, browser},  // the browser's Back
    {right, none, ext(77), "<Right>"}, {right, ctrl, ext(116)},
    {right, alt, ext(157), nullptr, browser},  // the browser's Forward
    {home, none, ext(71), "<Home>"},  {home, ctrl, ext(119)},    {home, alt, ext(151)},
    {end, none, ext(79), "<End>"},    {end, ctrl, ext(117)},     {end, alt, ext(159)},
    {page_up, none, ext(73), "<PgUp>"}, {page_up, ctrl, ext(132)}, {page_up, alt, ext(153)},
    {page_down, none, ext(81), "<PgDn>"}, {page_down, ctrl, ext(118)}, {page_down, alt, ext(161)},
    {insert, none, ext(82), "<Ins>"}, {insert, shift, ext(82)},  {insert, ctrl, ext(146)},  {insert, alt, ext(162)},
    {del, none, ext(83), "<Del>"},    {del, ctrl, ext(147)},     {del, alt, ext(163)},
    // Alt counts before Ctrl, Ctrl before Shift.
    {up, ctrl | alt, ext(152)},       {home, ctrl | shift, ext(119)},
    // Function keys.
    {f1, none, ext(59), "<F1>"},      {f1, shift, ext(84)},      {f1, ctrl, ext(94)},       {f1, alt, ext(104)},
    {f10, none, ext(68), "<F10>"},    {f10, shift, ext(93)},     {f10, ctrl, ext(103)},     {f10, alt, ext(113)},
    {f11, none, ext(133), "<F11>", browser},  // the browser's full screen
    {f11, shift, ext(135)},           {f11, ctrl, ext(137)},     {f11, alt, ext(139)},
    {f12, none, ext(134), "<F12>", browser},  // the browser's developer tools
    {f12, shift, ext(136)},           {f12, ctrl, ext(138)},     {f12, alt, ext(140)},
    {f1, ctrl | alt, ext(104)},
    // The keys with a control character.
    {enter, none, ch(13), "<Enter>"}, {enter, shift, ch(13)},    {enter, ctrl, ch(10)},
    {enter, alt, ext(28), nullptr, window | browser},  // their full-screen chord
    {escape, none, ch(27), "<Esc>"},  {escape, ctrl, ch(27)},
    {escape, alt, ext(1), nullptr, terminal},  // ESC ESC: Escape typed twice
    {backspace, none, ch(8), "<Backspace>"}, {backspace, shift, ch(8)}, {backspace, ctrl, ch(127)},
    {backspace, alt, ext(14)},
    {tab, none, ch(9), "<Tab>"},      {tab, shift, ext(15)},     {tab, ctrl, ext(148)},     {tab, alt, ext(165)},
    // Letters and the digit row with Ctrl and Alt.
    {key_x, alt, ext(45), "<Alt-X>"}, {key_x, alt | shift, ext(45)}, {key_x, alt | ctrl, ext(45)},
    {key_a, alt, ext(30)},            {key_a, ctrl, ch(1)},      {key_z, alt, ext(44)},
    {key_z, ctrl, ch(26), nullptr, terminal},  // its suspend key
    {digit_1, alt, ext(120)},         {digit_0, alt, ext(129)},  {minus, alt, ext(130)},    {equals, alt, ext(131)},
    {digit_2, ctrl, ext(3)},          {digit_6, ctrl, ch(30)},   {minus, ctrl, ch(31)},
};
// clang-format on

std::string describe(const Case& c) {
  std::string text;
  if (c.modifiers & shift) text += "Shift+";
  if (c.modifiers & ctrl) text += "Ctrl+";
  if (c.modifiers & alt) text += "Alt+";
  return text + c.names.what;
}

#ifdef PCCON_KEY_TABLE_TEST_VTERM
// What a terminal sends for the chord, by libvterm's key encoder.
std::string terminal_bytes(const Case& c) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  vterm_state_reset(vterm_obtain_state(vt), 1);
  const auto mod = static_cast<VTermModifier>(c.modifiers);
  if (c.names.vterm_key) vterm_keyboard_key(vt, static_cast<VTermKey>(c.names.vterm_key), mod);
  else vterm_keyboard_unichar(vt, static_cast<uint32_t>(c.names.character), mod);
  std::string bytes(64, '\0');
  bytes.resize(vterm_output_read(vt, bytes.data(), bytes.size()));
  vterm_free(vt);
  return bytes;
}
#endif

TEST(KeyTable, TheTerminalDecodesWhatLibvtermEncodes) {
#ifdef PCCON_KEY_TABLE_TEST_VTERM
  for (const Case& c : cases) {
    if (c.not_in & terminal) continue;
    const std::string bytes = terminal_bytes(c);
    terminal::KeyDecoder decoder;
    const auto now = std::chrono::steady_clock::now();
    decoder.feed(bytes, now);
    decoder.expire(now + terminal::KeyDecoder::escape_timeout);
    std::vector<Key> keys;
    for (const auto& input : decoder.take())
      if (input.kind == terminal::TerminalInput::Kind::key) keys.push_back(input.key);
    EXPECT_EQ(keys, std::vector<Key>{c.expected}) << describe(c) << " sent as " << testing::PrintToString(bytes);
  }
#else
  GTEST_SKIP() << "built without libvterm";
#endif
}

TEST(KeyTable, TheWindowMapsSdlKeys) {
#ifdef PCCON_KEY_TABLE_TEST_WINDOW
  for (const Case& c : cases) {
    if (c.not_in & window) continue;
    Uint16 mod = 0;
    if (c.modifiers & shift) mod |= KMOD_LSHIFT;
    if (c.modifiers & ctrl) mod |= KMOD_LCTRL;
    if (c.modifiers & alt) mod |= KMOD_LALT;
    const KeyPress press = translate_key_press(static_cast<SDL_Scancode>(c.names.sdl_scancode), mod);
    EXPECT_EQ(press.action, KeyPress::Action::key) << describe(c);
    EXPECT_EQ(press.key, c.expected) << describe(c);
  }
#else
  GTEST_SKIP() << "built without the window";
#endif
}

TEST(KeyTable, TheBrowserMapsKeyboardEvents) {
  for (const Case& c : cases) {
    if (c.not_in & browser) continue;
    unsigned modifiers = 0;
    if (c.modifiers & shift) modifiers |= web_shift;
    if (c.modifiers & ctrl) modifiers |= web_control;
    if (c.modifiers & alt) modifiers |= web_alt;
    const WebKeyPress press = translate_web_key(c.names.code, c.names.key, modifiers);
    EXPECT_EQ(press.action, WebKeyPress::Action::key) << describe(c);
    EXPECT_EQ(press.key, c.expected) << describe(c);
  }
}

TEST(KeyTable, TheKeyScriptNamesTheSameCodes) {
  for (const Case& c : cases) {
    if (!c.script) continue;
    const std::vector<ScriptItem> items = parse_key_script(c.script);
    ASSERT_EQ(items.size(), 1u) << c.script;
    ASSERT_TRUE(std::holds_alternative<ScriptKey>(items[0])) << c.script;
    EXPECT_EQ(std::get<ScriptKey>(items[0]).key, c.expected) << c.script;
  }
}

#ifdef PCCON_KEY_TABLE_TEST_WINDOW
// The test's own scan code numbers are SDL's.
static_assert(sdl_a == SDL_SCANCODE_A && sdl_x == SDL_SCANCODE_X && sdl_1 == SDL_SCANCODE_1 &&
              sdl_0 == SDL_SCANCODE_0 && sdl_minus == SDL_SCANCODE_MINUS &&
              sdl_equals == SDL_SCANCODE_EQUALS && sdl_f12 == SDL_SCANCODE_F12 &&
              sdl_return == SDL_SCANCODE_RETURN && sdl_tab == SDL_SCANCODE_TAB &&
              sdl_insert == SDL_SCANCODE_INSERT && sdl_up == SDL_SCANCODE_UP &&
              sdl_pagedown == SDL_SCANCODE_PAGEDOWN && sdl_6 == SDL_SCANCODE_6);
#endif
#ifdef PCCON_KEY_TABLE_TEST_VTERM
static_assert(vt_enter == VTERM_KEY_ENTER && vt_escape == VTERM_KEY_ESCAPE &&
              vt_up == VTERM_KEY_UP && vt_ins == VTERM_KEY_INS && vt_home == VTERM_KEY_HOME &&
              vt_pagedown == VTERM_KEY_PAGEDOWN && vt_function_0 == VTERM_KEY_FUNCTION_0);
#endif

}  // namespace
}  // namespace pccon
