/*
 * Scales the drawn PC screen to fit a terminal's cell grid and turns it into kitty or sixel
 * output, sending just the changed parts where it can. fit_picture() works out the layout, which
 * the caller hands to update(). That brings frame_ (the unscaled dots) and canvas_ (the scaled
 * pixels with their border) up to date, then compares canvas_ with shown_canvas_, its copy of what
 * was sent before. The strings returned must reach the terminal in order, since each update builds
 * on the picture left by the last.
 */
#include "terminal/fitted_picture.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "terminal/frame.h"
#include "core/pc_display.h"

namespace pccon::terminal {

namespace {

int ceil_div(int a, int b) { return (a + b - 1) / b; }

}  // namespace

// Every early return hands back a default FittedLayout, so unknown cell sizes, an empty terminal
// and a picture that would be too small all look alike to the caller.
FittedLayout fit_picture(CellSize cell, int columns, int rows, bool keep_last_row_free) {
  FittedLayout l;
  if (cell.width <= 0 || cell.height <= 0 || columns <= 0 || rows <= 0) return l;
  const int usable_rows = keep_last_row_free ? rows - 1 : rows;
  if (usable_rows <= 0) return l;
  const int area_width = columns * cell.width, area_height = usable_rows * cell.height;
  Placement p = place_frame(area_width, area_height, false);
  // A few times the screen at most, whatever the cells claim.
  const int largest_width = frame::width * largest_picture_scale / 2;
  // The height shrinks by the same factor as the width, which keeps the proportions, and the
  // smaller picture is centred again. The product is taken in 64 bits so that it cannot overflow.
  if (p.width > largest_width) {
    p.height = static_cast<int>(std::int64_t(p.height) * largest_width / p.width);
    p.width = largest_width;
    p.x = (area_width - p.width) / 2;
    p.y = (area_height - p.height) / 2;
  }
  if (p.width < smallest_fitted_width) return l;
  l.cell = cell;
  l.first_column = p.x / cell.width;
  l.first_row = p.y / cell.height;
  // Counts each cell the picture touches, even partly. With cells 8 wide, x = 13 and width 640,
  // the first column is 1, the end 653 rounds up to column 82, so 81 columns are covered and l.x
  // is 5.
  l.columns = ceil_div(p.x + p.width, cell.width) - l.first_column;
  l.rows = ceil_div(p.y + p.height, cell.height) - l.first_row;
  l.x = p.x - l.first_column * cell.width;
  l.y = p.y - l.first_row * cell.height;
  l.width = p.width;
  l.height = p.height;
  return l;
}

// Rebuilds frame_ and canvas_ from nothing. It reads border_, so update() sets that first, and it
// leaves source_x_ filled for resample() to use until the next full drawing.
void FittedPictureWriter::draw(const Screen& screen, BlinkPhase phase, const FittedLayout& l) {
  phase.cursor_on = true;  // steady: a blinking cursor would send a picture at its rate
  draw_frame(screen, phase, frame_);
  const int width = l.columns * l.cell.width, height = l.rows * l.cell.height;
  // The canvas spans whole cells, so the strips between the picture and the cell edges keep this
  // border colour.
  canvas_.assign(std::size_t(width) * height, border_);
  source_x_.resize(std::size_t(width));
  for (int x = 0; x < width; ++x) {
    const int d = x - l.x;
    // Nearest-dot column for each canvas column, worked out once rather than for each row. The -1
    // marks border columns, which the copying loops never reach because they stay within l.x and
    // l.width.
    source_x_[std::size_t(x)] = d >= 0 && d < l.width ? d * frame_.width / l.width : -1;
  }
  for (int y = l.y; y < l.y + l.height && y < height; ++y) {
    const int sy = (y - l.y) * frame_.height / l.height;
    const Rgb* source = &frame_.dots[std::size_t(sy) * frame_.width];
    Rgb* out = &canvas_[std::size_t(y) * width];
    for (int x = l.x; x < l.x + l.width && x < width; ++x) out[x] = source[source_x_[std::size_t(x)]];
  }
  note_blinking(screen);
  mode_ = screen.screen_mode();
  drawn_ = true;
  cursor_row_ = screen.cursor_row();
  cursor_column_ = screen.cursor_column();
}

// Remembers whether any character blinks, so that update() can ignore phase changes when none
// does. Graphics modes count as not blinking.
void FittedPictureWriter::note_blinking(const Screen& screen) {
  blinking_ = false;
  if (screen.graphics()) return;
  for (int row = 1; row <= Screen::rows && !blinking_; ++row)
    for (int column = 1; column <= screen.width(); ++column)
      if (blinks(screen.cell(row, column))) {
        blinking_ = true;
        break;
      }
}

// Scales one changed rectangle of frame_ into canvas_ and marks the terminal cells it reaches. It
// must pick the same dots as draw(), or the edges of redrawn cells would not meet their
// neighbours.
void FittedPictureWriter::resample(const DotRect& part, std::vector<char>& touched) {
  const FittedLayout& l = layout_;
  const int width = l.columns * l.cell.width;
  // The canvas pixels whose nearest frame dot lies in the part: d * frame / size in it.
  const auto reach = [](int from, int to, int frame_size, int size, int& d0, int& d1) {
    // Rounding up inverts the rounding down of d * frame / size. With a frame of 100 dots shown at
    // 150 pixels, dots 10 to 17 give d from 15 up to but not including 27: 15 maps to 10, 26 to
    // 17, and 27 already to 18.
    d0 = static_cast<int>((std::int64_t(from) * size + frame_size - 1) / frame_size);
    d1 = static_cast<int>((std::int64_t(to) * size + frame_size - 1) / frame_size);
  };
  int x0, x1, y0, y1;
  reach(part.x, part.x + part.width, frame_.width, l.width, x0, x1);
  reach(part.y, part.y + part.height, frame_.height, l.height, y0, y1);
  x1 = std::min(x1, l.width);
  y1 = std::min(y1, l.height);
  // In a picture smaller than the frame, a narrow part may have no pixel that samples it.
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = y0; y < y1; ++y) {
    const Rgb* source = &frame_.dots[std::size_t(y * frame_.height / l.height) * frame_.width];
    Rgb* out = &canvas_[std::size_t(l.y + y) * width + l.x];
    for (int x = x0; x < x1; ++x) out[x] = source[source_x_[std::size_t(l.x + x)]];
  }
  for (int r = (l.y + y0) / l.cell.height; r <= (l.y + y1 - 1) / l.cell.height; ++r)
    for (int c = (l.x + x0) / l.cell.width; c <= (l.x + x1 - 1) / l.cell.width; ++c)
      touched[std::size_t(r) * l.columns + c] = 1;
}

