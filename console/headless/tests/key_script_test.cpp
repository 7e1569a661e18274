// The key script of the headless mode and the snapshot text.
#include <gtest/gtest.h>

#include "headless/key_script.h"
#include "headless/snapshot.h"
#include "core/helpers.h"
#include "core/screen.h"

namespace pccon {
namespace {

std::vector<ScriptItem> keys(std::initializer_list<Key> list) {
  std::vector<ScriptItem> items;
  for (const Key& k : list) items.push_back(ScriptKey{k});
  return items;
}

TEST(KeyScript, Items) {
  struct Case {
    std::string script;
    std::vector<ScriptItem> items;
  };
  const std::vector<Case> cases = {
      {"ab c", keys({"a", "b", " ", "c"})},
      {"<<", keys({"<"})},
      {"<Enter><Esc><Backspace><Tab>", keys({"\r", "\x1b", "\b", "\t"})},
      {"<Up><Down><Left><Right>",
       keys({extended_key(72), extended_key(80), extended_key(75), extended_key(77)})},
      {"<Home><End><PgUp><PgDn><Ins><Del>",
       keys({extended_key(71), extended_key(79), extended_key(73), extended_key(81),
             extended_key(82), extended_key(83)})},
      {"<F1><F10><F11><F12>",
       keys({extended_key(59), extended_key(68), extended_key(133), extended_key(134)})},
      {"<Alt-X>", keys({extended_key(45)})},
      {"<scan 59><byte 0><byte 255>", keys({extended_key(59), Key(1, '\0'), "\xff"})},
      {"äöüß", keys({"\x84", "\x94", "\x81", "\xe1"})},
      {"a\nb\r\nc", keys({"a", "b", "c"})},
      // Only LF and CR LF are line ends: a CR alone is the key 13, also at the very end.
      {"a\rb", keys({"a", "\r", "b"})},
      {"\r\r\n\r", keys({"\r", "\r"})},
      {"1\n\r", keys({"1", "\r"})},
      {"\n\r\r", keys({"\r", "\r"})},
      {"<wait 40>", {ScriptWait{40}}},
      {"<snap>x", {ScriptSnap{}, ScriptKey{"x"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_key_script(c.script), c.items) << c.script;
}

TEST(KeyScript, MalformedItemsAreErrors) {
  for (const char* bad : {"<Enter", "<Nope>", "<>", "<wait>", "<wait -1>", "<wait x>",
                          "<scan 256>", "<byte>", "<F13>", "a<b", "€", "<wait 3 4>", "<snap ", "<Ent\ner>"})
    EXPECT_THROW(parse_key_script(bad), ScriptError) << bad;
}

// The message of a malformed item shows its control bytes visibly: a script cannot act
// on the terminal that shows the message.
TEST(KeyScript, MalformedItemsAreQuotedSafely) {
  const struct {
    std::string script, shown;
  } cases[] = {
      {"<\x1b]0;X\a>", "\"<\\e]0;X\\x07>\""},
      {"<wait \x1b[2J>", "\"<wait \\e[2J>\""},
      {"<\x9b" "6n>", "\"<\\x9B6n>\""},
  };
  for (const auto& c : cases) {
    try {
      parse_key_script(c.script);
      ADD_FAILURE() << c.shown;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.shown), std::string::npos) << e.what();
    }
  }
  KeyScriptParser parser;
  parser.feed("<Ent\x1b]52;c;eA==\a");
  try {
    parser.finish();
    ADD_FAILURE();
  } catch (const ScriptError& e) {
    EXPECT_EQ(std::string(e.what()).find('\x1b'), std::string::npos) << e.what();
  }
}

TEST(KeyScript, ItemsArrivingInParts) {
  KeyScriptParser parser;
  parser.feed("a<wa");
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"a"}));
  EXPECT_EQ(parser.next(), std::nullopt);
  parser.feed("it 5>\xc3");
  EXPECT_EQ(parser.next(), ScriptItem(ScriptWait{5}));
  EXPECT_EQ(parser.next(), std::nullopt);
  parser.feed("\xa4");
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"\x84"}));
  EXPECT_NO_THROW(parser.finish());
  parser.feed("<Ent");
  EXPECT_EQ(parser.next(), std::nullopt);
  EXPECT_THROW(parser.finish(), ScriptError);
}

TEST(KeyScriptParser, ReadsALongScriptInPartsAndCountsCharactersFromTheStart) {
  // Fed in pieces as a file is read, the text read so far is dropped, but an error still
  // names its place in the whole script.
  KeyScriptParser parser;
  const std::string piece = "12<Enter>";  // 9 characters, 3 items
  int items = 0;
  for (int part = 0; part < 1000; ++part) {
    parser.feed(piece);
    while (parser.next()) ++items;
    ASSERT_LE(parser.held(), piece.size());
  }
  EXPECT_EQ(items, 3000);
  parser.feed("ab<Nope>");
  EXPECT_TRUE(parser.next());
  EXPECT_TRUE(parser.next());
  try {
    parser.next();
    FAIL() << "an unknown key name is an error";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("at character 9003"), std::string::npos) << e.what();
  }
}

