// ZODIVEVI through the real program, headless: the switch, the usage screen, the envelope
// cycle and the exact bytes that reach the printer, over every kind of destination.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "envelope_printer.h"
#include "testkit/headless_run.h"
#include "testkit/snapshot_checks.h"

namespace {

using pccon::cp437;
using pccon::Text;
using pccon::testing::RunResult;
using pccon::testing::Snapshot;
using pccon::testing::expect_row;
using pccon::testing::row_of;

void expect_grey_on_black(const Snapshot& s) {
  for (const auto& attr : s.attr)
    for (std::size_t i = 0; i < attr.size(); i += 2) ASSERT_EQ(attr.substr(i, 2), "70");
}

using pccon::testing::read_whole_file;

Text times(std::size_t n, char c) { return Text(n, c); }

// The form as it is made up: each line from its parts, so that a slip in the program's
// table shows up here.
std::vector<Text> expected_form() {
  const Text blanks56(56, ' ');
  return {
      Text("BITTE AN DEN ZUSTELLER:") + times(14, ' ') + "Falls diese Sendung",
      "nicht zustellbar ist, bitten  wir  um  folgende Angaben:",
      times(56, '-'),
      Text(cp437<"Empfänger">) + times(22, ' ') + "neue Anschrift" + times(11, ' '),
      Text("( ) ist nicht zu ermitteln") + times(30, ' '),
      Text("( ) ist unbekannt verzogen") + times(4, ' ') + times(26, '_'),
      Text("( ) ist verstorben") + times(38, ' '),
      Text("( ) hat Annahme verweigert") + times(4, ' ') + times(26, '_'),
      blanks56,
      Text("( ) ") + times(22, '_') + times(4, ' ') + times(26, '_'),
      blanks56,
      Text("Datum/Unterschrift") + times(24, '_') + " VIELEN DANK !",
  };
}

// One envelope's bytes: every line indented, ended by CR LF, nothing else.
std::string printed_form(std::size_t indent) {
  std::string out;
  for (const auto& line : expected_form()) out += Text(indent, ' ') + line + "\r\n";
  return out;
}

RunResult run_printer(std::vector<std::string> args, const std::string& keys,
                      std::map<std::string, std::string> env = {}, bool printer_file = true) {
  pccon::testing::RunOptions options;
  options.args = std::move(args);
  options.keys = keys;
  options.env = std::move(env);
  options.printer_file = printer_file;
  return pccon::testing::run_headless("zodivevi", options);
}

const Text envelope_prompt =
    Text(cp437<"Bitte einen Briefumschlag einlegen, wenn fertig beliebige Taste drücken.">);
const Text escape_hint = Text("Taste (ESC) = Abbruch...");
const Text question = Text("Noch einen Briefumschlag beschriften ?  (J/N)");

// ---------------------------------------------------------------- the fixed texts

TEST(ZodiveviTexts, FormAndHintHaveTheirExactLengths) {
  const auto expected = expected_form();
  ASSERT_EQ(zodivevi::form_texts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(zodivevi::form_texts[i].size(), 56u) << "line " << i;
    EXPECT_EQ(zodivevi::form_texts[i], expected[i]) << "line " << i;
  }
  EXPECT_EQ(zodivevi::usage_hint.size(), 75u);
  EXPECT_EQ(zodivevi::usage_hint.substr(0, 5), "     ");
  EXPECT_NE(zodivevi::usage_hint[5], ' ');
  EXPECT_EQ(static_cast<unsigned char>(expected[3][4]), 132);  // the ä of "Empfänger"
}

// ---------------------------------------------------------------- the usage screen

struct UsageCase {
  std::string label;
  std::vector<std::string> args;
};

// Names the case in the test list.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

class ZodiveviUsage : public ::testing::TestWithParam<UsageCase> {};

// Anything but the bare switch shows the usage screen and ends at once, without waiting for
// a key and without printing; the screen stays for the command processor.
TEST_P(ZodiveviUsage, ShowsTheUsageScreenAndEnds) {
  const RunResult r = run_printer(GetParam().args, "");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 1u);
  const Snapshot& s = r.last();
  EXPECT_EQ(s.reason, "end");
  const Text rule = Text(5, ' ') + Text(70, cp437<"═">[0]);
  expect_row(s, 1, "");
  expect_row(s, 2, cp437<"       Bitte an den Zusteller:    (So steht es auf vielen Briefrückseiten)">);
  expect_row(s, 3, cp437<"       Wollen auch Sie Ihre Briefrückseite mit folgenden Text beschriften,">);
  expect_row(s, 4, rule);
  const auto form = expected_form();
  for (int i = 0; i < 12; ++i) expect_row(s, 5 + i, Text(12, ' ') + form[static_cast<std::size_t>(i)]);
  expect_row(s, 17, rule);
  expect_row(s, 18, cp437<"     dann rufen Sie das Programm bitte wie folgt auf : ZODIVEVI.EXE /(Form)">);
  expect_row(s, 19, cp437<"     Die Formparameter: /K = klein auf 60 Zeichen, /G = groß auf 80 Zeichen">);
  expect_row(s, 20, rule);
  expect_row(s, 21, zodivevi::usage_hint);
  expect_row(s, 22, rule);
  expect_row(s, 23, "");
  expect_row(s, 24, "");
  expect_row(s, 25, "");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.column, 1);
  expect_grey_on_black(s);
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(r.tones, "");
}

