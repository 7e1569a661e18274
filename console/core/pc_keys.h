// The PC keyboard's codes: what each key gives in each shift state, as the BIOS of the
// enhanced keyboard gives it (one character, or code 0 and a scan code). The one table of
// every display: each only says which key was pressed and with which modifiers (the window
// by SDL scan code, the browser by KeyboardEvent.code, the terminal by what it sends, the
// headless key script by name) and takes the code from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/keys.h"

namespace pccon::pc_keys {

// The shift state a key's code depends on. When several modifiers are held, Alt counts
// before Ctrl and Ctrl before Shift, as the BIOS decides it.
enum Shift { plain, shifted, control, alt };

constexpr Shift shift_state(bool shift, bool ctrl, bool alt_held) {
  return alt_held ? alt : ctrl ? control : shift ? shifted : plain;
}

// The keys, by their place on the keyboard (the keypad's navigation keys with Num Lock off
// are the navigation block's). The letters, digits, minus and equals are named by what they
// type on a US layout; their codes with Ctrl and Alt follow the place, not the layout.
enum class Keycap : std::uint8_t {
  escape, backspace, tab, enter,
  up, down, left, right, home, end, page_up, page_down, insert, del,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0,
  minus, equals,
};
inline constexpr std::size_t keycap_count = static_cast<std::size_t>(Keycap::equals) + 1;

// What a key gives in one shift state.
struct Code {
  enum Kind : std::uint8_t {
    none,       // nothing: the PC has no code for the chord
    typed,      // the character the layout types (a display takes it from its text input)
    character,  // the one-character key `value`
    extended,   // code 0 followed by the scan code `value`
  };
  Kind kind = none;
  std::uint8_t value = 0;

