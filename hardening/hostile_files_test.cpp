// Hostile files for the typewriter reader BUCHSTAB and the trainer's instruction viewer:
// binary data, NUL bytes, escape sequences, invalid UTF-8, one huge line, millions of
// short lines and files that are no text files at all. Every run ends by itself within
// its time limit, without growing its memory with the file, and shows the text's end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bounded_run.h"
#include "core/cp437.h"
#include "testkit/snapshot_checks.h"

namespace {

using namespace std::chrono_literals;
using pccon::cp437;
using pccon::Text;
using pccon::hardening::BoundedOptions;
using pccon::hardening::BoundedResult;
using pccon::hardening::run_bounded;

constexpr int exhausted = 3;
const Text reader_prompt = Text(cp437<"    Bitte Taste drücken...">);
const Text viewer_prompt = Text(cp437<"<<< Mit beliebiger  Taste weiter >>>">);

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

using pccon::testing::row_of;

// Random bytes without code 26, which would end the text at once.
std::string random_bytes(std::size_t n) {
  std::mt19937 generator(7);
  std::string out(n, '\0');
  for (char& c : out) {
    auto b = static_cast<unsigned char>(generator() & 0xFF);
    if (b == 26) b = 27;
    c = static_cast<char>(b);
  }
  return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

// What terminals act on: a title, colours, the alternate screen, a reset, a cursor
// report, a DCS and OSC 52 (the clipboard), 8-bit C1 controls, and an unfinished one.
const std::string escapes =
    "\x1b]0;TITEL\x07\x1b]2;TITEL\x1b\\\x1b[31;44m\x1b[?1049l\x1b[?25l\x1b" "c\x1b[6n"
    "\x1bP+q544e\x1b\\\x1b]52;c;SGFsbG8=\x07\x9b" "2J\x9d" "0;T\x9c\x1b[?1000h\x0e\r\n";

struct HostileCase {
  const char* name;
  std::function<std::string()> content;
  long peak_kib_limit;  // the program's own peak memory must stay below this
  std::string piece = {};      // then repeated this many times, written block by block
  std::size_t times = 0;
  std::map<std::string, std::string> env = {};  // further settings
};

// Names the case in the test list.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const std::vector<HostileCase>& hostile_cases() {
  static const std::vector<HostileCase> cases = {
      {"BinaryData", [] { return random_bytes(256 * 1024); }, 128 * 1024},
      {"NulBytes", [] { return "A\r\n" + std::string(100'000, '\0') + "\r\nB"; }, 128 * 1024},
      {"EscapeSequences", [] { return repeated(escapes, 500); }, 128 * 1024},
      {"InvalidUtf8",
       [] { return repeated("\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc\xf8\x88\x80\x80\x80\xff\xfe\xc0\xaf\r\n", 2000); },
       128 * 1024},
      // 96 MB in one line without a line end, of characters that take no tick: holding
      // the line would take more memory than the limit.
      {"OneHugeLine", [] { return std::string(); }, 48 * 1024, Text(cp437<"ä ░▒▓ ß ö ü  ">), 96 * 1024 * 1024 / 13},
      // The same characters in UTF-8, decoded as they are read behind a look-ahead of one
      // buffer: 64 MB, still more than the limit.
      {"OneHugeUtf8Line", [] { return std::string(); }, 48 * 1024, "ä ░▒▓ ß ö ü  ", 64 * 1024 * 1024 / 23},
      {"InvalidUtf8ReadAsUtf8",
       [] { return repeated("\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x28\x8c\xbc\xf8\x88\x80\x80\x80\xff\xfe\xc0\xaf\r\n", 2000); },
       128 * 1024, {}, 0, {{"PCCON_TEXT", "utf8"}}},
      {"MillionsOfShortLines", [] { return std::string(); }, 128 * 1024, "\r\n", 2'000'000},
  };
  return cases;
}

class HostileFile : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override { folder = pccon::testing::make_temporary_folder(); }
  // Writes the case's file. Its bytes are not kept: the program is started as a copy of
  // this process, and its peak memory would count them.
  void write_content(const std::string& path) {
    const HostileCase& c = GetParam();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    const std::string head = c.content();
    ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), f), head.size());
    const std::string block = repeated(c.piece, 4096);
    for (std::size_t left = c.times; left > 0;) {
      const std::size_t n = std::min<std::size_t>(left, 4096);
      ASSERT_EQ(std::fwrite(block.data(), 1, n * c.piece.size(), f), n * c.piece.size());
      left -= n;
    }
    ASSERT_EQ(std::fclose(f), 0);
    size = head.size() + c.piece.size() * c.times;
  }
  BoundedOptions options(std::string keys) const {
    BoundedOptions o;
    o.keys = std::move(keys);
    o.directory = folder;
    o.limit = 240s;
    for (const auto& [name, value] : GetParam().env) o.env[name] = value;
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory is kept aside by AddressSanitizer; keep almost none, so that the
    // peak shows what the program holds.
    o.env["ASAN_OPTIONS"] = "quarantine_size_mb=1";
#endif
    return o;
  }
  void expect_bounded(const BoundedResult& r) const {
    ASSERT_TRUE(r.status.has_value()) << "still running after " << r.took.count() << " ms";
    EXPECT_LT(r.peak_kib, GetParam().peak_kib_limit)
        << "peak memory " << r.peak_kib << " KiB for a file of " << size << " bytes";
  }
  std::string folder;
  std::size_t size = 0;
};

