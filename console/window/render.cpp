/*
 * Turns a Screen into RGB dots in two stages. draw_frame paints the border and then either
 * character cells or graphics pixels at one fixed size, and scale_image resamples that image to
 * the wanted size by area averaging, first across and then down. draw_picture chains the two,
 * while draw_dots gives the bare graphics pixels with no border. place_frame is separate
 * arithmetic for where the scaled picture belongs in a window. No state is kept here between
 * calls, so blink phase and sizes arrive as arguments.
 */
#include "render.h"

#include <algorithm>

#include "fonts.h"

namespace pccon {

namespace {

// Nothing is clipped: the rectangle must lie inside the image, because each row is written
// straight to its computed position.
void fill(Image& out, int x, int y, int w, int h, Rgb colour) {
  for (int row = y; row < y + h; ++row)
    std::fill_n(out.dots.begin() + std::ptrdiff_t(row) * out.width + x, w, colour);
}

// Every cell writes all its dots, background included, so nothing of an earlier drawing shows
// through in a reused image. Doubling makes 40 columns as wide as 80: 40 * 16 = 80 * 8 = 640 dots.
void draw_text_cells(const Screen& screen, BlinkPhase phase, Image& out) {
  const int columns = screen.width();
  const int dot_width = columns == 40 ? 2 : 1;  // 40 columns double each glyph dot
  for (int row = 1; row <= Screen::rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.cell(row, column);
      const Rgb fg = pc_palette[foreground_number(cell)];
      const Rgb bg = pc_palette[background_number(cell)];
      // A cell blinked off is drawn from empty glyph rows, so its background stays.
      const bool hidden = blinks(cell) && !phase.characters_on;
      const Glyph8x16& glyph = glyphs_8x16[cell.code];
      const int left = frame::margin_x + (column - 1) * 8 * dot_width;
      const int top = frame::margin_y + (row - 1) * 16;
      for (int y = 0; y < 16; ++y) {
        Rgb* line = &out.at(left, top + y);
        const unsigned bits = hidden ? 0u : glyph[y];
        for (int x = 0; x < 8; ++x) {
          // The highest bit is the leftmost dot: a glyph row of 0xC0 lights x = 0 and x = 1.
          const Rgb colour = (bits & (0x80u >> x)) ? fg : bg;
          for (int d = 0; d < dot_width; ++d) *line++ = colour;
        }
      }
    }
  }
  // The cursor: an underline over the two lowest dot rows of its cell, in the cell's
  // foreground colour (the PC drew it whether or not the character blinked off).
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  // A cursor position outside the screen draws nothing, which also keeps the cell lookup and the
  // unclipped fill in range.
  if (phase.cursor_on && row >= 1 && row <= Screen::rows && column >= 1 && column <= columns) {
    const Rgb colour = pc_palette[foreground_number(screen.cell(row, column))];
    fill(out, frame::margin_x + (column - 1) * 8 * dot_width,
         frame::margin_y + (row - 1) * 16 + 14, 8 * dot_width, 2, colour);
  }
}

// Each pixel becomes a block of two by two dots, written through two row pointers at once.
void draw_graphics_dots(const Screen& screen, Image& out) {
  for (int y = 0; y < Screen::pixel_height; ++y) {
    Rgb* upper = &out.at(frame::margin_x, frame::margin_y + 2 * y);
    Rgb* lower = &out.at(frame::margin_x, frame::margin_y + 2 * y + 1);
    for (int x = 0; x < Screen::pixel_width; ++x) {
      const Rgb colour = graphics_rgb(screen.pixel(x, y));
      upper[2 * x] = upper[2 * x + 1] = lower[2 * x] = lower[2 * x + 1] = colour;
    }
  }
}

// For each target dot of one axis, the source dots it covers and by how much. Positions are
// counted in units of 1/target of a source dot, so the weights are exact whole numbers and
// each target dot's weights add up to `source`.
struct AxisTaps {
  std::vector<int> first;  // index into taps, target + 1 entries
  std::vector<std::pair<int, std::uint32_t>> taps;  // source dot, weight
};

// Example for 3 source dots onto 2: target 0 spans units 0 to 3 and takes dot 0 with weight 2 and
// dot 1 with weight 1; target 1 spans 3 to 6 and takes dot 1 with 1 and dot 2 with 2.
AxisTaps area_taps(int source, int target) {
  AxisTaps axis;
  axis.first.reserve(std::size_t(target) + 1);
  const std::int64_t s = source;
  const std::int64_t t = target;
  for (std::int64_t i = 0; i < t; ++i) {
    axis.first.push_back(static_cast<int>(axis.taps.size()));
    const std::int64_t lo = i * s;
    const std::int64_t hi = lo + s;
    for (std::int64_t j = lo / t; j * t < hi; ++j) {
      const std::int64_t overlap = std::min(hi, (j + 1) * t) - std::max(lo, j * t);
      if (overlap > 0)
        axis.taps.emplace_back(static_cast<int>(j), static_cast<std::uint32_t>(overlap));
    }
  }
  // The closing entry lets first[i + 1] - first[i] give the tap count for the last target dot too.
  axis.first.push_back(static_cast<int>(axis.taps.size()));
  return axis;
}

}  // namespace

void draw_frame(const Screen& screen, BlinkPhase phase, Image& out) {
  // An image that already has the right size keeps its buffer, so repeated drawing need not
  // allocate.
  if (out.width != frame::width || out.height != frame::height)
    out = Image(frame::width, frame::height);
  const Rgb border = pc_palette[border_number(screen)];
  fill(out, 0, 0, frame::width, frame::margin_y, border);
  fill(out, 0, frame::height - frame::margin_y, frame::width, frame::margin_y, border);
  fill(out, 0, frame::margin_y, frame::margin_x, frame::picture_height, border);
  fill(out, frame::width - frame::margin_x, frame::margin_y, frame::margin_x,
       frame::picture_height, border);
  if (screen.graphics()) draw_graphics_dots(screen, out);
  else draw_text_cells(screen, phase, out);
}

