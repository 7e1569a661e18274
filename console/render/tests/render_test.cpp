// The renderer: glyph cells, graphics dots, colours, border, blink and cursor, the 4:3
// proportions, and the PNG pictures drawn by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "run/outputs.h"
#include "fonts/fonts.h"
#include "render/png_picture.h"
#include "render/render.h"
#include "testkit/headless_run.h"

namespace pccon {
namespace {

constexpr Rgb black = 0x000000, blue = 0x0000AA, red = 0xAA0000, grey = 0xAAAAAA;
constexpr Rgb yellow = 0xFFFF55, white = 0xFFFFFF, light_cyan = 0x55FFFF, light_magenta = 0xFF55FF;

// The frame dot at (x, y) of the picture, that is inside the border margin.
Rgb picture_dot(const Image& frame_dots, int x, int y) {
  return frame_dots.at(frame::margin_x + x, frame::margin_y + y);
}

Image frame_of(const Screen& screen, BlinkPhase phase = {}) {
  Image out;
  draw_frame(screen, phase, out);
  return out;
}

// Checks a whole text cell against a glyph of the 8x16 font; `dot_width` 2 in 40 columns.
void expect_cell(const Image& f, int row, int column, std::uint8_t code, Rgb fg, Rgb bg,
                 int dot_width = 1) {
  const Glyph8x16& glyph = glyphs_8x16[code];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8 * dot_width; ++x) {
      const bool on = glyph[y] & (0x80 >> (x / dot_width));
      ASSERT_EQ(picture_dot(f, (column - 1) * 8 * dot_width + x, (row - 1) * 16 + y), on ? fg : bg)
          << "cell " << row << "," << column << " dot " << x << "," << y;
    }
}

TEST(TextCells, ShowTheirGlyphsInTheirColours) {
  Screen screen;
  screen.set_colours(14, 1);
  screen.place_cursor(3, 5);
  screen.write("\xDB A\xDC");  // full block, blank, a letter, lower half block
  screen.place_cursor(25, 1);  // the cursor out of the way
  const Image f = frame_of(screen);
  ASSERT_EQ(f.width, 704);
  ASSERT_EQ(f.height, 440);
  const int x = 4 * 8, y = 2 * 16;
  for (int dy = 0; dy < 16; ++dy)
    for (int dx = 0; dx < 8; ++dx) {
      ASSERT_EQ(picture_dot(f, x + dx, y + dy), yellow);          // █: all foreground
      ASSERT_EQ(picture_dot(f, x + 8 + dx, y + dy), blue);        // blank: all background
      ASSERT_EQ(picture_dot(f, x + 24 + dx, y + dy), dy < 8 ? blue : yellow);  // ▄
    }
  int lit = 0;
  for (int dy = 0; dy < 16; ++dy) lit += __builtin_popcount(glyphs_8x16['A'][dy]);
  ASSERT_GT(lit, 10) << "the font has a real A";
  expect_cell(f, 3, 7, 'A', yellow, blue);
  // Untouched cells are blanks in 7 on 0.
  expect_cell(f, 10, 40, ' ', grey, black);
}

TEST(TextCells, FortyColumnsDoubleTheGlyphsInWidth) {
  Screen screen;
  screen.set_width(40);
  screen.set_colours(15, 4);
  screen.place_cursor(1, 40);
  screen.write("\xDB");
  screen.place_cursor(2, 1);
  screen.write("M");
  screen.place_cursor(25, 1);
  const Image f = frame_of(screen);
  for (int dy = 0; dy < 16; ++dy)
    for (int dx = 0; dx < 16; ++dx) ASSERT_EQ(picture_dot(f, 624 + dx, dy), white);
  expect_cell(f, 2, 1, 'M', white, red, 2);
}

TEST(TextCells, TheSixteenColoursAreThePcPalette) {
  const std::vector<Rgb> expected = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  Screen screen;
  for (int colour = 0; colour < 16; ++colour) {
    screen.set_colours(colour, colour & 7);
    screen.place_cursor(5, colour + 1);
    screen.write("\xDB\xDB");  // the second one shows the background's row below
  }
  screen.place_cursor(25, 1);
  const Image f = frame_of(screen);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(picture_dot(f, colour * 8 + 3, 4 * 16 + 8), expected[colour]) << "colour " << colour;
  }
  screen.set_colours(0, 7);
  screen.place_cursor(6, 1);
  screen.write(" ");
  EXPECT_EQ(picture_dot(frame_of(screen), 3, 5 * 16 + 3), expected[7]) << "background 7";
}

