// Draws the PC screen as the colour display showed it: the one renderer behind the window,
// the PNG pictures, the terminal's pictures and the browser, so all show the same glyphs,
// colours and proportions.
//
// The picture is 640 x 400 dots: 80 x 25 cells of 8 x 16 glyphs, 40-column text with the
// glyphs doubled in width, or the 320 x 200 graphics dots, each 2 x 2. Around it lies a
// margin in the border colour (32 dots left and right, 20 above and below), which makes
// the frame 704 x 440 dots. The PC's dots were not square: the frame is shown in 4:3
// proportions, each dot 1.2 times as tall as wide, so its natural size is 704 x 528.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/pc_display.h"
#include "core/screen.h"

namespace pccon {

namespace frame {
inline constexpr int picture_width = 640;
inline constexpr int picture_height = 400;
inline constexpr int margin_x = 32;
inline constexpr int margin_y = 20;
inline constexpr int width = picture_width + 2 * margin_x;    // 704
inline constexpr int height = picture_height + 2 * margin_y;  // 440
// The natural size in 4:3 proportions; PNG pictures have this size.
inline constexpr int shown_width = width;             // 704
inline constexpr int shown_height = height * 6 / 5;   // 528
}  // namespace frame

// An RGB picture, row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> dots;

  Image() = default;
  Image(int w, int h, Rgb fill = 0) : width(w), height(h), dots(std::size_t(w) * h, fill) {}
  Rgb at(int x, int y) const { return dots[std::size_t(y) * width + x]; }
  Rgb& at(int x, int y) { return dots[std::size_t(y) * width + x]; }
};

// Draws the screen into `out` as the frame of frame::width x frame::height dots.
void draw_frame(const Screen& screen, BlinkPhase phase, Image& out);

// The graphics mode's dots into `out`, Screen::pixel_width x Screen::pixel_height, one
// image dot a screen dot, in the colours the frame shows them (the terminal's pictures).
void draw_dots(const Screen& screen, Image& out);

// Scales an image to width x height by area sampling: each target dot is the mean of the
// source area it covers, so whole-number steps stay exactly sharp and others blur at most
// one dot row or column at the edges of a source dot.
void scale_image(const Image& source, int width, int height, Image& out);

// A rectangle of dots.
struct DotRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const DotRect&) const = default;
};

// The frame's dots of one cell of the screen: a text cell (8 or, at 40 columns, 16 x 16),
// or in the graphics mode the 16 x 16 frame dots of an 8 x 8 block of screen dots.
DotRect frame_cell_rect(const Screen& screen, int row, int column);
// Draws one such cell again (with the cursor where it stands in it) into a frame that
// draw_frame drew for the same mode: a display redraws only what changed. Returns the
// dots of the cell that changed (none: width 0).
DotRect draw_frame_cell(const Screen& screen, BlinkPhase phase, Image& out, int row, int column);
// Scales again the part of `out` that the source dots `part` reach, `out` having been
// scaled from `source` before; returns that part of `out`.
DotRect rescale_part(const Image& source, const DotRect& part, Image& out);

// What a display last drew of the screen, so that it can draw again only the cells that
// changed since: by the screen's writes, a blink of the characters, or the cursor's move
// or blink.
class DrawnCells {
 public:
  // Whether a frame was drawn at all.
  bool any() const { return changes_ != ~std::uint64_t{0}; }
  // Whether the screen in `phase` looks as drawn.
  bool same(const Screen& screen, BlinkPhase phase) const {
    return phase == phase_ && screen.change_count() == changes_;
  }
  // Notes the screen in `phase` as drawn.
  void remember(const Screen& screen, BlinkPhase phase);
  // Draws again into `frame` (drawn by draw_frame for the screen as remembered) each cell
  // that changed since, and hands `part`, for each run of them along a row, the rectangle
  // of frame dots that changed in it (a line drawn over a row of cells is a part one line
  // high; a run whose dots all stayed as they were is none). False, with nothing drawn,
  // when the mode or border changed: the whole frame must be drawn.
  bool draw_changed(const Screen& screen, BlinkPhase phase, Image& frame,
                    const std::function<void(const DotRect&)>& part) const;

 private:
  std::uint64_t changes_ = ~std::uint64_t{0};
  BlinkPhase phase_;
  ScreenMode mode_{};
  int border_ = -1;
  int cursor_row_ = 0, cursor_column_ = 0;
};

// Where the frame goes in an area of width x height: centred, as large as fits in its
// proportions (4:3, or square dots), and in whole-number steps of its natural size when
// such a step fills at least nine tenths of what would fit.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};
Placement place_frame(int area_width, int area_height, bool four_by_three = true);

// The frame drawn and scaled to width x height.
Image draw_picture(const Screen& screen, BlinkPhase phase, int width, int height);

}  // namespace pccon
