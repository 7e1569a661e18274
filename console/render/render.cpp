#include "render/render.h"

#include <algorithm>
#include <limits>

#include "fonts/fonts.h"

namespace pccon {

namespace {

void fill(Image& out, int x, int y, int w, int h, Rgb colour) {
  for (int row = y; row < y + h; ++row)
    std::fill_n(out.dots.begin() + std::ptrdiff_t(row) * out.width + x, w, colour);
}

// The dots a redraw changed, as one rectangle.
class ChangedDots {
 public:
  void add(int x, int y, int width, int height) {
    x0_ = std::min(x0_, x);
    y0_ = std::min(y0_, y);
    x1_ = std::max(x1_, x + width);
    y1_ = std::max(y1_, y + height);
  }
  void add(const DotRect& r) {
    if (r.width > 0 && r.height > 0) add(r.x, r.y, r.width, r.height);
  }
  DotRect rect() const {
    if (x1_ <= x0_ || y1_ <= y0_) return {};
    return {x0_, y0_, x1_ - x0_, y1_ - y0_};
  }
  // The dots of the rectangle with `r` added.
  std::int64_t area_with(const DotRect& r) const {
    if (x1_ <= x0_) return std::int64_t(r.width) * r.height;
    return std::int64_t(std::max(x1_, r.x + r.width) - std::min(x0_, r.x)) *
           (std::max(y1_, r.y + r.height) - std::min(y0_, r.y));
  }

 private:
  int x0_ = std::numeric_limits<int>::max(), y0_ = std::numeric_limits<int>::max();
  int x1_ = std::numeric_limits<int>::min(), y1_ = std::numeric_limits<int>::min();
};

// Draws a text cell; returns the dots that changed.
DotRect draw_text_cell(const Screen& screen, BlinkPhase phase, Image& out, int row, int column) {
  const int dot_width = screen.width() == 40 ? 2 : 1;  // 40 columns double each glyph dot
  const Cell& cell = screen.cell(row, column);
  const Rgb fg = pc_palette[foreground_number(cell)];
  const Rgb bg = pc_palette[background_number(cell)];
  const bool hidden = blinks(cell) && !phase.characters_on;
  const Glyph8x16& glyph = glyphs_8x16[cell.code];
  const int left = frame::margin_x + (column - 1) * 8 * dot_width;
  const int top = frame::margin_y + (row - 1) * 16;
  // The cursor: an underline over the two lowest dot rows of its cell, in the cell's
  // foreground colour (the PC drew it whether or not the character blinked off).
  const bool cursor =
      phase.cursor_on && row == screen.cursor_row() && column == screen.cursor_column();
  ChangedDots changed;
  for (int y = 0; y < 16; ++y) {
    Rgb* line = &out.at(left, top + y);
    const bool underline = cursor && y >= 14;
    const unsigned bits = underline ? 0xFFu : hidden ? 0u : glyph[y];
    int first = -1, last = -1;
    for (int x = 0; x < 8 * dot_width; ++x) {
      const Rgb colour = (bits & (0x80u >> (x / dot_width))) ? fg : bg;
      if (line[x] == colour) continue;
      line[x] = colour;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) changed.add(left + first, top + y, last - first + 1, 1);
  }
  return changed.rect();
}

void draw_text_cells(const Screen& screen, BlinkPhase phase, Image& out) {
  for (int row = 1; row <= Screen::rows; ++row)
    for (int column = 1; column <= screen.width(); ++column)
      (void)draw_text_cell(screen, phase, out, row, column);
}

// Draws the frame dots of a block of 8 x 8 graphics dots; returns the dots that changed.
DotRect draw_graphics_cell(const Screen& screen, Image& out, int row, int column) {
  static constexpr std::array<Rgb, 4> colours = {graphics_rgb(0), graphics_rgb(1), graphics_rgb(2),
                                                  graphics_rgb(3)};
  ChangedDots changed;
  for (int y = (row - 1) * 8; y < row * 8; ++y) {
    Rgb* upper = &out.at(frame::margin_x, frame::margin_y + 2 * y);
    Rgb* lower = &out.at(frame::margin_x, frame::margin_y + 2 * y + 1);
    const std::uint8_t* dots = screen.pixel_row(y);
    int first = -1, last = -1;
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      const Rgb colour = colours[dots[x] & 3];
      // The four frame dots of a graphics dot are always drawn together.
      if (upper[2 * x] == colour) continue;
      upper[2 * x] = upper[2 * x + 1] = lower[2 * x] = lower[2 * x + 1] = colour;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0)
      changed.add(frame::margin_x + 2 * first, frame::margin_y + 2 * y, 2 * (last - first + 1), 2);
  }
  return changed.rect();
}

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
  axis.first.push_back(static_cast<int>(axis.taps.size()));
  return axis;
}

}  // namespace

void draw_frame(const Screen& screen, BlinkPhase phase, Image& out) {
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
  const std::array<Rgb, 4> colours = {graphics_rgb(0), graphics_rgb(1), graphics_rgb(2), graphics_rgb(3)};
  for (int y = 0; y < Screen::pixel_height; ++y) {
    Rgb* line = &out.at(0, y);
    for (int x = 0; x < Screen::pixel_width; ++x) line[x] = colours[screen.pixel(x, y) & 3];
  }
}

