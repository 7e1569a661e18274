// The run's outputs (snapshot dump, pictures, tone log, recording): a write that fails
// ends the run with status 2 and a message naming the output, never with success; the
// tone log has every tone that has sounded before each snapshot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "bounded_run.h"

namespace {

using namespace std::chrono_literals;
using pccon::hardening::BoundedOptions;
using pccon::hardening::BoundedResult;
using pccon::testing::read_whole_file;
using pccon::hardening::run_bounded;

struct OutputCase {
  const char* setting;
  std::string path;
  const char* reason;
};

TEST(OutputFailure, EndsTheRunWithStatus2AndSaysWhy) {
  const std::string folder = pccon::testing::make_temporary_folder();
  std::ofstream(folder + "/plain-file") << "x";
  ::mkdir((folder + "/read-only").c_str(), 0555);
  std::vector<OutputCase> cases = {
      {"PCCON_DUMP", "/dev/full", "No space left on device"},
      {"PCCON_TONES", "/dev/full", "No space left on device"},
      {"PCCON_WAV", "/dev/full", "No space left on device"},
      {"PCCON_DUMP", folder + "/missing/dump.txt", "No such file or directory"},
      {"PCCON_PNG", folder + "/missing", "No such file or directory"},
      {"PCCON_PNG", folder + "/plain-file", "Not a directory"},
      {"PCCON_PNG", "/dev/full", "Not a directory"},
  };
  if (::geteuid() != 0)  // root writes anywhere
    cases.push_back({"PCCON_PNG", folder + "/read-only", "Permission denied"});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + "=" + c.path);
    BoundedOptions o;
    o.keys = "x<snap>J";
    o.env[c.setting] = c.path;
    const BoundedResult r = run_bounded("pccon_sample", o);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string(c.setting) + ": cannot write \"" + c.path + "\": " + c.reason),
              std::string::npos)
        << r.err;
  }
}

// A driver that converses through standard input reads the tone log after each snapshot:
// the tones that have started by then are in it, those still queued are not.
TEST(ToneLog, HoldsEveryStartedToneBeforeEachSnapshot) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string fifo = folder + "/keys", dump = folder + "/dump.txt", log = folder + "/tones";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  BoundedOptions o;
  o.args = {"tones"};
  o.input = fifo;
  o.limit = 20s;
  o.env = {{"PCCON_KEYS_FILE", "-"}, {"PCCON_DUMP", dump}, {"PCCON_TONES", log}};
  auto run = std::async(std::launch::async, [&] { return run_bounded("pccon_sample", o); });
  const int input = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  const auto snapshots_after = [&](const std::string& items, std::size_t count) {
    EXPECT_EQ(::write(input, items.data(), items.size()), static_cast<ssize_t>(items.size()));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pccon::testing::parse_snapshots(read_whole_file(dump)).size() < count &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    return pccon::testing::parse_tone_log(read_whole_file(log)).size();
  };
  EXPECT_EQ(snapshots_after("<wait 1><snap>", 1), 1u);  // tick 1: the first tone sounds
  EXPECT_EQ(snapshots_after("<wait 2><snap>", 2), 2u);  // tick 3: the second
  EXPECT_EQ(snapshots_after("<wait 2><snap>", 3), 3u);  // tick 5: all three
  ::close(input);
  EXPECT_EQ(run.get().status, 3);
}

}  // namespace
