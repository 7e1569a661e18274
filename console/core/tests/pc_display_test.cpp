// The model of the PC display that every display draws from: palettes, the colours a cell
// shows, the blink in seconds and in clock units, and whether a screen shows anything.
#include <gtest/gtest.h>

#include <vector>

#include "core/pc_display.h"
#include "core/screen.h"

namespace pccon {
namespace {

TEST(Palette, TheSixteenColoursAndTheGraphicsFour) {
  // Brown is the one colour off the pattern; the bright ones add 0x55 to each channel.
  EXPECT_EQ(pc_palette[6], rgb(0xAA, 0x55, 0x00));
  for (int c = 0; c < 8; ++c) {
    if (c == 6) continue;
    const Rgb dim = pc_palette[c], bright = pc_palette[c + 8];
    EXPECT_EQ(red(bright), red(dim) + 0x55) << c;
    EXPECT_EQ(green(bright), green(dim) + 0x55) << c;
    EXPECT_EQ(blue(bright), blue(dim) + 0x55) << c;
  }
  // Blue counts from bit 0, green bit 1, red bit 2.
  EXPECT_EQ(pc_palette[1], 0x0000AAu);
  EXPECT_EQ(pc_palette[2], 0x00AA00u);
  EXPECT_EQ(pc_palette[4], 0xAA0000u);
  const std::vector<Rgb> graphics = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  for (int dot = 0; dot < 4; ++dot) {
    EXPECT_EQ(graphics_rgb(dot), graphics[static_cast<std::size_t>(dot)]) << dot;
    EXPECT_EQ(graphics_rgb(dot + 4), graphics_rgb(dot)) << "only two bits count";
  }
}

TEST(Palette, ACellShowsItsForegroundAndAnEightColourBackground) {
  struct Case {
    std::uint8_t fg, bg;
    int foreground, background;
    bool blinking;
  };
  const std::vector<Case> cases = {
      {7, 0, 7, 0, false},   {15, 7, 15, 7, false}, {16 + 14, 1, 14, 1, true},
      {31, 7, 15, 7, true},  {16, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    const Cell cell{'A', c.fg, c.bg};
    EXPECT_EQ(foreground_number(cell), c.foreground) << int(c.fg);
    EXPECT_EQ(background_number(cell), c.background) << int(c.fg);
    EXPECT_EQ(blinks(cell), c.blinking) << int(c.fg);
  }
  Screen screen;
  screen.set_border(15);
  EXPECT_EQ(border_number(screen), 15);
}

TEST(Blink, FollowsTheSixtyHertzDisplay) {
  struct Case {
    double seconds;
    bool characters_on, cursor_on;
  };
  const std::vector<Case> cases = {
      {0.0, true, true},   {0.13, true, true},   {0.14, true, false}, {0.27, false, true},
      {0.40, false, false}, {0.54, true, true},  {9.6, true, true},   {9.75, true, false},
  };
  for (const Case& c : cases) {
    const BlinkPhase phase = blink_phase_at(c.seconds);
    EXPECT_EQ(phase.characters_on, c.characters_on) << c.seconds;
    EXPECT_EQ(phase.cursor_on, c.cursor_on) << c.seconds;
  }
  EXPECT_DOUBLE_EQ(next_blink_change(0.0), 8.0 / 60);
  EXPECT_DOUBLE_EQ(next_blink_change(0.2), 16.0 / 60);
  for (double t = 0; t < 2; t += 0.01) {
    const double next = next_blink_change(t);
    ASSERT_GT(next, t);
    ASSERT_EQ(blink_phase_at(next - 1e-9), blink_phase_at(t));
  }
}

TEST(Blink, OnTheClockTheCharactersTurnAtTheFirstUnitOfTheirPhase) {
  // 16 frames of 60 Hz are 155.4 units of the clock: the changes fall between units.
  EXPECT_EQ(next_character_blink(0), 156);
  EXPECT_EQ(next_character_blink(155), 156);
  EXPECT_EQ(next_character_blink(156), 311);
  for (Units now = 0; now < 5000; ++now) {
    const Units next = next_character_blink(now);
    ASSERT_GT(next, now);
    // Unchanged up to the unit before, changed at it: a display woken then draws the
    // new phase, and one that draws the old phase never wakes too early.
    ASSERT_EQ(clock_blink_phase(next - 1).characters_on, clock_blink_phase(now).characters_on)
        << now;
    ASSERT_NE(clock_blink_phase(next).characters_on, clock_blink_phase(now).characters_on) << now;
  }
  // The same phase as in seconds, so that the terminal blinks with the window.
  for (Units now = 0; now < 3000; now += 7)
    ASSERT_EQ(clock_blink_phase(now), blink_phase_at(static_cast<double>(now) / units_per_second));
}

TEST(Blink, WhatBlinksOnAScreen) {
  Screen screen;
  EXPECT_FALSE(has_blinking_characters(screen));
  EXPECT_TRUE(changes_with_blink(screen)) << "the cursor blinks";
  screen.set_colours(16 + 12, 1);
  screen.place_cursor(25, 80);
  screen.write("*");
  EXPECT_TRUE(has_blinking_characters(screen)) << "the last cell counts too";
  screen.set_mode(1);
  EXPECT_FALSE(has_blinking_characters(screen));
  EXPECT_FALSE(changes_with_blink(screen));
}

TEST(ShowsAnything, GlyphsInTextAndDotsInGraphics) {
  for (const int code : {0, int(' '), 255}) EXPECT_FALSE(shows_glyph(static_cast<std::uint8_t>(code))) << code;
  for (const int code : {1, int('A'), 0xB0, 0xDB, 254}) EXPECT_TRUE(shows_glyph(static_cast<std::uint8_t>(code))) << code;

  struct Case {
    const char* name;
    void (*make)(Screen&);
    bool shows;
  };
  const std::vector<Case> cases = {
      {"a cleared screen", [](Screen&) {}, false},
      {"blanks on colour", [](Screen& s) { s.set_colours(0, 7); s.write("   \xFF"); }, false},
      {"one letter at the end", [](Screen& s) { s.place_cursor(25, 79); s.write("x"); }, true},
      {"a letter in 40 columns", [](Screen& s) { s.set_width(40); s.place_cursor(3, 40); s.write("x"); }, true},
      {"an empty graphics screen", [](Screen& s) { s.set_mode(1); }, false},
      {"one dot", [](Screen& s) { s.set_mode(1); s.draw_line(319, 199, 319, 199, 2); }, true},
      {"a black line", [](Screen& s) { s.set_mode(1); s.draw_line(0, 0, 100, 0, 0); }, false},
  };
  for (const Case& c : cases) {
    Screen screen;
    c.make(screen);
    EXPECT_EQ(shows_anything(screen), c.shows) << c.name;
  }
}

// The text a screen reader gets: the snapshot's rows without trailing blanks, the empty
// rows at the end left out, the empty rows between kept (the layout reads in order).
TEST(Snapshot, ScreenTextIsTheRowsWithoutTrailingBlanks) {
  Screen s;
  s.place_cursor(2, 3);
  s.write(std::string("A\x01\xff\x84  ", 6));
  s.place_cursor(4, 1);
  s.write("Ende");
  EXPECT_EQ(screen_text(s), "\n  A☺\u00a0ä\n\nEnde");
  EXPECT_EQ(screen_text(Screen{}), "");
}

}  // namespace
}  // namespace pccon
