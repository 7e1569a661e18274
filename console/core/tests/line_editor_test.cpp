// The line editor: what each key does to the entry and to its echo on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/helpers.h"
#include "core/line_editor.h"

namespace pccon {
namespace {

// Each cell gives one byte, its raw code, so a position in the string is the column minus 1 and
// even code 0 keeps its place.
std::string row_text(const Screen& s, int row) {
  std::string out;
  for (int c = 1; c <= s.width(); ++c) out += static_cast<char>(s.cell(row, c).code);
  return out;
}

const Key left = extended_key(scan::left);
const Key enter(1, enter_key);
const Key backspace(1, backspace_key);
const Key escape(1, escape_key);

// Makes one key of one character for each byte. A zero byte therefore becomes a plain key with
// code 0, not the start of an extended key, which has two characters.
std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (char ch : text) keys.push_back(Key(1, ch));
  return keys;
}

// The first list is taken by value and extended, so the lists that a case joins stay unchanged.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LineEditor, KeysEditTheEntryAndItsEcho) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string entry;
    // Blanks at the end of row1 matter: only as many columns as it has are compared, and the
    // blanks prove that erased cells were cleared.
    std::string row1;  // the start of row 1 after the keys
    int row, column;   // the cursor then
    LineEditor::Outcome last;
  };
  using O = LineEditor::Outcome;
  const std::vector<Case> cases = {
      {"echo", typed("abc"), "abc", "abc ", 1, 4, O::editing},
      {"Enter ends with a new line", typed("abc") + std::vector{enter}, "abc", "abc ", 2, 1, O::ended},
      {"Backspace erases the last", typed("abc") + std::vector{backspace}, "ab", "ab  ", 1, 3, O::editing},
      {"Left erases the last", typed("abc") + std::vector{left, left}, "a", "a   ", 1, 2, O::editing},
      {"Escape erases all", typed("abc") + std::vector{escape}, "", "    ", 1, 1, O::editing},
      {"erasing nothing does nothing", std::vector{backspace, left, escape}, "", "    ", 1, 1, O::editing},
      {"other extended keys are ignored",
       typed("ab") + std::vector{extended_key(scan::right), extended_key(scan::f1)}, "ab", "ab  ", 1, 3,
       O::editing},
      // Control codes stay in the line, each echoed as its glyph in one cell: a tab is
      // ○, a line feed ◙, a bell •, code 26 →; they do not act.
      {"tab kept", typed("3\t5"), "3\t5", "3\t5 ", 1, 4, O::editing},
      {"control codes kept", typed(std::string("\x01\x07\n\x1a\x1f\x7f\0", 7)),
       std::string("\x01\x07\n\x1a\x1f\x7f\0", 7), std::string("\x01\x07\n\x1a\x1f\x7f\0 ", 8), 1, 8,
       O::editing},
      {"a control code erased", typed("a\t") + std::vector{backspace}, "a", "a   ", 1, 2, O::editing},
      {"erase then type again", typed("ab") + std::vector{backspace} + typed("xy"), "axy", "axy ", 1, 4, O::editing},
  };
  for (const auto& c : cases) {
    Screen screen;
    LineEditor editor(screen);
    // Only the outcome of the last key is kept, so a case checks what its final key reports, not
    // the keys before it.
    LineEditor::Outcome last = O::editing;
    for (const Key& k : c.keys) last = editor.take(k);
    EXPECT_EQ(editor.entry(), c.entry) << c.what;
    EXPECT_EQ(row_text(screen, 1).substr(0, c.row1.size()), c.row1) << c.what;
    EXPECT_EQ(screen.cursor_row(), c.row) << c.what;
    EXPECT_EQ(screen.cursor_column(), c.column) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
}

// A refused character must leave the entry as it was, and the refusal must not last: after one
// erase there are 254 characters, and the next one is taken as the 255th.
TEST(LineEditor, TheLongestLineIs255AndMoreIsRefused) {
  Screen screen;
  LineEditor editor(screen);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(editor.take(Key(1, 'x')), LineEditor::Outcome::editing) << i;
  EXPECT_EQ(editor.take(Key(1, 'y')), LineEditor::Outcome::refused);
  EXPECT_EQ(editor.entry(), std::string(255, 'x'));
  EXPECT_EQ(editor.take(backspace), LineEditor::Outcome::editing);
  EXPECT_EQ(editor.take(Key(1, 'y')), LineEditor::Outcome::editing);
  EXPECT_EQ(editor.entry(), std::string(254, 'x') + "y");
}

// Typed across the end of row 24 the screen scrolls; the erases follow the echo up.
TEST(LineEditor, ErasesFollowTheEchoWhenTheScreenScrolls) {
  // rows gives, for each row to check, the text it must end with. The echo starts at column 78 or
  // 79, so the right edge is where leftovers of an erased character would show.
  struct Case {
    const char* what;
    int start_row, start_column;
    std::string text;
    int erases;
    std::vector<std::pair<int, std::string>> rows;  // row, its last characters
    int row, column;
  };
  // In the first case a, b and c fill columns 78 to 80 of row 24, and d scrolls them up to row 23.
  // Two erases remove e and d, so the cursor stops at row 24, column 1. Two more would have to
  // climb to row 23, as the second case does. A character in column 80 does not scroll yet: "ab"
  // from column 79 stays on row 24 until a third character comes.
  const std::vector<Case> cases = {
      {"across the end of row 24", 24, 78, "abcde", 2, {{23, "abc"}, {24, "  "}}, 24, 1},
      {"back onto the row above", 24, 78, "abcde", 4, {{23, "a  "}, {24, "  "}}, 23, 79},
      {"the held scroll's character", 24, 79, "ab", 1, {{24, "a "}}, 24, 80},
      {"after the held scroll was released", 24, 79, "abc", 2, {{23, "a "}, {24, " "}}, 23, 80},
      // Row 25 never scrolls: the echo there stays where it was when row 24 goes on.
      {"row 25 then row 24", 25, 78, "abcde", 4, {{25, "a  "}, {24, "  "}}, 25, 79},
      {"row 25's held scroll released", 25, 79, "abc", 2, {{25, "a "}, {24, " "}}, 25, 80},
  };
  for (const auto& c : cases) {
    Screen screen;
    // The cursor is placed before the editor is made and before any key is typed, so the echo
    // starts at this cell.
    screen.place_cursor(c.start_row, c.start_column);
    LineEditor editor(screen);
    for (const Key& k : typed(c.text)) editor.take(k);
    for (int i = 0; i < c.erases; ++i) editor.take(backspace);
    // The entry is checked apart from the echo, since the editor could shorten one correctly and
    // still clear the wrong cell.
    EXPECT_EQ(editor.entry(), c.text.substr(0, c.text.size() - c.erases)) << c.what;
    for (const auto& [row, end] : c.rows) {
      const std::string text = row_text(screen, row);
      // Compares from the right end of the row, so that a two-character text covers columns 79 and
      // 80.
      EXPECT_EQ(text.substr(text.size() - end.size()), end) << c.what << " row " << row;
    }
    EXPECT_EQ(screen.cursor_row(), c.row) << c.what;
    EXPECT_EQ(screen.cursor_column(), c.column) << c.what;
  }
}

}  // namespace
}  // namespace pccon
