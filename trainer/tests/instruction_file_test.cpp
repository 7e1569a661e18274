// The instruction file as built: code page 437, CR LF line ends, lines of at most 80
// characters, more than one page, and the topics a user needs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

using pccon::cp437;

class InstructionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(ZAHLWERK_BUILT_INSTRUCTIONS, std::ios::binary);
    ASSERT_TRUE(in) << ZAHLWERK_BUILT_INSTRUCTIONS;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    for (std::size_t at = 0; at < bytes.size();) {
      const auto end = bytes.find('\r', at);
      ASSERT_NE(end, std::string::npos) << "text after the last line end";
      lines.push_back(bytes.substr(at, end - at));
      ASSERT_LT(end + 1, bytes.size());
      ASSERT_EQ(bytes[end + 1], '\n') << "line " << lines.size() << " without CR LF";
      at = end + 2;
    }
  }
  bool mentions(std::string_view words) const { return bytes.find(words) != std::string::npos; }
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(InstructionFile, FormOfTheLines) {
  EXPECT_GT(lines.size(), 22u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_LE(lines[k].size(), 80u) << "line " << k + 1;
    for (char ch : lines[k]) {
      const auto code = static_cast<unsigned char>(ch);
      EXPECT_TRUE(code >= 32 && code != 127) << "control character in line " << k + 1;
    }
  }
  // German text in code page 437: its umlauts are the PC's bytes, not UTF-8.
  EXPECT_TRUE(mentions(cp437<"ü">) && mentions(cp437<"ä">) && mentions(cp437<"ö">));
  EXPECT_FALSE(mentions("\xc3"));
}

TEST_F(InstructionFile, ExplainsTheTrainer) {
  for (std::string_view topic :
       {cp437<"ADDITION">, cp437<"SUBTRAKTION">, cp437<"MULTIPLIKATION">, cp437<"DIVISION">,
        cp437<"ADDITION / SUBTRAKTION">, cp437<"MULTIPLIKATION / DIVISION">, cp437<"10 bis 1000">,
        cp437<"Komma">, cp437<"Hilfestellung">, cp437<"Richtig">, cp437<"Falsch">, cp437<"RETURN">,
        cp437<"Feierabend">, cp437<"ALT+X">, cp437<"999">, cp437<"Cursor">})
    EXPECT_TRUE(mentions(topic)) << glyphs(topic);
}

}  // namespace
}  // namespace zahlwerk::testing