INSTANTIATE_TEST_SUITE_P(
    Tails, ZodiveviUsage,
    ::testing::Values(UsageCase{"NoTail", {}}, UsageCase{"BlanksOnly", {"   "}},
                      UsageCase{"TrailingBlank", {"/K "}}, UsageCase{"SecondWord", {"/G", "x"}},
                      UsageCase{"NoSlash", {"K"}}, UsageCase{"OtherLetter", {"/X"}},
                      UsageCase{"TwoSwitches", {"/K/G"}}, UsageCase{"DashInstead", {"-G"}},
                      UsageCase{"BlankAfterSlash", {"/ K"}}, UsageCase{"Backslash", {"\\K"}},
                      UsageCase{"WholeWord", {"/KLEIN"}}));

// ---------------------------------------------------------------- printing

struct SwitchCase {
  std::string label;
  std::vector<std::string> args;
  std::size_t indent;
};

// Names the case in the test list.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.label; }

class ZodiveviSwitch : public ::testing::TestWithParam<SwitchCase> {};

// The switch in either case picks the indent; the form goes out as its code-page-437 bytes,
// twelve lines ended by CR LF and nothing else, and the program asks for another envelope.
TEST_P(ZodiveviSwitch, PrintsTheFormWithTheIndentOfTheSwitch) {
  const SwitchCase& c = GetParam();
  const RunResult r = run_printer(c.args, "<snap>x<snap>n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 3u);
  EXPECT_EQ(r.printed, printed_form(c.indent));
  EXPECT_EQ(r.printed.find('\f'), std::string::npos);

  const Snapshot& waiting = r.snapshots[0];
  expect_row(waiting, 1, envelope_prompt);
  expect_row(waiting, 2, escape_hint);
  for (int row = 3; row <= 25; ++row) expect_row(waiting, row, "");
  EXPECT_EQ(waiting.row, 4);
  EXPECT_EQ(waiting.column, 1);

  const Snapshot& asking = r.snapshots[1];
  expect_row(asking, 3, "");
  expect_row(asking, 4, question);
  expect_row(asking, 5, "");
  EXPECT_EQ(asking.row, 6);
  expect_grey_on_black(asking);

  const Snapshot& end = r.snapshots[2];
  for (int row = 1; row <= 25; ++row) expect_row(end, row, "");
  expect_grey_on_black(end);
  EXPECT_EQ(end.row, 1);
  EXPECT_EQ(end.column, 1);
}

INSTANTIATE_TEST_SUITE_P(Switches, ZodiveviSwitch,
                         ::testing::Values(SwitchCase{"SmallCapital", {"/K"}, 2},
                                           SwitchCase{"SmallLower", {"/k"}, 2},
                                           SwitchCase{"LargeCapital", {"/G"}, 10},
                                           SwitchCase{"LargeLower", {"/g"}, 10},
                                           SwitchCase{"BlanksBefore", {"   /k"}, 2},
                                           SwitchCase{"EmptyWordBefore", {"", "/G"}, 10}));

// Envelope after envelope, five rows a cycle, without clearing the screen; every key but
// Escape prints, extended keys too, and the keys make no click.
TEST(Zodivevi, PrintsOneEnvelopeAfterAnother) {
  const RunResult r = run_printer({"/G"}, "x" "j" "<F1>" "J" "<Up><snap>" "N");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.printed, printed_form(10) + printed_form(10) + printed_form(10));
  const Snapshot& s = r.snapshots.at(0);
  for (int cycle = 0; cycle < 3; ++cycle) {
    expect_row(s, 1 + 5 * cycle, envelope_prompt);
    expect_row(s, 2 + 5 * cycle, escape_hint);
    expect_row(s, 3 + 5 * cycle, "");
    expect_row(s, 4 + 5 * cycle, question);
    expect_row(s, 5 + 5 * cycle, "");
  }
  EXPECT_EQ(s.row, 16);
  EXPECT_EQ(r.tones, "");
}