// The reader types the whole file out, shows its prompt and ends on a key.
TEST_P(HostileFile, ReaderTypesItOutAndEnds) {
  write_content(folder + "/feind.txt");
  BoundedOptions o = options("<snap>x");
  o.args = {"feind.txt"};
  const BoundedResult r = run_bounded("buchstab", o);
  expect_bounded(r);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 2u);
  // Control codes of the text may have moved the cursor; the prompt stands on some row.
  bool prompt_shown = false;
  for (int row = 1; row <= 25; ++row)
    prompt_shown |= row_of(r.snapshots[0], row).find(reader_prompt) != Text::npos;
  EXPECT_TRUE(prompt_shown);
  EXPECT_EQ(r.snapshots[1].reason, "end");
}

// The viewer shows its first page and waits, without reading the rest ahead; then every
// page in turn until the end, where the trainer's question screen follows.
TEST_P(HostileFile, ViewerShowsItPageByPage) {
  write_content(folder + "/ZAHLWERK.ANL");
  const BoundedResult r = run_bounded("zahlwerk", options("j<snap>"));
  expect_bounded(r);
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_FALSE(r.snapshots.empty());
  EXPECT_EQ(row_of(r.snapshots[0], 25).substr(22, viewer_prompt.size()), viewer_prompt);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(hostile_cases()));

// Through every page of a binary file to its end: the pages come one per key, and once
// the text is through the trainer goes on to its menu.
TEST(HostileFileViewer, BinaryFileToItsEnd) {
  const std::string folder = pccon::testing::make_temporary_folder();
  write_file(folder + "/ZAHLWERK.ANL", random_bytes(16 * 1024));
  BoundedOptions o;
  o.directory = folder;
  o.keys = "j" + std::string(400, ' ') + "<snap>";
  o.limit = 120s;
  const BoundedResult r = run_bounded("zahlwerk", o);
  ASSERT_TRUE(r.status.has_value());
  ASSERT_EQ(r.status, exhausted) << r.err;
  // Past the viewer: the menu in the graphics mode.
  EXPECT_EQ(r.snapshots.at(0).mode, 1);
}

// ---------------------------------------------------------------- no text files at all

struct SpecialCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  // The untrapped error the trainer ends with; 3 (the script's end) where it finds no
  // such file and shows its own instruction file instead.
  int viewer_status;
  bool needs_non_root;
  bool reader_too;  // the reader's own tests cover folders, FIFOs and devices already
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.name; }

const std::vector<SpecialCase>& special_cases() {
  static const std::vector<SpecialCase> cases = {
      {"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }, 53, false, false},
      {"FifoWithoutWriter", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, 53, false, false},
      {"DevZero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, 53, false, false},
      {"DanglingLink", [](const std::string& p) { ASSERT_EQ(::symlink("/nirgends/datei", p.c_str()), 0); }, exhausted, false, true},
      {"NoReadPermission",
       [](const std::string& p) {
         write_file(p, "geheim\r\n");
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       },
       70, true, true},
  };
  return cases;
}

class SpecialFile : public ::testing::TestWithParam<SpecialCase> {
 protected:
  void SetUp() override {
    // Permissions do not hold for root (CI runs the tests as root).
    if (GetParam().needs_non_root && ::geteuid() == 0) GTEST_SKIP() << "running as root";
    folder = pccon::testing::make_temporary_folder();
  }
  std::string folder;
};

// The viewer's open fails at once with the error of the kind of file, and the trainer
// ends with the report of an untrapped failure; a FIFO without a writer does not block.
// A link to nowhere is no file: the trainer shows its own.
TEST_P(SpecialFile, ViewerEndsWithTheErrorAtOnce) {
  GetParam().make(folder + "/ZAHLWERK.ANL");
  BoundedOptions o;
  o.directory = folder;
  o.keys = "j";
  o.limit = 20s;
  const BoundedResult r = run_bounded("zahlwerk", o);
  ASSERT_TRUE(r.status.has_value()) << "still running after " << r.took.count() << " ms";
  EXPECT_EQ(r.status, GetParam().viewer_status) << r.err;
  if (GetParam().viewer_status != exhausted) {
    EXPECT_NE(r.err.find("Error " + std::to_string(GetParam().viewer_status)), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SpecialFile, ::testing::ValuesIn(special_cases()));

// The reader says it cannot find the file, names it, and ends normally on a key. (Its own
// tests take folders, FIFOs and devices.)
TEST(SpecialFileReader, SaysNotFound) {
  for (const SpecialCase& c : special_cases()) {
    if (!c.reader_too || (c.needs_non_root && ::geteuid() == 0)) continue;
    SCOPED_TRACE(c.name);
    const std::string folder = pccon::testing::make_temporary_folder();
    c.make(folder + "/sonder.txt");
    BoundedOptions o;
    o.directory = folder;
    o.args = {"sonder.txt"};
    o.keys = "<snap>x";
    o.limit = 20s;
    const BoundedResult r = run_bounded("buchstab", o);
    ASSERT_TRUE(r.status.has_value()) << "still running after " << r.took.count() << " ms";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(row_of(r.snapshots.at(0), 2).substr(0, 32), Text("    Datei \"sonder.txt\" nicht gef"));
  }
}

}  // namespace
