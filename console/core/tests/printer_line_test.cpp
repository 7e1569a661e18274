// The printer's 80-column line: where printed text is broken into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/printer.h"

namespace pccon {
namespace {

// Each case prints its texts in turn on one fresh line and compares both the bytes sent and the
// column left behind.
TEST(PrinterLine, TextIsFittedIntoLinesOf80) {
  const std::string x80(80, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> texts;  // printed one after the other; "\n" is a line end
    std::string bytes;
    int column;
  };
  // A text of up to 80 characters that overruns the rest moves whole: 75 + 10 is 85, so "\r\n"
  // comes first and the column is 10. A longer text fills the current line instead: after "ab", 78
  // of the 81 c go out, then "\r\n" and the last 3.
  const std::vector<Case> cases = {
      {"a short text", {"abc"}, "abc", 3},
      {"a line end", {"abc", "\n"}, "abc\r\n", 0},
      {"a text that fills the line ends it", {x80}, x80 + "\r\n", 0},
      {"the rest of a line filled", {std::string(70, 'a'), "0123456789"},
       std::string(70, 'a') + "0123456789\r\n", 0},
      {"a text that does not fit in the rest starts a new line", {std::string(75, 'a'), "0123456789"},
       std::string(75, 'a') + "\r\n0123456789", 10},
      {"one longer than a line is broken where the line is full", {"ab", std::string(81, 'c')},
       "ab" + std::string(78, 'c') + "\r\n" + "ccc", 3},
      {"at the start of a line nothing is added", {std::string(80, 'c'), "ab"}, std::string(80, 'c') + "\r\nab", 2},
      {"an empty text", {"ab", ""}, "ab", 2},
      {"a line end on an empty line", {"\n", "\n"}, "\r\n\r\n", 0},
      {"two lines' worth", {std::string(160, 'd')}, std::string(80, 'd') + "\r\n" + std::string(80, 'd') + "\r\n", 0},
  };
  for (const auto& c : cases) {
    PrinterLine line;
    std::string bytes;
    // Only an element that is exactly "\n" goes to end_line(). The column carries over between
    // texts.
    for (const auto& t : c.texts) bytes += t == "\n" ? line.end_line() : line.fit(t);
    EXPECT_EQ(bytes, c.bytes) << c.what;
    EXPECT_EQ(line.column(), c.column) << c.what;
  }
}

}  // namespace
}  // namespace pccon
