// Text files line by line, and the printer with its 80-column rule and faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "run/program.h"
#include "testkit/headless_run.h"
#include "testkit/test_console.h"

namespace pccon {
namespace {

using testing::TestConsole;

std::string write_file(const std::string& name, const std::string& bytes) {
  static const std::string folder = testing::make_temporary_folder();
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Reads every line the way the programs do: while not at the end, read a line.
std::vector<Text> read_all(const std::string& path) {
  TestConsole t;
  const int n = t->free_file_number();
  t->open_for_reading(n, path);
  std::vector<Text> lines;
  while (!t->at_end_of_file(n)) lines.push_back(t->read_file_line(n));
  t->close_file(n);
  return lines;
}

TEST(TextFile, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Text> lines;
  };
  const std::vector<Case> cases = {
      {"cr", "a\rb\r", {"a", "b"}},
      {"cr_lf", "a\r\nb\r\n", {"a", "b"}},
      {"lf_alone_stays_in_the_line", "a\nb\nc", {"a\nb\nc"}},
      {"only_one_lf_after_cr", "a\r\n\nb", {"a", "\nb"}},
      {"code_26_ends_the_text", std::string("a\r\nb\x1a" "c\r\n"), {"a", "b"}},
      {"code_26_at_the_start", std::string("\x1a" "abc"), {}},
      {"last_line_without_end", "a\r\nlast", {"a", "last"}},
      {"empty_file", "", {}},
      {"empty_lines", "\r\n\r\n", {"", ""}},
      {"bytes_above_127", "\x84\xe1\r\n", {"\x84\xe1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_all(write_file(std::string(c.name) + ".txt", c.bytes)), c.lines) << c.name;
}

// Reads every line with the file service itself, in the given way of reading.
std::vector<Text> read_all_as(const std::string& path, TextEncoding encoding) {
  TextFiles files(encoding);
  files.open_native(1, path);
  std::vector<Text> lines;
  while (!files.at_end(1)) lines.push_back(files.read_line(1));
  return lines;
}

// A file that is UTF-8 with characters beyond ASCII reads as UTF-8 in code page 437, any
// other as its bytes; PCCON_TEXT can choose either way for every file.
TEST(TextFile, Utf8OrCodePage437) {
  using enum TextEncoding;
  const Text block(1, stand_in);  // ■ for what the code page lacks
  const std::string a70k(70000, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::vector<Text> lines;
  };
  const std::vector<Case> cases = {
      {"utf8_umlauts", "Ärger über Öl\r\nß", automatic, {"\x8erger \x81" "ber \x99l", "\xe1"}},
      {"utf8_box_drawing", "╔═╗\r\n", automatic, {"\xc9\xcd\xbb"}},
      {"cp437_umlauts", "\x8erger \x81" "ber", automatic, {"\x8erger \x81" "ber"}},
      {"cp437_box_drawing_runs", "\xc4\xc4\xc4\xb3", automatic, {"\xc4\xc4\xc4\xb3"}},
      {"ascii_alike_both_ways", "abc\r\n", automatic, {"abc"}},
      {"utf8_forced_cp437", "Ä", cp437, {"\xc3\x84"}},
      {"cp437_forced_utf8", "\x84x", utf8, {block + "x"}},
      {"missing_characters", "€ ł 😀", automatic, {block + " " + block + " " + block}},
      {"typographic_forms", "„Zitat“ – ‚so‘", automatic, {"\"Zitat\" - 'so'"}},
      // Graphic forms of codes that act (→ is code 26, ♪ a CR, ▲ a cursor move) are no
      // control codes here; § and ¶ are codes that only show.
      {"glyphs_of_acting_codes", "→♪▲•§¶☺", automatic,
       {block + block + block + "\xf9\x15\x14\x01"}},
      {"byte_order_mark_dropped", "\xef\xbb\xbf" "Äb", automatic, {"\x8e" "b"}},
      {"byte_order_mark_later_shows", "Ä\xef\xbb\xbf", automatic, {"\x8e" + block}},
      {"code_26_still_ends_the_text", "ä\x1aü", automatic, {"\x84"}},
      {"line_ends_as_ever", "ä\rö\r\n\nü", automatic, {"\x84", "\x94", "\n\x81"}},
      {"malformed_in_forced_utf8", "a\xc3(\xe2\x82", utf8, {"a" + block + "(" + block + block}},
      {"cut_off_at_the_end_is_no_utf8", "ä\xc3", automatic, {"\xc3\xa4\xc3"}},
      // The look-ahead starts at the first byte beyond ASCII and reaches 64 KiB.
      {"decided_late", std::string(100000, 'a') + "ä", automatic,
       {std::string(100000, 'a') + "\x84"}},
      {"no_utf8_within_the_look_ahead", "ä" + std::string(1000, 'a') + "\x84", automatic,
       {"\xc3\xa4" + std::string(1000, 'a') + "\x84"}},
      {"beyond_the_look_ahead_a_stand_in", "ä" + a70k + "\x84", automatic,
       {"\x84" + a70k + block}},
      {"character_across_the_buffer", "ä" + std::string(65533, 'a') + "ö", automatic,
       {"\x84" + std::string(65533, 'a') + "\x94"}},
      {"forced_across_the_buffer", std::string(65535, 'a') + "ö", utf8,
       {std::string(65535, 'a') + "\x94"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_all_as(write_file(std::string(c.name) + ".txt", c.bytes), c.encoding), c.lines)
        << c.name;
}

// A piece of a line counts characters, not bytes.
TEST(TextFile, PiecesCountUtf8Characters) {
  TextFiles files;
  files.open_native(1, write_file("pieces.txt", "äöü\r\n"));
  EXPECT_EQ(files.read_line_piece(1, 2).text, "\x84\x94");
  const LinePiece rest = files.read_line_piece(1, 2);
  EXPECT_EQ(rest.text, "\x81");
  EXPECT_TRUE(rest.line_ended);
}

// Pieces of a limit cut runs of plain bytes where the limit falls, and end at a line end
// or the end-of-file mark, in either encoding.
TEST(TextFile, PiecesStopAtTheLimitTheLineEndAndTheEndMark) {
  struct Piece {
    std::string text;
    bool ended;
  };
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::vector<Piece> pieces;
  };
  const std::vector<Case> cases = {
      {"ascii", "abcdefgh\r\nij\x1Akl", TextEncoding::automatic,
       {{"abc", false}, {"def", false}, {"gh", true}, {"ij", true}}},
      {"code_page_437", "a\x84\x94" "bcd\re", TextEncoding::cp437,
       {{"a\x84\x94", false}, {"bcd", false}, {"", true}, {"e", true}}},  // a full piece looks no further
      {"utf8_after_ascii", "ab\xc3\xa4" "cd\r\n", TextEncoding::automatic, {{"ab\x84", false}, {"cd", true}}},
  };
  for (const Case& c : cases) {
    TextFiles files(c.encoding);
    files.open_native(1, write_file(std::string("pieces_") + c.name + ".txt", c.bytes));
    for (const Piece& want : c.pieces) {
      const LinePiece got = files.read_line_piece(1, 3);
      EXPECT_EQ(got.text, want.text) << c.name;
      EXPECT_EQ(got.line_ended, want.ended) << c.name << " " << want.text;
    }
  }
}

// A line end, the end mark or a character of more than one byte ends a run of plain bytes
// wherever it falls in it (the run is looked through eight bytes at a time); one piece
// read into again and again holds each line alone.
TEST(TextFile, PlainRunsEndWhereverTheirEndFalls) {
  struct Stop {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    Text in_piece;      // what the stop adds to the piece
    bool ends;          // ... or it ends the line
    bool ends_the_text;
  };
  const Stop stops[] = {
      {"carriage_return", "\r", TextEncoding::automatic, "", true, false},
      {"end_mark", "\x1a", TextEncoding::automatic, "", true, true},
      {"utf8", "\xc3\xa4", TextEncoding::automatic, "\x84", false, false},
      {"code_page_437", "\x84", TextEncoding::cp437, "\x84", false, false},
  };
  for (const Stop& stop : stops)
    for (std::size_t before = 0; before <= 25; ++before) {
      TextFiles files(stop.encoding);
      const std::string a(before, 'a'), b(9, 'b');
      files.open_native(1, write_file("run.txt", a + stop.bytes + b + "\r\n" + b + "\r\n"));
      if (stop.ends_the_text && before == 0) {  // a text that starts with its end
        EXPECT_TRUE(files.at_end(1));
        continue;
      }
      LinePiece piece;
      piece.text = "left from before";
      ASSERT_NO_THROW(files.read_line_piece(1, 1000, piece)) << stop.name << " " << before;
      const std::string where = std::string(stop.name) + " after " + std::to_string(before);
      if (stop.ends) {
        EXPECT_EQ(piece.text, a) << where;
        EXPECT_TRUE(piece.line_ended) << where;
        if (stop.ends_the_text) {
          EXPECT_TRUE(files.at_end(1)) << where;
          continue;
        }
      } else {
        EXPECT_EQ(piece.text, a + stop.in_piece + b) << where;
      }
      for (int line = stop.ends ? 0 : 1; line < 2; ++line) {
        ASSERT_NO_THROW(files.read_line_piece(1, 1000, piece)) << where << " line " << line;
        EXPECT_EQ(piece.text, b) << where;
        EXPECT_TRUE(piece.line_ended) << where;
      }
      EXPECT_TRUE(files.at_end(1)) << where;
    }
}

TEST(TextFile, ReadingAtTheEndIsError62) {
  TestConsole t;
  const int n = t->free_file_number();
  t->open_for_reading(n, write_file("one.txt", "x\r\n"));
  t->read_file_line(n);
  try {
    t->read_file_line(n);
    FAIL();
  } catch (const ConsoleError& e) {
    EXPECT_EQ(e.code(), 62);
  }
}

TEST(TextFile, OpenErrors) {
  const std::string folder = std::filesystem::path(write_file("here.txt", "")).parent_path();
  struct Case {
    std::string name;
    int code;
  };
  for (const Case& c : std::vector<Case>{{folder + "/missing.txt", 53},
                                         {folder + "/nofolder/x.txt", 53},
                                         {"", 64},
                                         {folder + "/*.txt", 64},
                                         {folder + "/h?re.txt", 64},
                                         {folder, 53},
                                         {"/dev/null", 53}}) {
    TestConsole t;
    try {
      t->open_for_reading(1, c.name);
      ADD_FAILURE() << c.name << " opened";
    } catch (const ConsoleError& e) {
      EXPECT_EQ(e.code(), c.code) << c.name;
    }
  }
}

TEST(TextFile, AFifoIsNoTextFileAndDoesNotBlock) {
  const std::string path = write_file("placeholder", "") + ".fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  TestConsole t;
  EXPECT_THROW(t->open_for_reading(1, path), ConsoleError);
}

TEST(TextFile, NameMatchedWithoutRegardToCase) {
  const std::string path = write_file("Anleitung.TXT", "hallo\r\n");
  const std::string asked = std::filesystem::path(path).parent_path() / "ANLEITUNG.txt";
  EXPECT_EQ(read_all(asked), std::vector<Text>{"hallo"});
}

// Every component of a path is matched the same way: as given where it is there, else
// the one entry of its folder that matches it ignoring letter case.
TEST(TextFile, EachComponentMatchedExactFirstThenIgnoringCase) {
  const std::string base = testing::make_temporary_folder();
  const auto make = [&](const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(base + "/" + name).parent_path());
    std::ofstream(base + "/" + name, std::ios::binary) << bytes;
  };
  make("Texte/Briefe/Brief.TXT", "brief\r\n");
  make("zwei/a.txt", "klein\r\n");
  make("zwei/A.TXT", "gross\r\n");
  make("Doppelt/x.txt", "eins\r\n");
  make("DOPPELT/x.txt", "zwei\r\n");
  make("\xe4.txt", "latin-1\r\n");
  make("ärger/łódź.txt", "utf-8\r\n");
  struct Case {
    std::string asked;
    std::optional<std::string> line;  // none: error 53
  };
  const std::vector<Case> cases = {
      {"Texte/Briefe/Brief.TXT", "brief"},
      {"texte/briefe/brief.txt", "brief"},
      {"TEXTE/Briefe/BRIEF.txt", "brief"},
      {"./texte/../Texte/BRIEFE//brief.txt", "brief"},
      {"texte/fehlt/brief.txt", std::nullopt},
      {"zwei/a.txt", "klein"},      // the exact name before any other
      {"zwei/A.TXT", "gross"},
      {"ZWEI/a.txt", "klein"},
      {"zwei/A.txt", std::nullopt},  // two names match ignoring case: none is taken
      {"Doppelt/x.txt", "eins"},
      {"doppelt/x.txt", std::nullopt},
      {"\xe4.TXT", "latin-1"},
      {"\xf6.txt", std::nullopt},   // bytes that are no UTF-8 match only themselves
      {"ÄRGER/łóDź.TXT", "utf-8"},
      {"ärger/Łódź.txt", std::nullopt},  // ł has no capital in the code page
  };
  for (const Case& c : cases) {
    TestConsole t;
    try {
      t->open_native_for_reading(1, base + "/" + c.asked);
      EXPECT_EQ(t->read_file_line(1), c.line.value_or("(no file)")) << c.asked;
    } catch (const ConsoleError& e) {
      EXPECT_FALSE(c.line) << c.asked << ": error " << e.code();
      EXPECT_EQ(e.code(), 53) << c.asked;
    }
  }
}

// The command tail as the programs show it, and with the bytes the system gave.
TEST(CommandTail, ShownAsWellAsTheCodePageCan) {
  struct Case {
    std::vector<std::string> args;
    std::string native;
    Text shown;
  };
  const std::vector<Case> cases = {
      {{}, "", ""},
      {{"  a", "b "}, "a b ", "a b "},
      {{"\xc3\x9c" "bung.txt"}, "\xc3\x9c" "bung.txt", "\x9a" "bung.txt"},   // Übung
      {{"\xc5\x82" "a.txt"}, "\xc5\x82" "a.txt", "\xfe" "a.txt"},             // ła: ł is missing
      {{"\xe4rger"}, "\xe4rger", "\x84rger"},                                  // Latin-1 ä
      {{"\x85\xef\xbf\xbd"}, "\x85\xef\xbf\xbd", "\xfe\xfe"},                // a C1 control, U+FFFD
  };
  for (const Case& c : cases) {
    std::vector<std::string> strings{"prog"};
    strings.insert(strings.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : strings) argv.push_back(a.data());
    EXPECT_EQ(make_native_command_tail(static_cast<int>(argv.size()), argv.data()), c.native);
    EXPECT_EQ(make_command_tail(static_cast<int>(argv.size()), argv.data()), c.shown) << c.native;
  }
}

TEST(TextFile, LowestFreeNumber) {
  TestConsole t;
  EXPECT_EQ(t->free_file_number(), 1);
  t->open_for_reading(1, write_file("a.txt", "a"));
  EXPECT_EQ(t->free_file_number(), 2);
  t->close_file(1);
  EXPECT_EQ(t->free_file_number(), 1);
}

TEST(TextFile, PiecesOfALongLine) {
  TestConsole t;
  t->open_for_reading(1, write_file("long.txt", std::string(10, 'a') + "\r\nb"));
  const LinePiece first = t->read_file_line_piece(1, 4);
  EXPECT_EQ(first.text, "aaaa");
  EXPECT_FALSE(first.line_ended);
  t->read_file_line_piece(1, 4);
  const LinePiece third = t->read_file_line_piece(1, 4);
  EXPECT_EQ(third.text, "aa");
  EXPECT_TRUE(third.line_ended);
  EXPECT_EQ(t->read_file_line(1), "b");
}

std::string printed_bytes(const std::function<void(Console&)>& body) {
  const std::string path = write_file("printer-" + std::to_string(std::rand()), "");
  TestConsole t("", {}, "file:" + path);
  EXPECT_EQ(t.run(body), 0);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Printer, EightyColumnRule) {
  struct Case {
    const char* name;
    std::function<void(Console&)> body;
    std::string bytes;
  };
  const std::string x79(79, 'x'), x80(80, 'x');
  const std::vector<Case> cases = {
      {"line", [](Console& c) { c.print_text("abc"); c.print_line_end(); }, "abc\r\n"},
      {"reaching_80_ends_the_line", [&](Console& c) { c.print_text(x80); }, x80 + "\r\n"},
      {"does_not_fit_starts_a_new_line",
       [&](Console& c) { c.print_text(x79); c.print_text("yz"); }, x79 + "\r\nyz"},
      {"longer_than_a_line_breaks_at_80",
       [&](Console& c) { c.print_text("ab"); c.print_text(std::string(100, 'q')); },
       "ab" + std::string(78, 'q') + "\r\n" + std::string(22, 'q')},
      {"bytes_unchanged", [](Console& c) { c.print_text(cp437<"Empfänger">); }, "Empf\x84nger"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_bytes(c.body), c.bytes) << c.name;
}

TEST(Printer, FaultsMapToErrorCodes) {
  struct Case {
    std::string setting;
    int code;
  };
  for (const Case& c : std::vector<Case>{{"file:/dev/full", 27},
                                         {"device:/dev/full", 27},
                                         {"file:/nonexistent-folder/x", 57},
                                         {"device:/nonexistent-device", 24}}) {
    TestConsole t("", {}, c.setting);
    EXPECT_EQ(t.run([](Console& con) { con.print_text("x"); con.print_line_end(); }), c.code)
        << c.setting;
  }
}

}  // namespace
}  // namespace pccon
