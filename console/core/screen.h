// The PC screen as state and rules: text cells, cursor, colours, border, the screen
// mode and the four-colour graphics dots. No I/O here; displays only read this.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace pccon {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t fg = 7;  // 0..15, 16..31 the same colour blinking
  std::uint8_t bg = 0;  // 0..7
  bool operator==(const Cell&) const = default;
};

// Screen mode as the programs set it. The start-up mode is 80-column colour text.
struct ScreenMode {
  int mode = 0;        // 0 text, 1 graphics (320 x 200, four colours)
  int width = 80;      // 80 or 40 columns
  bool colour = true;  // the colour switch of the text mode
  bool operator==(const ScreenMode&) const = default;
};

class Screen {
 public:
  static constexpr int rows = 25;
  static constexpr int max_columns = 80;
  static constexpr int pixel_width = 320;
  static constexpr int pixel_height = 200;

  Screen();

  // --- reading the state (for displays, snapshots and tests) ---
  const ScreenMode& screen_mode() const { return mode_; }
  int mode() const { return mode_.mode; }
  int width() const { return mode_.width; }
  bool graphics() const { return mode_.mode == 1; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int border() const { return border_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  // Row 1..25, column 1..width.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // x 0..319, y 0..199; colour 0..3. Meaningful in the graphics mode.
  std::uint8_t pixel(int x, int y) const { return pixels_[y * pixel_width + x]; }
  // Row y's 320 colours, the rows one after another.
  const std::uint8_t* pixel_row(int y) const { return &pixels_[std::size_t(y) * pixel_width]; }
  // Counts every visible change, so a display can tell whether anything happened.
  std::uint64_t change_count() const { return changes_; }
  // The change count at which the cell last changed its character or colours (text
  // modes), or any of its 8 x 8 dots (graphics mode: row 1..25, column 1..40): a display
  // that has shown the screen as of change count c needs to draw anew only the cells
  // changed after c. The cursor's place is not part of a cell.
  std::uint64_t cell_changed_at(int row, int column) const {
    const std::uint64_t cell = cell_changes_[index(row, column)];
    return cell > all_changed_ ? cell : all_changed_;
  }
  // The latest of cell_changed_at over the cells of a row.
  std::uint64_t row_changed_at(int row) const {
    const std::uint64_t latest = row_changes_[static_cast<std::size_t>(row - 1)];
    return latest > all_changed_ ? latest : all_changed_;
  }
  // True while a write that ended in the last column of row 24 or 25 holds its scroll back.
  bool scroll_held() const { return scroll_held_; }
  // Counts the scrolls of rows 1..24 (the line reader uses it to follow its echo).
  std::uint64_t scroll_count() const { return scrolls_; }

  // --- the rules ---
  void set_colours(int fg, int bg) {
    if (!(fg >= 0 && fg <= 31 && bg >= 0 && bg <= 15)) refuse();
    fg_ = fg;
    bg_ = bg & 7;  // the text mode has eight backgrounds
  }
  void set_border(int colour);
  void clear();
  void place_cursor(int row, int column);
  // Writes text without line end: the line-fit rule, then each character; the acting
  // codes act. Code 7 calls `bell` (the beep without pause).
  void write(std::string_view text, const std::function<void()>& bell = {}) {
    // (One character always fits the rest of its row.)
    if (text.size() == 1) write_character(static_cast<std::uint8_t>(text[0]), bell);
    else write_fitted(text, bell);
  }
  // Writes one character with its effect (no line-fit rule).
  void write_character(std::uint8_t code, const std::function<void()>& bell = {}) {
    if (acts(code)) {
      act(code, bell);
      return;
    }
    if (scroll_held_) release_held_scroll();
    put_glyph(code);
  }
  // Writes the characters of `text` one after the other, each as write_character would
  // (no line-fit rule), with the same cells, cursor, scrolls and change counts; the glyphs
  // along a row go in one pass.
  void write_characters(std::string_view text, const std::function<void()>& bell = {});
  // Codes 7, 9..13 and 28..31 act when written; every other one is a glyph.
  static bool acts(std::uint8_t code) { return code < 32 && ((0xF0003E80u >> code) & 1u) != 0; }
  // Writes one character as its glyph, also a code that would act (the line reader's echo).
  void write_glyph(std::uint8_t code);
  void end_line();
  void tab_to(int column);
  // Changes mode (the colour switch matters in the text mode only); clears when anything changed.
  void set_mode(int mode, std::optional<bool> colour_switch = std::nullopt);
  void set_width(int width);
  // Lines and box outlines of the graphics mode; the cursor stays. The pattern's bits are
  // used from the most significant one, starting anew at the first point of each line.
  void draw_line(int x1, int y1, int x2, int y2, int colour,
                 std::optional<std::uint16_t> pattern = std::nullopt);
  void draw_box(int x1, int y1, int x2, int y2, int colour,
                std::optional<std::uint16_t> pattern = std::nullopt);

 private:
  static int index(int row, int column) { return (row - 1) * max_columns + (column - 1); }
  [[noreturn]] static void refuse();
  void release_held_scroll();
  void write_fitted(std::string_view text, const std::function<void()>& bell);
  void act(std::uint8_t code, const std::function<void()>& bell);
  void reset_for_new_mode();
  void next_row();
  void scroll_up();
  void put_glyph(std::uint8_t code) {
    // (Read before the cell is written: a byte written may be any of them to the compiler.)
    const int row = row_, column = column_, last_column = width();
    const bool dots = graphics();
    const std::uint64_t count = changes_ + 1;
    const int at = index(row, column);
    Cell& c = cells_[static_cast<std::size_t>(at)];
    const Cell written{code, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    if (c.code != written.code || ((c.fg ^ written.fg) | (c.bg ^ written.bg)) != 0) {
      cell_changes_[static_cast<std::size_t>(at)] = count;
      row_changes_[static_cast<std::size_t>(row - 1)] = count;
    }
    c = written;
    if (dots) paint_cell_dots(row, column, code);
    if (column < last_column) {
      column_ = column + 1;
    } else if (row < 24) {
      row_ = row + 1;
      column_ = 1;
    } else {
      // Last column of row 24 or 25: the scroll waits for the next output.
      scroll_held_ = true;
    }
    touch();
  }
  void paint_cell_dots(int row, int column, std::uint8_t code);
  void plot(int x, int y, int colour);
  void touch() { ++changes_; }
  // The cell changes with the next touch().
  void mark(int row, int column) {
    cell_changes_[index(row, column)] = changes_ + 1;
    row_changes_[static_cast<std::size_t>(row - 1)] = changes_ + 1;
  }
  void mark_all() { all_changed_ = changes_ + 1; }

  ScreenMode mode_;
  int row_ = 1;
  int column_ = 1;
  int fg_ = 7;
  int bg_ = 0;
  int border_ = 0;
  bool scroll_held_ = false;
  std::uint64_t changes_ = 0;
  std::uint64_t scrolls_ = 0;
  std::array<Cell, rows * max_columns> cells_{};
  std::array<std::uint8_t, pixel_width * pixel_height> pixels_{};
  std::array<std::uint64_t, rows * max_columns> cell_changes_{};
  std::array<std::uint64_t, rows> row_changes_{};
  std::uint64_t all_changed_ = 0;
};

}  // namespace pccon
