// Runs a program of the suite headless, as tests outside the project do, and reads
// back its snapshots, tone log and printer output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testkit/child_process.h"

namespace pccon::testing {

struct Snapshot {
  int number = 0;
  std::string reason;  // snap, exhausted or end
  long tick = 0;
  int mode = 0, width = 80, row = 1, column = 1, border = 0;
  std::vector<std::string> text;    // 25 rows, UTF-8, without the bars
  std::vector<std::string> attr;    // 25 rows of 2*width characters (text modes)
  std::vector<std::string> pixels;  // 200 rows of 320 digits (graphics mode)

  // Row r (1-based) of the text as UTF-8.
  const std::string& row_text(int r) const { return text.at(r - 1); }
  // Foreground and background digits of the cell at row, column (1-based).
  char fg(int r, int c) const { return attr.at(r - 1).at(2 * (c - 1)); }
  char bg(int r, int c) const { return attr.at(r - 1).at(2 * (c - 1) + 1); }
  int pixel(int x, int y) const { return pixels.at(y).at(x) - '0'; }
};

// One line of the tone log: start and duration in 1/32 tick, frequency in Hz.
struct LoggedTone {
  long start = 0;
  double frequency = 0;
  long duration = 0;
};
std::vector<LoggedTone> parse_tone_log(const std::string& log);

struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  std::vector<Snapshot> snapshots;
  std::string dump;     // the dump file as written
  std::string tones;    // the tone log
  std::string printed;  // the printer file's bytes
  long peak_kib = 0;    // the program's peak resident memory
  const Snapshot& last() const { return snapshots.at(snapshots.size() - 1); }
  std::vector<LoggedTone> logged_tones() const { return parse_tone_log(tones); }
};

struct RunOptions {
  std::vector<std::string> args;
  std::string keys;                          // PCCON_KEYS
  std::map<std::string, std::string> env;    // further variables
  std::string input;                         // standard input
  std::string directory;                     // working folder (empty: a fresh temporary one)
  bool printer_file = true;                  // PCCON_PRINTER=file:... in the temporary folder
  unsigned seed = 1;                         // PCCON_SEED
  std::string output_path;                   // standard output to this file instead
};

// `program` is the executable's name in the build's bin folder (zahlwerk, ...) or a path.
RunResult run_headless(const std::string& program, const RunOptions& options);

// Parses snapshots from a dump file's text.
std::vector<Snapshot> parse_snapshots(const std::string& dump);

// A fresh temporary folder, removed at the end of the test process.
std::string make_temporary_folder();

}  // namespace pccon::testing
