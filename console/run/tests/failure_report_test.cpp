// The report of an untrapped failure: on a new line of the screen, and no further.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/test_console.h"

namespace pccon {
namespace {

using testing::TestConsole;

TEST(FailureReport, StandsOnTheNextNewLine) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> written;  // row, text written from its column 1
    std::optional<std::pair<int, int>> cursor;          // placed there afterwards
    int report_row;
    std::vector<std::pair<int, std::string>> rows;      // rows and how they start afterwards
  };
  const std::string x80(80, 'x'), y80(80, 'y');
  const std::vector<Case> cases = {
      {"at the start of a row", {}, std::pair{5, 1}, 5, {{4, " "}}},
      {"after text in a row", {{5, "abc"}}, std::nullopt, 6, {{5, "abc"}}},
      {"after a full row that moved on", {{10, x80}}, std::nullopt, 11, {{10, "x"}}},
      // The held scroll of a full row 24 is the new line: no blank row before the report,
      // which its own line end then moves up to row 23.
      {"after a full row 24", {{24, x80}}, std::nullopt, 23, {{22, x80}}},
      {"after a full row 25", {{24, "z"}, {25, y80}}, std::nullopt, 23, {{22, "z "}, {25, y80}}},
  };
  for (const auto& c : cases) {
    TestConsole t;
    for (const auto& [row, text] : c.written) {
      t->place_cursor(row, 1);
      t->write_text(text);
    }
    if (c.cursor) t->place_cursor(c.cursor->first, c.cursor->second);
    const std::string report = t->report_failure(ConsoleError(53));
    EXPECT_TRUE(report.starts_with("Error 53 at pgm-ctr: ")) << report;
    EXPECT_TRUE(t.row_text(c.report_row).starts_with(report)) << c.what;
    for (const auto& [row, start] : c.rows)
      EXPECT_TRUE(t.row_text(row).starts_with(start)) << c.what << " row " << row << ": " << t.row_text(row);
    EXPECT_EQ(t.screen().cursor_row(), std::min(c.report_row + 1, 24)) << c.what;
    EXPECT_EQ(t.screen().cursor_column(), 1) << c.what;
  }
}

}  // namespace
}  // namespace pccon