// Redraws what differs from the last update. It relies on changes_, cursor_row_ and cursor_column_
// still holding the values from then.
void FittedPictureWriter::draw_changes(const Screen& screen, BlinkPhase phase, bool phase_changed,
                                       std::vector<char>& touched) {
  const int columns = screen.graphics() ? 40 : screen.width();
  const auto redraw = [&](int row, int column) {
    if (row < 1 || row > Screen::rows || column < 1 || column > columns) return;
    draw_frame_cell(screen, phase, frame_, row, column);
    resample(frame_cell_rect(screen, row, column), touched);
  };
  for (int row = 1; row <= Screen::rows; ++row)
    for (int column = 1; column <= columns; ++column)
      if (screen.cell_changed_at(row, column) > changes_ ||
          (phase_changed && !screen.graphics() && blinks(screen.cell(row, column))))
        redraw(row, column);
  if (!screen.graphics() &&
      (screen.cursor_row() != cursor_row_ || screen.cursor_column() != cursor_column_)) {
    // Both places need drawing: the old cell to lose the cursor, the new one to gain it.
    redraw(cursor_row_, cursor_column_);
    redraw(screen.cursor_row(), screen.cursor_column());
  }
  cursor_row_ = screen.cursor_row();
  cursor_column_ = screen.cursor_column();
  note_blinking(screen);
}

