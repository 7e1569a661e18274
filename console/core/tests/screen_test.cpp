// The write rules of the screen, checked as a table, and the graphics dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fonts/fonts.h"
#include "core/screen.h"

namespace pccon {
namespace {

// Gives the raw character codes of one row, one byte per cell and not UTF-8, so the result is as
// long as the screen is wide: 40 or 80. Rows and columns count from 1.
std::string row_codes(const Screen& s, int row) {
  std::string out;
  for (int c = 1; c <= s.width(); ++c) out += static_cast<char>(s.cell(row, c).code);
  return out;
}

struct WriteCase {
  // Becomes the name of the generated test, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  int width;
  int row, column;    // where the write starts
  // Tab stops lie at columns 9, 17 and so on. "a\t" from column 9 puts the letter there, then goes
  // from 10 to 17. From column 75 the next stop would be 81, past the row, so the cursor goes to
  // column 1 of the next row.
  std::string text;
  int end_row, end_column;
  std::uint64_t scrolls;
  // True when the last column of row 24 or 25 has just been filled: the cursor stays on that
  // column and no scroll is counted yet. "ab" from row 24, column 79 ends at 24, 80 with 0
  // scrolls.
  bool held;
};

// Named, so that test output (and valgrind) never reads the struct's padding.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteRules : public ::testing::TestWithParam<WriteCase> {};

// The screen starts 80 columns wide, so only the 40-column cases set a width. That comes before
// the cursor is placed, because the start column belongs to the new width.
TEST_P(WriteRules, CursorScrollAndHold) {
  const WriteCase& c = GetParam();
  Screen s;
  if (c.width == 40) s.set_width(40);
  s.place_cursor(c.row, c.column);
  int bells = 0;
  s.write(c.text, [&] { ++bells; });
  EXPECT_EQ(s.cursor_row(), c.end_row);
  EXPECT_EQ(s.cursor_column(), c.end_column);
  EXPECT_EQ(s.scroll_count(), c.scrolls);
  EXPECT_EQ(s.scroll_held(), c.held);
}

// Exactly one full row at 80 columns: its last character lands in the last column, the edge where
// a scroll is held.
const std::string eighty(80, 'x');

// A text that fits in one row but not in the rest of the current one moves whole to the next:
// "abcde" from column 79 has two cells left, so it fills row 2, columns 1 to 5. One longer than a
// row is split in place: of 85 characters, 2 go on row 1, 80 on row 2 and 3 on row 3, ending at
// column 4. On row 24 the same move costs a scroll, so "abc" ends at 24, 4 with one scroll
// counted.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteRules,
    ::testing::Values(
        WriteCase{"plain", 80, 1, 1, "abc", 1, 4, 0, false},
        WriteCase{"fits_exactly_moves_on", 80, 1, 79, "ab", 2, 1, 0, false},
        WriteCase{"line_fit_starts_next_row", 80, 1, 79, "abcde", 2, 6, 0, false},
        WriteCase{"longer_than_a_row_wraps_in_place", 80, 1, 79, std::string(85, 'y'), 3, 4, 0, false},
        WriteCase{"last_column_of_row_24_holds", 80, 24, 79, "ab", 24, 80, 0, true},
        WriteCase{"line_fit_on_row_24_scrolls", 80, 24, 79, "abc", 24, 4, 1, false},
        WriteCase{"row_25_never_scrolls", 80, 25, 1, eighty, 25, 80, 0, true},
        WriteCase{"tab_from_column_1", 80, 1, 1, "\t", 1, 9, 0, false},
        WriteCase{"tab_from_column_5", 80, 1, 5, "\t", 1, 9, 0, false},
        WriteCase{"tab_from_column_9", 80, 1, 9, "a\t", 1, 17, 0, false},
        WriteCase{"tab_at_the_row_end_wraps", 80, 3, 75, "\t", 4, 1, 0, false},
        WriteCase{"line_feed", 80, 3, 7, "\n", 4, 1, 0, false},
        WriteCase{"carriage_return", 80, 3, 7, "\r", 4, 1, 0, false},
        WriteCase{"line_end_on_row_24_scrolls", 80, 24, 7, "\r", 24, 1, 1, false},
        WriteCase{"line_end_on_row_25_scrolls_rows_1_to_24", 80, 25, 7, "\n", 24, 1, 1, false},
        WriteCase{"home", 80, 10, 7, "\x0b", 1, 1, 0, false},
        WriteCase{"clear", 80, 10, 7, "\x0c", 1, 1, 0, false},
        WriteCase{"right", 80, 10, 7, "\x1c", 10, 8, 0, false},
        WriteCase{"left", 80, 10, 7, "\x1d", 10, 6, 0, false},
        WriteCase{"up", 80, 10, 7, "\x1e", 9, 7, 0, false},
        WriteCase{"down", 80, 10, 7, "\x1f", 11, 7, 0, false},
        WriteCase{"bell_shows_nothing", 80, 10, 7, "\x07", 10, 7, 0, false},
        WriteCase{"forty_columns_wrap", 40, 1, 1, std::string(41, 'z'), 2, 2, 0, false},
        WriteCase{"forty_columns_line_fit", 40, 1, 2, std::string(40, 'z'), 3, 1, 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Screen, BellCodeCallsTheBeepAndWritesNothing) {
  Screen s;
  int bells = 0;
  // The literal is split because a hex escape takes every hex digit that follows: "\x07b" would be
  // the single character 0x7B.
  s.write("a\x07" "b", [&] { ++bells; });
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(row_codes(s, 1).substr(0, 3), "ab ");
}

// Each of these codes takes a cell and moves the cursor on like a letter, so three bytes fill
// columns 1 to 3. Code 27 starts no escape sequence here.
TEST(Screen, ControlCodesWithoutEffectShowTheirGlyph) {
  Screen s;
  s.write(std::string("\x1b\x01\x7f", 3));
  EXPECT_EQ(s.cell(1, 1).code, 27);
  EXPECT_EQ(s.cell(1, 2).code, 1);
  EXPECT_EQ(s.cell(1, 3).code, 127);
}

TEST(Screen, EightyCharacterLineOnRow24IsFollowedByAnEmptyRow) {
  Screen s;
  s.place_cursor(24, 1);
  s.write(eighty);
  // The 80th character left a scroll held. Ending the line first carries that one out, which lifts
  // the text to row 23, and then scrolls for the line end itself, which lifts it to row 22 and
  // leaves row 23 blank.
  s.end_line();
  EXPECT_EQ(s.scroll_count(), 2u);
  EXPECT_EQ(row_codes(s, 22), eighty);
  EXPECT_EQ(row_codes(s, 23), std::string(80, ' '));
  EXPECT_EQ(s.cursor_row(), 24);
}

TEST(Screen, ScrollKeepsRow25AndBlanksRow24InCurrentColours) {
  Screen s;
  s.place_cursor(25, 1);
  s.write("status");
  s.place_cursor(1, 1);
  s.write("top");
  s.place_cursor(2, 1);
  s.write("second");
  // The colours change after all the text is written, so a background of 1 on row 24 can come only
  // from the scroll that blanks it.
  s.set_colours(3, 1);
  s.place_cursor(24, 1);
  s.end_line();
  EXPECT_EQ(row_codes(s, 1).substr(0, 6), "second");
  EXPECT_EQ(row_codes(s, 25).substr(0, 6), "status");
  EXPECT_EQ(s.cell(24, 40).bg, 1);
}

TEST(Screen, PlacingTheCursorDropsAHeldScroll) {
  Screen s;
  s.place_cursor(24, 1);
  s.write(eighty);
  // Without a held scroll at this point the final count of 0 would prove nothing, so the test
  // stops here if there is none.
  ASSERT_TRUE(s.scroll_held());
  s.place_cursor(25, 1);
  s.write("x");
  EXPECT_EQ(s.scroll_count(), 0u);
}

struct TabCase {
  int from_column, target, end_row, end_column;
};

// A target left of the cursor is reached on the next row: from 5 to 3 ends at row 4, column 3. A
// target beyond the width wraps round it: 85 - 80 is 5, where the cursor already stands, so it
// stays on row 3.
TEST(Screen, TabToColumn) {
  for (const TabCase c : {TabCase{5, 10, 3, 10}, TabCase{5, 3, 4, 3}, TabCase{5, 85, 3, 5},
                          TabCase{5, 5, 3, 5}, TabCase{1, 21, 3, 21}}) {
    Screen s;
    s.place_cursor(3, c.from_column);
    s.tab_to(c.target);
    EXPECT_EQ(s.cursor_row(), c.end_row) << c.target;
    EXPECT_EQ(s.cursor_column(), c.end_column) << c.target;
  }
}

TEST(Screen, ModeChangesClearAndResetColoursAndBorder) {
  Screen s;
  s.set_colours(14, 1);
  s.set_border(15);
  s.write("hello");
  s.set_mode(1);
  EXPECT_EQ(s.width(), 40);
  EXPECT_EQ(s.cell(1, 1).code, ' ');
  EXPECT_EQ(s.foreground(), 7);
  EXPECT_EQ(s.border(), 0);
  // Leaves a character in the cell, so that the blank found after the next mode change shows that
  // the change cleared it.
  s.write("x");
  s.set_mode(0);  // from graphics: 40-column text, without the colour switch
  EXPECT_EQ(s.width(), 40);
  EXPECT_EQ(s.cell(1, 1).code, ' ');
  s.set_width(80);
  EXPECT_EQ(s.width(), 80);
  EXPECT_NE(s.screen_mode(), ScreenMode{});  // not the start-up mode: no colour switch
  // Width 80 alone was not enough to equal the start-up mode: the colour switch is part of the
  // comparison and has to be given here.
  s.set_mode(0, true);
  EXPECT_EQ(s.screen_mode(), ScreenMode{});
}

TEST(Screen, TextCellReplacesAllItsDotsInGraphics) {
  Screen s;
  s.set_mode(1);
  s.draw_box(0, 0, 319, 63, 2);
  s.place_cursor(1, 1);
  s.write(std::string(1, static_cast<char>(219)));  // the full block
  // A text cell covers 8 by 8 dots, and its glyph is drawn in colour 3. The block must also
  // replace the frame's dots of colour 2 along the top and left edges.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(s.pixel(x, y), 3) << x << "," << y;
  s.place_cursor(1, 2);
  s.write(" ");
  for (int x = 8; x < 16; ++x) EXPECT_EQ(s.pixel(x, 0), 0);  // the frame's dots are gone
  // Dot 16 is the first of the third cell, which nothing was written to, so the frame survives
  // there.
  EXPECT_EQ(s.pixel(16, 0), 2);
  EXPECT_EQ(s.cell(1, 1).code, 219);
}

TEST(Screen, LinePatternStartsWithItsTopBitAtTheFirstPoint) {
  Screen s;
  s.set_mode(1);
  s.draw_line(10, 5, 30, 5, 1, 0x8888);
  // 0x8888 has every fourth bit set, counted from the top: dots 10, 14, 18 and so on. The line has
  // 21 points, so the 16-bit pattern starts over at x = 26.
  for (int x = 10; x <= 30; ++x) EXPECT_EQ(s.pixel(x, 5), (x - 10) % 4 == 0 ? 1 : 0) << x;
  s.draw_line(30, 6, 10, 6, 2, 0xAAAA);  // drawn from the right: the pattern starts there
  for (int x = 10; x <= 30; ++x) EXPECT_EQ(s.pixel(x, 6), (30 - x) % 2 == 0 ? 2 : 0) << x;
}

TEST(Screen, BoxOutlineAndClipping) {
  Screen s;
  s.set_mode(1);
  s.draw_box(30, 69, 289, 81, 1);
  EXPECT_EQ(s.pixel(30, 69), 1);
  EXPECT_EQ(s.pixel(289, 81), 1);
  EXPECT_EQ(s.pixel(30, 75), 1);
  // A dot inside the box stays 0: only the outline is drawn.
  EXPECT_EQ(s.pixel(100, 75), 0);
  s.draw_line(-5, 199, 400, 199, 3);  // off-screen points are left out
  EXPECT_EQ(s.pixel(0, 199), 3);
  EXPECT_EQ(s.pixel(319, 199), 3);
}

TEST(Screen, GraphicsScrollMovesDotsUpByOneTextRow) {
  Screen s;
  s.set_mode(1);
  // Dot row 20 lies in text row 3, and one text row is 8 dots high, so the line must turn up at
  // 12.
  s.draw_line(0, 20, 319, 20, 1);
  s.place_cursor(24, 1);
  s.end_line();
  EXPECT_EQ(s.pixel(5, 12), 1);
  EXPECT_EQ(s.pixel(5, 20), 0);
}

TEST(Screen, TellsWhichCellsChangedSinceAChangeCount) {
  // Each case starts from a screen shown as of `seen` and names the cells that changed.
  struct Case {
    const char* what;
    int mode;
    std::function<void(Screen&)> change;
    std::vector<std::pair<int, int>> changed;  // row, column; {0, 0}: every cell
  };
  // The line from dot 0 to 12 at height 9 touches text row 2 (dots 8 to 15) in columns 1 and 2,
  // hence two cells. Writing or drawing what is already there marks nothing, while a scroll or a
  // clear marks every cell, even those that look the same as before.
  const std::vector<Case> cases = {
      {"a written character", 0, [](Screen& s) { s.place_cursor(3, 5); s.write("A"); }, {{3, 5}}},
      {"the same character again", 0, [](Screen& s) { s.place_cursor(2, 2); s.write("B"); }, {}},
      {"a colour only", 0, [](Screen& s) { s.set_colours(4, 1); s.place_cursor(2, 2); s.write("B"); }, {{2, 2}}},
      {"the cursor moved", 0, [](Screen& s) { s.place_cursor(9, 9); }, {}},
      {"a line's dots", 1, [](Screen& s) { s.draw_line(0, 9, 12, 9, 2); }, {{2, 1}, {2, 2}}},
      {"dots drawn as they were", 1, [](Screen& s) { s.draw_line(0, 100, 319, 100, 1); }, {}},
      {"a scroll", 0, [](Screen& s) { s.place_cursor(24, 1); s.end_line(); }, {{0, 0}}},
      {"a clear", 1, [](Screen& s) { s.clear(); }, {{0, 0}}},
  };
  for (const auto& c : cases) {
    Screen s;
    s.set_mode(c.mode);
    s.place_cursor(2, 2);
    s.write("B");
    s.draw_line(0, 100, 319, 100, 1);
    // Taken after the set-up, so that only marks made by the case's own change are greater.
    const std::uint64_t seen = s.change_count();
    c.change(s);
    for (int row = 1; row <= Screen::rows; ++row)
      for (int column = 1; column <= s.width(); ++column) {
        // An empty list means that no cell may be marked. The {0, 0} entry counts only when it
        // comes first in the list.
        const bool expected =
            std::find(c.changed.begin(), c.changed.end(), std::pair{row, column}) != c.changed.end() ||
            (!c.changed.empty() && c.changed[0] == std::pair{0, 0});
        ASSERT_EQ(s.cell_changed_at(row, column) > seen, expected)
            << c.what << " at " << row << "," << column;
      }
  }
}

// Everything a display or snapshot can read of a screen, with the change marks.
struct Seen {
  std::vector<Cell> cells;
  std::vector<std::uint64_t> cell_marks, row_marks;
  std::vector<std::uint8_t> dots;
  std::uint64_t changes, scrolls;
  int row, column;
  bool held;
  // Compares member by member. A new piece of screen state has to be added both to this struct and
  // to seen(), or the comparison below will not notice a difference in it.
  bool operator==(const Seen&) const = default;
};

Seen seen(const Screen& s) {
  // The initialisers follow the order of the members: four empty vectors, filled below, then the
  // counts, the cursor and the held flag.
  Seen out{{}, {}, {}, {}, s.change_count(), s.scroll_count(), s.cursor_row(), s.cursor_column(),
           s.scroll_held()};
  for (int row = 1; row <= Screen::rows; ++row) {
    out.row_marks.push_back(s.row_changed_at(row));
    for (int column = 1; column <= s.width(); ++column) {
      out.cells.push_back(s.cell(row, column));
      out.cell_marks.push_back(s.cell_changed_at(row, column));
    }
  }
  for (int y = 0; y < Screen::pixel_height; ++y)
    out.dots.insert(out.dots.end(), s.pixel_row(y), s.pixel_row(y) + Screen::pixel_width);
  return out;
}

// One screen takes the text a character at a time, the other in a single write_characters() call,
// and both must end equal down to the change marks. A lone character cannot know what follows it,
// so the single call may not move a text to the next row as write() does.
TEST(Screen, CharactersWrittenInOneCallAsOneByOne) {
  // Where each write starts: the screen already holds text (some of it what the write
  // puts there again, which marks no change), at the end of a row, on rows 24 and 25, with
  // a held scroll, at 40 columns and in the graphics mode.
  struct Start {
    const char* what;
    int mode, width, row, column;
    bool hold;  // a character into row 24's last column first
  };
  const Start starts[] = {
      {"top left", 0, 80, 1, 1, false},   {"row end", 0, 80, 7, 78, false},
      {"row 24", 0, 80, 24, 3, false},    {"row 25", 0, 80, 25, 60, false},
      {"a held scroll", 0, 80, 24, 80, true}, {"40 columns", 0, 40, 23, 35, false},
      {"graphics", 1, 40, 24, 38, false},
  };
  // Texts of glyphs (control codes that show as glyphs among them) and of every code that
  // acts, drawn from a fixed seed, and some of a few hundred glyphs in a row.
  const std::string glyphs = std::string("ab Z~\x01\x00\x1b\x7f\xb0\xdb\xff", 12);
  const std::string acting = "\a\t\n\r\x0b\x0c\x1c\x1d\x1e\x1f";
  // The standard fixes the sequence of this generator for a given seed, so a failing text comes up
  // again in every run.
  std::mt19937 random(27);
  std::vector<std::string> texts = {"", "x", std::string(300, 'q'), "ab\tcd\r\nef", std::string(81, ' ')};
  for (int k = 0; k < 60; ++k) {
    std::string text;
    const std::size_t length = random() % 400;
    // Every third text has glyphs only, which gives long unbroken runs. In the others about one
    // character in twelve acts.
    const bool with_acting = k % 3 != 0;
    while (text.size() < length)
      text += with_acting && random() % 12 == 0 ? acting[random() % acting.size()]
                                                : glyphs[random() % glyphs.size()];
    texts.push_back(text);
  }
  for (const Start& start : starts)
    for (const std::string& text : texts) {
      Screen one, each;
      int one_bells = 0, each_bells = 0;
      for (Screen* s : {&one, &each}) {
        s->set_mode(start.mode);
        if (start.mode == 0) s->set_width(start.width);
        s->set_colours(2, 1);
        for (int row = 1; row <= Screen::rows; ++row) {
          s->place_cursor(row, 1);
          // One character short of the width, so that the filling never reaches a row end and
          // causes no wrap, scroll or held scroll.
          s->write(std::string(static_cast<std::size_t>(s->width() - 1), row % 2 ? 'q' : 'a'));
        }
        // An odd start row keeps the colours it was filled with, so writing q there again changes
        // nothing. An even one gets foreground 5, so the same letter still differs in colour.
        s->set_colours(start.row % 2 ? 2 : 5, 1);
        if (start.hold) {
          s->place_cursor(24, s->width());
          s->write("x");
        } else {
          s->place_cursor(start.row, start.column);
        }
      }
      for (const char ch : text) one.write_character(static_cast<std::uint8_t>(ch), [&] { ++one_bells; });
      each.write_characters(text, [&] { ++each_bells; });
      ASSERT_TRUE(seen(one) == seen(each)) << start.what << ": " << ::testing::PrintToString(text);
      ASSERT_EQ(one_bells, each_bells) << start.what;
    }
}

TEST(Screen, InvalidArgumentsAreIllegalFunctionCalls) {
  Screen s;
  EXPECT_THROW(s.place_cursor(26, 1), std::exception);
  EXPECT_THROW(s.place_cursor(1, 81), std::exception);
  EXPECT_THROW(s.set_colours(32, 0), std::exception);
  // Mode 1 has 40 columns, so column 41, which is valid at 80, is now refused.
  s.set_mode(1);
  EXPECT_THROW(s.place_cursor(1, 41), std::exception);
}

}  // namespace
}  // namespace pccon
