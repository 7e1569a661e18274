/*
 * Starts programs as children in two ways and reports how they end. spawn_program uses posix_spawn
 * with files as standard streams, while PtyChild forks and sets up a session and pseudo-terminal
 * before exec. Both build the path, argument and environment arrays with the same helpers and give
 * the child default signals and an empty signal mask. Ends are collected with wait4 as Ended
 * values. A child can be reaped only once, so PtyChild records in ended_ or reaped_elsewhere_ that
 * it must not wait for that pid again.
 */
#include "testkit/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pccon::testing {

std::string bin_dir() { return PCCON_BIN_DIR; }

std::string program_path(const std::string& program) {
  return program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
}

Environment current_environment() {
  Environment env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    // The split is at the first equals sign, so "A=b=c" gives A the value "b=c". Should a name
    // occur twice, emplace keeps the first.
    env.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
  }
  return env;
}

Environment environment_without_settings() {
  Environment env = current_environment();
  std::erase_if(env, [](const auto& entry) { return entry.first.starts_with("PCCON_"); });
  return env;
}

Environment inherited(std::initializer_list<const char*> names) {
  Environment env;
  // A variable that is set but empty is kept with an empty value; only unset ones are left out.
  for (const char* name : names)
    if (const char* value = std::getenv(name)) env[name] = value;
  return env;
}

