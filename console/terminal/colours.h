// The PC's colours as a terminal can show them: exactly in 24 bits where it has them,
// else the nearest of the 256-colour palette, else the 16 ANSI colours, else none
// (a monochrome terminal, or NO_COLOR): then attributes stand for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/pc_display.h"

namespace pccon::terminal {

enum class ColourDepth { truecolor, palette256, ansi16, monochrome };

// How a monochrome terminal shows a cell of two colours: reverse video where the
// background is the lighter one (a highlight bar, a selected entry), bold for a bright
// foreground. Blinking is the terminal's own blink attribute there.
struct MonoLook {
  bool bold = false, reverse = false;
  bool operator==(const MonoLook&) const = default;
};

// A colour as the terminal is told it: a PC colour number 0..15. Keeping the number
// (not only its RGB value) lets the 16-colour form pick the exact ANSI colour.
struct Colour {
  std::uint8_t pc = 0;
  bool operator==(const Colour&) const = default;
  Rgb rgb() const { return pc_palette[pc & 15]; }
};

// The look of a cell in `fg` on `bg` on a monochrome terminal; `blank`: only its
// background shows.
MonoLook mono_look(Colour fg, Colour bg, bool blank);

// The ANSI colour number (0..15) of a PC colour: the PC counts blue, green, red from
// bit 0, ANSI red, green, blue; the brightness bit is the same.
constexpr int ansi_number(int pc) {
  return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

// The index in the xterm 256-colour palette (16..255: the 6x6x6 cube and the grey
// ramp, whose values are fixed, unlike those of 0..15) nearest to `c`.
int nearest_256(Rgb c);
// The colour of entry `index` (16..255) of that palette.
Rgb palette_256(int index);
// The colour a terminal of `depth` shows for `c`, where it is known (24 bits, the fixed
// entries of the 256-colour palette; not the 16 ANSI colours, which users set).
std::optional<Rgb> shown_colour(Colour c, ColourDepth depth);

// The SGR parameters (without CSI and "m") that set foreground and background.
std::string sgr_parameters(Colour fg, Colour bg, ColourDepth depth);
std::string sgr_foreground(Colour fg, ColourDepth depth);
std::string sgr_background(Colour bg, ColourDepth depth);

}  // namespace pccon::terminal