  constexpr bool is_key() const { return kind == character || kind == extended; }
  // The key code; empty for none and typed.
  Key key() const {
    if (kind == character) return Key(1, static_cast<char>(value));
    if (kind == extended) return extended_key(value);
    return {};
  }
  constexpr bool operator==(const Code&) const = default;
};

namespace detail {
constexpr Code no_code{};
constexpr Code typed{Code::typed, 0};
constexpr Code ch(int c) { return {Code::character, static_cast<std::uint8_t>(c)}; }
constexpr Code ext(int scan) { return {Code::extended, static_cast<std::uint8_t>(scan)}; }

struct Row {
  Keycap keycap;
  std::array<Code, 4> codes;  // by Shift
};

// clang-format off
inline constexpr Row table[] = {
    //                   plain       Shift       Ctrl        Alt
    {Keycap::escape,    {ch(27),     ch(27),     ch(27),     ext(1)}},
    {Keycap::backspace, {ch(8),      ch(8),      ch(127),    ext(14)}},
    {Keycap::tab,       {ch(9),      ext(15),    ext(148),   ext(165)}},
    {Keycap::enter,     {ch(13),     ch(13),     ch(10),     ext(28)}},
    {Keycap::up,        {ext(72),    ext(72),    ext(141),   ext(152)}},
    {Keycap::down,      {ext(80),    ext(80),    ext(145),   ext(160)}},
    {Keycap::left,      {ext(75),    ext(75),    ext(115),   ext(155)}},
    {Keycap::right,     {ext(77),    ext(77),    ext(116),   ext(157)}},
    {Keycap::home,      {ext(71),    ext(71),    ext(119),   ext(151)}},
    {Keycap::end,       {ext(79),    ext(79),    ext(117),   ext(159)}},
    {Keycap::page_up,   {ext(73),    ext(73),    ext(132),   ext(153)}},
    {Keycap::page_down, {ext(81),    ext(81),    ext(118),   ext(161)}},
    {Keycap::insert,    {ext(82),    ext(82),    ext(146),   ext(162)}},
    {Keycap::del,       {ext(83),    ext(83),    ext(147),   ext(163)}},
    {Keycap::f1,        {ext(59),    ext(84),    ext(94),    ext(104)}},
    {Keycap::f2,        {ext(60),    ext(85),    ext(95),    ext(105)}},
    {Keycap::f3,        {ext(61),    ext(86),    ext(96),    ext(106)}},
    {Keycap::f4,        {ext(62),    ext(87),    ext(97),    ext(107)}},
    {Keycap::f5,        {ext(63),    ext(88),    ext(98),    ext(108)}},
    {Keycap::f6,        {ext(64),    ext(89),    ext(99),    ext(109)}},
    {Keycap::f7,        {ext(65),    ext(90),    ext(100),   ext(110)}},
    {Keycap::f8,        {ext(66),    ext(91),    ext(101),   ext(111)}},
    {Keycap::f9,        {ext(67),    ext(92),    ext(102),   ext(112)}},
    {Keycap::f10,       {ext(68),    ext(93),    ext(103),   ext(113)}},
    {Keycap::f11,       {ext(133),   ext(135),   ext(137),   ext(139)}},
    {Keycap::f12,       {ext(134),   ext(136),   ext(138),   ext(140)}},
    {Keycap::a,         {typed,      typed,      ch(1),      ext(30)}},
    {Keycap::b,         {typed,      typed,      ch(2),      ext(48)}},
    {Keycap::c,         {typed,      typed,      ch(3),      ext(46)}},
    {Keycap::d,         {typed,      typed,      ch(4),      ext(32)}},
    {Keycap::e,         {typed,      typed,      ch(5),      ext(18)}},
    {Keycap::f,         {typed,      typed,      ch(6),      ext(33)}},
    {Keycap::g,         {typed,      typed,      ch(7),      ext(34)}},
    {Keycap::h,         {typed,      typed,      ch(8),      ext(35)}},
    {Keycap::i,         {typed,      typed,      ch(9),      ext(23)}},
    {Keycap::j,         {typed,      typed,      ch(10),     ext(36)}},
    {Keycap::k,         {typed,      typed,      ch(11),     ext(37)}},
    {Keycap::l,         {typed,      typed,      ch(12),     ext(38)}},
    {Keycap::m,         {typed,      typed,      ch(13),     ext(50)}},
    {Keycap::n,         {typed,      typed,      ch(14),     ext(49)}},
    {Keycap::o,         {typed,      typed,      ch(15),     ext(24)}},
    {Keycap::p,         {typed,      typed,      ch(16),     ext(25)}},
    {Keycap::q,         {typed,      typed,      ch(17),     ext(16)}},
    {Keycap::r,         {typed,      typed,      ch(18),     ext(19)}},
    {Keycap::s,         {typed,      typed,      ch(19),     ext(31)}},
    {Keycap::t,         {typed,      typed,      ch(20),     ext(20)}},
    {Keycap::u,         {typed,      typed,      ch(21),     ext(22)}},
    {Keycap::v,         {typed,      typed,      ch(22),     ext(47)}},
    {Keycap::w,         {typed,      typed,      ch(23),     ext(17)}},
    {Keycap::x,         {typed,      typed,      ch(24),     ext(45)}},
    {Keycap::y,         {typed,      typed,      ch(25),     ext(21)}},
    {Keycap::z,         {typed,      typed,      ch(26),     ext(44)}},
    {Keycap::digit_1,   {typed,      typed,      no_code,    ext(120)}},
    {Keycap::digit_2,   {typed,      typed,      ext(3),     ext(121)}},
    {Keycap::digit_3,   {typed,      typed,      no_code,    ext(122)}},
    {Keycap::digit_4,   {typed,      typed,      no_code,    ext(123)}},
    {Keycap::digit_5,   {typed,      typed,      no_code,    ext(124)}},
    {Keycap::digit_6,   {typed,      typed,      ch(30),     ext(125)}},
    {Keycap::digit_7,   {typed,      typed,      no_code,    ext(126)}},
    {Keycap::digit_8,   {typed,      typed,      no_code,    ext(127)}},
    {Keycap::digit_9,   {typed,      typed,      no_code,    ext(128)}},
    {Keycap::digit_0,   {typed,      typed,      no_code,    ext(129)}},
    {Keycap::minus,     {typed,      typed,      ch(31),     ext(130)}},
    {Keycap::equals,    {typed,      typed,      no_code,    ext(131)}},
};
// clang-format on

constexpr bool rows_in_order() {
  if (std::size(table) != keycap_count) return false;
  for (std::size_t k = 0; k < keycap_count; ++k)
    if (static_cast<std::size_t>(table[k].keycap) != k) return false;
  return true;
}
static_assert(rows_in_order(), "one row for each key, in the order of Keycap");
}  // namespace detail

// The code of a key in a shift state.
constexpr Code code(Keycap keycap, Shift shift) {
  return detail::table[static_cast<std::size_t>(keycap)].codes[static_cast<std::size_t>(shift)];
}

// The key with a code in a shift state, as a key code: empty when it gives none or the
// character the layout types.
inline Key key(Keycap keycap, Shift shift) { return code(keycap, shift).key(); }

// The scan code of a key in a shift state that gives code 0 and a scan code.
constexpr unsigned char scan_code(Keycap keycap, Shift shift) { return code(keycap, shift).value; }

// Function key F1..F12 (n = 1..12).
constexpr Keycap function_key(int n) {
  return static_cast<Keycap>(static_cast<int>(Keycap::f1) + n - 1);
}
// Letter key 0..25 (A..Z).
constexpr Keycap letter_key(int index) {
  return static_cast<Keycap>(static_cast<int>(Keycap::a) + index);
}
// Digit key 0..9 in the keyboard's order (1..9, then 0).
constexpr Keycap digit_key(int index) {
  return static_cast<Keycap>(static_cast<int>(Keycap::digit_1) + index);
}

// A character key by what it types on a US layout without Shift (a letter in either case,
// a digit, minus or equals), as the terminals name a key pressed with modifiers.
constexpr std::optional<Keycap> character_keycap(char32_t c) {
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  if (c >= 'a' && c <= 'z') return letter_key(static_cast<int>(c - 'a'));
  if (c >= '1' && c <= '9') return digit_key(static_cast<int>(c - '1'));
  if (c == '0') return Keycap::digit_0;
  if (c == '-') return Keycap::minus;
  if (c == '=') return Keycap::equals;
  return std::nullopt;
}

// Whether the key types a character without Ctrl and Alt (its chords with them then must
// not arrive a second time as the character).
constexpr bool types_character(Keycap keycap) { return code(keycap, plain).kind == Code::typed; }

}  // namespace pccon::pc_keys
