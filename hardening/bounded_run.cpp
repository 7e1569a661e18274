#include "bounded_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pccon::hardening {

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int exit_code(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

std::optional<Ended> wait_for_child(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // A thread of its own waits in the kernel for the child's end; this one sleeps until
  // then or the deadline. (A pidfd would do without the thread, but valgrind does not
  // know pidfd_open.)
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Ended> ended;
  };
  auto shared = std::make_shared<Shared>();
  std::thread waiter([pid, shared] {
    int status = 0;
    rusage usage{};
    pid_t got;
    while ((got = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(shared->mutex);
    if (got == pid) shared->ended = Ended{status, usage.ru_maxrss};
    else shared->ended = Ended{-1, 0};
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  const bool ended = shared->changed.wait_until(lock, deadline, [&] { return shared->ended.has_value(); });
  lock.unlock();
  if (ended) {
    waiter.join();
    return shared->ended;
  }
  // Out of time: the caller ends the child, and the thread reaps it.
  waiter.detach();
  return std::nullopt;
}

BoundedResult run_bounded(const std::string& program, const BoundedOptions& options) {
  const std::string scratch = testing::make_temporary_folder();
  const std::string folder = options.directory.empty() ? testing::make_temporary_folder()
                                                       : options.directory;
  const std::string path = std::string(PCCON_BIN_DIR) + "/" + program;
  std::map<std::string, std::string> settings = {
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", scratch},
      {"LANG", "C.UTF-8"},
      {"PCCON_DISPLAY", "headless"},
      {"PCCON_SEED", "1"},
      {"PCCON_KEYS", options.keys},
      {"PCCON_DUMP", scratch + "/dump.txt"},
      {"PCCON_PRINTER", "file:" + scratch + "/printer.bin"},
  };
  if (const char* asan = std::getenv("ASAN_OPTIONS")) settings["ASAN_OPTIONS"] = asan;
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) settings["UBSAN_OPTIONS"] = ubsan;
  for (const auto& [k, v] : options.env) settings[k] = v;
  if (options.env.count("PCCON_KEYS_FILE") && !options.env.count("PCCON_KEYS"))
    settings.erase("PCCON_KEYS");
  std::vector<std::string> env;
  for (const auto& [k, v] : settings) env.push_back(k + "=" + v);
  const pccon::testing::SpawnStrings envp(std::move(env));
  std::vector<std::string> arguments{path};
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());
  const pccon::testing::SpawnStrings argv(std::move(arguments));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, options.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch + "/stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));

  BoundedResult r;
  if (const auto ended = wait_for_child(pid, start + options.limit)) {
    r.status = exit_code(ended->wait_status);
    r.peak_kib = ended->peak_kib;
  } else {
    ::kill(pid, SIGKILL);  // the waiting thread reaps it
  }
  r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  r.err = read_whole_file(scratch + "/stderr.txt");
  r.snapshots = testing::parse_snapshots(read_whole_file(scratch + "/dump.txt"));
  r.printed = read_whole_file(scratch + "/printer.bin");
  return r;
}

}  // namespace pccon::hardening
