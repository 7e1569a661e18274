// The graphics mode as a picture in terminals that can show pictures: the 320 x 200 dots
// from the shared renderer, scaled by the largest whole number that fits the 80 x 25 cell
// area, centred, in the border colour around them, sent by the kitty graphics protocol or
// as sixels. After the first picture only the changed cells go out, as rectangles.
#pragma once

#include <string>
#include <vector>

#include "core/screen.h"
#include "render/render.h"
#include "terminal/picture_kind.h"

namespace pccon::terminal {

// Where the dots go, in pixels of the 80 x 25 area (its top-left corner is 0, 0), and the
// cells the picture covers, counted within the area.
struct PictureLayout {
  CellSize cell;
  int scale = 0;  // pixels a dot; 0: the cells are too small for a picture
  int x = 0, y = 0;  // the dots' top-left corner
  int first_column = 0, first_row = 0, columns = 0, rows = 0;
  bool operator==(const PictureLayout&) const = default;
};

// The largest whole scale taken, whatever the cells' size.
inline constexpr int largest_picture_scale = 6;

// `keep_last_row_free`: the picture may not reach into the area's last row (a sixel that
// touches the terminal's last row scrolls the screen).
PictureLayout layout_picture(CellSize cell, bool keep_last_row_free = false);

// Cells of the picture, counted from its first cell, and the part of them that is sent:
// from their top-left corner `width` x `height` pixels (the changes need no more).
struct CellRect {
  int column = 0, row = 0, columns = 0, rows = 0;
  int width = 0, height = 0;
  bool operator==(const CellRect&) const = default;
};
// All cells of the picture, whole.
CellRect whole_picture(const PictureLayout& layout);

// A rectangle of pixels in a few colours.
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<pccon::Rgb> palette;
  std::vector<std::uint8_t> index;  // row by row
  pccon::Rgb at(int x, int y) const { return palette[index[std::size_t(y) * width + x]]; }
};

// The graphics dots of the screen as the renderer draws them, one pixel a dot.
Image screen_dots(const Screen& screen);

// The pixels of `rect` (its width x height from its corner): dots scaled by the layout,
// the border colour around them.
IndexedPicture picture_pixels(const Image& dots, pccon::Rgb border, const PictureLayout& layout,
                              const CellRect& rect);

// The cells whose pixels differ between two sets of dots, as few rectangles: runs of
// changed cells in a row, joined with the same runs in the rows below; each cut to the
// right and below to the last changed pixel.
std::vector<CellRect> changed_rectangles(const Image& before, const Image& after,
                                         const PictureLayout& layout);

// Dots that differ, a run along a row, as the pixels they cover: from x, y (within the
// picture's cells) `width` pixels across and `scale` down.
struct ChangedDots {
  int x, y, width;
};
// Room the search for changed rectangles reuses.
struct RectangleScratch {
  std::vector<bool> changed;
  std::vector<std::size_t> open, still_open;
};
// Joins the runs of changed cells along each row of a grid `columns` x `rows` (`changed`
// row by row) with the same runs in the rows below, appending each rectangle to `rects`
// with no width or height yet; uses the scratch's open lists.
void join_changed_runs(const std::vector<bool>& changed, int columns, int rows,
                       RectangleScratch& scratch, std::vector<CellRect>& rects);

// Keeps what picture the terminal shows and writes what changes.
class PictureWriter {
 public:
  // `tmux`: kitty commands go through tmux's passthrough. `sixel_by_pixel`: the terminal
  // keeps what a sixel leaves of the cells it touches, so a changed rectangle is sent cut
  // to its changed pixels; else it covers its cells whole.
  PictureWriter(GraphicsProtocol protocol, bool tmux, bool sixel_by_pixel = false)
      : protocol_(protocol), tmux_(tmux), sixel_by_pixel_(sixel_by_pixel) {}

