// BUCHSTAB through the real program, headless: the usage screen, the not-found message and
// the text typed out with its colours, pauses and control codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "reader.h"
#include "testkit/headless_run.h"
#include "testkit/snapshot_checks.h"

namespace {

using pccon::cp437;
using pccon::Text;
using pccon::testing::RunResult;
using pccon::testing::Snapshot;
using pccon::testing::colour_digit;
using pccon::testing::expect_row;
using pccon::testing::row_of;

void expect_colours(const Snapshot& s, int row, int column, int fg, int bg) {
  EXPECT_EQ(s.fg(row, column), colour_digit(fg)) << "foreground at " << row << "," << column;
  EXPECT_EQ(s.bg(row, column), colour_digit(bg)) << "background at " << row << "," << column;
}

void expect_whole_screen_background(const Snapshot& s, int bg) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(s.bg(row, column), colour_digit(bg)) << "at " << row << "," << column;
}

const Text prompt = Text(cp437<"    Bitte Taste drücken...">);

class Buchstab : public ::testing::Test {
 protected:
  std::string folder = pccon::testing::make_temporary_folder();

  void write_file(const std::string& name, std::string_view bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
  RunResult read(std::vector<std::string> args, const std::string& keys = "<snap>x",
                 std::map<std::string, std::string> env = {}) {
    pccon::testing::RunOptions options;
    options.args = std::move(args);
    options.keys = keys;
    options.directory = folder;
    options.env = std::move(env);
    return pccon::testing::run_headless("buchstab", options);
  }
  // The key after the prompt clicks and ends the run on a cleared grey-on-black screen.
  static void expect_clean_end(const RunResult& r) {
    ASSERT_EQ(r.status, 0) << r.err;
    const Snapshot& end = r.last();
    EXPECT_EQ(end.reason, "end");
    for (int row = 1; row <= 25; ++row) {
      expect_row(end, row, "");
      expect_colours(end, row, 1, 7, 0);
    }
    EXPECT_EQ(end.row, 1);
    EXPECT_EQ(end.column, 1);
    const auto tones = r.logged_tones();
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.back().frequency, 150.0);
    EXPECT_EQ(tones.back().duration, 3);
  }
};

// ---------------------------------------------------------------- the usage screen

TEST(BuchstabTexts, UsageLinesStartLikeTheOthers) {
  EXPECT_EQ(buchstab::address_line.size(), 36u);
  for (const auto line : {buchstab::title_line, buchstab::address_line}) {
    EXPECT_EQ(line.substr(0, 4), "    ");
    EXPECT_NE(line[4], ' ');
    EXPECT_LE(line.size(), 80u);
  }
}

TEST_F(Buchstab, WithoutANameShowsTheUsageScreenRisingFromTheBottom) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"   "},
                           std::vector<std::string>{"", " "}}) {
    SCOPED_TRACE(args.size());
    const RunResult r = read(args);
    ASSERT_GE(r.snapshots.size(), 2u) << r.err;
    const Snapshot& s = r.snapshots[0];
    const std::vector<std::pair<int, Text>> lines = {
        {5, Text(buchstab::title_line)},
        {7, Text(cp437<"    Zettelmeister / Software-Entwicklung">)},
        {8, Text(buchstab::address_line)},
        {10, Text(cp437<"    Es dient zum Lesen einer (ASCII) Text-Datei.">)},
        {11, Text(cp437<"    (Zum Beispiel : Lesen von Anleitungen...)">)},
        {13, Text(cp437<"    Es wird jedes Zeichen einzeln ausgegeben, so daß man">)},
        {14, Text(cp437<"    direkt mitlesen kann. (Nicht wie üblich seitenweise)">)},
        {16, Text(cp437<"    Der Aufruf zum Lesen ist : BUCHSTAB.EXE (Laufwerk+Verzeichnis+Dateiname)">)},
        {17, Text(cp437<"    (Zum Beispiel : BUCHSTAB C:\\TEXT\\HALLO.TXT )">)},
        {23, prompt},
    };
    for (int row = 1; row <= 25; ++row) {
      Text expected;
      for (const auto& [r_, text] : lines)
        if (r_ == row) expected = text;
      expect_row(s, row, expected);
      for (int column = 1; column <= 80; ++column) expect_colours(s, row, column, 3, 1);
    }
    EXPECT_EQ(s.row, 24);
    EXPECT_EQ(s.column, 1);
    expect_clean_end(r);
  }
}

