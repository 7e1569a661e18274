#include "terminal/picture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "terminal/compose.h"

namespace pccon::terminal {

namespace {

constexpr int dots_width = Screen::pixel_width;
constexpr int dots_height = Screen::pixel_height;

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// The dots that differ between two sets of 320 x 200 (colours or colour numbers), as runs
// along the rows, into `changed` (kept by the caller, so that a frame step allocates
// nothing).
template <class Dot>
void changed_dots(const Dot* before, const Dot* after, const PictureLayout& l,
                  std::vector<ChangedDots>& changed) {
  changed.clear();
  const int left = l.x - l.first_column * l.cell.width;  // the dots' corner within the picture
  const int top = l.y - l.first_row * l.cell.height;
  for (int y = 0; y < dots_height; ++y) {
    const Dot* a = before + std::size_t(y) * dots_width;
    const Dot* b = after + std::size_t(y) * dots_width;
    if (std::memcmp(a, b, dots_width * sizeof *a) == 0) continue;
    for (int x = 0; x < dots_width;) {
      if (a[x] == b[x]) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < dots_width && a[end] != b[end]) ++end;
      changed.push_back({left + x * l.scale, top + y * l.scale, (end - x) * l.scale});
      x = end;
    }
  }
}

// The rectangles of cells that hold the changed dots (see changed_rectangles) into `rects`.
void rectangles_of(const std::vector<ChangedDots>& dots, const PictureLayout& l,
                   RectangleScratch& scratch, std::vector<CellRect>& rects) {
  rects.clear();
  if (dots.empty()) return;
  const int cw = l.cell.width, ch = l.cell.height;
  std::vector<bool>& changed = scratch.changed;
  changed.assign(std::size_t(l.columns) * l.rows, false);
  for (const ChangedDots& d : dots)
    for (int r = d.y / ch; r <= (d.y + l.scale - 1) / ch; ++r)
      for (int c = d.x / cw; c <= (d.x + d.width - 1) / cw; ++c)
        changed[std::size_t(r) * l.columns + c] = true;
  join_changed_runs(changed, l.columns, l.rows, scratch, rects);
  // Each rectangle reaches as far right and down as its changed pixels.
  for (CellRect& rect : rects) {
    const int x0 = rect.column * cw, y0 = rect.row * ch;
    const int x1 = x0 + rect.columns * cw, y1 = y0 + rect.rows * ch;
    for (const ChangedDots& d : dots) {
      if (d.x + d.width <= x0 || d.x >= x1 || d.y + l.scale <= y0 || d.y >= y1) continue;
      rect.width = std::max(rect.width, std::min(d.x + d.width, x1) - x0);
      rect.height = std::max(rect.height, std::min(d.y + l.scale, y1) - y0);
    }
  }
}

}  // namespace

void join_changed_runs(const std::vector<bool>& changed, int columns, int rows,
                       RectangleScratch& scratch, std::vector<CellRect>& rects) {
  std::vector<std::size_t>& open = scratch.open;  // rectangles that ended in the row above
  open.clear();
  for (int r = 0; r < rows; ++r) {
    std::vector<std::size_t>& still_open = scratch.still_open;
    still_open.clear();
    for (int c = 0; c < columns;) {
      if (!changed[std::size_t(r) * columns + c]) {
        ++c;
        continue;
      }
      int end = c;
      while (end < columns && changed[std::size_t(r) * columns + end]) ++end;
      // The same run in the row above grows downwards; another starts a rectangle.
      const auto above = std::find_if(open.begin(), open.end(), [&](std::size_t k) {
        return rects[k].column == c && rects[k].columns == end - c;
      });
      if (above != open.end()) {
        ++rects[*above].rows;
        still_open.push_back(*above);
      } else {
        rects.push_back(CellRect{c, r, end - c, 1});
        still_open.push_back(rects.size() - 1);
      }
      c = end;
    }
    std::swap(open, still_open);
  }
}

PictureLayout layout_picture(CellSize cell, bool keep_last_row_free) {
  PictureLayout l;
  l.cell = cell;
  if (cell.width <= 0 || cell.height <= 0) return l;
  const int width = needed_columns * cell.width;
  const int height = needed_rows * cell.height;
  const int usable = keep_last_row_free ? height - cell.height : height;
  // A few times the screen at most (1920 x 1200): cells of absurd sizes (a terminal that
  // reports 256 x 256 pixels) would otherwise make every picture tens of megapixels.
  l.scale = std::min({width / dots_width, usable / dots_height, largest_picture_scale});
  if (l.scale <= 0) {
    l.scale = 0;
    return l;
  }
  l.x = (width - dots_width * l.scale) / 2;
  l.y = std::min((height - dots_height * l.scale) / 2, usable - dots_height * l.scale);
  l.first_column = l.x / cell.width;
  l.first_row = l.y / cell.height;
  l.columns = ceil_div(l.x + dots_width * l.scale, cell.width) - l.first_column;
  l.rows = ceil_div(l.y + dots_height * l.scale, cell.height) - l.first_row;
  return l;
}

