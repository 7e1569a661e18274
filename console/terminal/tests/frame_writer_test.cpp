// The diff writer: only what changed reaches the terminal, with few moves and colour
// changes.
#include "terminal/frame.h"

#include <gtest/gtest.h>

namespace pccon::terminal {
namespace {

class TerminalFrameWriter : public ::testing::Test {
 protected:
  TerminalFrameWriter() : writer(ColourDepth::truecolor) {
    frame.reset(80, 25, TermCell{U' ', Colour{7}, Colour{0}});
    writer.update(frame);  // the first picture: everything
  }
  void put(int row, int column, char32_t glyph, int fg = 7, int bg = 0) {
    frame.at(row, column) = TermCell{glyph, Colour{static_cast<std::uint8_t>(fg)},
                                     Colour{static_cast<std::uint8_t>(bg)}};
  }
  FrameWriter writer;
  Frame frame;
};

TEST_F(TerminalFrameWriter, FirstPictureWritesEveryCell) {
  FrameWriter fresh(ColourDepth::ansi16);
  const std::string bytes = fresh.update(frame);
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[?25l", 0), 0u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 80 * 25);
}

// Rows 1 to 24 moving up by one (a text scrolling, row 25 standing): the terminal scrolls
// a region of them in a few bytes, and only the new row is written.
TEST(TerminalFrameWriterScroll, RowsMovingUpAreScrolledByTheTerminal) {
  const auto text_row = [](Frame& f, int row, const std::u32string& text) {
    for (int c = 0; c < f.columns; ++c)
      f.at(row, c) = TermCell{c < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(c)] : U' ',
                              Colour{3}, Colour{1}};
  };
  FrameWriter scrolling(ColourDepth::truecolor, false, true), plain(ColourDepth::truecolor);
  Frame frame;
  frame.reset(80, 25, TermCell{U' ', Colour{3}, Colour{1}});
  const std::u32string words[] = {U"Brief ", U"an ", U"den ", U"Zusteller, ", U"bitte ", U"wir ", U"um ",
                                  U"folgende ", U"Angaben: ", U"Empfänger ", U"verzogen, ", U"Datum "};
  for (int r = 0; r < 24; ++r) {
    std::u32string line;
    for (int w = 0; line.size() < 60; ++w) line += words[static_cast<std::size_t>((r * 7 + w * 5) % 12)];
    text_row(frame, r, line);
  }
  text_row(frame, 24, U"Fuß");
  scrolling.update(frame);
  plain.update(frame);
  for (int r = 0; r < 23; ++r)
    for (int c = 0; c < 80; ++c) frame.at(r, c) = frame.at(r + 1, c);
  text_row(frame, 23, U"neu");
  const std::string bytes = scrolling.update(frame);
  EXPECT_EQ(bytes.rfind("\x1b[1;24r\x1b[24H\n\x1b[r", 0), 0u) << bytes;
  EXPECT_LT(bytes.size(), 110u) << bytes;  // the move and the new row
  EXPECT_GT(plain.update(frame).size(), 400u);
  // A change that is no move goes as before.
  frame.at(3, 3).glyph = U'x';
  EXPECT_EQ(scrolling.update(frame).find("r"), std::string::npos);
}

TEST_F(TerminalFrameWriter, NothingChangedWritesNothing) { EXPECT_EQ(writer.update(frame), ""); }

TEST_F(TerminalFrameWriter, OneChangedCellWritesOnlyThatCell) {
  put(5, 10, U'A', 15, 0);
  EXPECT_EQ(writer.update(frame), "\x1b[6;11H\x1b[38;2;255;255;255mA");
  // The same cell again: the colour is known, and a backspace is the shortest move.
  put(5, 10, U'B', 15, 0);
  EXPECT_EQ(writer.update(frame), "\bB");
}

TEST_F(TerminalFrameWriter, ChangedBackgroundOnlySetsTheBackground) {
  put(0, 0, U' ', 7, 1);
  EXPECT_EQ(writer.update(frame), "\x1b[H\x1b[48;2;0;0;170m ");
}

TEST_F(TerminalFrameWriter, RunOfChangesIsOneMoveAndOneColour) {
  for (int c = 20; c < 25; ++c) put(2, c, U'x', 14, 1);
  EXPECT_EQ(writer.update(frame), "\x1b[3;21H\x1b[38;2;255;255;85;48;2;0;0;170mxxxxx");
}

TEST_F(TerminalFrameWriter, ShortGapOfSameColoursIsRewrittenInsteadOfAMove) {
  put(3, 0, U'a');
  put(3, 2, U'b');
  // "a", then the unchanged blank between, then "b": a move would be longer.
  EXPECT_EQ(writer.update(frame), "\x1b[4H\x1b[38;2;170;170;170ma b");
}

TEST_F(TerminalFrameWriter, LongGapOnTheSameRowMovesForward) {
  put(3, 0, U'a');
  put(3, 30, U'b');
  EXPECT_EQ(writer.update(frame), "\x1b[4H\x1b[38;2;170;170;170ma\x1b[31Gb");
}

TEST_F(TerminalFrameWriter, NextRowStartIsReachedByLineEnd) {
  put(3, 79, U'a');
  put(4, 0, U'b');
  // The cursor stands in the last column (from the first picture): a move to the row
  // keeps it there; writing the last column leaves it there, and CR LF starts the next row.
  EXPECT_EQ(writer.update(frame), "\x1b[4d\x1b[38;2;170;170;170ma\r\nb");
  put(6, 5, U'c');
  put(7, 0, U'd');
  EXPECT_EQ(writer.update(frame), "\x1b[7;6Hc\r\nd");
}

TEST_F(TerminalFrameWriter, CursorShownAtItsPlaceAndHiddenAgain) {
  frame.cursor_visible = true;
  frame.cursor_row = 10;
  frame.cursor_column = 4;
  EXPECT_EQ(writer.update(frame), "\x1b[11;5H\x1b[?25h");
  put(0, 0, U'z');
  EXPECT_EQ(writer.update(frame), "\x1b[H\x1b[38;2;170;170;170mz\x1b[11;5H");
  frame.cursor_visible = false;
  EXPECT_EQ(writer.update(frame), "\x1b[?25l");
}

TEST_F(TerminalFrameWriter, GlyphsAreWrittenAsUtf8) {
  put(0, 1, U'ä');
  put(0, 2, U'▀');
  EXPECT_EQ(writer.update(frame), "\x1b[1;2H\x1b[38;2;170;170;170mä▀");
}

TEST_F(TerminalFrameWriter, InvalidateWritesEverythingAgain) {
  writer.invalidate();
  const std::string bytes = writer.update(frame);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 80 * 25);
}

TEST_F(TerminalFrameWriter, NewSizeWritesEverything) {
  frame.reset(100, 30, TermCell{U' ', Colour{7}, Colour{4}});
  const std::string bytes = writer.update(frame);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), ' '), 100 * 30);
  EXPECT_NE(bytes.find("48;2;170;0;0m"), std::string::npos);
}

