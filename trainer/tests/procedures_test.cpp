// The menu, the title frame and the clearing of the menu area, on a test console in the
// graphics mode.
#include <gtest/gtest.h>

#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

// Checks the title frame, the menu and the clearing of the menu area by calling the trainer's
// methods directly on a test console, without the program around them. The frame tests tick by
// hand and compare the pixels of five nested outlines in the top 64 pixel rows. The menu tests
// feed a key script, let the menu run until it returns a choice, then read the tones, cursor, text
// and pixels left behind. Screen mode 1 has to be set before anything is drawn or read.
class OnGraphicsScreen : public ::testing::Test {
 protected:
  OnGraphicsScreen() { t.test->set_screen_mode(1); }
  const pccon::Screen& screen() { return t.test.screen(); }
  // The colour of each of the frame's five outlines, checked all the way round.
  std::array<int, 5> frame_colours() {
    std::array<int, 5> colours{};
    for (int k = 0; k < 5; ++k) {
      const int c = screen().pixel(160, k);
      // Outline k is the rectangle from (k, k) to (319 - k, 63 - k), so inset 4 covers columns 4
      // to 315 and rows 4 to 59.
      for (int x = k; x <= 319 - k; ++x) {
        EXPECT_EQ(screen().pixel(x, k), c) << "top of outline " << k;
        EXPECT_EQ(screen().pixel(x, 63 - k), c) << "bottom of outline " << k;
      }
      for (int y = k; y <= 63 - k; ++y) {
        EXPECT_EQ(screen().pixel(k, y), c) << "left of outline " << k;
        EXPECT_EQ(screen().pixel(319 - k, y), c) << "right of outline " << k;
      }
      colours[static_cast<std::size_t>(k)] = c;
    }
    return colours;
  }
  TrainerOnConsole t;
};

