/*
 * Sets up problems and program runs for the trainer's tests and reads their results back. Some
 * helpers drive a Trainer object directly, while the run helpers start a program with a key script
 * and keep its snapshots. The rest turn tone logs and screen pixels into values a test can
 * compare.
 */
#include "trainer_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sstream>

#include "core/numbers.h"

namespace zahlwerk::testing {

// Replaces what is left of an earlier script. The lambda reaches the deque through this, so the
// object must not be copied or moved afterwards.
void TrainerOnConsole::script_random(std::vector<float> values) {
  randoms.assign(values.begin(), values.end());
  trainer.next_random = [this] {
    if (randoms.empty()) throw std::runtime_error("more random numbers asked for than scripted");
    const float r = randoms.front();
    randoms.pop_front();
    return r;
  };
}

std::string Problem::problem_row() const {
  return "     " + pccon::number_text(first) + " " + op + pccon::number_text(second) + "  = ";
}

std::string Problem::right_answer() const {
  std::string text = pccon::number_text(expected);
  // Only a leading blank goes; a minus sign in that place stays.
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

std::vector<Problem> problems_for_seed(unsigned seed,
                                       const std::vector<std::pair<int, int>>& draws) {
  // One trainer serves all the draws, so its generator and alternation state carry over and the
  // order of the pairs matters.
  TrainerOnConsole t;
  t.test->seed_random(seed);
  std::vector<Problem> problems;
  for (const auto& [kind, maximum] : draws) {
    t.trainer.menu_choice = static_cast<Integer>(kind);
    t.trainer.first_maximum = static_cast<Integer>(maximum);
    t.trainer.draw_problem();
    t.trainer.compute_expected();
    Problem p;
    p.first = t.trainer.first_operand;
    p.second = t.trainer.second_operand;
    p.op = t.trainer.operator_text;
    p.expected = t.trainer.expected_result;
    p.places = t.trainer.decimal_places().value_or(0);
    problems.push_back(p);
  }
  return problems;
}

TrainerRun run_program_at(const std::string& path, const std::string& keys, RunOptions options) {
  options.keys = keys;
  TrainerRun run;
  static_cast<RunResult&>(run) = pccon::testing::run_headless(path, options);
  for (const Snapshot& s : run.snapshots)
    if (s.reason == "snap") run.snaps.push_back(s);
  return run;
}

TrainerRun run_trainer(const std::string& keys, RunOptions options) {
  return run_program_at("zahlwerk", keys, std::move(options));
}

std::string choose_kind(int kind) {
  std::string keys = "n";
  // Kind 3 needs two steps down from entry 1, kind 1 none.
  for (int k = 1; k < kind; ++k) keys += "<Down>";
  return keys + "<Enter>";
}

int count_beeps(const std::vector<LoggedTone>& tones) {
  int n = 0;
  // The quotient is about 799.72, hence a tolerance instead of equality.
  for (const auto& t : tones) n += std::abs(t.frequency - 1193182.0 / 1492.0) < 0.01;
  return n;
}

int count_clicks(const std::vector<LoggedTone>& tones) {
  int n = 0;
  for (const auto& t : tones) n += t.frequency == 150 && t.duration == 3;
  return n;
}

std::string trimmed(const std::string& row) {
  const auto end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string{} : row.substr(0, end + 1);
}

std::string glyphs(std::string_view cp437) { return pccon::glyphs_as_utf8(cp437); }

std::vector<int> highlighted_entries(const Snapshot& s) {
  std::vector<int> found;
  for (int entry = 1; entry <= 7; ++entry) {
    // Entry 1 has its top edge at row 69, entry 7 at row 165.
    const int top = 16 * entry + 53;
    bool dotted = true, blank = true;
    for (int y : {top, top + 12}) {
      for (int x = 30; x <= 288; ++x) {
        const int expected = (x - 30) % 2 == 0 ? 1 : 0;
        if (s.pixel(x, y) != expected) dotted = false;
        if (s.pixel(x, y) != 0) blank = false;
      }
    }
    // The side columns count only against blank; the dot pattern is judged on the top and bottom
    // edges.
    for (int y = top; y <= top + 12; ++y)
      if (s.pixel(30, y) != 0 || s.pixel(289, y) != 0) blank = false;
    if (dotted) found.push_back(entry);
    else if (!blank) found.push_back(-entry);  // something half drawn or half erased
  }
  return found;
}

void write_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps CR LF and control bytes as given. The temporary stream closes at the end of
  // the statement, so the file is complete before a program reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace zahlwerk::testing
