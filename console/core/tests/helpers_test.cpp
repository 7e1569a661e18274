// The screen and key helpers shared by all programs.
#include <gtest/gtest.h>

#include "core/helpers.h"
#include "testkit/test_console.h"

namespace pccon {
namespace {

using testing::TestConsole;

// In an accepted list an extended key stands as code 0 followed by its scan code, so the pair of 0
// and P is scan code 80, the key that <Down> gives below. The length is passed because the text
// starts with code 0: built from the pointer alone, the string would be empty.
const std::string menu_keys = std::string("\0G\0H\0O\0P\r\0-", 12);

// An empty accepted list takes any key. key and upper are what last_key and last_key_upper must
// hold after the wait, and beeps is the number of keys refused before it.
struct WaitCase {
  const char* name;
  std::string script;
  std::string accepted;
  Key key, upper;
  int beeps;
};

// menu_keys holds H only as the second half of a pair, yet a typed H is accepted. Code that first
// split the list into whole keys would fail that case.
TEST(WaitKey, AcceptsRefusesBeepsAndClicks) {
  const std::vector<WaitCase> cases = {
      {"any_key_with_empty_list", "<F1>", "", extended_key(59), extended_key(59), 0},
      {"refused_then_accepted", "xj", "JNjn", "j", "J", 1},
      {"two_character_key_refused", "<Up>n", "JNjn", "n", "N", 1},
      {"plain_letter_in_an_extended_pair", "H", menu_keys, "H", "H", 0},
      {"extended_key_in_the_menu", "<Down>", menu_keys, extended_key(80), extended_key(80), 0},
      {"umlaut_in_capitals", "ä", "", "\x84", "\x8e", 0},
      // Capitals leave code 0 and the scan code alone: Alt+F1 (104) is no Up (72),
      // Ctrl+Left (115) no Del (83), and scan codes that are letters' codes stay too.
      {"scan_code_of_alt_f1_kept", "<scan 104>", "", extended_key(104), extended_key(104), 0},
      {"scan_code_of_ctrl_left_kept", "<scan 115>", "", extended_key(115), extended_key(115), 0},
      {"scan_code_of_a_small_letter_kept", "<scan 97>", "", extended_key(97), extended_key(97), 0},
      {"scan_code_of_an_umlaut_kept", "<scan 132>", "", extended_key(132), extended_key(132), 0},
  };
  for (const auto& c : cases) {
    TestConsole t(c.script);
    Helpers ui(t.console());
    ui.wait_key(c.accepted);
    EXPECT_EQ(ui.last_key, c.key) << c.name;
    EXPECT_EQ(ui.last_key_upper, c.upper) << c.name;
    int beeps = 0, clicks = 0;
    // Each comparison adds 0 or 1. The click is told from other tones by its pitch and length, so
    // a change to either in the helper has to be made here too. For "xj" against "JNjn" the x
    // gives the one beep and the j the one click.
    for (const Tone& tone : t.tones()) {
      beeps += tone.beep;
      clicks += tone.frequency == 150 && tone.duration == 3;
    }
    EXPECT_EQ(beeps, c.beeps) << c.name;
    EXPECT_EQ(clicks, 1) << c.name;
  }
}

TEST(WaitKey, WithoutClickMakesNoSound) {
  TestConsole t("a");
  Helpers ui(t.console());
  ui.wait_key_without_click("");
  EXPECT_EQ(ui.last_key, "a");
  // The list of tones must be empty altogether, so a beep for the accepted key would fail here as
  // well as a click.
  EXPECT_TRUE(t.tones().empty());
}

TEST(WaitKey, RefusedKeyPausesForTheBeep) {
  TestConsole t("xj");
  Helpers ui(t.console());
  ui.wait_key("JNjn");
  // The clock is read after one refused and one accepted key. A longer or shorter pause for the
  // beep changes this number.
  EXPECT_EQ(t->tick(), 8);
}

// Column 0 asks for centring. The expected column is (80 - length) / 2 + 1 with the half dropped:
// 25 characters give 27 + 1 = 28, and 9 give 35 + 1 = 36, the same as 10.
TEST(PutText, CentresOnAFixedEightyColumns) {
  struct Case {
    std::size_t length;
    int column;
  };
  for (const Case c : {Case{36, 23}, Case{38, 22}, Case{25, 28}, Case{9, 36}, Case{10, 36}}) {
    TestConsole t;
    Helpers ui(t.console());
    ui.put_text(3, 0, 0, 3, std::string(c.length, '*'));
    EXPECT_EQ(t.screen().cell(3, c.column).code, '*') << c.length;
    // A blank just left of the first star proves that the text starts in this column and not
    // before it.
    EXPECT_EQ(t.screen().cell(3, c.column - 1).code, ' ') << c.length;
    EXPECT_EQ(t.screen().cell(3, c.column).fg, 0);
    EXPECT_EQ(t.screen().cell(3, c.column).bg, 3);
  }
}

// With -1 the background argument is ignored too: the second call passes 5, but its cell still
// gets the 14 on 1 that the first call set.
TEST(PutText, ForegroundMinusOneKeepsTheColours) {
  TestConsole t;
  Helpers ui(t.console());
  ui.put_text(1, 1, 14, 1, "a");
  ui.put_text(2, 1, -1, 5, "b");
  EXPECT_EQ(t.screen().cell(2, 1).fg, 14);
  EXPECT_EQ(t.screen().cell(2, 1).bg, 1);
}

TEST(DrawWindow, SolidBlockFrameWithBlankInterior) {
  TestConsole t;
  Helpers ui(t.console());
  ui.draw_window(2, 21, 11, 60, 7, 15, 3);
  EXPECT_EQ(t.row_text(2).substr(0, 20), std::string(20, ' '));
  // row_text gives UTF-8, in which a block character takes three bytes, so the run of 38 is built
  // in a loop instead of with a count and a char. Cutting at 20 still works because the cells
  // before the window are blanks of one byte each. The window covers columns 21 to 60: two corners
  // and 38 cells between them.
  EXPECT_EQ(t.row_text(2).substr(20), "█" + [] { std::string s; for (int i = 0; i < 38; ++i) s += "▀"; return s; }() + "█" + std::string(20, ' '));
  for (int r = 3; r <= 10; ++r) {
    EXPECT_EQ(t.screen().cell(r, 21).code, 219);
    EXPECT_EQ(t.screen().cell(r, 60).code, 219);
    EXPECT_EQ(t.screen().cell(r, 40).code, ' ');
    EXPECT_EQ(t.screen().cell(r, 40).bg, 3);
  }
  EXPECT_EQ(t.screen().cell(11, 21).code, 219);
  EXPECT_EQ(t.screen().cell(11, 22).code, 220);
  EXPECT_EQ(t.screen().cell(11, 60).code, 219);
  EXPECT_EQ(t.screen().cell(11, 60).fg, 15);
}

// The last digit of the style picks the frame and the size of the number the interior: below 10 it
// is blanked, from 10 to 19 left as it was, from 20 on filled with code 176. So 17 and 27 share
// corner 219 but differ inside. A last digit of 0 draws a blank corner, 8 and 9 draw code 0.
TEST(DrawWindow, StyleDigitPicksTheSetAndSizeTheInterior) {
  struct Case {
    int style;
    unsigned char top_left, interior;
  };
  for (const Case c : {Case{1, 218, ' '}, Case{2, 213, ' '}, Case{3, 214, ' '}, Case{4, 201, ' '},
                       Case{5, 201, ' '}, Case{6, 218, ' '}, Case{17, 219, 'x'},
                       Case{27, 219, 176}, Case{20, ' ', 176}, Case{8, 0, ' '}, Case{39, 0, 176}}) {
    TestConsole t;
    Helpers ui(t.console());
    // The x is written inside the later window first; without it, an interior left alone would
    // look the same as a blanked one.
    ui.put_text(5, 30, 7, 0, "x");
    ui.draw_window(4, 20, 6, 40, c.style, 7, 0);
    EXPECT_EQ(t.screen().cell(4, 20).code, c.top_left) << c.style;
    EXPECT_EQ(t.screen().cell(5, 30).code, c.interior) << c.style;
  }
}

// With the bottom directly below the top there are no interior rows. Both corners must still be
// drawn, and nothing may reach row 7.
TEST(DrawWindow, AdjacentTopAndBottomRowsOnly) {
  TestConsole t;
  Helpers ui(t.console());
  ui.draw_window(5, 10, 6, 20, 1, 7, 0);
  EXPECT_EQ(t.screen().cell(5, 10).code, 218);
  EXPECT_EQ(t.screen().cell(6, 10).code, 192);
  EXPECT_EQ(t.screen().cell(7, 10).code, ' ');
}

TEST(SetScreen, ColoursBorderAndClearedScreen) {
  TestConsole t;
  Helpers ui(t.console());
  t->write_text("junk");
  ui.set_screen(8, 7, 15);
  EXPECT_EQ(t.screen().border(), 15);
  EXPECT_EQ(t.screen().cell(1, 1).code, ' ');
  // The far corner shows that the background covers the whole screen and not only the cells that
  // held text.
  EXPECT_EQ(t.screen().cell(25, 80).bg, 7);
  EXPECT_EQ(t.screen().cursor_row(), 1);
}

// ß is in the second string's neighbour because it has no capital in the code page and must come
// back unchanged.
TEST(Capitals, LettersAndCodePageUmlauts) {
  EXPECT_EQ(capitals(cp437<"abc xyz 09">), cp437<"ABC XYZ 09">);
  EXPECT_EQ(capitals(cp437<"äöüéñåç">), cp437<"ÄÖÜÉÑÅÇ">);
  EXPECT_EQ(capitals(cp437<"ß/k">), cp437<"ß/K">);
  EXPECT_EQ(capitals(extended_key(72)), extended_key(72));  // code 0 and scan codes stay
}

TEST(ReadLine, EchoEditingAndTheLineEnd) {
  struct Case {
    const char* name;
    std::string script;
    Text entry;
    std::string row;  // row 1 afterwards, trimmed to 10
  };
  // The prompt takes two columns, so the entry starts in column 3. The rows are compared with
  // their trailing blanks, which catches a character that was removed from the entry but left on
  // the screen.
  for (const Case& c : std::vector<Case>{
           {"plain", "12<Enter>", "12", "> 12      "},
           {"backspace", "123<Backspace><Backspace>4<Enter>", "14", "> 14      "},
           {"left_deletes", "ab<Left>c<Enter>", "ac", "> ac      "},
           {"escape_deletes_all", "abc<Esc>d<Enter>", "d", "> d       "},
           {"backspace_on_empty", "<Backspace>x<Enter>", "x", "> x       "},
           {"other_extended_keys_ignored", "a<F1><Up>b<Enter>", "ab", "> ab      "},
           {"blanks_are_kept", "  <Enter>", "  ", ">         "},
       }) {
    TestConsole t(c.script);
    const Text entry = t->read_line("> ");
    EXPECT_EQ(entry, c.entry) << c.name;
    EXPECT_EQ(t.row_text(1).substr(0, 10), c.row) << c.name;
    EXPECT_EQ(t->cursor_row(), 2) << c.name;
    EXPECT_EQ(t->cursor_column(), 1) << c.name;
  }
}

// Of 260 characters the first 255 are kept and the other five beep. Enter is still taken when the
// line is full, or the read would not end.
TEST(ReadLine, AtMost255Characters) {
  TestConsole t(std::string(260, '7') + "<Enter>");
  EXPECT_EQ(t->read_line().size(), 255u);
  int beeps = 0;
  for (const Tone& tone : t.tones()) beeps += tone.beep;
  EXPECT_EQ(beeps, 5);
}

TEST(ReadLine, BackspaceFollowsAnEchoThatWrapped) {
  // The 82 characters fill row 1 and two cells of row 2. The first two erases empty row 2; the
  // third has to go back to column 80 of row 1, leaving 79 characters.
  TestConsole t(std::string(82, 'w') + "<Backspace><Backspace><Backspace><Enter>");
  t->read_line();
  EXPECT_EQ(t.screen().cell(1, 80).code, ' ');
  EXPECT_EQ(t.screen().cell(1, 79).code, 'w');
  EXPECT_EQ(t.screen().cell(2, 1).code, ' ');
}

}  // namespace
}  // namespace pccon