TEST_F(OnGraphicsScreen, FrameTickDrawsOneOutlineAfterTheOther) {
  // (inset, colour) of the calls from program start.
  const std::vector<std::pair<int, int>> expected = {
      {1, 1}, {2, 1}, {3, 1}, {4, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {0, 1}, {1, 1}};
  std::array<int, 5> frame{};
  for (const auto& [inset, colour] : expected) {
    t.trainer.frame_tick();
    EXPECT_EQ(t.trainer.frame_step, inset);
    EXPECT_EQ(t.trainer.frame_colour, colour);
    // A call repaints a single outline and leaves the other four alone, so the expected picture
    // builds up: the fifth call, (0, 2), turns {0,1,1,1,1} into {2,1,1,1,1}.
    frame[static_cast<std::size_t>(inset)] = colour;
    EXPECT_EQ(frame_colours(), frame) << "after the call drawing inset " << inset;
  }
  // Nothing below the title block.
  for (int y = 64; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(screen().pixel(x, y), 0) << x << "," << y;
}

TEST_F(OnGraphicsScreen, TenFrameTicksBringTheFrameBack) {
  // Five insets in two colours repeat after ten calls, but outline 0 stays unpainted until the
  // fifth, so the comparison needs a start past that. Call 13 draws inset 3, and so does call 23.
  for (int n = 0; n < 13; ++n) t.trainer.frame_tick();
  const auto before = frame_colours();
  for (int n = 0; n < 10; ++n) t.trainer.frame_tick();
  EXPECT_EQ(frame_colours(), before);
  EXPECT_EQ(t.trainer.frame_step, 3);
}

struct MenuCase {
  const char* name;
  int first;
  std::string keys;
  int chosen;
  int beeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class Menu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(Menu, KeysMoveTheHighlightAndPick) {
  const MenuCase& c = GetParam();
  TrainerOnConsole t(c.keys);
  t.test->set_screen_mode(1);
  // No case expects 0, so a call that assigns nothing cannot pass.
  Integer chosen = 0;
  ASSERT_EQ(t.test.run([&](pccon::Console&) { chosen = t.trainer.choose_from_menu(
                                                  static_cast<Integer>(c.first)); }),
            0);
  EXPECT_EQ(chosen, c.chosen);
  int beeps = 0;
  for (const auto& tone : t.test.tones()) beeps += tone.beep;
  EXPECT_EQ(beeps, c.beeps);
  // The box is erased when the choice is returned.
  for (int x = 30; x <= 289; ++x)
    for (int y = 69; y <= 177; ++y)
      if (y % 16 == 5 || y % 16 == 1) {
        // The lines looked at are y = 69, 81, 85, 97 and so on to 165 and 177. Entry n's letters
        // fill 16n + 56 to 16n + 63, so these lines pass above and below the text and a coloured
        // pixel there belongs to the box.
        ASSERT_EQ(t.test.screen().pixel(x, y), 0) << x << "," << y;
      }
  EXPECT_EQ(t.test.screen().cursor_row(), 24);
  EXPECT_EQ(t.test.screen().cursor_column(), 40);
}

// P, H, G, O and - are also the second bytes of the PC's extended codes for Down, Up, Home, End
// and Alt-X. Typed as plain characters they must not act as those keys.
INSTANTIATE_TEST_SUITE_P(
    Navigation, Menu,
    ::testing::Values(MenuCase{"return_on_the_first", 1, "<Enter>", 1, 0},
                      MenuCase{"up_from_addition_wraps_to_the_end", 1, "<Up><Enter>", 7, 0},
                      MenuCase{"down_from_the_end_wraps_to_addition", 7, "<Down><Enter>", 1, 0},
                      MenuCase{"down_twice", 1, "<Down><Down><Enter>", 3, 0},
                      MenuCase{"return_on_subtraction", 1, "<Down><Enter>", 2, 0},
                      MenuCase{"home", 5, "<Home><Enter>", 1, 0},
                      MenuCase{"end", 2, "<End><Enter>", 7, 0},
                      MenuCase{"alt_x_at_once", 3, "<Alt-X>", 7, 0},
                      MenuCase{"starts_on_the_given_entry", 4, "<Up><Enter>", 3, 0},
                      MenuCase{"plain_letters_click_and_stay", 5, "PHGO-<Enter>", 5, 0},
                      MenuCase{"other_keys_beep_and_stay", 6, "a<F1><Left><Enter>", 6, 3}),
    [](const ::testing::TestParamInfo<MenuCase>& param) { return std::string(param.param.name); });

TEST(MenuScreen, Layout) {
  TrainerOnConsole m("<Enter>");
  m.test->set_screen_mode(1);
  ASSERT_EQ(m.test.run([&](pccon::Console&) { m.trainer.choose_from_menu(1); }), 0);
  for (int n = 1; n <= 7; ++n) {
    // Entry n stands on text row 2n + 8, from row 10 to row 22, with a blank row above it.
    EXPECT_EQ(m.test.row_text(2 * n + 8), std::string(menu_texts[static_cast<std::size_t>(n)]));
    EXPECT_EQ(menu_texts[static_cast<std::size_t>(n)].size(), 40u);
    EXPECT_EQ(trimmed(m.test.row_text(2 * n + 7)), "");
  }
  EXPECT_EQ(m.test.row_text(24), " AUSWAHL: Cursor hoch/runter und RETURN ");
  // Pixel row 182 lies in text row 23, between the last entry and the prompt on row 24.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(m.test.screen().pixel(x, 182), 2) << x;
}

TEST(MenuScreen, ClearingTheMenuAreaLeavesTheTitleBlock) {
  TrainerOnConsole m("<Down><Enter>");
  m.test->set_screen_mode(1);
  m.test->place_cursor(2, 1);
  m.test->write_text("Titel");
  // Seven ticks leave the outlines at {2,2,2,1,1}, so both colours are in the block that has to
  // survive.
  for (int n = 0; n < 7; ++n) m.trainer.frame_tick();
  std::vector<std::uint8_t> title;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 320; ++x) title.push_back(m.test.screen().pixel(x, y));
  ASSERT_EQ(m.test.run([&](pccon::Console&) {
    m.trainer.choose_from_menu(1);
    m.trainer.clear_menu_area();
  }), 0);
  std::size_t i = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(m.test.screen().pixel(x, y), title[i++]);
  for (int y = 64; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(m.test.screen().pixel(x, y), 0) << x << "," << y;
  // Text row 9 begins at pixel row 64, right under the title block.
  for (int r = 9; r <= 25; ++r) EXPECT_EQ(trimmed(m.test.row_text(r)), "") << r;
  EXPECT_EQ(trimmed(m.test.row_text(2)), "Titel");
}

}  // namespace
}  // namespace zahlwerk::testing