SpawnStrings::SpawnStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
  // The pointers are taken only after the strings have reached their final place. Short strings
  // may store their characters inside the string object, so changing or moving strings_ later
  // would leave pointers_ dangling.
  for (auto& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

namespace {

std::vector<std::string> as_strings(const Environment& env) {
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  return strings;
}

std::vector<std::string> argument_strings(const std::string& path,
                                          const std::vector<std::string>& args) {
  std::vector<std::string> strings{path};
  strings.insert(strings.end(), args.begin(), args.end());
  return strings;
}

// In a child between fork and exec: the signal settings of a fresh process, not the
// test runner's.
void default_signals() {
  // Exec resets handlers by itself but keeps ignored signals ignored, and it keeps the signal
  // mask, so both are reset here. The calls for SIGKILL and SIGSTOP fail, which changes nothing.
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

SpawnStrings::SpawnStrings(const Environment& env) : SpawnStrings(as_strings(env)) {}

int exit_code(int wait_status) {
  // A program that returns 3 gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

Ended wait_child(pid_t pid) {
  int status = 0;
  rusage usage{};
  pid_t got;
  while ((got = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  // When there is no such child to wait for, the wait status is -1, which exit_code turns into 128
  // + 127 = 255 on Linux.
  if (got != pid) return Ended{-1, 0};
  return Ended{status, usage.ru_maxrss};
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
  // The thread holds its own reference, so the mutex and the result outlive this function when the
  // deadline passes and the thread is detached.
  auto shared = std::make_shared<Shared>();
  std::thread waiter([pid, shared] {
    const Ended end = wait_child(pid);
    std::lock_guard lock(shared->mutex);
    shared->ended = end;
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared->mutex);
  // The predicate is tested under the lock before sleeping, so an end that came before this call
  // is not missed.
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

pid_t spawn_program(const std::string& program, const SpawnOptions& options) {
  const std::string path = program_path(program);
  const SpawnStrings argv(argument_strings(path, options.args));
  const SpawnStrings envp(options.env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) posix_spawn_file_actions_addopen(&actions, 0, options.input->c_str(), O_RDONLY, 0);
  if (options.output)
    posix_spawn_file_actions_addopen(&actions, 1, options.output->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (options.errors)
    posix_spawn_file_actions_addopen(&actions, 2, options.errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Added after the opens, and actions run in order: relative stream paths refer to this process's
  // folder, not to options.directory.
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags posix_spawn would ignore the two signal sets above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  return pid;
}

int run_to_end(const std::string& program, const SpawnOptions& options) {
  return wait_child(spawn_program(program, options)).status();
}

PtyPair open_pty(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  PtyPair pair;
  if (::openpty(&pair.master, &pair.slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  return pair;
}

PtyChild::PtyChild(const std::string& program, const PtyOptions& options) {
  const PtyPair pty = open_pty(options.columns, options.rows);
  master_ = pty.master;
  // The modes are set before the fork, so the program cannot start under the old ones.
  // initial_modes_ is read afterwards and therefore holds the raw modes if they were asked for.
  if (options.raw_modes) {
    termios raw{};
    ::tcgetattr(pty.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(pty.slave, TCSANOW, &raw);
  }
  ::tcgetattr(pty.slave, &initial_modes_);
  int error_fds[2] = {-1, -1};
  // A constructor that throws gets no destructor call, so both terminal ends must be closed by
  // hand here and after a failed fork.
  if (options.errors == PtyOptions::Errors::pipe && ::pipe(error_fds) != 0) {
    ::close(pty.master);
    ::close(pty.slave);
    throw std::runtime_error("pipe failed");
  }
  // Everything the child needs is made before the fork.
  const std::string path = program_path(program);
  const SpawnStrings argv(argument_strings(path, options.args));
  const SpawnStrings envp(options.env);

  // The child has only the forking thread. A heap lock held by another thread at this moment would
  // never be released there, so the child's branch must not allocate.
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(pty.master);
    ::close(pty.slave);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::setsid();
    // Only a session leader can take a controlling terminal, so this must follow setsid.
    if (options.controlling) ::ioctl(pty.slave, TIOCSCTTY, 0);
    int errors = pty.slave;
    if (options.errors == PtyOptions::Errors::pipe) errors = error_fds[1];
    if (options.errors == PtyOptions::Errors::file)
      errors = ::open(options.errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(pty.slave, 0);
    ::dup2(pty.slave, 1);
    ::dup2(errors, 2);
    // A descriptor numbered 0 to 2 is now one of the standard streams and has to stay open.
    if (pty.slave > 2) ::close(pty.slave);
    if (errors > 2 && errors != pty.slave) ::close(errors);
    // The parent's ends are closed here too: a copy of the master left in the child would keep the
    // terminal from hanging up when the parent closes its own.
    if (error_fds[0] >= 0) ::close(error_fds[0]);
    ::close(pty.master);
    default_signals();
    // A missing folder shows up as exit code 126 and a failed exec as 127; the constructor itself
    // does not throw for either. _exit skips the exit handlers and stream buffers copied from the
    // parent.
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // A reader of the pipe sees its end only when no write end is open, so the parent's copy must
  // go.
  if (error_fds[1] >= 0) ::close(error_fds[1]);
  error_pipe_ = error_fds[0];
  if (options.keep_slave) slave_ = pty.slave;
  else ::close(pty.slave);
}

PtyChild::~PtyChild() {
  if (!ended_ && pid_ > 0) {
    // Collects a child that has already ended, so that the kill below is left out for it.
    reap(false);
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      // After a timeout in wait_until a detached thread is already waiting for this pid, and a
      // second wait would compete with it.
      if (!reaped_elsewhere_) reap(true);
    }
  }
  close_master();
  close_error_pipe();
  if (slave_ >= 0) ::close(slave_);
}

void PtyChild::close_master() {
  if (master_ >= 0) ::close(master_);
  // The -1 makes a second call harmless and lets send stop at once.
  master_ = -1;
}

void PtyChild::close_error_pipe() {
  if (error_pipe_ >= 0) ::close(error_pipe_);
  error_pipe_ = -1;
}

void PtyChild::send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Happens only if the master was made non-blocking. Each round waits up to 50 ms for room and
    // then tries again, with no limit on the number of rounds.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 50);
      continue;
    }
    // On any other failure the remaining bytes are dropped without a report.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyChild::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

std::optional<Ended> PtyChild::reap(bool block) {
  if (ended_ || reaped_elsewhere_ || pid_ <= 0) return ended_;
  if (block) {
    ended_ = wait_child(pid_);
    return ended_;
  }
  int status = 0;
  rusage usage{};
  pid_t got;
  // With WNOHANG, wait4 returns 0 while the child still runs, so ended_ stays empty and a later
  // call can try again.
  while ((got = ::wait4(pid_, &status, WNOHANG, &usage)) < 0 && errno == EINTR) {
  }
  if (got == pid_) ended_ = Ended{status, usage.ru_maxrss};
  return ended_;
}

std::optional<Ended> PtyChild::wait_until(std::chrono::steady_clock::time_point deadline) {
  if (ended_ || reaped_elsewhere_ || pid_ <= 0) return ended_;
  ended_ = wait_for_child(pid_, deadline);
  // From here on the detached thread does the reaping. ended_ stays empty for good, and later
  // calls of reap and wait_until return none at once.
  if (!ended_) reaped_elsewhere_ = true;
  return ended_;
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pccon::testing