Image screen_dots(const Screen& screen) {
  Image dots;
  draw_dots(screen, dots);
  return dots;
}

CellRect whole_picture(const PictureLayout& l) {
  return CellRect{0, 0, l.columns, l.rows, l.columns * l.cell.width, l.rows * l.cell.height};
}

namespace {

// The pixels of `rect` into `p` (its room kept), the dots' colours from `dot_at`.
template <class DotAt>
void fill_pixels(const DotAt& dot_at, pccon::Rgb border, const PictureLayout& l, const CellRect& rect,
                 IndexedPicture& p) {
  p.width = rect.width;
  p.height = rect.height;
  p.index.resize(std::size_t(p.width) * p.height);
  p.palette.assign(1, border);
  const auto colour_index = [&p](pccon::Rgb colour) {
    for (std::size_t k = 0; k < p.palette.size(); ++k)
      if (p.palette[k] == colour) return static_cast<std::uint8_t>(k);
    p.palette.push_back(colour);
    return static_cast<std::uint8_t>(p.palette.size() - 1);
  };
  // Pixel 0, 0 of the rectangle, counted from the dots' corner.
  const int left = (l.first_column + rect.column) * l.cell.width - l.x;
  const int top = (l.first_row + rect.row) * l.cell.height - l.y;
  // The dot column of each pixel column (-1: the border).
  thread_local std::vector<int> dot_column;
  dot_column.resize(std::size_t(p.width));
  for (int x = 0; x < p.width; ++x) {
    const int dx = left + x;
    dot_column[std::size_t(x)] = dx >= 0 && dx < dots_width * l.scale ? dx / l.scale : -1;
  }
  pccon::Rgb last_colour = border;
  std::uint8_t last_index = 0;
  int previous_dot_row = -2;
  for (int y = 0; y < p.height; ++y) {
    const int d = top + y;
    const int dot_row = d >= 0 && d < dots_height * l.scale ? d / l.scale : -1;
    std::uint8_t* out = &p.index[std::size_t(y) * p.width];
    if (dot_row == previous_dot_row) {
      // The same dots as the row above (each dot is `scale` rows high).
      std::memcpy(out, out - p.width, std::size_t(p.width));
      continue;
    }
    previous_dot_row = dot_row;
    for (int x = 0; x < p.width; ++x) {
      const int column = dot_column[std::size_t(x)];
      const pccon::Rgb colour = dot_row >= 0 && column >= 0 ? dot_at(column, dot_row) : border;
      if (colour != last_colour) {
        last_colour = colour;
        last_index = colour_index(colour);
      }
      out[x] = last_index;
    }
  }
}

// The colour numbers of the dots `rect` shows, row by row, into `out`: with the layout
// and the border (the same until the whole picture is sent again) they make its pixels.
void dots_of(const Screen& screen, const PictureLayout& l, const CellRect& rect, std::string& out) {
  out.clear();
  const int left = (l.first_column + rect.column) * l.cell.width - l.x;
  const int top = (l.first_row + rect.row) * l.cell.height - l.y;
  const auto dot_range = [&l](int from, int pixels, int dots, int& first, int& end) {
    first = std::clamp(from >= 0 ? from / l.scale : 0, 0, dots);
    end = std::clamp((from + pixels + l.scale - 1) / l.scale, first, dots);
  };
  int x0, x1, y0, y1;
  dot_range(left, rect.width, dots_width, x0, x1);
  dot_range(top, rect.height, dots_height, y0, y1);
  for (int y = y0; y < y1; ++y)
    out.append(reinterpret_cast<const char*>(screen.pixel_row(y) + x0), std::size_t(x1 - x0));
}

}  // namespace

IndexedPicture picture_pixels(const Image& dots, pccon::Rgb border, const PictureLayout& l,
                              const CellRect& rect) {
  IndexedPicture p;
  fill_pixels([&dots](int x, int y) { return dots.at(x, y); }, border, l, rect, p);
  return p;
}

std::vector<CellRect> changed_rectangles(const Image& before, const Image& after,
                                         const PictureLayout& l) {
  std::vector<CellRect> rects;
  if (l.scale <= 0) return rects;
  std::vector<ChangedDots> dots;
  changed_dots(before.dots.data(), after.dots.data(), l, dots);
  RectangleScratch scratch;
  rectangles_of(dots, l, scratch, rects);
  return rects;
}

