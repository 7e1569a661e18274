// Text files line by line, and the printer with its 80-column rule and faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/headless_run.h"
#include "testing/test_console.h"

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
      {"bytes_unchanged", [](Console& c) { c.print_text("Empfänger"_cp); }, "Empf\x84nger"},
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
