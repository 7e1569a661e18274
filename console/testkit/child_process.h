// Starting the suite's programs (and other tools) as child processes, for the tests, the
// hardening runs and the benchmarks: with posix_spawn and their standard streams on files,
// or under a pseudo-terminal of their own; waiting for their end with a time limit and
// their peak memory. No test framework here, so the benchmarks link it too.
//
//   SpawnOptions o;
//   o.args = {"/G"};
//   o.env = environment_without_settings();
//   o.errors = folder + "/stderr.txt";
//   const Ended end = wait_child(spawn_program("zodivevi", o));
//
//   PtyChild child("zahlwerk", pty_options);
//   child.send("n");
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pccon::testing {

// The build's bin folder, and where `program` is: a name there, or the path as given.
std::string bin_dir();
std::string program_path(const std::string& program);

// A child's environment, by name.
using Environment = std::map<std::string, std::string>;
// This process's environment, whole, or without the PCCON_ settings (a test's own
// settings must not reach the program it starts).
Environment current_environment();
Environment environment_without_settings();
// The variables of this process's environment among `names` that are set.
Environment inherited(std::initializer_list<const char*> names);

// Strings as the null-ended array of pointers that posix_spawn and execve take.
class SpawnStrings {
 public:
  explicit SpawnStrings(std::vector<std::string> strings);
  explicit SpawnStrings(const Environment& env);
  SpawnStrings(const SpawnStrings&) = delete;
  SpawnStrings& operator=(const SpawnStrings&) = delete;
  char* const* data() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// The status as a shell gives it: the exit code, or 128 + the signal that ended it.
int exit_code(int wait_status);

struct Ended {
  int wait_status = 0;
  long peak_kib = 0;  // the child's own peak resident memory
  int status() const { return exit_code(wait_status); }
};
// Waits for a child's end (retrying after signals).
Ended wait_child(pid_t pid);
// Waits at most until `deadline`, sleeping in the kernel meanwhile; none when the
// deadline came first. Then a thread of its own reaps the child whenever it ends: the
// caller only ends it (kill), and must not wait for it again.
std::optional<Ended> wait_for_child(pid_t pid, std::chrono::steady_clock::time_point deadline);

// --- a program with its standard streams on files

struct SpawnOptions {
  std::vector<std::string> args;  // after the program's path
  Environment env;                // the whole environment
  std::string directory;          // the working folder; empty: this process's
  // Files for standard input, output and error (output files are created or emptied);
  // none: this process's own.
  std::optional<std::string> input = "/dev/null";
  std::optional<std::string> output = "/dev/null";
  std::optional<std::string> errors = "/dev/null";
};

// Starts `program` (as program_path finds it) with the signal settings a shell gives, all
// at their defaults. Throws std::runtime_error when it cannot be started.
pid_t spawn_program(const std::string& program, const SpawnOptions& options);
// Starts it and waits for its end: exit_code of its end.
int run_to_end(const std::string& program, const SpawnOptions& options);

// --- a program under a pseudo-terminal

// A pseudo-terminal's two ends, of `columns` x `rows`. Throws when none can be had.
struct PtyPair {
  int master = -1;
  int slave = -1;
};
PtyPair open_pty(int columns, int rows);

struct PtyOptions {
  std::vector<std::string> args;
  Environment env;        // the whole environment
  std::string directory;  // the working folder; empty: this process's
  int columns = 80;
  int rows = 25;
  // The terminal becomes the program's controlling terminal: closing the master then
  // sends it the hang-up signal. Without, it learns of it only from failing reads.
  bool controlling = true;
  // Where standard error goes: the terminal, a pipe (read with error_pipe()), or a file.
  enum class Errors { terminal, pipe, file };
  Errors errors = Errors::file;
  std::string errors_file = "/dev/null";
  // Keeps the slave end open here, so that the terminal and its modes outlive the program.
  bool keep_slave = false;
  // The program finds the terminal in raw modes (cfmakeraw: no line editing, echo or
  // output processing) rather than in the pseudo-terminal's own.
  bool raw_modes = false;
};

class PtyChild {
 public:
  // Starts `program` (as program_path finds it) on the slave end, in a session of its own.
  PtyChild(const std::string& program, const PtyOptions& options);
  // A child still running is killed and reaped.
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  int slave() const { return slave_; }         // -1 unless kept
  int error_pipe() const { return error_pipe_; }  // -1 unless asked for
  void close_master();
  void close_error_pipe();

  // Writes all of `bytes` to the master end, as a terminal sends typed keys.
  void send(std::string_view bytes);
  // Changes the terminal's size; the kernel tells the program.
  void resize(int columns, int rows);

  // The end, once the child has ended: `block` waits for it.
  std::optional<Ended> reap(bool block);
  // Waits at most until `deadline` (see wait_for_child).
  std::optional<Ended> wait_until(std::chrono::steady_clock::time_point deadline);
  const std::optional<Ended>& ended() const { return ended_; }
  // The terminal's modes as they were before the program started.
  const termios& initial_modes() const { return initial_modes_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int error_pipe_ = -1;
  termios initial_modes_{};
  std::optional<Ended> ended_;
  bool reaped_elsewhere_ = false;  // a thread of wait_for_child reaps it
};

// Reads a whole file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);

}  // namespace pccon::testing
