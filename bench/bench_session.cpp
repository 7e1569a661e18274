// 6. The headless suite: whole scripted trainer sessions (addition up to 10, every problem
// answered right) of 1,000, 10,000 and 100,000 problems, start to end, the key script read
// from a file. The time should grow with the number of problems and the memory not at all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/child_process.h"
#include "testkit/headless_run.h"
#include "trainer_test_support.h"

using namespace std::chrono;

namespace {

struct Session {
  int count = 0;
  double seconds = 0;
  long peak_kib = 0;
  long ticks = 0;
  bool counted = false;
  int status = -1;
};

// The status line after `count` problems, at the next problem: the trainer starts its
// counts anew (at problem 1, no right answers yet) whenever its problem number would pass
// 999, so problem n shows number (n - 1) % 999 + 1 with (n - 1) % 999 right answers before it.
std::string expected_status(int count) {
  const int next = count + 1;
  char text[80];
  std::snprintf(text, sizeof text, "Aufgabe=%3d / Richtig=%3d / Falsch=  0", (next - 1) % 999 + 1,
                (next - 1) % 999);
  return text;
}

Session run(int count, const std::string& folder, bool keep) {
  const unsigned seed = 11;
  const std::string script = folder + "/keys-" + std::to_string(count) + ".txt";
  // The script is made in a child process of its own: the program is started by
  // posix_spawn, whose child shares this process's memory until it starts the program,
  // and the kernel counts that memory into the program's peak.
  const pid_t maker = ::fork();
  if (maker == 0) {
    std::vector<std::pair<int, int>> draws(static_cast<std::size_t>(count), {1, 10});
    const auto problems = zahlwerk::testing::problems_for_seed(seed, draws);
    std::ofstream out(script, std::ios::binary);
    out << zahlwerk::testing::choose_kind(1) << "10<Enter>10<Enter>";
    for (const auto& p : problems) out << p.right_answer() << "<Enter>";
    out << "<snap><Enter><Alt-X>x";
    out.close();
    ::_exit(out ? 0 : 1);
  }
  pccon::testing::wait_child(maker);
  pccon::testing::RunOptions options;
  options.env = {{"PCCON_KEYS_FILE", script}};
  options.seed = seed;
  const auto start = steady_clock::now();
  const auto r = pccon::testing::run_headless("zahlwerk", options);
  Session s;
  s.count = count;
  s.seconds = duration<double>(steady_clock::now() - start).count();
  s.peak_kib = r.peak_kib;
  s.status = r.status;
  if (!r.snapshots.empty()) {
    s.ticks = r.snapshots.front().tick;
    for (const auto& row : r.snapshots.front().text)
      s.counted |= row.find(expected_status(count)) != std::string::npos;
  }
  if (keep) std::printf("  the key script: %s\n", script.c_str());
  else std::remove(script.c_str());
  return s;
}

// Each session is measured by a fresh copy of this program (--one COUNT FOLDER), so that
// what an earlier session left in this process's memory is not counted into the next
// program's peak (posix_spawn's child shares this process's memory until it starts the
// program).
int one_session(int count, const std::string& folder, bool keep) {
  const Session s = run(count, folder, keep);
  std::printf("%d %.6f %ld %ld %d %d\n", s.count, s.seconds, s.peak_kib, s.ticks, s.status,
              s.counted ? 1 : 0);
  return 0;
}

Session measure(const char* self, int count, const std::string& folder) {
  pccon::testing::SpawnOptions o;
  o.args = {"--one", std::to_string(count), folder};
  o.env = pccon::testing::current_environment();
  o.output = folder + "/session.txt";
  pccon::testing::wait_child(pccon::testing::spawn_program(self, o));
  Session s;
  std::ifstream in(*o.output);
  int counted = 0;
  in >> s.count >> s.seconds >> s.peak_kib >> s.ticks >> s.status >> counted;
  s.counted = in && counted == 1;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--one") return one_session(std::atoi(argv[2]), argv[3], false);
  std::vector<int> counts = {1000, 10000, 100000};
  // One count alone; with "keep" its key script is kept in /tmp, to run it by hand.
  if (argc > 1) counts = {std::atoi(argv[1])};
  if (argc > 2 && std::string(argv[2]) == "keep") return one_session(counts[0], "/tmp", true);
  const std::string folder = pccon::testing::make_temporary_folder();
  std::printf("headless trainer sessions, the key script from a file\n");
  std::vector<Session> sessions;
  for (const int count : counts) {
    const Session s = measure(argv[0], count, folder);
    sessions.push_back(s);
    std::printf("  %6d problems: %.3f s (%.4f ms a problem), peak %ld KiB, virtual time %ld ticks, "
                "exit status %d, %s\n",
                count, s.seconds, s.count ? 1000 * s.seconds / s.count : 0.0, s.peak_kib, s.ticks,
                s.status, s.counted ? "the status line counts every problem" : "STATUS LINE NOT AS EXPECTED");
  }
  if (sessions.size() == 3) {
    const double ratio = sessions[2].seconds / sessions[1].seconds;
    const double memory = static_cast<double>(sessions[2].peak_kib) / static_cast<double>(sessions[1].peak_kib);
    std::printf("  100,000 against 10,000: %.1f x the time (goal within 11: %s), %.2f x the memory "
                "(goal flat, within 1.1: %s)\n",
                ratio, ratio <= 11 ? "met" : "NOT met", memory, memory <= 1.1 ? "met" : "NOT met");
  }
  bool ok = true;
  for (const auto& s : sessions) ok &= s.status == 0 && s.counted;
  return ok ? 0 : 1;
}
