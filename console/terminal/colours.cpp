#include "terminal/colours.h"

#include <array>
#include <limits>

namespace pccon::terminal {

namespace {

constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

int distance(Rgb a, int r, int g, int b) {
  const int dr = red(a) - r, dg = green(a) - g, db = blue(a) - b;
  return dr * dr + dg * dg + db * db;
}

std::string direct(const char* lead, Rgb c) {
  return std::string(lead) + ";2;" + std::to_string(red(c)) + ';' + std::to_string(green(c)) +
         ';' + std::to_string(blue(c));
}

// Brightness of a colour, 0..255 (the ITU-R BT.601 weights).
int brightness(Rgb c) { return (299 * red(c) + 587 * green(c) + 114 * blue(c)) / 1000; }

}  // namespace

MonoLook mono_look(Colour fg, Colour bg, bool blank) {
  MonoLook look;
  // Reversed where the paper is lighter than the ink, blanks too (so that a bar of dark
  // text on cyan or grey stays one bar across its blanks, not boxes around the words); a
  // cell of one colour (a blank area) is a bar where that colour is light (grey, white,
  // yellow, the light colours).
  const int paper = brightness(bg.rgb());
  look.reverse = fg == bg ? paper >= 128 : paper > brightness(fg.rgb());
  look.bold = !blank && !look.reverse && fg.pc >= 8;
  return look;
}

Rgb palette_256(int i) {
  int r, g, b;
  if (i < 232) {
    const int k = i - 16;
    r = cube_levels[std::size_t(k / 36)];
    g = cube_levels[std::size_t((k / 6) % 6)];
    b = cube_levels[std::size_t(k % 6)];
  } else {
    r = g = b = 8 + 10 * (i - 232);
  }
  return (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b);
}

std::optional<Rgb> shown_colour(Colour c, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return c.rgb();
  if (depth == ColourDepth::palette256) return palette_256(nearest_256(c.rgb()));
  return std::nullopt;
}

int nearest_256(Rgb c) {
  int best = 16;
  int best_distance = std::numeric_limits<int>::max();
  for (int i = 16; i < 256; ++i) {
    const Rgb p = palette_256(i);
    const int d = distance(c, red(p), green(p), blue(p));
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

namespace {

std::string worked_out_foreground(Colour fg, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::truecolor: return direct("38", fg.rgb());
    case ColourDepth::palette256: return "38;5;" + std::to_string(nearest_256(fg.rgb()));
    case ColourDepth::ansi16: {
      // Bright colours by their own numbers: bold would also change the glyphs.
      const int a = ansi_number(fg.pc);
      return std::to_string(a < 8 ? 30 + a : 90 + a - 8);
    }
    case ColourDepth::monochrome: return {};
  }
  return {};
}

std::string worked_out_background(Colour bg, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::truecolor: return direct("48", bg.rgb());
    case ColourDepth::palette256: return "48;5;" + std::to_string(nearest_256(bg.rgb()));
    case ColourDepth::ansi16: {
      const int a = ansi_number(bg.pc);
      return std::to_string(a < 8 ? 40 + a : 100 + a - 8);
    }
    case ColourDepth::monochrome: return {};
  }
  return {};
}

// The parameters of the 16 PC colours, worked out once for each depth when it is first
// asked for (a display uses one; the nearest palette entries take a search each): the
// writer asks for them at every colour change.
struct SgrTable {
  std::array<std::string, 16> foreground, background;
  explicit SgrTable(ColourDepth depth) {
    for (int pc = 0; pc < 16; ++pc) {
      const Colour c{static_cast<std::uint8_t>(pc)};
      foreground[static_cast<std::size_t>(pc)] = worked_out_foreground(c, depth);
      background[static_cast<std::size_t>(pc)] = worked_out_background(c, depth);
    }
  }
};

const SgrTable& sgr_table(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::truecolor: {
      static const SgrTable table(ColourDepth::truecolor);
      return table;
    }
    case ColourDepth::palette256: {
      static const SgrTable table(ColourDepth::palette256);
      return table;
    }
    case ColourDepth::ansi16: {
      static const SgrTable table(ColourDepth::ansi16);
      return table;
    }
    case ColourDepth::monochrome: break;
  }
  static const SgrTable table(ColourDepth::monochrome);
  return table;
}

}  // namespace

std::string sgr_foreground(Colour fg, ColourDepth depth) {
  if (fg.pc >= 16) return worked_out_foreground(fg, depth);
  return sgr_table(depth).foreground[fg.pc];
}

std::string sgr_background(Colour bg, ColourDepth depth) {
  if (bg.pc >= 16) return worked_out_background(bg, depth);
  return sgr_table(depth).background[bg.pc];
}

std::string sgr_parameters(Colour fg, Colour bg, ColourDepth depth) {
  return sgr_foreground(fg, depth) + ';' + sgr_background(bg, depth);
}

}  // namespace pccon::terminal
