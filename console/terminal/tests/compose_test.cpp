// The PC screen drawn into a picture of the terminal.
#include "terminal/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cp437.h"
#include "core/screen.h"

namespace pccon::terminal {
namespace {

std::u32string row_text(const Frame& f, int row, int from, int count) {
  std::u32string s;
  for (int c = from; c < from + count; ++c) s += f.at(row, c).glyph;
  return s;
}

TEST(TerminalCompose, ComposingOnlyTheChangedCellsGivesTheWholePicture) {
  // Frame after frame, composing only what changed since the last composition must give
  // the picture a whole composition gives.
  struct Step {
    const char* what;
    void (*change)(Screen&);
  };
  const Step steps[] = {
      {"a box", [](Screen& s) { s.draw_box(10, 10, 300, 190, 1); }},
      {"the box recoloured", [](Screen& s) { s.draw_box(10, 10, 300, 190, 2); }},
      {"a line across", [](Screen& s) { s.draw_line(0, 100, 319, 100, 3); }},
      {"text in the graphics mode", [](Screen& s) { s.place_cursor(5, 5); s.write("Zahl"); }},
      {"a line through the text", [](Screen& s) { s.draw_line(0, 36, 319, 36, 1); }},
      {"the text's row cleared by dots", [](Screen& s) { s.draw_line(0, 36, 319, 36, 0); }},
      {"nothing", [](Screen&) {}},
      {"a scroll", [](Screen& s) { s.place_cursor(24, 1); s.end_line(); }},
  };
  for (const auto& [mode, double_width] : {std::pair{1, false}, std::pair{1, true}, std::pair{0, false}}) {
    Screen screen;
    screen.set_mode(mode);
    ComposeOptions o;
    o.columns = 90;
    o.rows = 27;
    o.double_width_lines = double_width;  // rows of text in the graphics mode at double width
    Frame kept;
    compose(screen, o, kept);
    std::uint64_t composed = screen.change_count();
    for (const Step& step : steps) {
      step.change(screen);
      ComposeOptions part = o;
      part.unchanged_since = composed;
      compose(screen, part, kept);
      composed = screen.change_count();
      Frame whole;
      compose(screen, o, whole);
      ASSERT_EQ(kept.cells, whole.cells) << "mode " << mode << ", double width " << double_width
                                         << ", after " << step.what;
      EXPECT_EQ(kept.double_width, whole.double_width) << step.what;
      EXPECT_EQ(kept.cursor_row, whole.cursor_row);
      EXPECT_EQ(kept.cursor_column, whole.cursor_column);
    }
  }
}

TEST(TerminalCompose, TextScreenSitsCentredInTheBorderColour) {
  Screen screen;
  screen.set_border(4);
  screen.set_colours(14, 1);
  screen.place_cursor(1, 1);
  screen.write("Hallo");
  Frame f;
  ComposeOptions o;
  o.columns = 100;
  o.rows = 29;
  compose(screen, o, f);
  ASSERT_EQ(f.columns, 100);
  ASSERT_EQ(f.rows, 29);
  // 10 columns and 2 rows of border on each side.
  EXPECT_EQ(row_text(f, 2, 10, 5), U"Hallo");
  EXPECT_EQ(f.at(2, 10).fg, Colour{14});
  EXPECT_EQ(f.at(2, 10).bg, Colour{1});
  EXPECT_EQ(f.at(0, 0).bg, Colour{4});
  EXPECT_EQ(f.at(2, 9).bg, Colour{4});
  EXPECT_EQ(f.at(28, 99).bg, Colour{4});
  EXPECT_EQ(f.at(2, 90).bg, Colour{4});
  EXPECT_EQ(f.at(2, 89).bg, Colour{0});  // the screen itself
  EXPECT_TRUE(f.cursor_visible);
  EXPECT_EQ(f.cursor_row, 2);
  EXPECT_EQ(f.cursor_column, 15);
}

// A cell of one colour is a blank in that colour, in 80 and 40 columns: fonts whose █
// falls short of the cell (st, mlterm) would leave gaps in a bar of them.
TEST(TerminalCompose, FullBlocksAreBlanksInTheirColour) {
  for (const int width : {80, 40}) {
    Screen screen;
    screen.set_width(width);
    screen.set_colours(12, 1);
    screen.write_character(219);
    screen.write_character(219);
    Frame f;
    compose(screen, ComposeOptions{}, f);
    const int cells = width == 80 ? 2 : 4;
    for (int c = 0; c < cells; ++c) EXPECT_EQ(f.at(0, c), (TermCell{U' ', Colour{12}, Colour{12}})) << width << " " << c;
  }
}

TEST(TerminalCompose, ControlCodesShowAsGlyphs) {
  Screen screen;
  screen.place_cursor(3, 1);
  screen.write_character(27);
  screen.write_character(1);
  Frame f;
  compose(screen, ComposeOptions{}, f);
  EXPECT_EQ(row_text(f, 2, 0, 2), U"←☺");
}

TEST(TerminalCompose, BlinkingCharactersHideInTheirOffPhase) {
  Screen screen;
  screen.set_colours(16 + 12, 0);
  screen.write("Achtung");
  Frame f;
  ComposeOptions o;
  EXPECT_TRUE(compose(screen, o, f));
  EXPECT_EQ(row_text(f, 0, 0, 7), U"Achtung");
  EXPECT_EQ(f.at(0, 0).fg, Colour{12});
  o.blink_shown = false;
  EXPECT_TRUE(compose(screen, o, f));
  EXPECT_EQ(row_text(f, 0, 0, 7), U"       ");
  Screen still;
  still.write("ruhig");
  EXPECT_FALSE(compose(still, o, f));
}

TEST(TerminalCompose, TooSmallTerminalShowsTheNotice) {
  Screen screen;
  screen.write("Hallo");
  Frame f;
  ComposeOptions o;
  o.columns = 80;
  o.rows = 19;
  EXPECT_FALSE(compose(screen, o, f));
  std::u32string all;
  for (int r = 0; r < f.rows; ++r) all += row_text(f, r, 0, f.columns) + U"\n";
  EXPECT_NE(all.find(U"mindestens 80 x 20 Zeichen vergrößern"), std::u32string::npos);
  EXPECT_NE(all.find(U"(jetzt 80 x 19)"), std::u32string::npos);
  EXPECT_EQ(all.find(U"Hallo"), std::u32string::npos);
  EXPECT_FALSE(f.cursor_visible);
  // Narrow: the notice is wrapped at blanks, never cut, and a size stays on one line.
  for (const int columns : {30, 40, 60, 79}) {
    o.columns = columns;
    compose(screen, o, f);
    all.clear();
    for (int r = 0; r < f.rows; ++r) all += row_text(f, r, 0, f.columns) + U"\n";
    EXPECT_NE(all.find(U"vergrößern"), std::u32string::npos) << columns;
    EXPECT_NE(all.find(U"80 x 20"), std::u32string::npos) << columns;
    EXPECT_NE(all.find(U"80 x 25"), std::u32string::npos) << columns;
    EXPECT_NE(all.find(U"(jetzt " + std::u32string(columns == 79 ? U"79" : columns == 60 ? U"60" : columns == 40 ? U"40" : U"30") + U" x 19)"),
              std::u32string::npos) << columns;
  }
}

// At 24 rows one edge row is left out: a blank one, else the one without the cursor,
// else the one written longer ago; a mark in the last column tells of a hidden row
// that holds something.
TEST(TerminalCompose, TwentyFourRowsLeaveOutOneEdgeRow) {
  struct Case {
    const char* what;
    bool top_text, bottom_text;
    int cursor_row;          // 0: the cursor elsewhere (row 12)
    bool bottom_written_last;
    int hidden;              // 1 or 25
  };
  const Case cases[] = {
      {"blank row 25", true, false, 0, false, 25},
      {"blank row 1", false, true, 0, false, 1},
      {"blank row 25 with the cursor on it", true, false, 25, false, 1},
      {"both written, the cursor on row 25", true, true, 25, false, 1},
      {"both written, the cursor on row 1", true, true, 1, true, 25},
      {"row 25 written last", true, true, 0, true, 1},
      {"row 1 written last", true, true, 0, false, 25},
  };
  for (const auto& c : cases) {
    Screen screen;
    Composer composer;
    ComposeOptions o;
    o.rows = 24;
    Frame f;
    const auto write_row = [&](int row, const char* text) {
      screen.place_cursor(row, 1);
      screen.write(text);
      composer.compose(screen, o, f);
    };
    screen.place_cursor(12, 1);
    screen.write("Mitte");
    composer.compose(screen, o, f);
    if (c.bottom_written_last) {
      if (c.top_text) write_row(1, "Oben");
      if (c.bottom_text) write_row(25, "Unten");
    } else {
      if (c.bottom_text) write_row(25, "Unten");
      if (c.top_text) write_row(1, "Oben");
    }
    screen.place_cursor(c.cursor_row ? c.cursor_row : 12, 1);
    composer.compose(screen, o, f);
    ASSERT_EQ(f.rows, 24) << c.what;
    const int middle = c.hidden == 1 ? 10 : 11;
    EXPECT_EQ(row_text(f, middle, 0, 5), U"Mitte") << c.what;
    const bool holds = c.hidden == 1 ? c.top_text : c.bottom_text;
    if (c.hidden == 25) {
      EXPECT_EQ(row_text(f, 0, 0, 4), c.top_text ? U"Oben" : U"    ") << c.what;
      EXPECT_EQ(f.at(23, 79).glyph, holds ? U'▾' : U' ') << c.what;
    } else {
      EXPECT_EQ(row_text(f, 23, 0, 5), c.bottom_text ? U"Unten" : U"     ") << c.what;
      EXPECT_EQ(f.at(0, 79).glyph, holds ? U'▴' : U' ') << c.what;
    }
    const int cursor = c.cursor_row ? c.cursor_row : 12;
    EXPECT_EQ(f.cursor_row, cursor - (c.hidden == 1 ? 2 : 1)) << c.what;
  }
}

// With 20 to 23 rows as many rows as the terminal lacks are left out at the edges:
// blank ones first, then those away from the cursor and written longer ago; a mark
// tells of hidden rows with something on each side.
TEST(TerminalCompose, FewerRowsLeaveOutBlankRowsThenTheOldest) {
  struct Case {
    const char* what;
    int rows;
    std::vector<int> written;  // rows with text, in the order written
    int cursor_row;
    int first_shown;           // the screen row at the top of the terminal
    bool mark_above, mark_below;
  };
  const Case cases[] = {
      {"23 rows, rows 1 and 25 written, the top first", 23, {1, 25}, 12, 3, true, false},
      {"23 rows, only the middle", 23, {12}, 12, 1, false, false},
      {"23 rows, rows 1, 2, 24, 25, the top written last", 23, {24, 25, 1, 2}, 12, 1, false, true},
      {"23 rows, rows 1, 2, 24, 25, the bottom written last", 23, {1, 2, 24, 25}, 12, 3, true, false},
      {"22 rows, the cursor on row 25", 22, {1, 2, 3, 25}, 25, 4, true, false},
      {"21 rows, the cursor on row 1", 21, {1, 24, 25}, 1, 1, false, true},
      {"20 rows, full to the edges, 25 and 1..4 oldest", 20, {25, 1, 2, 3, 4, 5, 21, 22, 23, 24}, 12, 5, true, true},
      {"20 rows, blank rows 1 to 3 and 24, 25", 20, {4, 23}, 12, 4, false, false},
  };
  for (const Case& c : cases) {
    Screen screen;
    Composer composer;
    ComposeOptions o;
    o.rows = c.rows;
    Frame f;
    for (const int row : c.written) {
      screen.place_cursor(row, 1);
      screen.write("Zeile " + std::to_string(row));
      composer.compose(screen, o, f);
    }
    screen.place_cursor(c.cursor_row, 1);
    composer.compose(screen, o, f);
    ASSERT_EQ(f.rows, c.rows) << c.what;
    for (const int row : c.written) {
      const int out = row - c.first_shown;
      if (out < 0 || out >= c.rows) continue;
      const std::string text = "Zeile " + std::to_string(row);
      EXPECT_EQ(row_text(f, out, 0, static_cast<int>(text.size())),
                std::u32string(text.begin(), text.end())) << c.what << ", row " << row;
    }
    EXPECT_EQ(f.at(0, 79).glyph, c.mark_above ? U'▴' : U' ') << c.what;
    EXPECT_EQ(f.at(c.rows - 1, 79).glyph, c.mark_below ? U'▾' : U' ') << c.what;
    EXPECT_TRUE(f.cursor_visible) << c.what;
    EXPECT_EQ(f.cursor_row, c.cursor_row - c.first_shown) << c.what;
  }
}

// A row of blinking text holds something in both phases: the rows left out do not
// change with the blink, and the mark shows in both (RATEZAHL's result screen: row 25
// blinking on a blue row).
TEST(TerminalCompose, BlinkingEdgeRowsDoNotMoveTheScreen) {
  struct Case {
    const char* what;
    int rows;
    int blinking_row;   // the row of blinking text
    int other_row;      // a row of steady text written before it (0: none)
    int first_shown;
  };
  const Case cases[] = {
      {"24 rows, row 25 blinks, row 1 written", 24, 25, 1, 2},
      {"24 rows, row 1 blinks, row 25 written", 24, 1, 25, 1},
      {"23 rows, row 25 blinks, row 1 written", 23, 25, 1, 3},
      {"22 rows, row 24 blinks", 22, 24, 0, 3},
  };
  for (const Case& c : cases) {
    Screen screen;
    if (c.other_row) {
      screen.place_cursor(c.other_row, 1);
      screen.write("ruhig");
    }
    screen.set_colours(16 + 14, 1);
    screen.place_cursor(c.blinking_row, 1);
    screen.write(std::string(79, ' '));
    screen.place_cursor(c.blinking_row, 30);
    screen.write("Richtig!");
    screen.place_cursor(12, 1);
    Composer composer;
    ComposeOptions o;
    o.rows = c.rows;
    Frame f;
    for (int step = 0; step < 6; ++step) {
      o.blink_shown = step % 2 == 0;
      composer.compose(screen, o, f);
      const int out = c.blinking_row - c.first_shown;
      ASSERT_GE(out, 0) << c.what;
      ASSERT_LT(out, c.rows) << c.what;
      EXPECT_EQ(f.at(out, 0).bg, Colour{1}) << c.what << ", step " << step;
      EXPECT_EQ(row_text(f, out, 29, 8), o.blink_shown ? U"Richtig!" : U"        ")
          << c.what << ", step " << step;
      const bool hidden_below = c.first_shown + c.rows - 1 < needed_rows;
      if (hidden_below && c.other_row == 25) {
        EXPECT_EQ(f.at(c.rows - 1, 79).glyph, U'▾') << c.what << ", step " << step;
      }
      if (c.first_shown > 1 && c.other_row == 1) {
        EXPECT_EQ(f.at(0, 79).glyph, U'▴') << c.what << ", step " << step;
      }
    }
  }
}

// Composing only what changed gives the rows a whole composition gives, also when the
// rows left out change, at every number of rows.
TEST(TerminalCompose, FewerRowsComposeOnlyWhatChanged) {
  struct Step {
    const char* what;
    void (*change)(Screen&);
  };
  const Step steps[] = {
      {"text in the middle", [](Screen& s) { s.place_cursor(12, 5); s.write("Mitte"); }},
      {"row 25", [](Screen& s) { s.place_cursor(25, 1); s.write("unten"); }},
      {"row 1", [](Screen& s) { s.place_cursor(1, 1); s.write("oben"); }},
      {"the cursor to row 25", [](Screen& s) { s.place_cursor(25, 10); }},
      {"nothing", [](Screen&) {}},
      {"row 2", [](Screen& s) { s.place_cursor(2, 1); s.write("zwei"); }},
      {"a scroll", [](Screen& s) { s.place_cursor(25, 1); s.end_line(); }},
      {"a clear", [](Screen& s) { s.clear(); }},
  };
  for (const int rows : {20, 23, 24}) {
    for (const int mode : {0, 1}) {
      Screen screen;
      screen.set_mode(mode);
      ComposeOptions o;
      o.columns = 84;
      o.rows = rows;
      Frame kept;
      Composer composer;
      composer.compose(screen, o, kept);
      std::uint64_t composed = screen.change_count();
      for (const Step& step : steps) {
        step.change(screen);
        ComposeOptions part = o;
        part.unchanged_since = composed;
        composer.compose(screen, part, kept);
        composed = screen.change_count();
        Frame whole;
        Composer fresh_composer = composer;
        fresh_composer.compose(screen, o, whole);
        ASSERT_EQ(kept.cells, whole.cells) << rows << " rows, mode " << mode << ", after " << step.what;
        EXPECT_EQ(kept.cursor_row, whole.cursor_row) << step.what;
        EXPECT_EQ(kept.cursor_visible, whole.cursor_visible) << step.what;
      }
    }
  }
}

TEST(TerminalCompose, FortyColumnsInRowsOfDoubleWidth) {
  Screen screen;
  screen.set_width(40);
  screen.set_colours(14, 1);
  screen.write("Ab");
  screen.write_character(196);
  Frame f;
  ComposeOptions o;
  o.double_width_lines = true;
  o.columns = 83;  // the area begins at an even column: 0, not 1
  compose(screen, o, f);
  for (int r = 0; r < 25; ++r) EXPECT_TRUE(f.double_row(r)) << r;
  EXPECT_EQ(row_text(f, 0, 0, 3), U"Ab─");
  EXPECT_EQ(f.at(0, 0).fg, Colour{14});
  EXPECT_EQ(f.cursor_column, 3);
  // In the graphics mode only rows of text: a row with a line stays single.
  screen.set_mode(1);
  screen.place_cursor(2, 1);
  screen.write("Hallo");
  screen.draw_line(0, 0, 319, 0, 2);
  compose(screen, o, f);
  EXPECT_FALSE(f.double_row(0));
  EXPECT_TRUE(f.double_row(1));
  EXPECT_EQ(row_text(f, 1, 0, 5), U"Hallo");
}

TEST(TerminalCompose, FortyColumnCellsTakeTwoColumns) {
  Screen screen;
  screen.set_width(40);
  screen.write("Ab");
  screen.write_character(196);
  Frame f;
  compose(screen, ComposeOptions{}, f);
  EXPECT_EQ(row_text(f, 0, 0, 6), U"A b ──");
  EXPECT_EQ(f.cursor_column, 6);
}

TEST(TerminalCompose, GraphicsTextShowsItsGlyphsAndLinesShowAsBlocks) {
  Screen screen;
  screen.set_mode(1);
  screen.place_cursor(1, 1);
  screen.write("Zahl");
  screen.draw_line(0, 100, 319, 100, 1);  // through dot row 4 of text row 13
  Frame f;
  compose(screen, ComposeOptions{}, f);
  EXPECT_EQ(row_text(f, 0, 0, 8), U"Z a h l ");
  EXPECT_EQ(f.at(0, 0).fg, Colour{15});
  EXPECT_EQ(f.at(0, 0).bg, Colour{0});
  // Dot row 4 of 8 lies in the lower half: the lower quadrants, in light cyan.
  for (int c = 0; c < 80; ++c) {
    EXPECT_EQ(f.at(12, c).glyph, U'▄') << c;
    EXPECT_EQ(f.at(12, c).fg, Colour{11});
  }
  EXPECT_EQ(f.at(11, 0).glyph, U' ');
  EXPECT_FALSE(f.cursor_visible);
}

// Text written in the graphics mode and then crossed by thin lines (the exercise's
// hatched band) still shows as its characters, the lines' dots as their background.
TEST(TerminalCompose, GraphicsTextCrossedByLinesShowsItsCharacters) {
  for (const BlockStyle style : {BlockStyle::quadrants, BlockStyle::sextants, BlockStyle::octants}) {
    Screen screen;
    screen.set_mode(1);
    screen.place_cursor(11, 1);
    screen.write("ADDITION");
    for (int y = 80; y <= 87; ++y) screen.draw_line(y % 2 ? 0 : 2, y, 319, y, 1, 0x8888);
    screen.draw_line(0, 64, 319, 64, 2);  // a line alone stays a line
    Frame f;
    ComposeOptions o;
    o.blocks = style;
    compose(screen, o, f);
    EXPECT_EQ(row_text(f, 10, 0, 15), U"A D D I T I O N");
    EXPECT_EQ(f.at(10, 0).fg, Colour{15});
    EXPECT_NE(f.at(8, 0).glyph, U' ');
  }
}

TEST(TerminalCompose, StandingTextKeepsTheScreensLines) {
  Screen screen;
  EXPECT_EQ(standing_text(screen), "");
  screen.place_cursor(2, 3);
  screen.write(cp437<"Grüße">);
  screen.write_character(27);
  screen.place_cursor(4, 1);
  screen.write("Ende");
  EXPECT_EQ(standing_text(screen), "\n  Grüße←\n\nEnde\n");
  // Down to the cursor's row, where what comes next goes on.
  screen.place_cursor(7, 1);
  EXPECT_EQ(standing_text(screen), "\n  Grüße←\n\nEnde\n\n\n");
  screen.clear();
  EXPECT_EQ(standing_text(screen), "");
  screen.write("x");
  screen.set_mode(1);
  EXPECT_EQ(standing_text(screen), "");
}

struct BlockCase {
  const char* what;
  const char* dots;  // 8 rows of 4 digits
  BlockStyle style;
  char32_t glyph;
  int fg, bg;  // PC colours
};

DotCell dots_of(const char* rows) {
  DotCell d{};
  for (int i = 0; i < 32; ++i) d[i] = static_cast<std::uint8_t>(rows[i] - '0');
  return d;
}

TEST(TerminalCompose, BlockCellsApproximateTheDots) {
  const BlockCase cases[] = {
      {"empty", "00000000000000000000000000000000", BlockStyle::quadrants, U' ', 0, 0},
      {"all magenta", "22222222222222222222222222222222", BlockStyle::quadrants, U' ', 13, 13},
      {"thin top line", "11110000000000000000000000000000", BlockStyle::quadrants, U'▀', 11, 0},
      {"thin top line, sextants", "11110000000000000000000000000000", BlockStyle::sextants, 0x1FB02, 11, 0},
      {"thin top line, octants", "11110000000000000000000000000000", BlockStyle::octants, 0x1FB82, 11, 0},
      {"thin left line", "10001000100010001000100010001000", BlockStyle::quadrants, U'▌', 11, 0},
      {"one dot keeps its quadrant", "00000000000000000000000000000030", BlockStyle::quadrants, U'▗', 15, 0},
      {"upper half cyan over magenta", "11111111111111112222222222222222", BlockStyle::quadrants, U'▄', 13, 11},
      {"right half white", "00330033003300330033003300330033", BlockStyle::octants, U'▐', 15, 0},
      {"black hole in white", "33333333333333333333333333333300", BlockStyle::quadrants, U'▛', 15, 0},
      {"black is the paper from a quarter on", "11111111111111111111111100000000", BlockStyle::quadrants, U' ', 11, 11},
      {"band of lines crossed by magenta", "11112222000011110000111100001111", BlockStyle::quadrants, U' ', 11, 11},
      // An edge of four lines recoloured one by one, cyan replacing magenta and back: as
      // long as it looks half and half it is written the same way.
      {"one of four lines cyan", "12221222122212221222122212221222", BlockStyle::quadrants, U'▐', 13, 11},
      {"two of four lines cyan", "11221122112211221122112211221122", BlockStyle::quadrants, U'▐', 13, 11},
      {"one of four lines magenta", "21112111211121112111211121112111", BlockStyle::quadrants, U'▌', 13, 11},
      {"two of four lines magenta", "22112211221122112211221122112211", BlockStyle::quadrants, U'▌', 13, 11},
      {"three of four lines magenta", "22212221222122212221222122212221", BlockStyle::quadrants, U'▌', 13, 11},
      // Three colours: a dotted cyan edge above a magenta line, as the menu's highlight
      // box meets the separator: both kept, the black paper given up.
      {"box edge above a line", "00000101000000000000000000002222", BlockStyle::quadrants, U'▄', 13, 11},
      {"box edge above a line, sextants", "00000101000000000000000022220000", BlockStyle::sextants, U'🬭', 13, 11},
      // A stray dot of a third colour changes nothing.
      {"line and a stray dot", "11110000000000000000000000000200", BlockStyle::quadrants, U'▀', 11, 0},
  };
  for (const auto& c : cases) {
    const TermCell cell = block_cell(dots_of(c.dots), c.style);
    EXPECT_EQ(cell.glyph, c.glyph) << c.what;
    EXPECT_EQ(cell.fg, Colour{static_cast<std::uint8_t>(c.fg)}) << c.what;
    EXPECT_EQ(cell.bg, Colour{static_cast<std::uint8_t>(c.bg)}) << c.what;
  }
}

}  // namespace
}  // namespace pccon::terminal