  // The bytes that bring the terminal's picture to `screen`'s dots, the area's top-left
  // cell at `area_column`, `area_row` (0-based). The whole picture when anything but dots
  // changed, else the changed rectangles (or the whole when that is shorter).
  std::string update(const Screen& screen, const PictureLayout& layout, int area_column,
                     int area_row);
  // Takes the picture away (kitty: deletes its images; sixel: erases the screen, whose
  // cells the caller then writes again). Empty when none is shown.
  std::string remove();
  // Forgets what the terminal shows: the next update sends the whole picture.
  void invalidate() { shown_ = false; }
  // Where the terminal takes the cells a sixel touches whole and shows their background
  // where it leaves pixels unset (mlterm), and the cells beneath show the border colour
  // exactly as the picture's pixels would: the border's pixels are left unset.
  void leave_border_unset(bool unset) {
    if (unset == border_unset_) return;
    border_unset_ = unset;
    encoded_.clear();  // written the other way
    next_encoded_ = 0;
  }
  bool shown() const { return shown_; }
  GraphicsProtocol protocol() const { return protocol_; }

 private:
  std::string whole(const Screen& screen, pccon::Rgb border, const PictureLayout& layout, int area_column,
                    int area_row);
  void part(const Screen& screen, pccon::Rgb border, const PictureLayout& layout, int area_column,
            int area_row, const CellRect& rect, std::string& out);

  GraphicsProtocol protocol_;
  bool tmux_;
  bool sixel_by_pixel_;
  bool shown_ = false;
  bool border_unset_ = false;
  // The palette entry of the border (the pictures' first) where it is left unset, else -1.
  int unset_entry() const {
    return border_unset_ && protocol_ == GraphicsProtocol::sixel && !sixel_by_pixel_ ? 0 : -1;
  }
  bool placed_ = false;  // a kitty image may be left in the terminal
  std::vector<std::uint8_t> shown_dots_;  // the screen's colour numbers the terminal shows
  std::uint64_t changes_ = 0;  // the screen's change count when the dots were taken
  pccon::Rgb border_ = 0;
  PictureLayout layout_;
  int area_column_ = 0, area_row_ = 0;
  // Kept from step to step, so that a frame step allocates nothing new.
  std::vector<ChangedDots> changed_;
  RectangleScratch scratch_;
  std::vector<CellRect> rects_;
  IndexedPicture picture_;
  // The rectangles written lately, as their dots and bytes.
  struct Encoded {
    CellRect rect;
    std::size_t hash;
    std::string dots;
    std::string bytes;
  };
  std::string key_;  // a rectangle's dots
  static constexpr std::size_t kept_encodings = 64;
  std::vector<Encoded> encoded_;
  std::size_t next_encoded_ = 0;
};

// --- the protocols (kitty_graphics.cpp, sixel_graphics.cpp) ---

// The kitty image that holds the picture, and its one placement.
inline constexpr int kitty_image_id = 17;
// Transmits `picture` as the image and places it at the cursor, which stays; `cursor`
// moves it there first (through tmux inside the passthrough, for the outer terminal).
std::string kitty_place(const IndexedPicture& picture, bool tmux, const std::string& cursor = {});
// Replaces the pixels at x, y of the placed image by `picture`.
std::string kitty_edit(const IndexedPicture& picture, int x, int y, bool tmux);
// Deletes the image and its placement.
std::string kitty_delete(bool tmux);
// What takes a picture writer's picture away: the kitty image where one is placed, else
// the screen cleared where a picture was shown; both marked gone.
std::string remove_picture(GraphicsProtocol protocol, bool tmux, bool& shown, bool& placed);
// `picture` as a PNG file (palette colours).
std::string png_file(const IndexedPicture& picture);

// `picture` as one sixel image drawn from the cursor's cell; pixels outside it stay.
// The pixels of palette entry `unset` (if any) are left unset, for a terminal that shows
// the cells' background there (mlterm, over cells of that colour); the last pixel is
// drawn whatever its colour, as such terminals size an image by the pixels it draws.
std::string sixel_image(const IndexedPicture& picture, int unset = -1);
// The colour a sixel terminal shows for `colour`: channels in whole percent.
pccon::Rgb sixel_colour(pccon::Rgb colour);

}  // namespace pccon::terminal
