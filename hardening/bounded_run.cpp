/*
 * Starts a child with an environment built from a short list of defaults rather than the caller's
 * own, waits for it up to a deadline, then gathers its results from files in a scratch folder.
 */
#include "bounded_run.h"

#include <signal.h>

#include <cstdlib>
#include <utility>

#include "testkit/child_process.h"

namespace pccon::hardening {

BoundedResult run_bounded(const std::string& program, const BoundedOptions& options) {
  using namespace pccon::testing;
  const std::string scratch = make_temporary_folder();
  SpawnOptions spawn;
  spawn.args = options.args;
  spawn.directory = options.directory.empty() ? make_temporary_folder() : options.directory;
  spawn.env = inherited({"ASAN_OPTIONS", "UBSAN_OPTIONS"});
  spawn.env["PATH"] = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  spawn.env["HOME"] = scratch;
  spawn.env["LANG"] = "C.UTF-8";
  spawn.env["PCCON_DISPLAY"] = "headless";
  spawn.env["PCCON_SEED"] = "1";
  spawn.env["PCCON_KEYS"] = options.keys;
  spawn.env["PCCON_DUMP"] = scratch + "/dump.txt";
  spawn.env["PCCON_PRINTER"] = "file:" + scratch + "/printer.bin";
  // Later steps win: options.env replaces defaults, and unset then removes a name even if
  // options.env has just set it.
  for (const auto& [k, v] : options.env) spawn.env[k] = v;
  for (const auto& name : options.unset) spawn.env.erase(name);
  if (options.env.count("PCCON_KEYS_FILE") && !options.env.count("PCCON_KEYS"))
    spawn.env.erase("PCCON_KEYS");
  spawn.input = options.input;
  spawn.errors = scratch + "/stderr.txt";

  const auto start = std::chrono::steady_clock::now();
  if (!options.runner.empty()) {
    spawn.args.insert(spawn.args.begin(), program_path(program));
    // Inserted before the path just placed, so runner {prlimit, --fsize=2000, --} with argument /G
    // yields --fsize=2000 -- path /G.
    spawn.args.insert(spawn.args.begin(), options.runner.begin() + 1, options.runner.end());
  }
  const pid_t pid = spawn_program(options.runner.empty() ? program : options.runner.front(), spawn);
  BoundedResult r;
  // The limit counts from before the spawn; on a time-out status stays empty and peak_kib 0.
  if (const auto ended = wait_for_child(pid, start + options.limit)) {
    r.status = ended->status();
    r.peak_kib = ended->peak_kib;
  } else {
    ::kill(pid, SIGKILL);  // the waiting thread reaps it
  }
  r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  r.err = read_whole_file(*spawn.errors);
  // Reads the default path, so a dump redirected through options.env is not parsed here.
  r.snapshots = parse_snapshots(read_whole_file(scratch + "/dump.txt"));
  r.printed = read_whole_file(scratch + "/printer.bin");
  return r;
}

}  // namespace pccon::hardening