// From row 24 on the screen scrolls, one cycle after another.
TEST(Zodivevi, ManyEnvelopesScrollTheScreen) {
  std::string keys;
  for (int i = 0; i < 7; ++i) keys += "xj";
  const RunResult r = run_printer({"/k"}, keys + "<snap><Esc>");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string all;
  for (int i = 0; i < 7; ++i) all += printed_form(2);
  EXPECT_EQ(r.printed, all);
  // Eight prompt pairs and seven questions take 38 line ends: the screen has scrolled by 15
  // rows, the last prompt pair stands on rows 21 and 22, and the cursor stays on row 24.
  const Snapshot& s = r.snapshots.at(0);
  expect_row(s, 19, question);
  expect_row(s, 20, "");
  expect_row(s, 21, envelope_prompt);
  expect_row(s, 22, escape_hint);
  expect_row(s, 23, "");
  expect_row(s, 24, "");
  expect_row(s, 25, "");
  EXPECT_EQ(s.row, 24);
}

// Escape at the envelope prompt ends at once, with nothing (more) printed.
TEST(Zodivevi, EscapeAtThePromptEnds) {
  const std::vector<std::pair<std::string, int>> cases = {{"<Esc>", 0}, {"xj<Esc>", 1},
                                                          {"xJxj<Esc>", 2}};
  for (const auto& [keys, forms] : cases) {
    SCOPED_TRACE(keys);
    const RunResult r = run_printer({"/K"}, keys);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int i = 0; i < forms; ++i) expected += printed_form(2);
    EXPECT_EQ(r.printed, expected);
    const Snapshot& end = r.last();
    EXPECT_EQ(end.reason, "end");
    for (int row = 1; row <= 25; ++row) expect_row(end, row, "");
    expect_grey_on_black(end);
  }
}

