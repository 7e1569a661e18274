// The run's outputs (snapshot dump, pictures, tone log, recording): a write that fails
// ends the run with status 2 and a message naming the output, never with success; the
// tone log has every tone that has sounded before each snapshot.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "bounded_run.h"
#include "testkit/child_process.h"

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

// A terminating signal while a headless run waits for its driver: the run ends by that
// signal, but only after finishing its outputs (the WAV file counts its samples, the
// tone log and the end snapshot are written).
TEST(Signals, EndAHeadlessRunAfterItsOutputs) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(sig);
    const std::string folder = pccon::testing::make_temporary_folder();
    const std::string fifo = folder + "/keys", dump = folder + "/dump.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pccon::testing::SpawnOptions o;
    o.args = {"tones"};
    o.env = pccon::testing::inherited({"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
    o.env["PCCON_DISPLAY"] = "headless";
    o.env["PCCON_KEYS_FILE"] = "-";
    o.env["PCCON_DUMP"] = dump;
    o.env["PCCON_TONES"] = folder + "/tones";
    o.env["PCCON_WAV"] = folder + "/run.wav";
    o.input = fifo;
    // Opened for reading and writing first, so that the child's opening does not wait.
    const int input = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const pid_t pid = pccon::testing::spawn_program("pccon_sample", o);
    const std::string items = "<wait 10><snap>";
    ASSERT_EQ(::write(input, items.data(), items.size()), static_cast<ssize_t>(items.size()));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pccon::testing::parse_snapshots(read_whole_file(dump)).empty() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ::kill(pid, sig);
    const auto ended = pccon::testing::wait_for_child(pid, std::chrono::steady_clock::now() + 10s);
    ::close(input);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status(), 128 + sig);
    const std::string wav = read_whole_file(folder + "/run.wav");
    ASSERT_GT(wav.size(), 44u);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[i])); };
    EXPECT_EQ(byte(40) | byte(41) << 8 | byte(42) << 16 | byte(43) << 24, wav.size() - 44);
    EXPECT_EQ(pccon::testing::parse_tone_log(read_whole_file(folder + "/tones")).size(), 3u);
    const auto snapshots = pccon::testing::parse_snapshots(read_whole_file(dump));
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].reason, "end");
  }
}

}  // namespace
