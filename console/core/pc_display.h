// The PC's colour display as every display of the suite shows it: the 16 colours of the
// text palette and the four of the graphics mode, the colours a cell shows, the blink of
// characters and cursor, whether a screen shows anything at all, and its text to read. The terminal, the
// window and the PNG pictures all draw from this one model, and so does any later display.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/screen.h"

namespace pccon {

// A colour as 0xRRGGBB (the order of the window's dots and of a PNG's bytes).
using Rgb = std::uint32_t;

constexpr Rgb rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b);
}
constexpr std::uint8_t red(Rgb c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t green(Rgb c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t blue(Rgb c) { return static_cast<std::uint8_t>(c); }

// The 16 colours of the PC, by colour number 0..15.
inline constexpr std::array<Rgb, 16> pc_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The four colours of the graphics mode as PC colour numbers: black, light cyan, light
// magenta, white.
inline constexpr std::array<std::uint8_t, 4> graphics_palette = {0, 11, 13, 15};

// The colour number and the colour of a graphics dot (0..3).
constexpr std::uint8_t graphics_colour_number(int dot) { return graphics_palette[dot & 3]; }
constexpr Rgb graphics_rgb(int dot) { return pc_palette[graphics_colour_number(dot)]; }

// The colour numbers a text cell shows: a foreground of 16 colours (16..31 are the same
// colours blinking), a background of the first eight; and the border's.
constexpr std::uint8_t foreground_number(const Cell& cell) {
  return static_cast<std::uint8_t>(cell.fg & 15);
}
constexpr std::uint8_t background_number(const Cell& cell) {
  return static_cast<std::uint8_t>(cell.bg & 7);
}
constexpr bool blinks(const Cell& cell) { return cell.fg >= 16; }
inline std::uint8_t border_number(const Screen& screen) {
  return static_cast<std::uint8_t>(screen.border() & 15);
}

// --- the blink

// The colour display's blink, counted in its frames of 60 a second: blinking characters
// on and off for 16 frames each (about 0.27 s), the cursor at twice their rate.
inline constexpr double display_frames_per_second = 60.0;
inline constexpr std::int64_t character_blink_frames = 16;
inline constexpr std::int64_t cursor_blink_frames = 8;

// Which blinking things show. Blinking characters show only their background in the off
// phase; the cursor is drawn only in its on phase.
struct BlinkPhase {
  bool characters_on = true;
  bool cursor_on = true;
  bool operator==(const BlinkPhase&) const = default;
};

// The phase at `seconds` after the start.
BlinkPhase blink_phase_at(double seconds);
// The next moment after `seconds` at which the phase of characters or cursor changes.
double next_blink_change(double seconds);

// The same on the tick clock's units, for displays that keep time with a Clock: the
// phase at `now`, and the first unit after `now` at which the blinking characters turn
// on or off.
BlinkPhase clock_blink_phase(Units now);
Units next_character_blink(Units now);

// True when something on the screen blinks: a blinking character in the text modes.
bool has_blinking_characters(const Screen& screen);
// True when the picture changes with the blink phase at all: the text modes, whose
// cursor blinks; the graphics mode has no cursor and no blinking.
inline bool changes_with_blink(const Screen& screen) { return !screen.graphics(); }

// --- what a screen shows

// A code that shows a glyph: not one of the blanks (0, the space, 255).
constexpr bool shows_glyph(std::uint8_t code) { return code != ' ' && code != 0 && code != 255; }

// True when the screen shows anything to read: a glyph in the text modes, a dot that is
// not black in the graphics mode.
bool shows_anything(const Screen& screen);

// The screen's text as the snapshots' text rows have it, each row without its trailing
// spaces and the empty rows at the end left out (what a screen reader is given to read).
std::string screen_text(const Screen& screen);

}  // namespace pccon
