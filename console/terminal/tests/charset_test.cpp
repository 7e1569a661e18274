// The locale's character set: what goes out for each character, what comes in for
// each byte, and block cells where the set has no block characters.
#include "terminal/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "terminal/compose.h"
#include "terminal/frame.h"
#include "terminal/key_decoder.h"

namespace pccon::terminal {
namespace {

const std::string vt100_lines = "`afgjklmnopqrstuvwxyz{|}~";

std::string written(const Charset& charset, std::u32string_view text) {
  std::string out;
  bool line_drawing = false;
  for (char32_t c : text) charset.append(out, c, line_drawing);
  if (line_drawing) out += "\x1b(B";
  return out;
}

TEST(TerminalCharset, EachCharacterInTheSetOrItsNearestLikeness) {
  const Charset utf8, latin1("ISO-8859-1", vt100_lines), latin9("ISO-8859-15", vt100_lines),
      ascii("ANSI_X3.4-1968", vt100_lines), ascii_plain("ANSI_X3.4-1968", "");
  struct Case {
    const char* what;
    const Charset& charset;
    std::u32string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8 as it is", utf8, U"für ╔═╗", "f\xc3\xbcr \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
      {"Latin-1 umlauts as their bytes", latin1, U"Grüße ÄÖÜ", "Gr\xfc\xdf" "e \xc4\xd6\xdc"},
      {"Latin-1 half, Latin-9 has none", latin1, U"½", "\xbd"},
      {"Latin-9: the euro, no half", latin9, U"½€", "?\xa4"},
      {"lines from the line-drawing set", latin1, U"╔═╗a", "\x1b(0lqk\x1b(Ba"},
      {"shades as the checker board", ascii, U"░▒", "\x1b(0aa\x1b(B"},
      {"ASCII letters without their marks, one a cell", ascii, U"Grüße", "Gruse"},
      {"ASCII lines without the set", ascii_plain, U"╔═╗│┼", "+=+|+"},
      {"symbols", ascii_plain, U"←→☺", "<>o"},
      {"no C1 control code ever", latin1, U"\u0085\u009b", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.charset, c.text), c.bytes) << c.what;
}

TEST(TerminalCharset, TheLocalesSetByItsName) {
  // The name counts also where the locale is not installed.
  ::setenv("LC_ALL", "de_DE.ISO-8859-15@euro", 1);
  EXPECT_EQ(Charset::locale_codeset(), "ISO-8859-15");
  ::setenv("LC_ALL", "de_DE", 1);
  EXPECT_EQ(Charset::locale_codeset(), "ANSI_X3.4-1968");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Charset::locale_codeset(), "ANSI_X3.4-1968");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(Charset::locale_codeset(), "UTF-8");
  // UTF-8 by its name in any spelling, whether installed or not; the first variable set
  // and not empty counts.
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    const char* codeset;
  };
  const char* lang = std::getenv("LANG");
  const std::string saved_lang = lang ? lang : "";
  const Case cases[] = {
      {"xx_YY.utf8", nullptr, nullptr, "UTF-8"},
      {"", "de_DE.UTF-8@euro", "C", "UTF-8"},
      {nullptr, nullptr, "pt_BR.Utf-8", "UTF-8"},
      {nullptr, "", "de_DE.ISO-8859-15", "ISO-8859-15"},
      {nullptr, "C", "de_DE.UTF-8", "ANSI_X3.4-1968"},
  };
  for (const Case& c : cases) {
    for (const auto& [variable, value] : {std::pair{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}}) {
      if (value) ::setenv(variable, value, 1);
      else ::unsetenv(variable);
    }
    EXPECT_EQ(Charset::locale_codeset(), c.codeset)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  if (lang) ::setenv("LANG", saved_lang.c_str(), 1);
  else ::unsetenv("LANG");
}

TEST(TerminalCharset, BytesTypedInTheSet) {
  const auto keys = [](const Charset& charset, std::string_view bytes) {
    KeyDecoder decoder;
    decoder.set_charset(charset);
    decoder.feed(bytes, KeyDecoder::TimePoint{});
    std::vector<Key> out;
    for (const TerminalInput& input : decoder.take())
      if (input.kind == TerminalInput::Kind::key) out.push_back(input.key);
    return out;
  };
  const Charset latin1("ISO-8859-1", ""), ascii("ANSI_X3.4-1968", "");
  const Key alt_x{'\0', static_cast<char>(45)};
  // ä is a letter of both sets; ø, which code page 437 lacks, is Alt+X as a meta key sends it.
  EXPECT_EQ(keys(latin1, "\xe4\xf8"), (std::vector<Key>{Key(1, '\x84'), alt_x}));
  EXPECT_EQ(keys(ascii, "\xf8" "a"), (std::vector<Key>{alt_x, Key(1, 'a')}));
  EXPECT_EQ(keys(latin1, "\x1b[200~\xfc\x1b[201~"), (std::vector<Key>{Key(1, '\x81')}));
}

TEST(TerminalCharset, BlockCellsBecomeTheirCoveringColour) {
  Frame f;
  f.reset(4, 1);
  f.at(0, 0) = TermCell{U'▀', Colour{11}, Colour{0}};
  f.at(0, 1) = TermCell{U'▗', Colour{11}, Colour{0}};
  f.at(0, 2) = TermCell{U'█', Colour{13}, Colour{0}};
  f.at(0, 3) = TermCell{U'─', Colour{15}, Colour{0}};
  keep_to_charset(f, Charset("ANSI_X3.4-1968", vt100_lines));
  EXPECT_EQ(f.at(0, 0), (TermCell{U' ', Colour{11}, Colour{11}}));  // half: the drawn colour
  EXPECT_EQ(f.at(0, 1), (TermCell{U' ', Colour{11}, Colour{0}}));   // a quarter: the paper
  EXPECT_EQ(f.at(0, 2), (TermCell{U' ', Colour{13}, Colour{13}}));
  EXPECT_EQ(f.at(0, 3).glyph, U'─');  // lines are the writer's
}

// The writer is the one place that fits a frame to the set: given the frame as composed,
// it writes what the fitted frame shows, and no byte outside the set.
TEST(TerminalCharset, TheWriterFitsTheFrameToTheSet) {
  Frame f;
  f.reset(6, 2, TermCell{U' ', Colour{7}, Colour{1}});
  f.at(0, 0) = TermCell{U'▀', Colour{11}, Colour{0}};
  f.at(0, 1) = TermCell{U'▗', Colour{11}, Colour{0}};
  f.at(0, 2) = TermCell{U'█', Colour{13}, Colour{0}};
  f.at(1, 0) = TermCell{U'─', Colour{15}, Colour{0}};
  f.at(1, 1) = TermCell{U'ü', Colour{15}, Colour{0}};
  const Charset ascii("ANSI_X3.4-1968", vt100_lines);
  Frame fitted = f;
  keep_to_charset(fitted, ascii);
  for (const ColourDepth depth : {ColourDepth::ansi16, ColourDepth::truecolor, ColourDepth::monochrome}) {
    FrameWriter given_composed(depth), given_fitted(depth);
    given_composed.set_charset(ascii);
    given_fitted.set_charset(ascii);
    const std::string bytes = given_composed.update(f);
    EXPECT_EQ(bytes, given_fitted.update(fitted));
    for (const char byte : bytes) EXPECT_LT(static_cast<unsigned char>(byte), 0x80u);
  }
  // In UTF-8 the blocks go out as themselves.
  FrameWriter utf8(ColourDepth::truecolor);
  EXPECT_NE(utf8.update(f).find("\xe2\x96\x80"), std::string::npos);  // ▀
}

}  // namespace
}  // namespace pccon::terminal
