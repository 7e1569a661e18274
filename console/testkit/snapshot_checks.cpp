/*
 * Compares snapshots in code page 437, where a character is one byte, so that a screen column is
 * also an index into the row's string.
 */
#include "testkit/snapshot_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace pccon::testing {

Text row_of(const Snapshot& s, int row) { return utf8_to_cp437(s.row_text(row)); }

// The mask keeps the index within the 32 digits: 10 gives 'a', 31 gives 'v', 32 wraps to '0'.
char colour_digit(int colour) { return "0123456789abcdefghijklmnopqrstuv"[colour & 31]; }

void expect_text_at(const Snapshot& s, int row, int column, std::string_view text, int fg, int bg) {
  SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
  EXPECT_EQ(row_of(s, row).substr(static_cast<std::size_t>(column - 1), text.size()), text);
  // ASSERT leaves at the first wrong cell, so a wrongly coloured text gives one message.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    ASSERT_EQ(s.fg(row, c), colour_digit(fg)) << "foreground at column " << c;
    ASSERT_EQ(s.bg(row, c), colour_digit(bg)) << "background at column " << c;
  }
}

void expect_row(const Snapshot& s, int row, std::string_view text) {
  Text full(text);
  full.resize(static_cast<std::size_t>(s.width), ' ');
  EXPECT_EQ(row_of(s, row), full) << "row " << row;
}

}  // namespace pccon::testing