TEST(TerminalFrameWriterDepth, SixteenColoursUseTheBrightNumbersNotBold) {
  FrameWriter writer(ColourDepth::ansi16);
  Frame frame;
  frame.reset(10, 2);
  writer.update(frame);
  frame.at(1, 1) = TermCell{U'x', Colour{14}, Colour{1}};
  EXPECT_EQ(writer.update(frame), "\x1b[2G\x1b[93;44mx");
}

}  // namespace
}  // namespace pccon::terminal

namespace pccon::terminal {
namespace {

TEST(TerminalFrameWriterRepeat, RunOfEqualCellsIsOneCharacterAndACount) {
  Frame frame;
  frame.reset(80, 25, TermCell{U' ', Colour{7}, Colour{0}});
  FrameWriter repeating(ColourDepth::truecolor, true), plain(ColourDepth::truecolor);
  repeating.update(frame);
  plain.update(frame);
  for (int c = 10; c < 30; ++c) frame.at(0, c) = TermCell{U'▀', Colour{11}, Colour{0}};
  frame.at(1, 3) = TermCell{U'x', Colour{11}, Colour{0}};
  frame.at(1, 4) = TermCell{U'x', Colour{11}, Colour{0}};  // too short a run to count
  EXPECT_EQ(repeating.update(frame),
            "\x1b[1;11H\x1b[38;2;85;255;255m▀\x1b[19b\x1b[4G\nxx");
  const std::string written = plain.update(frame);
  EXPECT_EQ(written.find("b"), std::string::npos);
  // A count runs over equal cells the terminal shows already only up to the last changed
  // one: the run ends at column 32, not at the end of the row.
  frame.at(0, 9) = TermCell{U'▀', Colour{11}, Colour{0}};
  frame.at(0, 30) = TermCell{U'▀', Colour{11}, Colour{0}};
  frame.at(0, 31) = TermCell{U'▀', Colour{11}, Colour{0}};
  frame.at(0, 32) = TermCell{U'▀', Colour{11}, Colour{0}};
  EXPECT_EQ(repeating.update(frame), "\x1b[1;10H▀\x1b[23b");
}

}  // namespace
}  // namespace pccon::terminal