namespace {

struct Taps {
  int source = 0, target = 0;
  AxisTaps axis;
};

// The taps of the last sizes asked for: a window scales to the same size frame after frame.
const AxisTaps& cached_taps(Taps& cache, int source, int target) {
  if (cache.source != source || cache.target != target) {
    cache.axis = area_taps(source, target);
    cache.source = source;
    cache.target = target;
  }
  return cache.axis;
}

// Scales the target dots [x0, x1) x [y0, y1) of `out` from `source`.
void scale_into(const Image& source, Image& out, int x0, int y0, int x1, int y1) {
  thread_local Taps across_cache, down_cache;
  thread_local std::vector<Rgb> rows;
  const int width = out.width;
  const AxisTaps& across = cached_taps(across_cache, source.width, width);
  const AxisTaps& down = cached_taps(down_cache, source.height, out.height);
  // Each channel of a dot is the coverage-weighted mean of the dots it covers. Most target
  // dots cover a single source dot (an upscale), or dots of one colour (the PC's pictures
  // are large areas of a few colours): those are plain copies, which keeps the window's
  // redraws cheap, and the mean of one colour is that colour exactly.
  const auto mean = [](const std::pair<int, std::uint32_t>* taps, int count, std::uint32_t total,
                       const auto& dot_at) -> Rgb {
    const Rgb first = dot_at(taps[0].first);
    bool one_colour = true;
    for (int k = 1; k < count && one_colour; ++k) one_colour = dot_at(taps[k].first) == first;
    if (one_colour) return first;
    std::uint32_t r = 0, g = 0, b = 0;
    for (int k = 0; k < count; ++k) {
      const Rgb c = dot_at(taps[k].first);
      const std::uint32_t w = taps[k].second;
      r += w * ((c >> 16) & 0xFF);
      g += w * ((c >> 8) & 0xFF);
      b += w * (c & 0xFF);
    }
    const auto channel = [&](std::uint32_t sum) { return (sum + total / 2) / total; };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
  };
  // Across, for each source row the target rows need.
  const auto sw = static_cast<std::uint32_t>(source.width);
  const auto sh = static_cast<std::uint32_t>(source.height);
  const int first_row = down.taps[down.first[y0]].first;
  const int last_row = down.taps[down.first[y1] - 1].first;
  rows.resize(std::size_t(source.height) * width);
  for (int y = first_row; y <= last_row; ++y) {
    const Rgb* in = &source.dots[std::size_t(y) * source.width];
    Rgb* line = &rows[std::size_t(y) * width];
    if (width == source.width) {
      std::copy(in + x0, in + x1, line + x0);
      continue;
    }
    for (int x = x0; x < x1; ++x)
      line[x] = mean(&across.taps[across.first[x]], across.first[x + 1] - across.first[x], sw,
                     [&](int dot) { return in[dot]; });
  }
  // Then down.
  for (int y = y0; y < y1; ++y) {
    const auto* taps = &down.taps[down.first[y]];
    const int count = down.first[y + 1] - down.first[y];
    Rgb* line = &out.dots[std::size_t(y) * width];
    const Rgb* from = &rows[std::size_t(taps[0].first) * width];
    if (count == 1) {
      std::copy(from + x0, from + x1, line + x0);
      continue;
    }
    if (count == 2) {
      // Between two source rows (every row of an enlargement by less than two): where
      // both have the same colour, that colour.
      const Rgb* second = &rows[std::size_t(taps[1].first) * width];
      const std::uint32_t w0 = taps[0].second, w1 = taps[1].second;
      for (int x = x0; x < x1; ++x) {
        const Rgb a = from[x], b = second[x];
        if (a == b) {
          line[x] = a;
          continue;
        }
        const auto channel = [&](int shift) {
          const std::uint32_t sum = w0 * ((a >> shift) & 0xFF) + w1 * ((b >> shift) & 0xFF);
          return ((sum + sh / 2) / sh) << shift;
        };
        line[x] = channel(16) | channel(8) | channel(0);
      }
      continue;
    }
    for (int x = x0; x < x1; ++x)
      line[x] = mean(taps, count, sh, [&](int dot) { return rows[std::size_t(dot) * width + x]; });
  }
}

}  // namespace

void scale_image(const Image& source, int width, int height, Image& out) {
  if (out.width != width || out.height != height) out = Image(width, height);
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return;
  if (width == source.width && height == source.height) {
    out.dots = source.dots;
    return;
  }
  scale_into(source, out, 0, 0, width, height);
}

DotRect frame_cell_rect(const Screen& screen, int row, int column) {
  if (screen.graphics())
    return {frame::margin_x + (column - 1) * 16, frame::margin_y + (row - 1) * 16, 16, 16};
  const int cell_width = screen.width() == 40 ? 16 : 8;
  return {frame::margin_x + (column - 1) * cell_width, frame::margin_y + (row - 1) * 16,
          cell_width, 16};
}