// Copies a block of canvas cells into a picture with its own palette, in which entry 0 is the
// border colour. A cut of 0 or less means the full width or height of the cells.
IndexedPicture FittedPictureWriter::cut(int column, int row, int columns, int rows, int width_cut,
                                        int height_cut) const {
  const int width = layout_.columns * layout_.cell.width;
  IndexedPicture p;
  p.width = width_cut > 0 ? width_cut : columns * layout_.cell.width;
  p.height = height_cut > 0 ? height_cut : rows * layout_.cell.height;
  p.index.resize(std::size_t(p.width) * p.height);
  p.palette.assign(1, border_);
  Rgb last = border_;
  std::uint8_t last_index = 0;
  for (int y = 0; y < p.height; ++y) {
    const Rgb* in = &canvas_[std::size_t(row * layout_.cell.height + y) * width + column * layout_.cell.width];
    std::uint8_t* out = &p.index[std::size_t(y) * p.width];
    for (int x = 0; x < p.width; ++x) {
      // The palette is searched only where the colour changes, as neighbouring pixels are mostly
      // alike.
      if (in[x] != last) {
        last = in[x];
        const std::size_t found =
            std::size_t(std::find(p.palette.begin(), p.palette.end(), last) - p.palette.begin());
        if (found == p.palette.size() && p.palette.size() < 256) p.palette.push_back(last);
        // With 256 colours already in the palette, a further one takes the last entry, keeping the
        // index within a byte.
        last_index = static_cast<std::uint8_t>(std::min(found, p.palette.size() - 1));
      }
      out[x] = last_index;
    }
  }
  return p;
}

// Finds the smallest width and height from the top left corner that hold every differing pixel. If
// row 3 differs at x = 5 and row 9 at x = 2, the first gives 6 by 4 and the second only deepens it
// to 6 by 10.
void FittedPictureWriter::changed_extent(const CellRect& cells, int& width, int& height) const {
  const int cw = layout_.cell.width, ch = layout_.cell.height, stride = layout_.columns * cw;
  width = height = 0;
  for (int y = 0; y < cells.rows * ch; ++y) {
    const std::size_t at = std::size_t(cells.row * ch + y) * stride + std::size_t(cells.column * cw);
    const Rgb* a = &canvas_[at];
    const Rgb* b = &shown_canvas_[at];
    const int end = cells.columns * cw;
    // Only the pixels beyond the extent found so far can widen it.
    int x = end;
    while (x > width && a[x - 1] == b[x - 1]) --x;
    if (x > width) {
      width = x;
      height = y + 1;
    } else if (!std::equal(a, a + width, b)) {
      height = y + 1;
    }
  }
}

// Encodes the full canvas and notes its length in whole_bytes_, against which update() weighs
// later partial output.
std::string FittedPictureWriter::send_whole() {
  const IndexedPicture picture = cut(0, 0, layout_.columns, layout_.rows);
  const std::string cursor = cursor_move(-1, -1, layout_.first_row, layout_.first_column);
  std::string out;
  if (protocol_ == GraphicsProtocol::kitty) {
    placed_ = true;
    out = kitty_delete(tmux_) + kitty_place(picture, tmux_, cursor);
  } else {
    out = cursor + sixel_image(picture, unset_entry());
  }
  whole_bytes_ = out.size();
  return out;
}