namespace pccon::terminal {
namespace {

TEST(TerminalCursorMove, ShortestWayToTheCell) {
  struct Case {
    const char* what;
    int from_row, from_column, row, column;
    const char* bytes;
  };
  const Case cases[] = {
      {"nothing known", -1, -1, 4, 9, "\x1b[5;10H"},
      {"nothing known, home", -1, -1, 0, 0, "\x1b[H"},
      {"one back", 3, 10, 3, 9, "\b"},
      {"five back", 3, 10, 3, 5, "\x1b[6G"},
      {"forward", 3, 10, 3, 40, "\x1b[41G"},
      {"row start", 3, 10, 3, 0, "\r"},
      {"next row start", 3, 10, 4, 0, "\r\n"},
      {"straight down", 3, 10, 4, 10, "\n"},
      {"down the column just written", 3, 11, 4, 10, "\b\n"},
      {"far down", 3, 10, 20, 10, "\x1b[21d"},
      {"up", 3, 10, 2, 10, "\x1b[A"},
      {"forward a little", 3, 10, 3, 12, "\x1b[2C"},
      {"row unknown, column known", -1, 10, 20, 10, "\x1b[21d"},
      {"column unknown, row known", 3, -1, 3, 79, "\x1b[80G"},
      {"column unknown, next row start", 3, -1, 4, 0, "\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cursor_move(c.from_row, c.from_column, c.row, c.column), c.bytes) << c.what;
}

class TerminalFrameWriterOrder : public ::testing::Test {
 protected:
  TerminalFrameWriterOrder() : writer(ColourDepth::truecolor) {
    frame.reset(80, 25, TermCell{U' ', Colour{7}, Colour{0}});
    writer.update(frame);
  }
  FrameWriter writer;
  Frame frame;
};

TEST_F(TerminalFrameWriterOrder, FrameEdgesAreWrittenDownEachColumn) {
  // Both side edges of a frame turn cyan: one colour, then down the left edge and down
  // the right one, instead of crossing the screen on every row.
  for (int r = 0; r < 8; ++r) {
    frame.at(r, 0) = TermCell{U'▌', Colour{11}, Colour{0}};
    frame.at(r, 79) = TermCell{U'▐', Colour{11}, Colour{0}};
  }
  const std::string bytes = writer.update(frame);
  SCOPED_TRACE(bytes);
  EXPECT_EQ(bytes.rfind("\x1b[H\x1b[38;2;85;255;255m▌\r\n▌", 0), 0u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x1b'), 3);  // home, colour, top right
  EXPECT_NE(bytes.find("▌\x1b[1;80H▐\n▐"), std::string::npos);
  EXPECT_EQ(writer.update(frame), "");
}

TEST_F(TerminalFrameWriterOrder, EachColourPairIsSetOnce) {
  // Four corners in two colour pairs, written in reading order, would change colours
  // four times.
  frame.at(0, 0) = TermCell{U'▗', Colour{13}, Colour{11}};
  frame.at(0, 1) = TermCell{U'▛', Colour{11}, Colour{0}};
  frame.at(0, 78) = TermCell{U'▜', Colour{11}, Colour{0}};
  frame.at(0, 79) = TermCell{U'▖', Colour{13}, Colour{11}};
  frame.at(7, 0) = TermCell{U'▝', Colour{13}, Colour{11}};
  frame.at(7, 1) = TermCell{U'▙', Colour{11}, Colour{0}};
  frame.at(7, 78) = TermCell{U'▟', Colour{11}, Colour{0}};
  frame.at(7, 79) = TermCell{U'▘', Colour{13}, Colour{11}};
  const std::string bytes = writer.update(frame);
  std::size_t colour_changes = 0;
  for (std::size_t at = bytes.find("38;2;"); at != std::string::npos; at = bytes.find("38;2;", at + 1))
    ++colour_changes;
  EXPECT_EQ(colour_changes, 2u) << bytes;
  EXPECT_EQ(writer.update(frame), "");
}

TEST(TerminalFrameWriterRepeat, AfterAsciiOnlyWhereTheTerminalRepeatsNoOther) {
  Frame frame;
  frame.reset(80, 25, TermCell{U' ', Colour{7}, Colour{0}});
  FrameWriter writer(ColourDepth::truecolor);
  writer.set_repeat_ascii(true);
  writer.update(frame);
  for (int c = 10; c < 30; ++c) frame.at(0, c) = TermCell{U'▀', Colour{11}, Colour{0}};
  for (int c = 0; c < 20; ++c) frame.at(1, c) = TermCell{U'x', Colour{11}, Colour{0}};
  for (int c = 0; c < 20; ++c) frame.at(2, c) = TermCell{U' ', Colour{7}, Colour{1}};
  const std::string bytes = writer.update(frame);
  // The block characters each written, the letters and the blanks repeated.
  EXPECT_NE(bytes.find("▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("x\x1b[19b"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(" \x1b[19b"), std::string::npos) << bytes;
}

// Text of a few letters a row rising a row (the reader at a line end): on a terminal
// without bce the row brought in by the scroll is written in its background, which a
// count of blanks keeps short, and the move of the rows is worth it then.
TEST(TerminalFrameWriterScroll, ScrollsWithoutBackgroundEraseWhereBlanksRepeat) {
  Frame frame;
  frame.reset(80, 25, TermCell{U' ', Colour{3}, Colour{1}});
  for (int r = 0; r < 24; ++r) {
    frame.at(r, 0) = TermCell{static_cast<char32_t>(U'a' + r % 26), Colour{3}, Colour{1}};
    frame.at(r, 1) = TermCell{static_cast<char32_t>(U'a' + (r * 7) % 26), Colour{3}, Colour{1}};
  }
  const auto rise = [](Frame& f) {
    for (int r = 0; r < 23; ++r)
      for (int c = 0; c < 80; ++c) f.at(r, c) = f.at(r + 1, c);
    for (int c = 0; c < 80; ++c) f.at(23, c) = TermCell{U' ', Colour{3}, Colour{1}};
  };
  struct Case {
    bool repeat_ascii;
    bool scrolls;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    FrameWriter writer(ColourDepth::truecolor, false, true, false);
    writer.set_repeat_ascii(c.repeat_ascii);
    Frame f = frame;
    writer.update(f);
    rise(f);
    const std::string bytes = writer.update(f);
    EXPECT_EQ(bytes.find("\x1b[r") != std::string::npos, c.scrolls) << bytes;  // the region reset
    if (c.scrolls) {
      EXPECT_NE(bytes.find(" \x1b[79b"), std::string::npos) << bytes;
      EXPECT_LT(bytes.size(), 40u) << bytes;
    }
    // Nothing is left to write: the terminal shows the picture.
    EXPECT_EQ(writer.update(f), "");
  }
}

}  // namespace
}  // namespace pccon::terminal
