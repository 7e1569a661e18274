// Shared helpers of the trainer's tests: a Trainer on a test console, runs of the real
// program, the problems a seed gives, and readers for tones and the screen.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "testkit/headless_run.h"
#include "testkit/test_console.h"
#include "trainer.h"

namespace zahlwerk::testing {

using pccon::testing::RunOptions;
using pccon::testing::RunResult;
using pccon::testing::Snapshot;

// A Trainer on a console with a virtual clock and a key script.
struct TrainerOnConsole {
  explicit TrainerOnConsole(const std::string& script = "") : test(script) {}
  pccon::testing::TestConsole test;
  Trainer trainer{test.console()};

  // Makes the trainer take its random numbers from `values`, in order; once they run
  // out the test fails.
  void script_random(std::vector<float> values);
  std::size_t random_left() const { return randoms.size(); }

  std::deque<float> randoms;
};

// One problem as the trainer poses it.
struct Problem {
  int first = 0, second = 0;
  std::string op;  // " + ", " - ", " * " or " / "
  float expected = 0;
  int places = 0;  // 0: no hint line

  // The row-19 text the trainer writes for it (before the answer).
  std::string problem_row() const;
  // The answer that is right, as typed.
  std::string right_answer() const;
};

// The problems the real program draws with PCCON_SEED=seed, one for each (kind,
// maximum), in order: the program takes random numbers for nothing else.
std::vector<Problem> problems_for_seed(unsigned seed,
                                       const std::vector<std::pair<int, int>>& draws);

// A run of the real trainer; `snaps` holds the snapshots the script asked for.
struct TrainerRun : RunResult {
  std::vector<Snapshot> snaps;
};
TrainerRun run_trainer(const std::string& keys, RunOptions options = {});
// The same for a program at `path`.
TrainerRun run_program_at(const std::string& path, const std::string& keys, RunOptions options = {});

// A key script that answers the question with N and picks menu entry `kind` from entry 1.
std::string choose_kind(int kind);

// One line of the tone log.
using pccon::testing::LoggedTone;
inline std::vector<LoggedTone> parse_tones(const std::string& log) {
  return pccon::testing::parse_tone_log(log);
}
int count_beeps(const std::vector<LoggedTone>& tones);
int count_clicks(const std::vector<LoggedTone>& tones);

// The text rows of a snapshot, right-trimmed.
std::string trimmed(const std::string& row);

// Converts code-page-437 text to the UTF-8 glyphs a snapshot shows.
std::string glyphs(std::string_view cp437);

// The menu entry (1..7) whose highlight box is drawn in a graphics snapshot, for each
// box found (none, one or more).
std::vector<int> highlighted_entries(const Snapshot& s);

// Writes `bytes` to a file.
void write_file(const std::string& path, const std::string& bytes);

}  // namespace zahlwerk::testing