namespace {

// The colour of a dot of the screen, as the renderer draws it.
struct ScreenDots {
  const Screen& screen;
  pccon::Rgb operator()(int x, int y) const { return graphics_rgb(screen.pixel(x, y) & 3); }
};

}  // namespace

std::string PictureWriter::whole(const Screen& screen, pccon::Rgb border, const PictureLayout& layout,
                                 int area_column, int area_row) {
  // What was encoded for the rectangles is for another picture now.
  encoded_.clear();
  next_encoded_ = 0;
  fill_pixels(ScreenDots{screen}, border, layout, whole_picture(layout), picture_);
  std::string out = cursor_move(-1, -1, area_row + layout.first_row, area_column + layout.first_column);
  if (protocol_ == GraphicsProtocol::kitty) {
    out = kitty_delete(tmux_) + kitty_place(picture_, tmux_, out);
    placed_ = true;
  } else {
    out += sixel_image(picture_, unset_entry());
  }
  return out;
}

void PictureWriter::part(const Screen& screen, pccon::Rgb border, const PictureLayout& layout,
                         int area_column, int area_row, const CellRect& rect, std::string& out) {
  // The title's animation comes back to the same pictures: those met lately are kept
  // encoded, found by their dots.
  dots_of(screen, layout, rect, key_);
  const std::size_t hash = std::hash<std::string_view>{}(key_);
  for (const Encoded& e : encoded_)
    if (e.hash == hash && e.rect == rect && e.dots == key_) {
      out += e.bytes;
      return;
    }
  fill_pixels(ScreenDots{screen}, border, layout, rect, picture_);
  std::string bytes;
  if (protocol_ == GraphicsProtocol::kitty)
    bytes = kitty_edit(picture_, rect.column * layout.cell.width, rect.row * layout.cell.height, tmux_);
  else
    bytes = cursor_move(-1, -1, area_row + layout.first_row + rect.row,
                        area_column + layout.first_column + rect.column) +
            sixel_image(picture_, unset_entry());
  out += bytes;
  Encoded e{rect, hash, key_, std::move(bytes)};
  if (encoded_.size() < kept_encodings) {
    encoded_.push_back(std::move(e));
  } else {
    encoded_[next_encoded_] = std::move(e);
    next_encoded_ = (next_encoded_ + 1) % kept_encodings;
  }
}

std::string PictureWriter::update(const Screen& screen, const PictureLayout& layout,
                                  int area_column, int area_row) {
  // An unchanged screen in the same place: nothing to look at.
  if (shown_ && screen.change_count() == changes_ && layout == layout_ &&
      area_column == area_column_ && area_row == area_row_)
    return {};
  changes_ = screen.change_count();
  const std::uint8_t* dots = screen.pixel_row(0);
  const pccon::Rgb border = pc_palette[border_number(screen)];
  std::string out;
  if (!shown_ || border != border_ || layout != layout_ || area_column != area_column_ ||
      area_row != area_row_) {
    out = whole(screen, border, layout, area_column, area_row);
  } else {
    changed_dots(shown_dots_.data(), dots, layout, changed_);
    rectangles_of(changed_, layout, scratch_, rects_);
    for (CellRect& rect : rects_) {
      if (protocol_ == GraphicsProtocol::sixel && !sixel_by_pixel_) {
        // A sixel takes every cell it touches whole in some terminals (mlterm), showing
        // only its own pixels there: it must cover them all.
        rect.width = rect.columns * layout.cell.width;
        rect.height = rect.rows * layout.cell.height;
      }
      part(screen, border, layout, area_column, area_row, rect, out);
    }
    // Many changes: the whole picture may be shorter.
    if (out.size() > 4096) {
      std::string all = whole(screen, border, layout, area_column, area_row);
      if (all.size() < out.size()) out = std::move(all);
    }
  }
  shown_ = true;
  shown_dots_.assign(dots, dots + std::size_t(Screen::pixel_width) * Screen::pixel_height);
  border_ = border;
  layout_ = layout;
  area_column_ = area_column;
  area_row_ = area_row;
  return out;
}

std::string remove_picture(GraphicsProtocol protocol, bool tmux, bool& shown, bool& placed) {
  const bool was_shown = shown;
  shown = false;
  if (protocol == GraphicsProtocol::kitty) {
    if (!placed) return {};
    placed = false;
    return kitty_delete(tmux);
  }
  return was_shown ? "\x1B[2J" : "";
}

std::string PictureWriter::remove() {
  return remove_picture(protocol_, tmux_, shown_, placed_);
}

}  // namespace pccon::terminal