void draw_dots(const Screen& screen, Image& out) {
  if (out.width != Screen::pixel_width || out.height != Screen::pixel_height)
    out = Image(Screen::pixel_width, Screen::pixel_height);
  // The four colours are looked up once instead of per pixel; the mask below keeps the index
  // inside this array.
  const std::array<Rgb, 4> colours = {graphics_rgb(0), graphics_rgb(1), graphics_rgb(2), graphics_rgb(3)};
  for (int y = 0; y < Screen::pixel_height; ++y) {
    Rgb* line = &out.at(0, y);
    for (int x = 0; x < Screen::pixel_width; ++x) line[x] = colours[screen.pixel(x, y) & 3];
  }
}

void scale_image(const Image& source, int width, int height, Image& out) {
  // The output is replaced before the source is read, so the two must be different images.
  out = Image(width, height);
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return;
  if (width == source.width && height == source.height) {
    out.dots = source.dots;
    return;
  }
  const AxisTaps across = area_taps(source.width, width);
  const AxisTaps down = area_taps(source.height, height);
  // Each channel of a dot is the coverage-weighted mean of the dots it covers. Most target
  // dots cover a single source dot (an upscale): those are plain copies, which keeps the
  // window's redraws cheap.
  const auto mean = [](const std::pair<int, std::uint32_t>* taps, int count, std::uint32_t total,
                       const auto& dot_at) -> Rgb {
    if (count == 1) return dot_at(taps[0].first);
    // The weights add up to total, so a sum is at most 255 * total and fits 32 bits for sources up
    // to some sixteen million dots along an axis.
    std::uint32_t r = 0, g = 0, b = 0;
    for (int k = 0; k < count; ++k) {
      const Rgb c = dot_at(taps[k].first);
      const std::uint32_t w = taps[k].second;
      r += w * ((c >> 16) & 0xFF);
      g += w * ((c >> 8) & 0xFF);
      b += w * (c & 0xFF);
    }
    // Adding half the total rounds to the nearest value: 255 with weight 2 and 0 with weight 1
    // give (510 + 1) / 3 = 170. The result cannot pass 255, so the channels don't run into each
    // other.
    const auto channel = [&](std::uint32_t sum) { return (sum + total / 2) / total; };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
  };
  // Across, for each source row.
  const auto sw = static_cast<std::uint32_t>(source.width);
  const auto sh = static_cast<std::uint32_t>(source.height);
  // The intermediate image has the target's width but still the source's height.
  std::vector<Rgb> rows(std::size_t(source.height) * width);
  for (int y = 0; y < source.height; ++y) {
    const Rgb* in = &source.dots[std::size_t(y) * source.width];
    Rgb* line = &rows[std::size_t(y) * width];
    for (int x = 0; x < width; ++x)
      line[x] = mean(&across.taps[across.first[x]], across.first[x + 1] - across.first[x], sw,
                     [&](int dot) { return in[dot]; });
  }
  // Then down.
  for (int y = 0; y < height; ++y) {
    const auto* taps = &down.taps[down.first[y]];
    const int count = down.first[y + 1] - down.first[y];
    Rgb* line = &out.dots[std::size_t(y) * width];
    // A target row that lies within one source row is copied whole, without a call per dot.
    if (count == 1) {
      std::copy_n(&rows[std::size_t(taps[0].first) * width], width, line);
      continue;
    }
    for (int x = 0; x < width; ++x)
      line[x] = mean(taps, count, sh, [&](int dot) { return rows[std::size_t(dot) * width + x]; });
  }
}

Placement place_frame(int area_width, int area_height, bool four_by_three) {
  const int natural_width = four_by_three ? frame::shown_width : frame::width;
  const int natural_height = four_by_three ? frame::shown_height : frame::height;
  Placement p;
  if (area_width <= 0 || area_height <= 0) return p;
  // As large as fits in the frame's proportions.
  if (std::int64_t(area_width) * natural_height <= std::int64_t(area_height) * natural_width) {
    // The width is the tighter limit here; the 64-bit products compare the proportions without
    // rounding.
    p.width = area_width;
    p.height = static_cast<int>(std::int64_t(area_width) * natural_height / natural_width);
  } else {
    p.height = area_height;
    p.width = static_cast<int>(std::int64_t(area_height) * natural_width / natural_height);
  }
  const int steps = std::min(area_width / natural_width, area_height / natural_height);
  // A whole multiple is preferred if it keeps at least nine tenths of the fitted width. With a
  // natural size of 704 by 528, an area of 1920 by 1080 fits 1440 by 1080, and two steps give 1408
  // by 1056, which is taken. An area of 1000 by 700 fits 933 by 700, so one step of 704 is too
  // small and the fit stays.
  if (steps >= 1 && std::int64_t(steps) * natural_width * 10 >= std::int64_t(p.width) * 9) {
    p.width = steps * natural_width;
    p.height = steps * natural_height;
  }
  // In a very narrow or flat area the division above can round down to 0.
  p.width = std::max(p.width, 1);
  p.height = std::max(p.height, 1);
  p.x = (area_width - p.width) / 2;
  p.y = (area_height - p.height) / 2;
  return p;
}

Image draw_picture(const Screen& screen, BlinkPhase phase, int width, int height) {
  Image frame_dots;
  draw_frame(screen, phase, frame_dots);
  Image out;
  scale_image(frame_dots, width, height, out);
  return out;
}

}  // namespace pccon
