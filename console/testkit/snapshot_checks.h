// Checks of the snapshots a headless run writes, shared by the programs' tests: a row as
// code-page-437 text (to compare with a program's own texts), the colour digits, and the
// text and colours from a cell on.
#pragma once

#include <string_view>

#include "core/cp437.h"
#include "testkit/headless_run.h"

namespace pccon::testing {

// Row `row` (1-based) as code-page-437 bytes.
Text row_of(const Snapshot& s, int row);

// The digit of a colour 0..31 in a snapshot's attr rows.
char colour_digit(int colour);

// The cells from (row, column) on hold `text`, all in `fg` on `bg`.
void expect_text_at(const Snapshot& s, int row, int column, std::string_view text, int fg, int bg);

// Row `row` reads `text`, padded with blanks to the screen's width.
void expect_row(const Snapshot& s, int row, std::string_view text);

}  // namespace pccon::testing