// At the question only J, j, N and n count; every other key beeps and changes nothing.
TEST(Zodivevi, QuestionRefusesOtherKeysWithTheBeep) {
  const RunResult r = run_printer({"/K"}, "x<snap><Esc><Enter>a<Up><F1>y<snap>n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.snapshots.size(), 3u);
  EXPECT_EQ(r.snapshots[1].text, r.snapshots[0].text);
  EXPECT_EQ(r.snapshots[1].row, r.snapshots[0].row);
  EXPECT_EQ(r.snapshots[1].column, r.snapshots[0].column);
  EXPECT_EQ(r.printed, printed_form(2));
  const auto tones = r.logged_tones();
  ASSERT_EQ(tones.size(), 6u);
  for (const auto& t : tones) {
    EXPECT_NEAR(t.frequency, 1193182.0 / 1492.0, 0.01);
    EXPECT_EQ(t.duration, 144);  // 4.5 ticks in thirty-seconds of a tick
  }
  // Each beep holds the program up for its tone and pause.
  EXPECT_GE(r.snapshots[1].tick - r.snapshots[0].tick, 6 * 8);
}

// ---------------------------------------------------------------- printer faults

struct FaultCase {
  std::string label;
  std::string setting;
  int status;
};

// Names the case in the test list.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class ZodiveviPrinterFault : public ::testing::TestWithParam<FaultCase> {};

// A printer that takes no bytes ends the program at the first line with the report of an
// untrapped failure and the error as the exit status.
TEST_P(ZodiveviPrinterFault, EndsWithTheErrorOfThePrinter) {
  const FaultCase& c = GetParam();
  const RunResult r = run_printer({"/K"}, "xj", {{"PCCON_PRINTER", c.setting}}, false);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find("Error " + std::to_string(c.status)), std::string::npos) << r.err;
  const Snapshot& end = r.last();
  EXPECT_EQ(end.reason, "end");
  bool reported = false;
  for (int row = 1; row <= 25; ++row)
    reported = reported || row_of(end, row).starts_with("Error " + std::to_string(c.status) +
                                                        " at pgm-ctr:");
  EXPECT_TRUE(reported);
  // The prompt of the first envelope stays above the report.
  expect_row(end, 1, envelope_prompt);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, ZodiveviPrinterFault,
    ::testing::Values(FaultCase{"FullFile", "file:/dev/full", 27},
                      FaultCase{"FullDevice", "device:/dev/full", 27},
                      FaultCase{"MissingDevice", "device:/nonexistent/lp0", 24},
                      FaultCase{"UnwritableFile", "file:/nonexistent/folder/printer.txt", 57}));

// ---------------------------------------------------------------- the spooler

// A stand-in `lp` first on PATH that keeps, for each job, its arguments (one a line) and
// what it was given on standard input.
class ZodiveviSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = pccon::testing::make_temporary_folder();
    const std::string script = folder + "/lp";
    std::ofstream(script) << "#!/bin/sh\n"
                             "dir=$(dirname \"$0\")\n"
                             "n=$(ls \"$dir\" | grep -c '^job.*\\.args$')\n"
                             "n=$((n + 1))\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/job$n.args\"\n"
                             "cat > \"$dir/job$n.text\"\n"
                             "exit \"${LP_STATUS:-0}\"\n";
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    old_path = path ? path : "";
    ::setenv("PATH", (folder + ":" + old_path).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path.c_str(), 1); }

  // A stand-in `lpstat` that answers the question for the default queue.
  void default_queue_answer(const std::string& answer, int status) {
    const std::string script = folder + "/lpstat";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << answer << "'\nexit " << status << "\n";
    ::chmod(script.c_str(), 0755);
  }

  int jobs() const {
    int n = 0;
    while (::access((folder + "/job" + std::to_string(n + 1) + ".args").c_str(), F_OK) == 0) ++n;
    return n;
  }
  std::string args(int job) const { return read_whole_file(folder + "/job" + std::to_string(job) + ".args"); }
  std::string text(int job) const { return read_whole_file(folder + "/job" + std::to_string(job) + ".text"); }

  std::string folder, old_path;
};

