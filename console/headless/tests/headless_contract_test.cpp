// The headless interface as tests outside the project use it, through a small program.
#include <gtest/gtest.h>

#include <fstream>

#include "testkit/headless_run.h"

namespace pccon {
namespace {

using testing::run_headless;
using testing::RunOptions;

TEST(Headless, ScriptDumpTonesAndPrinter) {
  const auto r = run_headless("pccon_sample", {.keys = "a<snap>xJ"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 2u);
  const auto& snap = r.snapshots[0];
  EXPECT_EQ(snap.number, 1);
  EXPECT_EQ(snap.reason, "snap");
  EXPECT_TRUE(snap.row_text(1).starts_with("Hallo, Prüfung ")) << snap.row_text(1);
  EXPECT_EQ(snap.row_text(2).substr(0, 10), "Taste: 97 ");
  EXPECT_EQ(snap.fg(1, 1), 'e');
  EXPECT_EQ(snap.bg(1, 1), '1');
  EXPECT_EQ(r.last().reason, "end");
  EXPECT_EQ(r.last().number, 2);
  EXPECT_EQ(r.printed, "Zeile f\x81r den Drucker\r\n");
  // Click of a, the 440 Hz tone, the beep for x (queued behind), the click of J.
  EXPECT_EQ(r.tones,
            "0 150 3\n3 440 32\n35 799.7198391420911 144\n"
            "256 150 3\n");
}

TEST(Headless, ExhaustedScriptStopsWithStatus3) {
  const auto r = run_headless("pccon_sample", {.keys = "a"});
  EXPECT_EQ(r.status, 3);
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_EQ(r.last().reason, "exhausted");
}

TEST(Headless, WaitItemsMoveTheTimeline) {
  // The key n is taken at tick 0; the snapshot shows the screen 40 ticks later.
  const auto r = run_headless("pccon_sample", {.args = {"timer"}, .keys = "n<wait 40><snap>q"});
  ASSERT_GE(r.snapshots.size(), 1u);
  EXPECT_EQ(r.snapshots[0].tick, 40);
  // The event ran every 3 ticks: 13 times by tick 40.
  EXPECT_EQ(r.snapshots[0].row_text(5).substr(0, 4), " 13 ");
}

TEST(Headless, UntrappedFailureReportAndStatus) {
  const auto r = run_headless("pccon_sample", {.args = {"fail"}});
  EXPECT_EQ(r.status, 53);
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_EQ(r.last().reason, "end");
  EXPECT_EQ(r.last().row_text(1).substr(0, 6), "vorher");
  EXPECT_TRUE(r.last().row_text(2).starts_with("Error 53 at pgm-ctr: ")) << r.last().row_text(2);
  EXPECT_NE(r.err.find("Error 53 at pgm-ctr: "), std::string::npos) << r.err;
}

TEST(Headless, MalformedScriptOrSettingGivesStatus2BeforeTheStart) {
  for (const auto& env : std::vector<std::map<std::string, std::string>>{
           {{"PCCON_KEYS", "<Bogus>"}},
           {{"PCCON_SEED", "abc"}},
           {{"PCCON_DISPLAY", "paper"}},
           {{"PCCON_PRINTER", "fax:123"}}}) {
    RunOptions o;
    o.env = env;
    const auto r = run_headless("pccon_sample", o);
    EXPECT_EQ(r.status, 2) << env.begin()->first;
    EXPECT_TRUE(r.snapshots.empty());
    EXPECT_FALSE(r.err.empty());
  }
}

struct ConversationCase {
  const char* name;
  const char* input;
  int status;
  const char* last_reason;
};

// Keys through standard input. A CR alone is the Enter key, also as the last character
// of the input; only LF and CR LF are line ends.
TEST(Headless, ConversationThroughStandardInput) {
  const ConversationCase cases[] = {
      // The input ended: the script is exhausted.
      {"lines", "4\n2<Enter><snap>", 3, "exhausted"},
      // The last CR was the key that ended the program.
      {"lone CR is Enter", "4\r\n2\r<snap>\r", 0, "end"},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.args = {"line"};
    o.env = {{"PCCON_KEYS_FILE", "-"}};
    o.input = c.input;
    const auto r = run_headless("pccon_sample", o);
    EXPECT_EQ(r.status, c.status) << c.name << r.err;
    ASSERT_EQ(r.snapshots.size(), 2u) << c.name;
    EXPECT_EQ(r.snapshots[0].row_text(2).substr(0, 4), "[42]") << c.name;
    EXPECT_EQ(r.snapshots[1].reason, c.last_reason) << c.name;
  }
}

TEST(Headless, ScriptFromAFile) {
  const std::string folder = testing::make_temporary_folder();
  std::ofstream(folder + "/keys.txt") << "x\r\nJ\r\n";
  RunOptions o;
  o.env = {{"PCCON_KEYS_FILE", folder + "/keys.txt"}};
  EXPECT_EQ(run_headless("pccon_sample", o).status, 0);
}

TEST(Headless, ScriptFileIsCheckedThroughBeforeTheStartAndReadAsUsed) {
  // A file longer than one piece of reading, its one fault far behind its start.
  const std::string folder = testing::make_temporary_folder();
  std::string keys = "<snap>";
  while (keys.size() < 200'000) keys += "<wait 1>";
  {
    std::ofstream(folder + "/bad.txt") << keys << "<Bogus>x";
    std::ofstream(folder + "/good.txt") << keys << "<snap>x\r\nJ";
  }
  RunOptions o;
  o.env = {{"PCCON_KEYS_FILE", folder + "/bad.txt"}};
  auto r = run_headless("pccon_sample", o);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.snapshots.empty()) << "nothing ran";
  EXPECT_NE(r.err.find("<Bogus>"), std::string::npos) << r.err;
  o.env = {{"PCCON_KEYS_FILE", folder + "/good.txt"}};
  r = run_headless("pccon_sample", o);
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.snapshots.size(), 2u);
  EXPECT_EQ(r.snapshots[1].tick - r.snapshots[0].tick, (keys.size() - 6) / 8);
  o.env = {{"PCCON_KEYS_FILE", folder + "/missing.txt"}};
  EXPECT_EQ(run_headless("pccon_sample", o).status, 2);
}

TEST(Headless, GraphicsSnapshotHasPixels) {
  const auto r = run_headless("pccon_sample", {.args = {"graphics"}, .keys = "<snap>x"});
  ASSERT_GE(r.snapshots.size(), 1u);
  const auto& s = r.snapshots[0];
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.width, 40);
  ASSERT_EQ(s.pixels.size(), 200u);
  EXPECT_EQ(s.pixel(100, 63), 1);
  EXPECT_EQ(s.row_text(1).substr(0, 6), "Grafik");
  EXPECT_TRUE(s.attr.empty());
  // The end restores the start-up mode.
  EXPECT_EQ(r.last().mode, 0);
  EXPECT_EQ(r.last().width, 80);
}

TEST(Headless, StartsLikeTheCommandProcessorLeftIt) {
  const auto r = run_headless("pccon_sample", {.args = {"line"}, .keys = "<snap>"});
  const auto& s = r.snapshots[0];
  EXPECT_EQ(s.border, 0);
  EXPECT_EQ(s.fg(25, 80), '7');
  EXPECT_EQ(s.bg(25, 80), '0');
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.column, 10);  // behind the prompt
}

}  // namespace
}  // namespace pccon