TEST(TextCells, BlinkingCellsShowOnlyTheirBackgroundWhenOff) {
  Screen screen;
  screen.set_colours(16 + 14, 1);  // blinking yellow on blue
  screen.place_cursor(4, 10);
  screen.write("A\xDB");
  screen.set_colours(14, 1);
  screen.write("\xDB");  // not blinking
  screen.place_cursor(25, 1);
  const Image on = frame_of(screen, {true, true});
  const Image off = frame_of(screen, {false, true});
  expect_cell(on, 4, 10, 'A', yellow, blue);
  expect_cell(on, 4, 11, 0xDB, yellow, blue);
  expect_cell(off, 4, 10, 'A', blue, blue);
  expect_cell(off, 4, 11, 0xDB, blue, blue);
  expect_cell(off, 4, 12, 0xDB, yellow, blue);
}

TEST(TextCells, TheCursorIsABlinkingUnderlineInTheCellsForeground) {
  Screen screen;
  screen.set_colours(14, 1);
  screen.place_cursor(7, 20);
  screen.write("  ");
  screen.place_cursor(7, 21);
  const int x = 20 * 8, y = 6 * 16;
  const Image on = frame_of(screen, {true, true});
  const Image off = frame_of(screen, {true, false});
  for (int dx = 0; dx < 8; ++dx) {
    for (int dy = 0; dy < 14; ++dy) ASSERT_EQ(picture_dot(on, x + dx, y + dy), blue);
    ASSERT_EQ(picture_dot(on, x + dx, y + 14), yellow);
    ASSERT_EQ(picture_dot(on, x + dx, y + 15), yellow);
    ASSERT_EQ(picture_dot(off, x + dx, y + 14), blue);
    ASSERT_EQ(picture_dot(on, x - 8 + dx, y + 15), blue) << "the cell before has none";
  }
  // Forty columns: the underline is as wide as the doubled cell.
  screen.set_width(40);
  screen.place_cursor(1, 2);
  const Image wide = frame_of(screen, {true, true});
  for (int dx = 0; dx < 16; ++dx) ASSERT_EQ(picture_dot(wide, 16 + dx, 15), grey);
  EXPECT_EQ(picture_dot(wide, 32, 15), black);
}

TEST(GraphicsMode, EachDotIsTwoByTwoInTheFourColours) {
  Screen screen;
  screen.set_mode(1);
  screen.draw_line(10, 20, 12, 20, 1);
  screen.draw_line(10, 21, 12, 21, 2);
  screen.draw_line(10, 22, 12, 22, 3);
  const Image f = frame_of(screen);
  const std::vector<Rgb> colours = {light_cyan, light_magenta, white};
  for (int i = 0; i < 3; ++i)
    for (int dx = 0; dx < 6; ++dx)
      for (int dy = 0; dy < 2; ++dy)
        ASSERT_EQ(picture_dot(f, 20 + dx, 2 * (20 + i) + dy), colours[i]) << i << " " << dx;
  EXPECT_EQ(picture_dot(f, 19, 40), black);
  EXPECT_EQ(picture_dot(f, 26, 40), black);
}

TEST(GraphicsMode, TextCellsAreTheDotsTheScreenHolds) {
  Screen screen;
  screen.set_mode(1);
  screen.place_cursor(3, 2);
  screen.write("Hg");
  const Image f = frame_of(screen, {true, true});
  int lit = 0;
  for (int y = 16; y < 24; ++y)
    for (int x = 8; x < 24; ++x) {
      lit += screen.pixel(x, y) != 0;
      const Rgb expected = graphics_rgb(screen.pixel(x, y));
      ASSERT_EQ(picture_dot(f, 2 * x, 2 * y), expected);
      ASSERT_EQ(picture_dot(f, 2 * x + 1, 2 * y + 1), expected);
    }
  EXPECT_GT(lit, 10);
  // No cursor in the graphics mode: the dots below the cursor's cell stay black.
  screen.place_cursor(10, 10);
  const Image moved = frame_of(screen, {true, true});
  for (int dx = 0; dx < 16; ++dx) ASSERT_EQ(picture_dot(moved, 9 * 16 + dx, 9 * 16 + 15), black);
}

