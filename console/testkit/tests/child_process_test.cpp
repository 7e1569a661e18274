// The child-process harness the tests, hardening runs and benchmarks start programs with:
// what a spawned child gets (arguments, exactly its environment, folder, streams, signal
// settings), the time limit, and a child under a pseudo-terminal.
#include "testkit/child_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "testkit/headless_run.h"

namespace pccon::testing {
namespace {

using namespace std::chrono_literals;

// Everything read from `fd` until `until` or until `enough` stands in it.
std::string read_until(int fd, const std::string& enough, std::chrono::milliseconds time = 5s) {
  // Searching the whole text each time finds a word that came split over two reads. On a timeout
  // the caller gets what there is, and its own check fails.
  std::string text;
  const auto until = std::chrono::steady_clock::now() + time;
  while (text.find(enough) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 50 ms brings the loop back to its deadline even when nothing arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

SpawnOptions shell(const std::string& script, const std::string& folder) {
  SpawnOptions o;
  // After -c and the script, sh takes the next word as $0 and the one after as $1, so "$1" is
  // "second word".
  o.args = {"-c", script, "shell", "second word"};
  o.env = {{"PATH", "/usr/bin:/bin"}, {"ONLY", "this"}};
  o.directory = folder;
  o.output = folder + "/out.txt";
  o.errors = folder + "/err.txt";
  return o;
}

TEST(SpawnProgram, GivesTheChildItsArgumentsEnvironmentFolderAndStreams) {
  const std::string folder = make_temporary_folder();
  SpawnOptions o = shell("echo \"$1\"; pwd; env | sort; read line; echo \"[$line]\" >&2; exit 3", folder);
  o.input = folder + "/in.txt";
  // The temporary stream closes here, so the line is in the file before the child opens it.
  std::ofstream(*o.input) << "typed\n";
  EXPECT_EQ(run_to_end("/bin/sh", o), 3);
  const std::string out = read_whole_file(*o.output);
  EXPECT_TRUE(out.starts_with("second word\n" + folder + "\n")) << out;
  // Exactly the environment given (the shell adds its PWD, SHLVL and _ only).
  EXPECT_NE(out.find("ONLY=this\n"), std::string::npos) << out;
  // HOME was not in the given environment; finding it would mean that the test process's own
  // variables had leaked through.
  EXPECT_EQ(out.find("HOME="), std::string::npos) << out;
  EXPECT_EQ(read_whole_file(*o.errors), "[typed]\n");
}

TEST(SpawnProgram, TheChildHasTheSignalSettingsOfAFreshProcess) {
  const std::string folder = make_temporary_folder();
  // An ignored signal stays ignored across exec. A child that inherited this would outlive its own
  // kill and exit with 0; with the default restored it dies of SIGHUP, which is reported as 128 +
  // 1 = 129.
  struct sigaction ignore{}, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  const int status = run_to_end("/bin/sh", shell("kill -HUP $$; exit 0", folder));
  ::sigaction(SIGHUP, &before, nullptr);
  EXPECT_EQ(status, 128 + SIGHUP);
}

TEST(SpawnProgram, AProgramThatCannotStartThrows) {
  EXPECT_THROW(spawn_program("/nonexistent/program", SpawnOptions{}), std::runtime_error);
}

TEST(SpawnProgram, NamesAreFoundInTheBinFolderAndPathsTakenAsThey) {
  EXPECT_EQ(program_path("zahlwerk"), bin_dir() + "/zahlwerk");
  EXPECT_EQ(program_path("/bin/sh"), "/bin/sh");
  EXPECT_EQ(program_path("./tool"), "./tool");
}

TEST(WaitForChild, EndsAtTheDeadlineAndTheChildIsStillReaped) {
  const std::string folder = make_temporary_folder();
  // exec puts sleep in the shell's place, so the SIGKILL below reaches sleep itself and leaves no
  // orphan behind.
  const pid_t slow = spawn_program("/bin/sh", shell("exec sleep 30", folder));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_child(slow, start + 200ms).has_value());
  // A wide margin for slow machines, yet far below the 30 seconds a wait for the child's end would
  // take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ::kill(slow, SIGKILL);
  const pid_t quick = spawn_program("/bin/sh", shell("exit 7", folder));
  const auto ended = wait_for_child(quick, std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->status(), 7);
  EXPECT_GT(ended->peak_kib, 0);
}

TEST(EnvironmentWithoutSettings, LeavesOutTheTestsOwnSettings) {
  ::setenv("PCCON_DISPLAY", "window", 1);
  const Environment env = environment_without_settings();
  ::unsetenv("PCCON_DISPLAY");
  EXPECT_EQ(env.count("PCCON_DISPLAY"), 0u);
  // PATH has to pass through, but the test also holds where it is not set.
  EXPECT_EQ(env.count("PATH"), std::getenv("PATH") ? 1u : 0u);
}

TEST(PtyChild, RunsTheProgramOnItsOwnControllingTerminal) {
  const std::string folder = make_temporary_folder();
  PtyOptions o;
  // The script stops at read until the test has sent a line, so what comes before and after it can
  // be checked apart. The final sleep keeps the program alive for the reap check.
  o.args = {"-c", "stty size; tty -s && echo on-a-tty; read line; echo oops >&2; "
                  "echo \"got $line\"; exec sleep 30"};
  o.env = {{"PATH", "/usr/bin:/bin"}};
  o.columns = 100;
  o.rows = 30;
  o.errors_file = folder + "/err.txt";
  {
    PtyChild child("/bin/sh", o);
    // stty prints rows first, hence "30 100"; it runs before the marker is echoed, so the size is
    // in the text once the marker is.
    EXPECT_NE(read_until(child.master(), "on-a-tty").find("30 100"), std::string::npos);
    // A terminal's Enter key sends a carriage return, which the line settings turn into the
    // newline read waits for.
    child.send("hello\r");
    // The terminal echoes "hello" by itself; "got hello" can come only from the program.
    EXPECT_NE(read_until(child.master(), "got hello").find("got hello"), std::string::npos);
    EXPECT_TRUE(child.initial_modes().c_lflag & ECHO) << "the terminal's modes before the program";
    EXPECT_FALSE(child.reap(false).has_value()) << "still sleeping";
  }  // ended and reaped here
  // Read after the block, when the child is gone and its error output complete.
  EXPECT_EQ(read_whole_file(o.errors_file), "oops\n");
}

TEST(PtyChild, ClosingTheMasterHangsUpAControlledProgram) {
  for (const bool controlling : {true, false}) {
    PtyOptions o;
    o.args = {"-c", "echo ready; exec sleep 30"};
    o.env = {{"PATH", "/usr/bin:/bin"}};
    o.controlling = controlling;
    PtyChild child("/bin/sh", o);
    // Waits until the program is running on the terminal, so that the hang-up does not come during
    // its start.
    read_until(child.master(), "ready");
    child.close_master();
    // The case without a controlling terminal has to sit out its whole time, so it gets 500 ms;
    // the other returns as soon as the child ends.
    const auto ended = child.wait_until(std::chrono::steady_clock::now() + (controlling ? 10s : 500ms));
    if (controlling) {
      ASSERT_TRUE(ended.has_value());
      EXPECT_EQ(ended->status(), 128 + SIGHUP);
    } else {
      EXPECT_FALSE(ended.has_value()) << "no hang-up without a controlling terminal";
    }
  }
}

}  // namespace
}  // namespace pccon::testing