// An item longer than the longest there is is malformed as soon as that much of it has
// come, however it arrives and however much follows: the parser never holds more of an
// item than that, so an item that never ends (a conversation typing digits forever, a
// huge file) costs no more than a short one.
TEST(KeyScriptParser, AnItemLongerThanTheLongestIsRefusedAsSoonAsItIs) {
  // The longest item that is taken.
  EXPECT_EQ(parse_key_script("<wait " + std::string(longest_script_item - 6, '0') + "7>"),
            std::vector<ScriptItem>{ScriptWait{7}});
  const struct {
    const char* name;
    std::string first, then;  // fed first, then again and again
  } cases[] = {
      {"digits of a wait, a megabyte at once", "<wait " + std::string(1 << 20, '1'), "1"},
      {"digits of a wait, one at a time", "<wait 1", "1"},
      {"a name, in pieces of 4 KiB", "<x", std::string(4096, 'x')},
      {"blanks after a valid start", "<snap", " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyScriptParser parser;
    std::size_t fed = 0;
    std::optional<std::string> error;
    for (std::size_t piece = 0; piece <= longest_script_item + 1 && !error; ++piece) {
      const std::string& text = piece == 0 ? c.first : c.then;
      parser.feed(text);
      fed += text.size();
      try {
        while (parser.next()) {
        }
        EXPECT_LE(parser.held(), longest_script_item + 1);
      } catch (const ScriptError& e) {
        error = e.what();
      }
    }
    ASSERT_TRUE(error) << "no error after " << fed << " characters";
    EXPECT_NE(error->find("the item at character 1 is longer than " +
                          std::to_string(longest_script_item) + " characters"),
              std::string::npos)
        << *error;
    EXPECT_LE(fed, std::max(c.first.size(), longest_script_item + 1) + c.then.size());
  }
}

TEST(KeyScript, CrArrivingInPartsIsAKeyUnlessLfFollows) {
  KeyScriptParser parser;
  parser.feed("a\r");
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"a"}));
  EXPECT_EQ(parser.next(), std::nullopt);  // a line end if LF comes next
  parser.feed("\nb\r");
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"b"}));
  EXPECT_EQ(parser.next(), std::nullopt);
  parser.feed("c\r");
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"\r"}));
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"c"}));
  EXPECT_EQ(parser.next(), std::nullopt);
  EXPECT_NO_THROW(parser.finish());
  EXPECT_EQ(parser.next(), ScriptItem(ScriptKey{"\r"}));
  EXPECT_EQ(parser.next(), std::nullopt);
}

TEST(Snapshot, SmallScreenToItsExactText) {
  Screen s;
  s.set_colours(30, 1);
  s.place_cursor(2, 3);
  s.write(std::string("A\x01\xff\x84", 4));
  s.set_border(4);
  const std::string text = format_snapshot(s, 7, "snap", 42);
  const std::string row2 = "|  A☺\u00a0ä" + std::string(74, ' ') + "|\n";
  const std::string attr_blank = "|" + [] { std::string r; for (int i = 0; i < 80; ++i) r += "70"; return r; }() + "|\n";
  std::string attr2 = "|";
  for (int c = 1; c <= 80; ++c) attr2 += (c >= 3 && c <= 6) ? "u1" : "70";
  attr2 += "|\n";
  std::string expected = "=== snapshot 7 reason=snap tick=42 mode=0 width=80 cursor=2,7 border=4\ntext\n";
  expected += "|" + std::string(80, ' ') + "|\n" + row2;
  for (int r = 3; r <= 25; ++r) expected += "|" + std::string(80, ' ') + "|\n";
  expected += "attr\n" + attr_blank + attr2;
  for (int r = 3; r <= 25; ++r) expected += attr_blank;
  expected += "===\n";
  EXPECT_EQ(text, expected);
}

TEST(Snapshot, GraphicsModeHasPixelsAndNoAttr) {
  Screen s;
  s.set_mode(1);
  s.draw_line(0, 0, 3, 0, 2);
  const std::string text = format_snapshot(s, 1, "end", 0);
  EXPECT_NE(text.find(" mode=1 width=40 "), std::string::npos);
  EXPECT_EQ(text.find("attr\n"), std::string::npos);
  EXPECT_NE(text.find("pixels\n|2222" + std::string(316, '0') + "|\n"), std::string::npos);
}

}  // namespace
}  // namespace pccon
