// 6. The headless suite: a whole scripted trainer session of 1000 problems (addition up
// to 10, each answered right), start to end.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/headless_run.h"
#include "trainer_test_support.h"

using namespace std::chrono;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const unsigned seed = 11;
  std::vector<std::pair<int, int>> draws(static_cast<std::size_t>(count), {1, 10});
  const auto problems = zahlwerk::testing::problems_for_seed(seed, draws);
  std::string keys = zahlwerk::testing::choose_kind(1) + "10<Enter>10<Enter>";
  for (const auto& p : problems) keys += p.right_answer() + "<Enter>";
  keys += "<snap><Enter><Alt-X>x";
  pccon::testing::RunOptions options;
  options.keys = keys;
  options.seed = seed;
  const auto start = steady_clock::now();
  const auto r = pccon::testing::run_headless("zahlwerk", options);
  const double took = duration<double>(steady_clock::now() - start).count();
  // The trainer counts anew after problem 999: the status line then shows the count since.
  const std::string number = std::to_string(count > 999 ? count - 999 : count);
  const std::string expected = "Richtig=" + std::string(3 - number.size(), ' ') + number + " / Falsch=  0";
  bool all_right = false;
  if (!r.snapshots.empty())
    for (const auto& row : r.snapshots.front().text) all_right |= row.find(expected) != std::string::npos;
  if (argc > 2 && !r.snapshots.empty())  // the screen at the end, to check by eye
    for (const auto& row : r.snapshots.front().text) std::printf("|%s|\n", row.c_str());
  std::printf("headless trainer session: %d problems answered, exit status %d, %s\n", count, r.status,
              all_right ? "all counted right" : "COUNT NOT FOUND on the screen");
  std::printf("  wall time %.3f s (%.3f ms a problem), virtual time %ld ticks (%.0f s)\n", took,
              1000 * took / count, r.snapshots.empty() ? 0L : r.snapshots.front().tick,
              r.snapshots.empty() ? 0.0 : static_cast<double>(r.snapshots.front().tick) / 18.2064819);
  return r.status == 0 && all_right ? 0 : 1;
}
