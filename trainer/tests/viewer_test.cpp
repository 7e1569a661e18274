// The instruction viewer through the real program, with instruction files of our own in
// the current folder, and where the trainer finds its own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "trainer_test_support.h"

namespace zahlwerk::testing {
namespace {

namespace fs = std::filesystem;
// The status a run ends with when its key script is used up while the program still waits for a
// key. A run that stops on an error gives another one, such as 53 below.
constexpr int exhausted = 3;
const std::string prompt = "<<< Mit beliebiger  Taste weiter >>>";

std::string numbered_lines(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += "Zeile " + std::to_string(k) + "\r\n";
  return text;
}

// Runs the trainer in a folder holding `instructions` as ZAHLWERK.ANL, answering J.
TrainerRun view(const std::string& instructions, const std::string& keys) {
  // Each call gets a folder of its own, so no instruction file of another test can be picked up.
  RunOptions options;
  options.directory = pccon::testing::make_temporary_folder();
  write_file(options.directory + "/ZAHLWERK.ANL", instructions);
  return run_trainer("j" + keys, options);
}

// The prompt has 36 characters, so 22 blanks on either side fill the 80 columns exactly; anything
// left over in row 25 makes the comparison fail.
bool shows_prompt(const Snapshot& s) {
  return s.mode == 0 && s.row_text(25) == std::string(22, ' ') + prompt + std::string(22, ' ');
}

TEST(Viewer, ThirtyLinesInTwoPages) {
  const auto r = view(numbered_lines(30), "<snap><F1><snap> ");
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 2u);
  const Snapshot& first = r.snaps[0];
  EXPECT_TRUE(shows_prompt(first));
  EXPECT_EQ(trimmed(first.row_text(1)), "");
  for (int k = 1; k <= 22; ++k) EXPECT_EQ(trimmed(first.row_text(k + 1)), "Zeile " + std::to_string(k));
  EXPECT_EQ(trimmed(first.row_text(24)), "");
  EXPECT_EQ(first.row, 25);
  // The prompt covers columns 23 to 58, and the cursor waits right behind it.
  EXPECT_EQ(first.column, 59);
  // Colours and border of the viewer.
  EXPECT_EQ(first.border, 15);
  EXPECT_EQ(first.fg(2, 1), '8');
  EXPECT_EQ(first.bg(2, 1), '7');
  EXPECT_EQ(first.fg(25, 23), '8');
  // Column 80 lies in the blanks after the prompt, so this checks that the padding is coloured as
  // well.
  EXPECT_EQ(first.bg(25, 80), '7');
  const Snapshot& last = r.snaps[1];
  EXPECT_TRUE(shows_prompt(last));
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(trimmed(last.row_text(row)), "Zeile " + std::to_string(row + 7)) << row;
  // The key after the last prompt leaves the viewer, and the title switches to graphics mode 1.
  EXPECT_EQ(r.last().mode, 1);
}

TEST(Viewer, RowOneShowsTheLastLineOfThePageBefore) {
  const auto r = view(numbered_lines(44), "<snap> <snap> <snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 3u);
  EXPECT_EQ(trimmed(r.snaps[1].row_text(1)), "Zeile 22");
  EXPECT_EQ(trimmed(r.snaps[1].row_text(23)), "Zeile 44");
  // 44 lines end on a page: the last prompt follows at once, with no line between.
  EXPECT_EQ(r.snaps[2].text, r.snaps[1].text);
}

// A full page brings up the prompt before the viewer knows that the text is over, and the end of
// the text brings it up again. The first key therefore changes nothing on the screen, and only the
// second leaves the viewer.
TEST(Viewer, ExactlyOnePageAsksTwice) {
  const auto r = view(numbered_lines(22), "<snap> <snap> <snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  ASSERT_EQ(r.snaps.size(), 3u);
  EXPECT_TRUE(shows_prompt(r.snaps[0]));
  EXPECT_TRUE(shows_prompt(r.snaps[1]));
  EXPECT_EQ(r.snaps[0].text, r.snaps[1].text);
  EXPECT_EQ(r.snaps[2].mode, 1);
}

TEST(Viewer, LineFormsTable) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> rows;  // rows ending with row 23 at the last prompt
    // How many prompts the text brings up; the key after the last one must leave the viewer.
    int prompts;
  };
  // The change from x to y at column 61 shows where the row breaks: 60 x and 20 y fill 80 columns,
  // and 20 y go to the next row.
  const std::string hundred = std::string(60, 'x') + std::string(40, 'y');
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: the C after \x1a and the b after \x9a would become part of it. In the bare line feed
  // case the feeds do not end a line but move the cursor down when written, which leaves an empty
  // row below the c.
  const std::vector<Case> cases = {
      {"ctrl_z_ends_the_text", "A\r\nB\r\n\x1a" "C\r\nD\r\n", {"", "A", "B"}, 1},
      {"ctrl_z_within_a_line", "A\r\nB\x1a" "C\r\nD\r\n", {"", "A", "B"}, 1},
      {"last_line_without_line_end", "A\r\nB", {"", "A", "B"}, 1},
      {"empty_lines_count", "A\r\n\r\n\r\nB\r\n", {"A", "", "", "B"}, 1},
      {"cr_without_lf", "A\rB\r", {"", "A", "B"}, 1},
      {"hundred_characters_take_two_rows", "L1\r\n" + hundred + "\r\nL3\r\n",
       {"L1", std::string(60, 'x') + std::string(20, 'y'), std::string(20, 'y'), "L3"}, 1},
      {"bare_line_feeds_are_one_line", "a\nb\nc\n", {"", "a", "b", "c", ""}, 1},
      {"empty_file", "", {"", ""}, 1},
      {"only_ctrl_z", "\x1a" "Text", {"", ""}, 1},
      // Written by a user on Linux: UTF-8, shown in code page 437 like the PC's own bytes.
      {"utf8_text", "Übung macht „Meister“\r\n€\r\n", {"", "Übung macht \"Meister\"", "■"}, 1},
      {"cp437_text", "\x9a" "bung\r\n", {"", "", "Übung"}, 1},
      {"twenty_one_lines_and_a_bare_lf_line_make_one_page",
       numbered_lines(21) + "p\nq\nr", {"Zeile 21", "p", "q", "r"}, 2},
  };
  for (const auto& c : cases) {
    std::string keys;
    // One snapshot at each prompt, then a last one after the viewer has been left.
    for (int k = 0; k < c.prompts; ++k) keys += "<snap> ";
    keys += "<snap>";
    const auto r = view(c.file, keys);
    ASSERT_EQ(r.status, exhausted) << c.name << r.err;
    ASSERT_EQ(r.snaps.size(), static_cast<std::size_t>(c.prompts + 1)) << c.name;
    const Snapshot& last = r.snaps[static_cast<std::size_t>(c.prompts - 1)];
    EXPECT_TRUE(shows_prompt(last)) << c.name;
    // The last text row is 23, so three expected rows start at row 21 and five at row 19.
    const int first_row = 24 - static_cast<int>(c.rows.size());
    for (std::size_t k = 0; k < c.rows.size(); ++k)
      EXPECT_EQ(trimmed(last.row_text(first_row + static_cast<int>(k))), c.rows[k])
          << c.name << " row " << first_row + static_cast<int>(k);
    // In this table a capital C occurs only behind a Ctrl-Z, so finding one means that text after
    // the end mark was shown.
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(last.row_text(row).find('C'), std::string::npos) << c.name;
    // 21 numbered lines and one line with bare feeds make 22, a full page, so the second prompt
    // must leave the screen as it was.
    if (c.prompts == 2) {
      EXPECT_EQ(r.snaps[0].text, last.text) << c.name;
    }
    // A prompt too many would still show text mode 0 here.
    EXPECT_EQ(r.snaps.back().mode, 1) << c.name;
  }
}

TEST(Viewer, ControlCharactersActWhenWritten) {
  const auto r = view("a\tb\r\n", "<snap> ");
  ASSERT_EQ(r.status, exhausted) << r.err;
  // The tab moves from column 2 to column 9, which leaves seven blanks.
  EXPECT_EQ(trimmed(r.snaps.at(0).row_text(23)), "a       b");
}

TEST(Viewer, ShowsTheBuiltInstructionFile) {
  std::ifstream in(ZAHLWERK_BUILT_INSTRUCTIONS, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> lines;
  // The text must end in CR LF for the loop to reach its end; make_instructions writes every line
  // that way.
  for (std::size_t at = 0; at < bytes.size();) {
    const auto end = bytes.find("\r\n", at);
    lines.push_back(glyphs(bytes.substr(at, end - at)));
    at = end + 2;
  }
  // With more than 22 lines the first prompt comes after a full page, so line k, counted from 0,
  // stands in row k + 2.
  ASSERT_GT(lines.size(), 22u);
  // Started in a folder without an instruction file, the trainer reads its own.
  const auto r = run_trainer("j<snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  const Snapshot& s = r.snaps.at(0);
  ASSERT_TRUE(shows_prompt(s));
  for (int k = 0; k < 22; ++k) EXPECT_EQ(trimmed(s.row_text(k + 2)), trimmed(lines[static_cast<std::size_t>(k)]));
}

TEST(Viewer, CurrentFolderComesFirst) {
  const auto r = view("Eigene Anleitung\r\n", "<snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  EXPECT_EQ(trimmed(r.snaps.at(0).row_text(23)), "Eigene Anleitung");
  // The name is found in any letter case, as the PC's file system did.
  RunOptions options;
  // A fresh folder, since view() would write the file under its upper-case name.
  options.directory = pccon::testing::make_temporary_folder();
  write_file(options.directory + "/zahlwerk.anl", "klein geschrieben\r\n");
  const auto lower = run_trainer("j<snap>", options);
  ASSERT_EQ(lower.status, exhausted) << lower.err;
  EXPECT_EQ(trimmed(lower.snaps.at(0).row_text(23)), "klein geschrieben");
}

TEST(Viewer, MissingInstructionFileIsError53) {
  // The trainer would find that file, and the error expected here would not come up.
  if (fs::exists(fs::path(ZAHLWERK_INSTALLED_DATA_DIR) / "ZAHLWERK.ANL"))
    GTEST_SKIP() << "an installed instruction file exists in " ZAHLWERK_INSTALLED_DATA_DIR;
  // A copy of the program with no data folder beside it.
  const fs::path folder = pccon::testing::make_temporary_folder();
  fs::create_directories(folder / "bin");
  fs::copy_file(fs::path(pccon::testing::bin_dir()) / "zahlwerk", folder / "bin" / "zahlwerk");
  const auto r = run_program_at((folder / "bin" / "zahlwerk").string(), "j");
  EXPECT_EQ(r.status, 53);
  // The report is the PC's; standard error names the file and every folder looked in.
  const std::string looked_in =
      "zahlwerk: Error 53 at pgm-ctr: 18 (File not found: \"ZAHLWERK.ANL\": No such file or "
      "directory; looked for in \".\", \"" ZAHLWERK_INSTALLED_DATA_DIR "\", \"" +
      (folder / "share" / "zahlwerk").string() + "\", \"" + (folder / "bin").string() + "\")";
  // The folders must appear in the order of the search: the current one, the installed one, then
  // the two derived from the program's place.
  EXPECT_NE(r.err.find(looked_in), std::string::npos) << r.err;
  ASSERT_FALSE(r.snapshots.empty());
  const Snapshot& s = r.last();
  EXPECT_EQ(s.mode, 0);
  // Border 15 and background 7 are the viewer's colours: the error comes up after they are set and
  // before the title changes the screen mode.
  EXPECT_EQ(s.border, 15);
  bool reported = false;
  // The test does not fix the row of the report, only that it starts in column 1.
  for (int row = 1; row <= 25; ++row) reported |= s.row_text(row).starts_with("Error 53 at pgm-ctr:");
  EXPECT_TRUE(reported);
  EXPECT_EQ(s.bg(1, 1), '7');
}

// A copy of the program in a folder whose name code page 437 cannot spell still reads
// the instruction file beside it.
TEST(Viewer, DataFolderNamedBeyondTheCodePage) {
  if (fs::exists(fs::path(ZAHLWERK_INSTALLED_DATA_DIR) / "ZAHLWERK.ANL"))
    GTEST_SKIP() << "an installed instruction file exists in " ZAHLWERK_INSTALLED_DATA_DIR;
  // Code page 437 has the ó, but not Ł, ź or the snowman.
  const fs::path folder = fs::path(pccon::testing::make_temporary_folder()) / "Łódź ☃";
  fs::create_directories(folder / "bin");
  fs::create_directories(folder / "share" / "zahlwerk");
  fs::copy_file(fs::path(PCCON_BIN_DIR) / "zahlwerk", folder / "bin" / "zahlwerk");
  write_file((folder / "share" / "zahlwerk" / "ZAHLWERK.ANL").string(), "Aus dem Ordner\r\n");
  const auto r = run_program_at((folder / "bin" / "zahlwerk").string(), "j<snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  EXPECT_EQ(trimmed(r.snaps.at(0).row_text(23)), "Aus dem Ordner");
}

// Installed under a prefix and started from elsewhere, the trainer finds the instruction
// file it was installed with.
TEST(Viewer, InstalledTrainerFindsItsFile) {
  const fs::path prefix = pccon::testing::make_temporary_folder();
  pccon::testing::SpawnOptions install;
  // Installs only the trainer's component from the build tree, so the test depends on its install
  // rules being complete.
  install.args = {"--install", ZAHLWERK_BUILD_DIR, "--component", "zahlwerk", "--prefix", prefix.string()};
  install.env = pccon::testing::current_environment();
  install.output = (prefix / "install.log").string();
  install.errors = (prefix / "install-errors.log").string();
  ASSERT_EQ(pccon::testing::run_to_end(ZAHLWERK_CMAKE_COMMAND, install), 0)
      << pccon::testing::read_whole_file(*install.errors);
  fs::path program;
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    if (entry.path().filename() == "zahlwerk") program = entry.path();
  ASSERT_FALSE(program.empty());
  // Checked before the run, so that a file that was not installed can be told from one the trainer
  // fails to find.
  ASSERT_TRUE(fs::exists(program.parent_path() / ".." / "share" / "zahlwerk" / "ZAHLWERK.ANL"));
  const auto r = run_program_at(program.string(), "j<snap>");
  ASSERT_EQ(r.status, exhausted) << r.err;
  EXPECT_TRUE(shows_prompt(r.snaps.at(0)));
  // Row 2 holds the first line of the text; looking for one word leaves its layout free to change.
  EXPECT_NE(r.snaps.at(0).row_text(2).find("ZAHLFLINKER"), std::string::npos);
}

}  // namespace
}  // namespace zahlwerk::testing
