// --help and --version as the whole command tail are answered on standard output
// without taking the screen; any other tail still goes to the program.
#include <fstream>

#include <gtest/gtest.h>

#include "testkit/headless_run.h"
#include "run/standard_options.h"

namespace {

using pccon::testing::RunOptions;
using pccon::testing::run_headless;

struct OptionCase {
  const char* program;
  std::vector<std::string> args;
  const char* expected_start;
};

class StandardOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(StandardOption, IsAnsweredWithoutTheScreen) {
  const auto& c = GetParam();
  RunOptions options;
  options.args = c.args;
  options.keys = "x";
  const auto r = run_headless(c.program, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(c.expected_start, 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.snapshots.empty()) << "the program ran: " << r.dump;
  for (unsigned char byte : r.out) EXPECT_TRUE(byte >= 0x20 || byte == '\n') << int{byte};
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StandardOption,
    ::testing::Values(OptionCase{"zahlwerk", {"--help"}, "Aufruf: zahlwerk\n"},
                      OptionCase{"ratezahl", {"--help"}, "Aufruf: ratezahl\n"},
                      OptionCase{"buchstab", {"--help"}, "Aufruf: buchstab DATEI\n"},
                      OptionCase{"zodivevi", {"--help"}, "Aufruf: zodivevi /K | /G\n"},
                      OptionCase{"zahlwerk", {"--version"}, "zahlwerk " PCCON_VERSION " "},
                      OptionCase{"ratezahl", {"--version"}, "ratezahl " PCCON_VERSION " "},
                      OptionCase{"buchstab", {"--version"}, "buchstab " PCCON_VERSION " "},
                      OptionCase{"zodivevi", {"--version"}, "zodivevi " PCCON_VERSION " "},
                      // The short forms, for every program.
                      OptionCase{"zahlwerk", {"-h"}, "Aufruf: zahlwerk\n"},
                      OptionCase{"buchstab", {"-h"}, "Aufruf: buchstab DATEI\n"},
                      OptionCase{"ratezahl", {"-V"}, "ratezahl " PCCON_VERSION " "},
                      OptionCase{"zodivevi", {"-V"}, "zodivevi " PCCON_VERSION " "},
                      // The tail as the program sees it: leading blanks removed.
                      OptionCase{"zodivevi", {"", "--help"}, "Aufruf: zodivevi"}));

TEST(StandardOption, AnyOtherTailIsTheProgramsOwn) {
  const auto folder = pccon::testing::make_temporary_folder();
  std::ofstream(folder + "/--help") << "Hallo\r\n";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* on_screen;
  } cases[] = {
      {"buchstab", {"./--help"}, "Hallo"},                // a file of that name
      {"zodivevi", {"--help", "x"}, "ZODIVEVI"},          // not the whole tail: the usage screen
      {"zodivevi", {"--HELP"}, "ZODIVEVI"},               // case counts
      {"zodivevi", {"-H"}, "ZODIVEVI"},
      {"zodivevi", {"-v"}, "ZODIVEVI"},
      {"zodivevi", {"-h", "/K"}, "ZODIVEVI"},
      {"buchstab", {"--version "}, "--version \" nicht gefunden"},  // a trailing blank is the name's
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.args = c.args;
    options.directory = folder;
    options.keys = "<wait 3000><snap>x";
    const auto r = run_headless(c.program, options);
    EXPECT_EQ(r.out, "") << c.program;
    ASSERT_FALSE(r.snapshots.empty()) << c.program << ": " << r.err;
    std::string screen;  // every snapshot: the reader's text, the envelope's standing usage
    for (const auto& snapshot : r.snapshots)
      for (const auto& row : snapshot.text) screen += row + "\n";
    EXPECT_NE(screen.find(c.on_screen), std::string::npos) << c.program << ":\n" << screen;
  }
}

TEST(StandardOption, UnwritableOutputIsAFailure) {
  // Standard output on a full device: status 1 and a message, never success.
  RunOptions options;
  options.args = {"--version"};
  options.output_path = "/dev/full";
  const auto r = run_headless("zahlwerk", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
}

TEST(TextForTheLocale, SpellsGermanInAsciiOutsideUtf8) {
  struct Case {
    const char* utf8;
    const char* ascii;
  } cases[] = {
      {"für „Feierabend“ – heißt", "fuer \"Feierabend\" - heisst"},
      {"ÄÖÜäöü", "AeOeUeaeoeue"},
      {"plain", "plain"},
      {"π≈3", "??3"},  // whatever else is beyond ASCII: one mark per character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pccon::for_locale(c.utf8, false), c.ascii);
    EXPECT_EQ(pccon::for_locale(c.utf8, true), c.utf8);
  }
}

}  // namespace