// A redraw of the changed cells: the frame it leaves is the frame drawn whole; its parts
// hold every dot that changed and, where the change is thin, little else.
TEST(Redraws, PartsHoldTheChangedDotsAndLittleElse) {
  struct Case {
    const char* what;
    std::function<void(Screen&)> before, change;
    int most_parts;          // at most so many parts
    int most_dots;           // with at most so many dots together
  };
  const std::vector<Case> cases = {
      {"a line along a row of graphics cells", [](Screen& s) { s.set_mode(1); },
       [](Screen& s) { s.draw_line(0, 3, 319, 3, 1); }, 1, 640 * 2},
      {"a box's outline, one dot further in",
       [](Screen& s) { s.set_mode(1); s.draw_box(0, 0, 319, 63, 1); },
       [](Screen& s) { s.draw_box(1, 1, 318, 62, 2); },
       // per cell row the two sides; the top and bottom rows also a line between
       2 * 8 + 2, 2 * (636 * 2) + 2 * 8 * 16 * 2 + 4 * 16 * 16},
      {"the same box again: nothing", [](Screen& s) { s.set_mode(1); s.draw_box(5, 5, 200, 50, 3); },
       [](Screen& s) { s.draw_box(5, 5, 200, 50, 3); }, 0, 0},
      {"a word written on blanks, the cursor moved on", [](Screen&) {},
       [](Screen& s) { s.write("Hallo"); }, 2, 5 * 8 * 16 + 8 * 2},
      {"two letters of a word, one kept between", [](Screen& s) { s.write("Hallo Welt"); },
       [](Screen& s) { s.place_cursor(1, 1); s.write("Hallo Wald"); }, 2, 2 * 8 * 16},
      {"a letter in the colours it had", [](Screen& s) { s.write("x"); },
       [](Screen& s) { s.place_cursor(1, 1); s.write("x"); }, 0, 0},
      {"a colour change of one cell", [](Screen& s) { s.write("x"); },
       [](Screen& s) { s.place_cursor(1, 1); s.set_colours(14, 1); s.write("x"); }, 1, 8 * 16},
  };
  for (const Case& c : cases) {
    Screen screen;
    c.before(screen);
    Image frame;
    draw_frame(screen, {}, frame);
    DrawnCells drawn;
    drawn.remember(screen, {});
    const Image old = frame;
    c.change(screen);
    std::vector<DotRect> parts;
    ASSERT_TRUE(drawn.draw_changed(screen, {}, frame, [&](const DotRect& r) { parts.push_back(r); }))
        << c.what;
    EXPECT_TRUE(frame.dots == frame_of(screen).dots) << c.what;
    // Every dot that changed lies in a part.
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        if (frame.at(x, y) == old.at(x, y)) continue;
        const bool covered = std::any_of(parts.begin(), parts.end(), [&](const DotRect& r) {
          return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        });
        ASSERT_TRUE(covered) << c.what << ": the changed dot " << x << "," << y;
      }
    int dots = 0;
    for (const DotRect& r : parts) dots += r.width * r.height;
    EXPECT_LE(static_cast<int>(parts.size()), c.most_parts) << c.what;
    EXPECT_LE(dots, c.most_dots) << c.what;
  }
}

TEST(Border, FillsTheMarginAroundThePicture) {
  Screen screen;
  screen.set_border(4);
  const Image f = frame_of(screen);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {0, 0}, {703, 0}, {0, 439}, {703, 439}, {31, 200}, {672, 200}, {350, 19}, {350, 420}})
    EXPECT_EQ(f.at(x, y), red) << x << "," << y;
  EXPECT_EQ(f.at(32, 20), black);
  EXPECT_EQ(f.at(671, 419), black);
  screen.set_mode(1);
  screen.set_border(1);
  EXPECT_EQ(frame_of(screen).at(5, 5), blue) << "in the graphics mode too";
}

TEST(Proportions, TheFrameIsShownAtFourToThree) {
  EXPECT_EQ(frame::shown_width * 3, frame::shown_height * 4);
  EXPECT_EQ(frame::shown_width, 704);
  EXPECT_EQ(frame::shown_height, 528);
  // The picture inside: 640 x 400 dots shown as 640 x 480.
  EXPECT_EQ(frame::picture_height * frame::shown_height / frame::height, 480);
}