// One job for each envelope, handed over as soon as the program waits for the next key,
// as UTF-8 text with the CR LF line ends kept, or as a raw job of the code-page-437 bytes
// unchanged; the queue name is one argument, untouched by any shell.
TEST_F(ZodiveviSpooler, SubmitsOneJobPerEnvelope) {
  const std::string utf8 = pccon::text_as_utf8(printed_form(10));
  const std::string bytes = printed_form(10);
  EXPECT_NE(utf8.find("Empfänger"), std::string::npos);
  EXPECT_NE(bytes.find("Empf\x84nger"), std::string::npos);
  struct Case {
    std::string setting, expected_args, job;
  };
  const std::vector<Case> cases = {
      {"lp", "", utf8},
      {"lp:Umschlaege", "-d\nUmschlaege\n", utf8},
      {"lp:Flur 2;$HOME`x`", "-d\nFlur 2;$HOME`x`\n", utf8},
      {"lp-raw", "-o\nraw\n", bytes},
      {"lp-raw:Nadeldrucker", "-d\nNadeldrucker\n-o\nraw\n", bytes},
      {"lp-raw:Nadel 2;$HOME`x`", "-d\nNadel 2;$HOME`x`\n-o\nraw\n", bytes},
  };
  for (const auto& [setting, expected_args, job_bytes] : cases) {
    SCOPED_TRACE(setting);
    for (int job = 1, submitted = jobs(); job <= submitted; ++job) {
      ::unlink((folder + "/job" + std::to_string(job) + ".args").c_str());
      ::unlink((folder + "/job" + std::to_string(job) + ".text").c_str());
    }
    // The snapshot at the question shows the first job already submitted.
    const RunResult r = run_printer({"/g"}, "x<snap>jx<snap>n", {{"PCCON_PRINTER", setting}}, false);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(jobs(), 2);
    for (int job = 1; job <= 2; ++job) {
      // The job's title names the program and the envelope.
      EXPECT_EQ(args(job), expected_args + "-t\nzodivevi job " + std::to_string(job) + "\n");
      EXPECT_EQ(text(job), job_bytes);
    }
  }
}

TEST_F(ZodiveviSpooler, JobIsHandedOverBeforeTheNextKey) {
  // The stand-in fails the job: the program notices at the question already, before the
  // next envelope, and ends with the device error.
  ::setenv("LP_STATUS", "1", 1);
  const RunResult r = run_printer({"/K"}, "xjx", {{"PCCON_PRINTER", "lp:q"}}, false);
  ::unsetenv("LP_STATUS");
  EXPECT_EQ(r.status, 57) << r.err;
  EXPECT_EQ(jobs(), 1);
  EXPECT_EQ(text(1), pccon::text_as_utf8(printed_form(2)));
}

// Without a setting the spooler's default queue takes the jobs, where there is one.
TEST_F(ZodiveviSpooler, DefaultQueueWithoutASetting) {
  default_queue_answer("system default destination: Flur", 0);
  const RunResult r = run_printer({"/G"}, "xn", {}, false);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(jobs(), 1);
  EXPECT_EQ(args(1), "-t\nzodivevi job 1\n");
  EXPECT_EQ(text(1), pccon::text_as_utf8(printed_form(10)));
}

// Without a setting and without a default queue the first line fails with the time-out,
// and the report says how to name a destination.
TEST_F(ZodiveviSpooler, NoDefaultQueueIsATimeOut) {
  default_queue_answer("lpstat: No system default destination.", 1);
  const RunResult r = run_printer({"/G"}, "xn", {}, false);
  EXPECT_EQ(r.status, 24) << r.err;
  EXPECT_NE(r.err.find("PCCON_PRINTER"), std::string::npos) << r.err;
  EXPECT_EQ(jobs(), 0);
}

TEST_F(ZodiveviSpooler, EscapeAtOnceSubmitsNoJob) {
  const RunResult r = run_printer({"/K"}, "<Esc>", {{"PCCON_PRINTER", "lp"}}, false);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(jobs(), 0);
}

}  // namespace
