#include "printers/printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include "core/cp437.h"
#include "core/errors.h"
#include "core/quoting.h"
#include "core/settings.h"
#include "core/stop_request.h"

extern char** environ;

namespace pccon {

namespace {

int error_for_write_failure(int err) {
  return err == ENOSPC || err == EDQUOT ? out_of_paper : device_io_error;
}

using SteadyClock = std::chrono::steady_clock;

int milliseconds_until(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 1 << 30));
}

// Ends the program when a stop request (Ctrl+C, a terminating signal) has come.
void act_on_stop_request() {
  if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
}

// Waits until `fd` has one of `events` or `wait_ms` have passed, and ends the program at
// once when a stop request comes meanwhile (or had come before).
void wait_for(int fd, short events, int wait_ms) {
  act_on_stop_request();
  pollfd p[2] = {{fd, events, 0}, {stop_request_descriptor(), POLLIN, 0}};
  ::poll(p, p[1].fd >= 0 ? 2 : 1, wait_ms);
  act_on_stop_request();
}

bool is_fifo(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Opens `path` for writing without waiting. A FIFO that no one reads yet is waited for
// until `deadline` (its opening by a reader is watched with inotify), then error 24.
int open_for_printing(const std::string& path, int flags, SteadyClock::time_point deadline,
                      const std::string& what) {
  flags |= O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd >= 0 || errno != ENXIO || !is_fifo(path)) return fd;
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch >= 0 && ::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_DELETE_SELF) < 0) {
    ::close(watch);
    return -1;
  }
  for (;;) {
    fd = ::open(path.c_str(), flags, 0644);
    if (fd >= 0 || errno != ENXIO) break;
    const int wait = milliseconds_until(deadline);
    if (wait <= 0 || watch < 0) {
      if (watch >= 0) ::close(watch);
      throw ConsoleError(device_timeout, what + " " + quote_value(path) + ": no one reads it");
    }
    try {
      wait_for(watch, POLLIN, wait);
    } catch (...) {
      ::close(watch);
      throw;
    }
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  const int err = errno;
  if (watch >= 0) ::close(watch);
  errno = err;
  return fd;
}

// Writes all of `bytes` to a descriptor opened without waiting; a destination that takes
// none of them until `deadline` is a time-out (error 24). Returns the errno of a failed
// write, 0 when all went out.
int write_within(int fd, std::string_view bytes, SteadyClock::time_point deadline,
                 const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int err = n < 0 ? errno : ENOSPC;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) return err;
    const int wait = milliseconds_until(deadline);
    if (wait <= 0) throw ConsoleError(device_timeout, what);
    wait_for(fd, POLLOUT, wait);
  }
  return 0;
}

// Appends to a file: the bytes unchanged. A FIFO is a destination like a device: it may
// take no bytes (or have no reader) for the answer time.
class FilePrinter final : public PrinterPort {
 public:
  FilePrinter(std::string path, std::chrono::milliseconds answer_time)
      : path_(std::move(path)), answer_time_(answer_time) {}
  ~FilePrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(std::string_view bytes) override {
    const std::string what = "printer file " + quote_value(path_);
    const auto deadline = SteadyClock::now() + answer_time_;
    if (fd_ < 0) {
      fd_ = open_for_printing(path_, O_APPEND | O_CREAT, deadline, "printer file");
      if (fd_ < 0) {
        const int err = errno;
        throw ConsoleError(error_for_write_failure(err), what + ": " + std::strerror(err));
      }
    }
    if (const int err = write_within(fd_, bytes, deadline, what); err != 0)
      throw ConsoleError(error_for_write_failure(err), what + ": " + std::strerror(err));
  }

 private:
  std::string path_;
  std::chrono::milliseconds answer_time_;
  int fd_ = -1;
};

// A printer device: its status is asked where the device can tell it, and a device
// that takes no bytes in time is a time-out.
class DevicePrinter final : public PrinterPort {
 public:
  DevicePrinter(std::string path, std::chrono::milliseconds answer_time)
      : path_(std::move(path)), answer_time_(answer_time) {}
  ~DevicePrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(std::string_view bytes) override {
    const std::string what = "printer device " + quote_value(path_);
    const auto deadline = SteadyClock::now() + answer_time_;
    if (fd_ < 0) {
      fd_ = open_for_printing(path_, O_APPEND, deadline, "printer device");
      if (fd_ < 0) {
        const int err = errno;
        throw ConsoleError(err == ENOENT || err == ENXIO || err == ENODEV ? device_timeout
                                                                          : device_io_error,
                           what + ": " + std::strerror(err));
      }
    }
    check_status(what);
    if (const int err = write_within(fd_, bytes, deadline, what); err != 0) {
      check_status(what);
      throw ConsoleError(error_for_write_failure(err), what + ": " + std::strerror(err));
    }
  }