TEST(Proportions, PlacementInAWindow) {
  struct Case {
    int width, height;
    bool four_by_three;
    Placement expected;
  };
  const std::vector<Case> cases = {
      {704, 528, true, {0, 0, 704, 528}},
      {1920, 1080, true, {256, 12, 1408, 1056}},  // two whole steps fit
      {1366, 768, true, {171, 0, 1024, 768}},     // one step would leave too much unused
      {800, 600, true, {0, 0, 800, 600}},
      {740, 700, true, {18, 86, 704, 528}},       // one step fills nine tenths
      {640, 480, true, {0, 0, 640, 480}},         // smaller than the natural size
      {300, 900, true, {0, 337, 300, 225}},
      {704, 440, false, {0, 0, 704, 440}},
      {1408, 1000, false, {0, 60, 1408, 880}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(place_frame(c.width, c.height, c.four_by_three), c.expected)
        << c.width << "x" << c.height;
}

TEST(Scaling, WholeStepsAreExactAndOthersBlurOneRowAtMost) {
  Image source(4, 5, black);
  for (int x = 0; x < 4; ++x) source.at(x, 0) = source.at(x, 1) = white;
  source.at(3, 4) = red;
  Image doubled;
  scale_image(source, 8, 10, doubled);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(doubled.at(x, y), source.at(x / 2, y / 2));
  // 5 rows to 6: the boundary after source row 2.5... rows 0-1 (2 of 5) become 2.4 rows.
  Image taller;
  scale_image(source, 4, 6, taller);
  EXPECT_EQ(taller.at(0, 0), white);
  EXPECT_EQ(taller.at(0, 1), white);
  EXPECT_EQ(taller.at(0, 2), 0x666666u) << "0.4 of a white row in 1.2";  // 255 * 0.4 = 102
  EXPECT_EQ(taller.at(0, 3), black);
  EXPECT_EQ(taller.at(3, 5), red);
}

TEST(Scaling, TheNaturalPictureIsTheFrameAtFourToThree) {
  Screen screen;
  screen.set_colours(15, 1);
  screen.clear();
  screen.set_border(2);
  const Image picture = draw_picture(screen, {}, 704, 528);
  ASSERT_EQ(picture.width, 704);
  ASSERT_EQ(picture.height, 528);
  // The margin is 24 rows tall now: 20 dots at 1.2.
  EXPECT_EQ(picture.at(100, 23), 0x00AA00u);
  EXPECT_EQ(picture.at(100, 24), blue);
  EXPECT_EQ(picture.at(100, 503), blue);
  EXPECT_EQ(picture.at(100, 504), 0x00AA00u);
  EXPECT_EQ(picture.at(31, 100), 0x00AA00u);
  EXPECT_EQ(picture.at(32, 100), blue);
}

TEST(PngPicture, IsTheRenderedScreenAtTheSnapshotsTick) {
  Screen screen;
  screen.set_colours(16 + 12, 1);  // blinking
  screen.write("Blinken");
  screen.set_colours(10, 0);
  screen.write(" fest");
  screen.set_border(6);
  const std::string folder = testing::make_temporary_folder();
  struct Case {
    std::int64_t tick;
    bool characters_on, cursor_on;
  };
  // Tick 3 is 0.165 s (cursor off), tick 5 is 0.275 s (characters off).
  for (const Case& c : std::vector<Case>{{0, true, true}, {3, true, false}, {5, false, true}}) {
    const std::string path = folder + "/snapshot-" + std::to_string(c.tick) + ".png";
    ASSERT_TRUE(write_png_picture(screen, c.tick, path));
    const auto image = read_png_file(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 704);
    EXPECT_EQ(image->height, 528);
    const Image expected = draw_picture(screen, {c.characters_on, c.cursor_on}, 704, 528);
    EXPECT_TRUE(image->dots == expected.dots) << "tick " << c.tick;
  }
  EXPECT_FALSE(write_png_picture(screen, 0, folder + "/no-such-folder/snapshot-1.png"));
}

TEST(PngPicture, HeadlessSnapshotsWriteOnePictureEach) {
  testing::RunOptions options;
  options.args = {"graphics"};
  options.keys = "<snap>x";
  const std::string folder = testing::make_temporary_folder();
  options.env["PCCON_PNG"] = folder;
  const testing::RunResult run = testing::run_headless("pccon_sample", options);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto first = read_png_file(folder + "/snapshot-1.png");
  const auto second = read_png_file(folder + "/snapshot-2.png");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // The sample's graphics screen: a box outline in colour 1 from (0, 0) to (319, 63). Its
  // bottom edge at x 200 is the frame's dots (432, 146..147), rows 175.2..177.6 at 4:3.
  EXPECT_EQ(first->at(432, 176), light_cyan);
  EXPECT_EQ(first->at(432, 150), black);
  // The end leaves the graphics mode for the start-up text screen.
  EXPECT_EQ(second->at(432, 176), black);
}

}  // namespace
}  // namespace pccon
