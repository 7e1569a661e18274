// Inputs the fuzz targets (fuzz/) found, kept as cases of the normal tests.
#include <gtest/gtest.h>

#include <string>

#include "headless/key_script.h"

namespace {

// An item longer than 64 characters between "<" and ">" parses in a whole script, but a
// conversation that receives it in two parts refused it as unclosed. Both must agree.
// Disabled until the key script parser is fixed (reported to the console core).
TEST(KeyScriptRegression, LongItemArrivingInPartsParsesAsWhole) {
  const std::string item = "<wait " + std::string(70, '0') + "40>";
  const auto whole = pccon::parse_key_script("a" + item + "b");
  ASSERT_EQ(whole.size(), 3u);
  EXPECT_EQ(whole[1], pccon::ScriptItem(pccon::ScriptWait{40}));

  pccon::KeyScriptParser parser;
  std::vector<pccon::ScriptItem> parts;
  parser.feed("a" + item.substr(0, 68));
  while (auto next = parser.next()) parts.push_back(*next);
  parser.feed(item.substr(68) + "b");
  while (auto next = parser.next()) parts.push_back(*next);
  parser.finish();
  EXPECT_EQ(parts, whole);
}

}  // namespace