std::string FittedPictureWriter::update(const Screen& screen, BlinkPhase phase, const FittedLayout& layout) {
  // With nothing blinking, the phase is held at "on", so its turning does not count as a change.
  if (!screen.graphics() && !blinking_) phase.characters_on = true;
  phase.cursor_on = true;
  const Rgb border = pc_palette[border_number(screen)];
  const bool same = shown_ && layout == layout_ && border == border_;
  if (same && screen.change_count() == changes_ && (phase == phase_ || !blinking_)) return {};
  // Must be taken before phase_ is overwritten below.
  const bool phase_changed = phase != phase_;
  layout_ = layout;
  border_ = border;
  phase_ = phase;
  // The frame is drawn whole for a new picture or another mode, else where it changed.
  const bool redraw_all = !same || !drawn_ || !(mode_ == screen.screen_mode());
  const std::size_t cells = std::size_t(layout.columns) * layout.rows;
  touched_.assign(cells, redraw_all ? 1 : 0);
  if (redraw_all) draw(screen, phase, layout);
  else draw_changes(screen, phase, phase_changed, touched_);
  // Set only after draw_changes(), which compares the cells with the previous count.
  changes_ = screen.change_count();
  std::string out;
  if (!same) {
    // What was encoded for the parts is for another layout or border.
    encoded_.clear();
    next_encoded_ = 0;
    out = send_whole();
  } else {
    // The changed cells, as runs along the rows joined with the same runs below.
    const int cw = layout.cell.width, ch = layout.cell.height, width = layout.columns * cw;
    std::vector<bool> changed(cells, false);
    for (int r = 0; r < layout.rows; ++r)
      for (int c = 0; c < layout.columns; ++c) {
        const std::size_t k = std::size_t(r) * layout.columns + c;
        if (!touched_[k]) continue;
        // A touched cell may have come out just as before, so its pixels decide whether it is
        // sent.
        for (int y = r * ch; y < (r + 1) * ch && !changed[k]; ++y) {
          const Rgb* a = &canvas_[std::size_t(y) * width + c * cw];
          const Rgb* b = &shown_canvas_[std::size_t(y) * width + c * cw];
          if (!std::equal(a, a + cw, b)) changed[k] = true;
        }
      }
    std::vector<CellRect> spans;
    RectangleScratch scratch;
    join_changed_runs(changed, layout.columns, layout.rows, scratch, spans);
    for (const CellRect& s : spans) {
      // Where the terminal keeps what a sixel leaves of its cells, only as far right and
      // down as the changed pixels.
      int width_cut = 0, height_cut = 0;
      if (protocol_ == GraphicsProtocol::sixel && sixel_by_pixel_) changed_extent(s, width_cut, height_cut);
      IndexedPicture part = cut(s.column, s.row, s.columns, s.rows, width_cut, height_cut);
      const std::size_t hash =
          std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(part.index.data()),
                                                         part.index.size()));
      // Blinking brings the same parts back again and again, so their bytes are reused. The hash
      // rules out most entries quickly; the full comparison keeps two pictures with equal hashes
      // apart. Position counts too, because the bytes contain it.
      const auto kept = std::find_if(encoded_.begin(), encoded_.end(), [&](const Encoded& e) {
        return e.hash == hash && e.column == s.column && e.row == s.row && e.width == part.width &&
               e.height == part.height && e.palette == part.palette && e.index == part.index;
      });
      if (kept != encoded_.end()) {
        out += kept->bytes;
        continue;
      }
      std::string bytes =
          protocol_ == GraphicsProtocol::kitty
              ? kitty_edit(part, s.column * cw, s.row * ch, tmux_)
              : cursor_move(-1, -1, layout.first_row + s.row, layout.first_column + s.column) +
                    sixel_image(part, unset_entry());
      out += bytes;
      Encoded e{s.column, s.row, part.width, part.height, hash, std::move(part.palette), std::move(part.index),
                std::move(bytes)};
      if (encoded_.size() < kept_encodings) {
        encoded_.push_back(std::move(e));
      } else {
        // Once full, the store is a ring: the entry written longest ago is replaced, even if it
        // was reused lately.
        encoded_[next_encoded_] = std::move(e);
        next_encoded_ = (next_encoded_ + 1) % kept_encodings;
      }
    }
    // Many changes: the whole picture may be shorter (judged by its size when sent last,
    // so that a small step does not encode the whole picture to find out).
    if (out.size() >= whole_bytes_ / 2) {
      std::string all = send_whole();
      if (all.size() < out.size()) out = std::move(all);
    }
  }
  shown_ = true;
  // What the terminal shows now: the cells looked at.
  if (shown_canvas_.size() != canvas_.size()) {
    shown_canvas_ = canvas_;
  } else {
    const int cw = layout.cell.width, ch = layout.cell.height, width = layout.columns * cw;
    for (int r = 0; r < layout.rows; ++r)
      for (int c = 0; c < layout.columns; ++c) {
        // Copying the touched cells is enough: the others were not redrawn, and a full redraw
        // marks every cell as touched.
        if (!touched_[std::size_t(r) * layout.columns + c]) continue;
        for (int y = r * ch; y < (r + 1) * ch; ++y)
          std::copy_n(&canvas_[std::size_t(y) * width + c * cw], cw, &shown_canvas_[std::size_t(y) * width + c * cw]);
      }
  }
  return out;
}

std::string FittedPictureWriter::remove() {
  return remove_picture(protocol_, tmux_, shown_, placed_);
}

}  // namespace pccon::terminal
