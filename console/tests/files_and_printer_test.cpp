// Text files line by line, and the printer with its 80-column rule and faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "program.h"
#include "testing/headless_run.h"
#include "testing/test_console.h"

namespace pccon {
namespace {

using testing::TestConsole;

// The folder is made once and shared by all calls, so a name used twice overwrites the earlier
// file. The stream is a temporary that closes at the end of its statement, so the file is complete
// when its path is returned.
std::string write_file(const std::string& name, const std::string& bytes) {
  static const std::string folder = testing::make_temporary_folder();
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Reads every line the way the programs do: while not at the end, read a line.
std::vector<Text> read_all(const std::string& path) {
  // Each call has a console of its own, so no file number stays taken if a read throws. The end
  // must be asked for before each read, since reading there is an error.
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
  // A CR ends a line and takes one directly following LF with it: in "a\r\n\nb" the second LF
  // already belongs to the next line. Code 26 ends the text even within a line, and a line end at
  // the very end adds no empty line. The literals are split after \x1a because the following
  // letters would otherwise be read as hex digits.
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

TEST(TextFile, ReadingAtTheEndIsError62) {
  TestConsole t;
  const int n = t->free_file_number();
  t->open_for_reading(n, write_file("one.txt", "x\r\n"));
  // Takes the only line; its CR LF leaves no empty second one, so the next read is at the end.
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
  // Code 64 is for names that are empty or hold wildcards, 53 for names that lead to no regular
  // file, a folder and a device included. here.txt exists, so h?re.txt would match if the pattern
  // were expanded; it has to be refused for its form.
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
      // Notes the failure without leaving the test, so the remaining names are still tried.
      ADD_FAILURE() << c.name << " opened";
    } catch (const ConsoleError& e) {
      EXPECT_EQ(e.code(), c.code) << c.name;
    }
  }
}

TEST(TextFile, AFifoIsNoTextFileAndDoesNotBlock) {
  const std::string path = write_file("placeholder", "") + ".fifo";
  // Nobody opens the other end, so a plain blocking open for reading would wait here forever
  // instead of throwing.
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
  // The test needs a file system that tells upper from lower case, as a.txt and A.TXT lie side by
  // side below.
  const std::string base = testing::make_temporary_folder();
  const auto make = [&](const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(base + "/" + name).parent_path());
    std::ofstream(base + "/" + name, std::ios::binary) << bytes;
  };
  make("Texte/Briefe/Brief.TXT", "brief\r\n");
  make("zwei/a.txt", "klein\r\n");
  make("zwei/A.TXT", "gross\r\n");
  // The same file name in two folders that differ only in case: "doppelt/x.txt" must fail at the
  // folder, although each folder holds just one match for the file.
  make("Doppelt/x.txt", "eins\r\n");
  make("DOPPELT/x.txt", "zwei\r\n");
  make("\xe4.txt", "latin-1\r\n");
  make("ärger/łódź.txt", "utf-8\r\n");
  struct Case {
    std::string asked;
    std::optional<std::string> line;  // none: error 53
  };
  // "ZWEI/a.txt" shows the rule working per component: the folder is found ignoring case, then the
  // exact a.txt wins over A.TXT. Dots and doubled slashes in a path do no harm.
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
      // If a case that expects no file opens one after all, the placeholder text makes this
      // comparison fail.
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
  // Arguments are joined by one blank and the blanks at the front are dropped: "  a" and "b " give
  // "a b ". The native form keeps the bytes as they came, while the shown form is in the code
  // page, with \xfe for each character it lacks. A byte that is no UTF-8 is read as Latin-1, so
  // \xe4 shows as \x84.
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
    // The pointers lead into `strings`, which must not change from here on. Its first entry takes
    // the place of the program's name and must not appear in either tail.
    std::vector<char*> argv;
    for (auto& a : strings) argv.push_back(a.data());
    EXPECT_EQ(make_native_command_tail(static_cast<int>(argv.size()), argv.data()), c.native);
    EXPECT_EQ(make_command_tail(static_cast<int>(argv.size()), argv.data()), c.shown) << c.native;
  }
}

// A closed number is handed out again at once.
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
  // Ten characters read in pieces of four give 4, 4 and 2. Only the piece that reaches the line
  // end reports it, and it uses up the CR LF, so the next read starts at "b".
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

// Runs `body` with the printer directed to a new file and returns what arrived there. The console
// still exists when the file is read, so the output must have been written out by the time run()
// returns.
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
  // A text that does not fit in the rest of the line moves to a new one whole: 79 + 2 is more than
  // 80. One longer than a full line is not moved but split: after "ab" 78 characters fit, and 22
  // follow on the next line. Reaching column 80 exactly ends the line without waiting for more
  // text.
  const std::vector<Case> cases = {
      {"line", [](Console& c) { c.print_text("abc"); c.print_line_end(); }, "abc\r\n"},
      {"reaching_80_ends_the_line", [&](Console& c) { c.print_text(x80); }, x80 + "\r\n"},
      {"does_not_fit_starts_a_new_line",
       [&](Console& c) { c.print_text(x79); c.print_text("yz"); }, x79 + "\r\nyz"},
      {"longer_than_a_line_breaks_at_80",
       [&](Console& c) { c.print_text("ab"); c.print_text(std::string(100, 'q')); },
       "ab" + std::string(78, 'q') + "\r\n" + std::string(22, 'q')},
      {"bytes_unchanged", [](Console& c) { c.print_text("Empfänger"_cp); }, "Empf\x84nger"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed_bytes(c.body), c.bytes) << c.name;
}

TEST(Printer, FaultsMapToErrorCodes) {
  struct Case {
    std::string setting;
    int code;
  };
  // /dev/full can be opened but refuses each write for lack of space, which gives 27 by either
  // route. A target that cannot be opened gives 57 as a file and 24 as a device. The body does not
  // catch the fault; run() returns its code.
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
