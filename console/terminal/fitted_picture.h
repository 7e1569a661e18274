// The whole screen as one picture scaled to fit the terminal, in terminals that show
// pictures (kitty, sixel) where its cells cannot hold the 80 x 25 screen (kitty's default
// window of 71 x 20, a tmux pane, xterm -ti vt340 at 80 x 24), or where the graphics
// mode's whole-scale picture would be small. Every mode, text included, as the window's
// renderer draws it (render.h: the frame with its margin in the border colour), scaled
// to the largest size that fits, dots kept square; after the first picture only the
// cells whose pixels changed go out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/picture.h"
#include "render/render.h"
#include "core/screen.h"

namespace pccon::terminal {

// Where the picture goes: the cells it covers (counted from the terminal's top-left
// cell) and, within them, the frame's pixels.
struct FittedLayout {
  CellSize cell;
  int first_column = 0, first_row = 0, columns = 0, rows = 0;  // 0 columns: no picture
  int x = 0, y = 0, width = 0, height = 0;  // the frame within those cells, in pixels
  bool valid() const { return columns > 0; }
  bool operator==(const FittedLayout&) const = default;
};

// The smallest picture taken: half the frame's natural size (the 80-column text at four
// pixels a character). Smaller ones are not legible.
inline constexpr int smallest_fitted_width = frame::width / 2;

// The layout in a terminal of `columns` x `rows` cells of `cell` pixels; invalid where the
// picture would be smaller than legible. `keep_last_row_free`: the picture does not reach
// the terminal's last row (a sixel there scrolls the screen).
FittedLayout fit_picture(CellSize cell, int columns, int rows, bool keep_last_row_free);

// Keeps what picture the terminal shows and writes what changes.
class FittedPictureWriter {
 public:
  // `sixel_by_pixel`: the terminal keeps what a sixel leaves of the cells it touches
  // (xterm), so a changed part is sent cut to its changed pixels; else it covers its cells
  // whole.
  FittedPictureWriter(GraphicsProtocol protocol, bool tmux, bool sixel_by_pixel = false)
      : protocol_(protocol), tmux_(tmux), sixel_by_pixel_(sixel_by_pixel) {}

  // The bytes that bring the terminal's picture to `screen` in `phase` (the cursor is
  // drawn steady); the whole picture when the layout or the border changed.
  std::string update(const Screen& screen, BlinkPhase phase, const FittedLayout& layout);
  // Takes the picture away (kitty: deletes it; sixel: erases the screen, whose cells the
  // caller then writes again). Empty when none is shown.
  std::string remove();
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
  // Blinking characters are on the screen last drawn: the picture changes with the phase.
  bool blinking() const { return blinking_; }

 private:
  // The picture's pixels as they are to be now, into `canvas_`.
  void draw(const Screen& screen, BlinkPhase phase, const FittedLayout& layout);
  // The same for the screen cells that changed since the last picture (and those that
  // blink where the phase changed, and the cursor's old and new cells) only; marks the
  // picture's cells that may differ in `touched`.
  void draw_changes(const Screen& screen, BlinkPhase phase, bool phase_changed, std::vector<char>& touched);
  // Samples the frame's dots of `part` into the canvas again; marks the cells.
  void resample(const DotRect& part, std::vector<char>& touched);
  void note_blinking(const Screen& screen);
  // The pixels of the cells from `column`, `row`, `columns` x `rows`; of those only
  // `width` x `height` from their corner where given.
  IndexedPicture cut(int column, int row, int columns, int rows, int width = 0, int height = 0) const;
  // The part of those cells that reaches as far right and down as the pixels that differ
  // from those shown.
  void changed_extent(const CellRect& cells, int& width, int& height) const;
  std::string send_whole();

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
  bool blinking_ = false;
  FittedLayout layout_;
  std::uint64_t changes_ = 0;
  BlinkPhase phase_;
  Rgb border_ = 0;
  Image frame_;                 // the renderer's frame
  std::vector<Rgb> canvas_;     // the picture's cells, pixel by pixel
  std::vector<Rgb> shown_canvas_;
  std::vector<int> source_x_;   // the frame column of each canvas column (-1: outside)
  // What the frame was drawn from: a change of mode draws it whole.
  ScreenMode mode_;
  bool drawn_ = false;
  int cursor_row_ = 0, cursor_column_ = 0;
  std::vector<char> touched_;   // kept from step to step
  std::size_t whole_bytes_ = 0; // the whole picture's bytes when sent last
  // The parts written lately, by their place and pixels: the trainer's title animation
  // comes round to the same pictures again.
  struct Encoded {
    int column, row, width, height;  // in cells, in pixels
    std::size_t hash;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> index;
    std::string bytes;
  };
  static constexpr std::size_t kept_encodings = 64;
  std::vector<Encoded> encoded_;
  std::size_t next_encoded_ = 0;
};

}  // namespace pccon::terminal
