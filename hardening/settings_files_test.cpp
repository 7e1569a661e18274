// Files that settings name, as a hostile environment gives them: a key-script file that is
// a folder, endless, a FIFO without writer, too long or missing; standard error closed
// while the dump is written; an exception the program did not expect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bounded_run.h"
#include "testkit/child_process.h"

namespace {

using namespace std::chrono_literals;
using pccon::hardening::BoundedOptions;
using pccon::hardening::BoundedResult;
using pccon::hardening::run_bounded;

struct KeysFileCase {
  const char* name;
  std::string path;
  int status;
  const char* message;  // in standard error; empty: none expected
};

TEST(KeysFile, BadFilesAreBadSettingsBeforeTheStart) {
  const std::string folder = pccon::testing::make_temporary_folder();
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  {
    // One byte longer than the bound, as a sparse file.
    const int fd = ::open((folder + "/long").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (64 << 20) + 1), 0);
    ::close(fd);
  }
  const std::string hostile = folder + "/x\x1b]0;T\a";
  const KeysFileCase cases[] = {
      {"folder", folder, 2, "it is a folder"},
      {"endless", "/dev/zero", 2, "it is longer than 64 MiB"},
      {"too_long", folder + "/long", 2, "it is longer than 64 MiB"},
      {"missing", folder + "/missing", 2, "No such file or directory"},
      {"hostile_name", hostile, 2, "x\\e]0;T\\x07\": No such file or directory"},
      // A FIFO without a writer is an empty script: the program starts and finds it spent.
      {"fifo_without_writer", folder + "/fifo", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoundedOptions o;
    o.env["PCCON_KEYS_FILE"] = c.path;
    o.limit = 20s;
    const BoundedResult r = run_bounded("pccon_sample", o);
    ASSERT_TRUE(r.status.has_value()) << "hangs";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_LT(r.peak_kib, 200 * 1024);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    if (c.status == 2) {
      EXPECT_TRUE(r.snapshots.empty());
    }
  }
}

// Started with standard error closed, a run's messages go nowhere: not into the dump,
// which would otherwise have been opened as descriptor 2.
TEST(StandardDescriptors, ClosedStandardErrorKeepsMessagesOutOfTheDump) {
  const std::string folder = pccon::testing::make_temporary_folder();
  const std::string dump = folder + "/dump.txt";
  pccon::testing::Environment env = pccon::testing::inherited({"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
  env["PCCON_DISPLAY"] = "headless";
  env["PCCON_KEYS_FILE"] = "-";  // a malformed item arrives after a snapshot
  env["PCCON_DUMP"] = dump;
  env["PCCON_PRINTER"] = "file:" + folder + "/printer";
  const pccon::testing::SpawnStrings envp(env);
  const std::string path = pccon::testing::program_path("pccon_sample");
  const pccon::testing::SpawnStrings argv(std::vector<std::string>{path});
  const std::string script = folder + "/keys";
  std::ofstream(script) << "x<snap><Bogus>";
  for (int closed : {1, 2}) {
    SCOPED_TRACE(closed);
    ::unlink(dump.c_str());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) {
      if (fd == closed) posix_spawn_file_actions_addclose(&actions, fd);
      else if (fd == 0) posix_spawn_file_actions_addopen(&actions, fd, script.c_str(), O_RDONLY, 0);
      else posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(pccon::testing::wait_child(pid).status(), 2);
    const std::string written = pccon::testing::read_whole_file(dump);
    EXPECT_EQ(pccon::testing::parse_snapshots(written).size(), 2u);
    EXPECT_EQ(written.find("pccon_sample:"), std::string::npos) << written;
  }
}

// An exception that the program does not expect ends it with a message and a status of
// its own, after the outputs are finished: never with an abort.
TEST(UnexpectedException, IsReportedNotAborted) {
  BoundedOptions o;
  o.args = {"throw"};
  o.keys = "x";
  const BoundedResult r = run_bounded("pccon_demo", o);
  EXPECT_EQ(r.status, 125) << r.err;
  EXPECT_NE(r.err.find("internal fault: \"nicht gefangen\""), std::string::npos) << r.err;
  ASSERT_EQ(r.snapshots.size(), 1u);
  EXPECT_EQ(r.snapshots[0].reason, "end");
}

}  // namespace
