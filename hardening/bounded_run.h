// Runs a program of the suite headless with a time limit, as the hardening tests need: a
// run that hangs is ended and reported as such instead of holding the test up, and the
// program's own peak memory is measured.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/headless_run.h"

namespace pccon::hardening {

struct BoundedOptions {
  std::vector<std::string> args;
  std::string keys;                        // PCCON_KEYS
  std::map<std::string, std::string> env;  // further variables, over the defaults
  std::vector<std::string> unset;          // variables of the defaults left out
  // A command that runs the program (such as prlimit and its options): the program's
  // path and arguments follow its own.
  std::vector<std::string> runner;
  std::string directory;                   // working folder (empty: a fresh temporary one)
  std::string input = "/dev/null";         // opened as standard input
  std::chrono::milliseconds limit{60'000};
};

struct BoundedResult {
  std::optional<int> status;  // exit status, 128 + signal; none when it ran out of time
  long peak_kib = 0;          // the program's own peak resident memory
  std::chrono::milliseconds took{0};
  std::string err;
  std::vector<testing::Snapshot> snapshots;
  std::string printed;  // the printer file, when the printer was left at its default
};

// `program` is a name in the build's bin folder. Defaults: headless, seed 1, the
// snapshots and the printer in a scratch folder; PCCON_KEYS unless the environment
// given names PCCON_KEYS_FILE.
BoundedResult run_bounded(const std::string& program, const BoundedOptions& options);

}  // namespace pccon::hardening