DotRect draw_frame_cell(const Screen& screen, BlinkPhase phase, Image& out, int row, int column) {
  if (screen.graphics()) return draw_graphics_cell(screen, out, row, column);
  return draw_text_cell(screen, phase, out, row, column);
}

void DrawnCells::remember(const Screen& screen, BlinkPhase phase) {
  phase_ = phase;
  changes_ = screen.change_count();
  mode_ = screen.screen_mode();
  border_ = screen.border();
  cursor_row_ = screen.cursor_row();
  cursor_column_ = screen.cursor_column();
}

bool DrawnCells::draw_changed(const Screen& screen, BlinkPhase phase, Image& frame,
                              const std::function<void(const DotRect&)>& part) const {
  if (screen.screen_mode() != mode_ || screen.border() != border_) return false;
  const bool characters_blinked = phase.characters_on != phase_.characters_on;
  const bool cursor_blinked = phase.cursor_on != phase_.cursor_on;
  const bool cursor_moved =
      screen.cursor_row() != cursor_row_ || screen.cursor_column() != cursor_column_;
  const auto is_cursor = [&](int row, int column, bool now) {
    return !screen.graphics() &&
           (now ? row == screen.cursor_row() && column == screen.cursor_column()
                : row == cursor_row_ && column == cursor_column_);
  };
  for (int row = 1; row <= Screen::rows; ++row) {
    // A run of changed cells along the row is one part, the rectangle of the dots in it
    // that changed, as long as that rectangle is not more than twice the dots of its
    // cells' own rectangles (a line along the row beside the ends of two lines down it
    // are three parts, a word of text one).
    ChangedDots run;
    std::int64_t run_dots = 0;
    const auto end_run = [&] {
      if (const DotRect r = run.rect(); r.width > 0) part(r);
      run = {};
      run_dots = 0;
    };
    // A row none of whose cells changed, with no blink of characters and no cursor that
    // moved or blinked in it, is passed over whole.
    if (screen.row_changed_at(row) <= changes_ && !characters_blinked &&
        !((cursor_moved || cursor_blinked) && !screen.graphics() &&
          (row == screen.cursor_row() || row == cursor_row_)))
      continue;
    for (int column = 1; column <= screen.width() + 1; ++column) {
      bool changed = false;
      if (column <= screen.width()) {
        changed = screen.cell_changed_at(row, column) > changes_ ||
                  (characters_blinked && !screen.graphics() && screen.cell(row, column).fg >= 16);
        if ((cursor_moved || cursor_blinked) &&
            (is_cursor(row, column, true) || is_cursor(row, column, false)))
          changed = true;
      }
      if (!changed) {
        end_run();
        continue;
      }
      const DotRect cell = draw_frame_cell(screen, phase, frame, row, column);
      if (cell.width <= 0) continue;
      const std::int64_t dots = std::int64_t(cell.width) * cell.height;
      if (run_dots > 0 && run.area_with(cell) > 2 * (run_dots + dots)) end_run();
      run.add(cell);
      run_dots += dots;
    }
  }
  return true;
}

DotRect rescale_part(const Image& source, const DotRect& part, Image& out) {
  if (out.width <= 0 || out.height <= 0 || part.width <= 0 || part.height <= 0) return {};
  const auto reach = [](int from, int to, int source_size, int target_size, int& t0, int& t1) {
    // The target dots whose source area meets [from, to).
    const std::int64_t s = source_size, t = target_size;
    t0 = static_cast<int>(std::int64_t(from) * t / s);
    t1 = static_cast<int>(std::min<std::int64_t>(t, (std::int64_t(to) * t + s - 1) / s));
  };
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  reach(part.x, part.x + part.width, source.width, out.width, x0, x1);
  reach(part.y, part.y + part.height, source.height, out.height, y0, y1);
  if (x1 <= x0 || y1 <= y0) return {};
  if (out.width == source.width && out.height == source.height) {
    for (int y = y0; y < y1; ++y)
      std::copy_n(&source.dots[std::size_t(y) * source.width + x0], x1 - x0,
                  &out.dots[std::size_t(y) * out.width + x0]);
  } else {
    scale_into(source, out, x0, y0, x1, y1);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Placement place_frame(int area_width, int area_height, bool four_by_three) {
  const int natural_width = four_by_three ? frame::shown_width : frame::width;
  const int natural_height = four_by_three ? frame::shown_height : frame::height;
  Placement p;
  if (area_width <= 0 || area_height <= 0) return p;
  // As large as fits in the frame's proportions.
  if (std::int64_t(area_width) * natural_height <= std::int64_t(area_height) * natural_width) {
    p.width = area_width;
    p.height = static_cast<int>(std::int64_t(area_width) * natural_height / natural_width);
  } else {
    p.height = area_height;
    p.width = static_cast<int>(std::int64_t(area_height) * natural_width / natural_height);
  }
  const int steps = std::min(area_width / natural_width, area_height / natural_height);
  if (steps >= 1 && std::int64_t(steps) * natural_width * 10 >= std::int64_t(p.width) * 9) {
    p.width = steps * natural_width;
    p.height = steps * natural_height;
  }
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
