// Values quoted in messages never carry a byte that acts on a terminal.
#include <gtest/gtest.h>

#include "core/quoting.h"

namespace pccon {
namespace {

TEST(Quoted, ShowsEveryControlVisibly) {
  const struct {
    std::string value, shown;
  } cases[] = {
      {"", "\"\""},
      {"42", "\"42\""},
      {"Grüße ☺", "\"Grüße ☺\""},
      {"1\x1b]0;X\a\x1b]52;c;cHduZWQ=\a", "\"1\\e]0;X\\x07\\e]52;c;cHduZWQ=\\x07\""},
      {"a\tb\nc\rd\x7f", "\"a\\tb\\nc\\rd\\x7F\""},
      {std::string("nul\0end", 7), "\"nul\\x00end\""},
      {"back\\slash \"quote\"", "\"back\\\\slash \\\"quote\\\"\""},
      {"\x9b" "2J", "\"\\x9B2J\""},                    // a C1 byte alone is no UTF-8
      {"\xc2\x9b" "2J", "\"\\u{009B}2J\""},            // C1 control as UTF-8
      {"\xe2\x80\xae" "txt", "\"\\u{202E}txt\""},      // writing direction turned
      {"\xff\xfe", "\"\\xFF\\xFE\""},
      {"\xe2\x82", "\"\\xE2\\x82\""},                  // cut short
      {"\xc0\xaf", "\"\\xC0\\xAF\""},                  // overlong
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},            // the replacement character itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_value(c.value), c.shown);
    for (char ch : quote_value(c.value)) {
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << c.shown;
    }
  }
}

}  // namespace
}  // namespace pccon