// ---------------------------------------------------------------- the not-found message

struct MissingCase {
  std::string label;
  std::vector<std::string> args;
  Text shown;  // the name as the message shows it
};

// Names the case in the test list.
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.label; }

class BuchstabNotFound : public Buchstab, public ::testing::WithParamInterface<MissingCase> {};

// Whatever keeps the file from being opened, the message names it exactly as typed, blanks
// and case kept, in the grey-on-black colours the run started with.
TEST_P(BuchstabNotFound, NamesTheFileExactlyAsTyped) {
  const MissingCase& c = GetParam();
  write_file("text.txt", "Hallo\r\n");
  write_file("test.txt", "Hallo\r\n");
  ::mkdir((folder + "/ordner").c_str(), 0755);
  ASSERT_EQ(::mkfifo((folder + "/rohr").c_str(), 0644), 0);
  const RunResult r = read(c.args);
  ASSERT_GE(r.snapshots.size(), 2u) << r.err;
  const Snapshot& s = r.snapshots[0];
  expect_row(s, 1, "");
  expect_row(s, 2, Text(cp437<"    Datei \"">) + c.shown + Text(cp437<"\" nicht gefunden !!!">));
  expect_row(s, 3, "");
  expect_row(s, 4, "");
  expect_row(s, 5, prompt);
  for (int row = 6; row <= 25; ++row) expect_row(s, row, "");
  for (int column = 1; column <= 80; ++column) {
    expect_colours(s, 2, column, 7, 0);
    expect_colours(s, 5, column, 7, 0);
  }
  EXPECT_EQ(s.row, 6);
  EXPECT_EQ(s.column, 1);
  EXPECT_EQ(r.err, "");
  expect_clean_end(r);
}

INSTANTIATE_TEST_SUITE_P(
    Names, BuchstabNotFound,
    ::testing::Values(
        MissingCase{"Missing", {"fehlt.txt"}, "fehlt.txt"},
        MissingCase{"TrailingBlanksKept", {"fehlt.TXT  "}, "fehlt.TXT  "},
        MissingCase{"TrailingBlankOfAnExistingName", {"text.txt "}, "text.txt "},
        MissingCase{"SecondWordIsPartOfTheName", {"text.txt", "mehr"}, "text.txt mehr"},
        MissingCase{"LeadingBlanksDropped", {"  fehlt"}, "fehlt"},
        MissingCase{"Star", {"*.txt"}, "*.txt"},
        MissingCase{"QuestionMark", {"te?t.txt"}, "te?t.txt"},
        MissingCase{"Umlaut", {"Übung.txt"}, Text(cp437<"Übung.txt">)},
        // As well as code page 437 can: a character it lacks as ■, a byte that is no
        // UTF-8 as Latin-1.
        MissingCase{"NotInTheCodePage", {"łódź.txt"}, Text(cp437<"■ód■.txt">)},
        MissingCase{"Latin1Byte", {"\xe4rger.txt"}, Text(cp437<"ärger.txt">)},
        MissingCase{"MissingFolder", {"nirgends/text.txt"}, "nirgends/text.txt"},
        MissingCase{"Folder", {"ordner"}, "ordner"},
        MissingCase{"Fifo", {"rohr"}, "rohr"},
        MissingCase{"CharacterDevice", {"/dev/zero"}, "/dev/zero"},
        MissingCase{"NullDevice", {"/dev/null"}, "/dev/null"}));

