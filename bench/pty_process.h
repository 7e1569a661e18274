// A program of the suite under a pseudo-terminal, for the benchmarks: the raw bytes it
// writes with the time each read brought them, its CPU time, and its end with resource
// use. Answers the display's device-attributes query as a terminal would, so the start-up
// probe ends at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/child_process.h"

namespace pccon::bench {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point at;
  std::string bytes;
};

struct PtyOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string directory;  // empty: the current one
  // The name the terminal gives when asked (XTVERSION); it decides what the display uses.
  std::string terminal_name = "XTerm(379)";
  // The user's default, sound on (see sound_settings); false: PCCON_SOUND=off.
  bool sound = true;
  // The device attributes it answers (4: sixel), and more answers to send before them
  // (to the kitty graphics query, the cell size in pixels).
  std::string attributes = "?62;22c";
  std::string more_answers;
  // The terminal's size.
  int columns = 80, rows = 25;
  // Whether the terminal answers the start-up queries it reads (a program that asks none,
  // such as cat writing the same bytes, is given no answers), and whether the program
  // finds the terminal in raw modes (no echo, no output processing: the modes the
  // display sets for itself) rather than the pseudo-terminal's own.
  bool answer = true;
  bool raw_modes = false;
};

// The settings of a run with sound on or off. With sound on and no audio device on this
// machine (no /dev/snd/pcm*), SDL's dummy driver stands in for one, which takes samples at a
// device's pace; an SDL_AUDIODRIVER of the environment is kept.
std::map<std::string, std::string> sound_settings(bool on);
// "sound on (dummy driver)", "sound on (default device)" or "sound off".
std::string sound_description(bool on);

class PtyProcess {
 public:
  PtyProcess(const std::string& program, const PtyOptions& options);

  Clock::time_point started() const { return started_; }
  // Reads output until `until`, or until `stop` returns true for the text read so far.
  template <class Stop>
  bool read_until(Clock::time_point until, Stop stop) {
    for (;;) {
      if (stop()) return true;
      if (!read_once(until)) return stop();
    }
  }
  void read_for(std::chrono::milliseconds time) {
    read_until(Clock::now() + time, [] { return false; });
  }
  void send(std::string_view bytes);
  // Changes the terminal's size, as a window resized by its user.
  void resize(int columns, int rows);
  // Everything written so far, and the reads it came in.
  const std::string& output() const { return output_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  // The text the program wrote so far with escape sequences and controls removed.
  std::string visible_text() const;
  // User and system CPU time used so far.
  std::chrono::microseconds cpu_time() const;
  // Waits for the end: exit status (128 + signal), and peak memory in KiB.
  std::optional<int> wait_exit(std::chrono::milliseconds limit, long* peak_kib = nullptr);
  pid_t pid() const { return child_.pid(); }

 private:
  bool read_once(Clock::time_point until);
  std::string terminal_name_;
  std::string attributes_, more_answers_;
  bool answer_ = true;
  Clock::time_point started_;
  testing::PtyChild child_;
  std::string output_;
  std::vector<Chunk> chunks_;
};

// CPU time used so far by a running process (all its threads).
std::chrono::microseconds process_cpu_time(pid_t pid);
// Times its threads were switched out so far (voluntarily or not): each wake-up counts one.
long process_wakeups(pid_t pid);
// Its threads now.
int process_threads(pid_t pid);
// True when a library whose file name contains `name` is mapped into it now.
bool maps_library(pid_t pid, std::string_view name);

// Writes the chunks' bytes to a pseudo-terminal of its own (of `columns` x `rows`) at the
// same times relative to the first (sleeping in between), in a child process, and returns
// that child's CPU time per wall second, from its schedstat as the program's: what it
// costs at least to put the same bytes out on the same timing.
double replay_cpu_share(const std::vector<Chunk>& chunks, int columns = 80, int rows = 25);
// CPU time of this process's threads so far, from their schedstat.
std::chrono::nanoseconds own_cpu_time();

// Runs `path` with `args` (no terminal, output to /dev/null) in `env` added to this
// process's environment, and waits for it: wall time in ms, peak memory in KiB, status.
struct SpawnResult {
  double ms = 0;
  long peak_kib = 0;
  int status = -1;
};
SpawnResult spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& directory = "/tmp");

// Removes escape sequences (CSI, OSC, DCS, two-byte ESC forms) and control bytes.
std::string strip_controls(std::string_view bytes);

// Bytes of the burst of writes from chunk `from_chunk` on, up to a pause of `quiet`.
std::size_t burst_bytes(const PtyProcess& p, std::size_t from_chunk,
                        std::chrono::milliseconds quiet);

// The trainer started in `trainer` taken to its menu: the bytes that draw the menu in place of
// the question, and those of a full repaint (the terminal grows and shrinks back, and the
// display draws the whole screen anew at 80 x 25).
struct MenuBytes {
  std::size_t menu_drawn = 0, repaint = 0;
};
MenuBytes trainer_to_menu(PtyProcess& trainer);

// Mean, median and a percentile of values.
struct Summary {
  double mean = 0, median = 0, p99 = 0, min = 0, max = 0;
};
Summary summarise(std::vector<double> values);

}  // namespace pccon::bench