 private:
  void check_status(const std::string& what) {
    int status = 0;
    if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return;  // this device cannot tell
    if (status & LP_POUTPA) throw ConsoleError(out_of_paper, what);
    if (!(status & LP_PERRORP)) throw ConsoleError(device_io_error, what);
    if (!(status & LP_PSELECD)) throw ConsoleError(device_timeout, what);
  }
  std::string path_;
  std::chrono::milliseconds answer_time_;
  int fd_ = -1;
};

// How a helper program (the spooler's lp, lpstat) ended.
struct HelperRun {
  bool started = false;
  int spawn_error = 0;        // why it could not be started
  bool timed_out = false;     // it had not ended at the deadline: its process group was ended
  bool input_refused = false; // it closed its input before taking all of it
  int status = 0;             // exit status, or 128 + the signal
  std::string output;         // standard output, where asked for
  std::string error_line;     // the first line of its standard error
};

void close_all(std::initializer_list<int*> fds) {
  for (int* fd : fds)
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

// Ends a helper's process group and reaps the helper.
void end_helper(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Runs a program without a shell in a process group of its own, with `input` on its
// standard input, until it ends or `deadline` passes. Its output is taken while it
// runs, never waited for: a child it leaves behind holding the output does not hold
// the program up. A stop request (Ctrl+C, a terminating signal) ends the helper and
// the program.
HelperRun run_helper(const std::vector<std::string>& argv, std::string_view input,
                     SteadyClock::time_point deadline, bool keep_output,
                     char** environment = environ) {
  HelperRun run;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    close_all({&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]});
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTSTP, SIGTERM, SIGHUP, SIGQUIT})
    sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The reading end of its input stays open here too: what it leaves unread when it
  // ends is still in the pipe and can be counted, whatever the size of the job.
  close_all({&out[1], &err[1]});
  if (spawned != 0) {
    close_all({&in[0], &in[1], &out[0], &err[0]});
    run.spawn_error = spawned;
    return run;
  }
  run.started = true;
  for (int fd : {in[1], out[0], err[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (input.empty()) close_all({&in[1]});
  // The helper's end is seen through a pidfd; where there is none, by a look every 50 ms.
  int ended_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  std::string error_text;
  const auto drain = [&](int& fd, std::string* into) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        if (into && into->size() < (1 << 20)) into->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) close_all({&fd});  // nothing more will come
      return;
    }
  };
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (const int sig = stop_requested()) {
      end_helper(pid);
      close_all({&in[0], &in[1], &out[0], &err[0], &ended_fd});
      throw ProgramEnded{stop_status(sig)};
    }
    const int wait = milliseconds_until(deadline);
    if (wait <= 0) {
      end_helper(pid);
      run.timed_out = true;
      break;
    }
    pollfd fds[5];
    nfds_t count = 0;
    const auto watch = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
    };
    watch(in[1], POLLOUT);
    watch(out[0], POLLIN);
    watch(err[0], POLLIN);
    watch(ended_fd, POLLIN);
    watch(stop_request_descriptor(), POLLIN);
    ::poll(fds, count, ended_fd >= 0 ? wait : std::min(wait, 50));
    if (in[1] >= 0) {
      const ssize_t n = ::write(in[1], input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        run.input_refused = true;
        close_all({&in[1]});
      }
      if (input.empty()) close_all({&in[1]});
    }
    if (out[0] >= 0) drain(out[0], keep_output ? &run.output : nullptr);
    if (err[0] >= 0) drain(err[0], &error_text);
    pid_t got;
    while ((got = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    ended = got == pid;
  }
  if (ended) {
    // What it wrote before it ended; a child of its own holding the pipes is not waited for.
    if (out[0] >= 0) drain(out[0], keep_output ? &run.output : nullptr);
    if (err[0] >= 0) drain(err[0], &error_text);
    int unread = 0;
    if (!input.empty() || (::ioctl(in[0], FIONREAD, &unread) == 0 && unread > 0))
      run.input_refused = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  close_all({&in[0], &in[1], &out[0], &err[0], &ended_fd});
  run.error_line = error_text.substr(0, error_text.find('\n'));
  return run;
}

// The system's spooler: one job a run of output, as UTF-8 text for its text filters, or
// as a raw job of the code-page-437 bytes unchanged, for a printer that takes them as they
// are (a dot-matrix printer on a raw queue); with a title that names the program and the
// job's number in the run.
class SpoolerPrinter final : public PrinterPort {
 public:
  SpoolerPrinter(std::optional<std::string> queue, bool raw,
                 std::chrono::milliseconds answer_time, std::string title)
      : queue_(std::move(queue)), raw_(raw), answer_time_(answer_time), title_(std::move(title)) {}
  ~SpoolerPrinter() override {
    try {
      end_of_job();
    } catch (...) {
    }
  }
  void send(std::string_view bytes) override { job_.append(bytes); }
  void end_of_job() override {
    if (job_.empty()) return;
    std::vector<std::string> argv{"lp"};
    if (queue_) {
      argv.push_back("-d");
      argv.push_back(*queue_);  // one argument, never through a shell
    }
    if (raw_) {
      argv.push_back("-o");
      argv.push_back("raw");
    }
    ++jobs_;
    argv.push_back("-t");
    argv.push_back((title_.empty() ? std::string("job") : title_ + " job") + " " + std::to_string(jobs_));
    const std::string text = raw_ ? std::move(job_) : text_as_utf8(job_);
    job_.clear();
    const HelperRun run = run_helper(argv, text, SteadyClock::now() + answer_time_, false);
    const std::string reason = run.error_line.empty() ? "" : ": " + quote_value(run.error_line);
    if (!run.started)
      throw ConsoleError(device_io_error, std::string("the spooler's lp could not be started: ") +
                                              std::strerror(run.spawn_error ? run.spawn_error : EAGAIN));
    if (run.timed_out)
      throw ConsoleError(device_timeout, "the spooler's lp did not end in time" + reason);
    if (run.status != 0)
      throw ConsoleError(device_io_error,
                         "the spooler's lp failed with status " + std::to_string(run.status) + reason);
    if (run.input_refused)
      throw ConsoleError(device_io_error, "the spooler's lp did not take the whole job" + reason);
  }

 private:
  std::optional<std::string> queue_;
  bool raw_;
  std::chrono::milliseconds answer_time_;
  std::string title_;
  std::string job_;
  int jobs_ = 0;
};

constexpr const char* how_to_set =
    "no printer: set PCCON_PRINTER to file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or "
    "lp-raw:QUEUE";

// The environment with the messages of the C locale, whatever the user's language: the
// answers of a helper such as lpstat are read as words.
class EnvironmentInCLocale {
 public:
  EnvironmentInCLocale() {
    for (char** entry = environ; entry && *entry; ++entry) {
      const std::string_view text(*entry);
      const std::string_view name = text.substr(0, text.find('='));
      if (name == "LC_ALL" || name == "LC_MESSAGES" || name == "LANGUAGE") continue;
      strings_.emplace_back(text);
    }
    strings_.emplace_back("LC_ALL=C");
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Whether lpstat -d, in the C locale, names a default destination.
bool names_default_destination(std::string_view answer) {
  constexpr std::string_view tag = "system default destination:";
  for (std::size_t at = answer.find(tag); at != std::string_view::npos; at = answer.find(tag, at + 1)) {
    if (at > 0 && answer[at - 1] != '\n') continue;  // "no system default destination"
    const std::string_view rest = answer.substr(at + tag.size());
    const std::string_view name = rest.substr(0, rest.find('\n'));
    if (name.find_first_not_of(" \t") != std::string_view::npos) return true;
  }
  return false;
}

// Without a setting: the spooler's default queue, looked for when the first byte is printed.
class DefaultPrinter final : public PrinterPort {
 public:
  DefaultPrinter(std::chrono::milliseconds answer_time, std::string title)
      : answer_time_(answer_time), title_(std::move(title)) {}
  void send(std::string_view bytes) override { resolve().send(bytes); }
  void end_of_job() override {
    if (spooler_) spooler_->end_of_job();
  }

 private:
  PrinterPort& resolve() {
    if (!spooler_) {
      EnvironmentInCLocale c_locale;
      const HelperRun run = run_helper({"lpstat", "-d"}, {}, SteadyClock::now() + answer_time_,
                                       true, c_locale.get());
      if (!run.started || run.timed_out || run.status != 0 || !names_default_destination(run.output))
        throw ConsoleError(device_timeout, how_to_set);
      spooler_ = std::make_unique<SpoolerPrinter>(std::nullopt, false, answer_time_, title_);
    }
    return *spooler_;
  }
  std::chrono::milliseconds answer_time_;
  std::string title_;
  std::unique_ptr<SpoolerPrinter> spooler_;
};

}  // namespace

std::unique_ptr<PrinterPort> open_printer(const PrinterDestination& destination,
                                          std::chrono::milliseconds answer_time,
                                          std::string_view program_name) {
  switch (destination.kind) {
    case PrinterDestination::Kind::file:
      return std::make_unique<FilePrinter>(destination.path, answer_time);
    case PrinterDestination::Kind::device:
      return std::make_unique<DevicePrinter>(destination.path, answer_time);
    case PrinterDestination::Kind::spooler:
      return std::make_unique<SpoolerPrinter>(destination.queue, destination.raw, answer_time,
                                              std::string(program_name));
  }
  return nullptr;
}

std::unique_ptr<PrinterPort> open_printer(std::string_view setting,
                                          std::chrono::milliseconds answer_time,
                                          std::string_view program_name) {
  return open_printer(parse_printer_destination(setting), answer_time, program_name);
}

std::unique_ptr<PrinterPort> open_default_printer(std::chrono::milliseconds answer_time,
                                                  std::string_view program_name) {
  return std::make_unique<DefaultPrinter>(answer_time, std::string(program_name));
}

}  // namespace pccon