// The parts of the message are written one after another, each starting a new row when it
// does not fit in the rest of one: a long name moves to the row below "Datei".
TEST_F(Buchstab, LongMissingNameStartsOnItsOwnRow) {
  const std::string name(75, 'n');
  const RunResult r = read({name});
  ASSERT_GE(r.snapshots.size(), 1u) << r.err;
  const Snapshot& s = r.snapshots[0];
  expect_row(s, 2, "    Datei \"");
  expect_row(s, 3, name + "\"");
  expect_row(s, 4, " nicht gefunden !!!");
  expect_row(s, 7, prompt);
}

// ---------------------------------------------------------------- the text

// The rows a line of text fills on the screen: 80 characters a row, and a line that fills
// its last row exactly leaves an empty row before the next.
std::vector<Text> rows_of_line(const Text& line) {
  std::vector<Text> rows;
  for (std::size_t at = 0; at < line.size(); at += 80) rows.push_back(line.substr(at, 80));
  if (line.empty() || line.size() % 80 == 0) rows.emplace_back();
  return rows;
}

Text letters(std::size_t count) {
  Text out;
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

struct TextCase {
  std::string label;
  std::string content;      // the file's bytes
  std::vector<Text> rows;   // the rows the text ends with, just above the two empty rows
  int prompt_row = 23;
  int prompt_fg = 3;
};

// Names the case in the test list.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

std::vector<Text> concat(std::vector<std::vector<Text>> parts) {
  std::vector<Text> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class BuchstabText : public Buchstab, public ::testing::WithParamInterface<TextCase> {};

// The text rises from row 24 line by line; two empty rows and the prompt follow it, in the
// colours of the last character written. Everything is on blue.
TEST_P(BuchstabText, TypesTheTextOutLineByLine) {
  const TextCase& c = GetParam();
  write_file("Lies.Mich", c.content);
  const RunResult r = read({"Lies.Mich"});
  ASSERT_GE(r.snapshots.size(), 2u) << r.err;
  const Snapshot& s = r.snapshots[0];
  const int first = c.prompt_row - 2 - static_cast<int>(c.rows.size());
  for (int row = 1; row <= 25; ++row) {
    const int k = row - first;
    if (row == c.prompt_row) expect_row(s, row, prompt);
    else if (k >= 0 && k < static_cast<int>(c.rows.size())) expect_row(s, row, c.rows[k]);
    else expect_row(s, row, "");
  }
  expect_whole_screen_background(s, 1);
  for (int column = 1; column <= 26; ++column) expect_colours(s, c.prompt_row, column, c.prompt_fg, 1);
  EXPECT_EQ(s.row, c.prompt_row + 1);
  EXPECT_EQ(s.column, 1);
  EXPECT_EQ(r.err, "");
  expect_clean_end(r);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BuchstabText,
    ::testing::Values(
        TextCase{"CarriageReturnLineFeed", "Hallo\r\nWelt\r\n", {"Hallo", "Welt"}},
        TextCase{"CarriageReturnAloneAndNoLastLineEnd", "eins\rzwei", {"eins", "zwei"}},
        TextCase{"LineFeedsOnlyStillBreakTheRows", "a\nbc\nd", {"a", "bc", "d"}},
        TextCase{"SecondLineFeedBelongsToTheNextLine", "a\r\n\nb\r\n", {"a", "", "b"}},
        TextCase{"EmptyLinesKept", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
        TextCase{"ControlZEndsTheText", "oben\r\n\x1aunten\r\n", {"oben"}},
        TextCase{"ControlZInsideALine", "abc\x1a" "def\r\nghi", {"abc"}},
        TextCase{"EmptyFile", "", {}},
        TextCase{"OnlyControlZ", "\x1a\r\nweg", {}},
        TextCase{"EightyCharactersLeaveAnEmptyRow", Text(80, 'A') + "\r\nx", {Text(80, 'A'), "", "x"}},
        TextCase{"LongerLinesGoOn", Text(85, 'B') + "\r\n", {Text(80, 'B'), "BBBBB"}},
        TextCase{"Tab", "a\tb\r\nabcdefghij\tk", {"a       b", "abcdefghij      k"}},
        TextCase{"FormFeedStartsAgainAtTheTop", "eins\r\n\x0czwei\r\ndrei", {"zwei", "drei"}, 5},
        TextCase{"OtherControlCodesShowTheirGlyphs", "a\x01\x1b\x7f", {Text(cp437<"a☺←⌂">)}},
        TextCase{"HighCodes", Text(cp437<"äöüß \u00a0">), {Text(cp437<"äöüß \u00a0">)}},
        TextCase{"LastCharacterSetsThePromptColours", Text(cp437<"ab█">), {Text(cp437<"ab█">)}, 23, 11},
        TextCase{"CodeAfterTheBoxCharactersDoesNot", Text(cp437<"abα">), {Text(cp437<"abα">)}, 23, 3},
        TextCase{"LineOfOnePiece", letters(buchstab::Reader::piece_length) + "\r\nx",
                 concat({rows_of_line(letters(buchstab::Reader::piece_length)), {"x"}})},
        TextCase{"LineOfOnePieceAtTheEnd", letters(buchstab::Reader::piece_length),
                 rows_of_line(letters(buchstab::Reader::piece_length))},
        TextCase{"LineOfOnePieceBeforeControlZ",
                 letters(buchstab::Reader::piece_length) + "\x1a" "mehr",
                 rows_of_line(letters(buchstab::Reader::piece_length))},
        TextCase{"LineOfManyPieces",
                 letters(2 * buchstab::Reader::piece_length + 5) + "\r\nEnde\r\n",
                 concat({rows_of_line(letters(2 * buchstab::Reader::piece_length + 5)), {"Ende"}})},
        TextCase{"PieceEndingBeforeTheLineEnd",
                 letters(buchstab::Reader::piece_length - 1) + "\r\nx",
                 concat({rows_of_line(letters(buchstab::Reader::piece_length - 1)), {"x"}})}));

// Only the shade, box and block characters 176..223 are light cyan; all else is cyan.
TEST_F(Buchstab, BoxCharactersStandOutInLightCyan) {
  write_file("box.txt", cp437<"a»░─▀αz">);
  const RunResult r = read({"box.txt"});
  ASSERT_GE(r.snapshots.size(), 1u) << r.err;
  const Snapshot& s = r.snapshots[0];
  expect_row(s, 20, cp437<"a»░─▀αz">);
  const std::vector<int> fg = {3, 3, 11, 11, 11, 3, 3};
  for (std::size_t i = 0; i < fg.size(); ++i)
    expect_colours(s, 20, static_cast<int>(i) + 1, fg[i], 1);
}

// Only letters, digits and punctuation wait a tick; blanks, control codes and codes from
// 127 up come at once. The clock is virtual, so the tick count is exact.
TEST_F(Buchstab, VisibleCharactersWaitOneTickEach) {
  const std::vector<std::pair<std::string, long>> cases = {
      {"ab c.!~\r\n", 6}, {Text(cp437<"   \täöü░█⌂\u00a0\r\n">), 0}, {"!~ \x7f", 2}, {"", 0}};
  for (const auto& [content, ticks] : cases) {
    SCOPED_TRACE(content);
    write_file("tick.txt", content);
    const RunResult r = read({"tick.txt"});
    ASSERT_GE(r.snapshots.size(), 1u) << r.err;
    EXPECT_EQ(r.snapshots[0].tick, ticks);
  }
}

// A UTF-8 file shows in code page 437, each character one cell with its colours and its
// pause, as the same text in code page 437 would; PCCON_TEXT=cp437 shows its bytes.
TEST_F(Buchstab, Utf8TextTypedOutInTheCodePage) {
  struct Case {
    std::string setting;  // PCCON_TEXT, empty: not set
    Text shown;
    std::vector<int> fg;
  };
  const std::vector<Case> cases = {
      {"", Text(cp437<"Ärger─">) + pccon::stand_in + "r", {3, 3, 3, 3, 3, 11, 3, 3}},
      {"auto", Text(cp437<"Ärger─">) + pccon::stand_in + "r", {3, 3, 3, 3, 3, 11, 3, 3}},
      {"utf8", Text(cp437<"Ärger─">) + pccon::stand_in + "r", {3, 3, 3, 3, 3, 11, 3, 3}},
      {"cp437", Text(cp437<"├ärgerΓöÇΓé¼r">), {11, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
  };
  write_file("utf8.txt", "Ärger─€r");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::map<std::string, std::string> env;
    if (!c.setting.empty()) env["PCCON_TEXT"] = c.setting;
    const RunResult r = read({"utf8.txt"}, "<snap>x", env);
    ASSERT_GE(r.snapshots.size(), 1u) << r.err;
    const Snapshot& s = r.snapshots[0];
    expect_row(s, 20, c.shown);
    for (std::size_t i = 0; i < c.fg.size(); ++i)
      expect_colours(s, 20, static_cast<int>(i) + 1, c.fg[i], 1);
    EXPECT_EQ(s.tick, 5);  // r g e r r: the letters alone wait, however many bytes come before
  }
}

// A bell in the text sounds a tone and takes no cell.
TEST_F(Buchstab, BellInTheTextSoundsAndTakesNoCell) {
  write_file("bell.txt", "a\x07" "b");
  const RunResult r = read({"bell.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_row(r.snapshots[0], 20, "ab");
  int other_tones = 0;
  for (const auto& t : r.logged_tones()) other_tones += t.frequency != 150.0;
  EXPECT_GE(other_tones, 1);
}

// The name is taken as typed: letter case kept, and a file in a folder found by its path.
TEST_F(Buchstab, OpensTheNamedFileWithFolder) {
  ::mkdir((folder + "/Texte").c_str(), 0755);
  write_file("Texte/Brief.TXT", "Lieber Leser\r\n");
  const RunResult r = read({"Texte/Brief.TXT"});
  ASSERT_GE(r.snapshots.size(), 1u) << r.err;
  expect_row(r.snapshots[0], 20, "Lieber Leser");
}

// The name opens with the bytes the system gave, also where code page 437 cannot spell
// it, and every folder in it is found ignoring letter case.
TEST_F(Buchstab, OpensNamesTheCodePageCannotSpell) {
  ::mkdir((folder + "/Texte").c_str(), 0755);
  struct Case {
    std::string file, asked;
  };
  for (const Case& c : std::vector<Case>{{"łódź.txt", "łódź.txt"},
                                         {"\xe4rger.txt", "\xe4rger.txt"},
                                         {"Texte/Kraków.txt", "texte/KRAKóW.TXT"},
                                         {"Texte/\xe9t\xe9 \xa4.txt", "TEXTE/\xe9t\xe9 \xa4.txt"}}) {
    SCOPED_TRACE(c.asked);
    write_file(c.file, "gefunden\r\n");
    const RunResult r = read({c.asked});
    ASSERT_GE(r.snapshots.size(), 1u) << r.err;
    expect_row(r.snapshots[0], 20, "gefunden");
  }
}

// Any key ends the program, a function or cursor key too.
TEST_F(Buchstab, AnyKeyEndsIt) {
  write_file("kurz.txt", "kurz");
  for (const std::string key : {"x", "<F1>", "<Up>", "<Esc>", "<Enter>", "<Alt-X>"}) {
    SCOPED_TRACE(key);
    const RunResult r = read({"kurz.txt"}, key);
    expect_clean_end(r);
  }
}

// A read that fails ends the text: the file opens (it is a regular file) but its first read
// fails, so the blue screen shows only the prompt, and the program still ends normally.
TEST_F(Buchstab, FailingReadEndsTheText) {
  const RunResult r = read({"/proc/self/mem"});
  ASSERT_GE(r.snapshots.size(), 2u) << r.err;
  const Snapshot& s = r.snapshots[0];
  for (int row = 1; row <= 25; ++row) expect_row(s, row, row == 23 ? prompt : Text());
  expect_whole_screen_background(s, 1);
  expect_clean_end(r);
}

}  // namespace
