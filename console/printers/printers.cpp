#include "printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <vector>

#include "cp437.h"
#include "errors.h"
#include "settings.h"

extern char** environ;

namespace pccon {

namespace {

int error_for_write_failure(int err) {
  return err == ENOSPC || err == EDQUOT ? out_of_paper : device_io_error;
}

// Appends to a file: the bytes unchanged.
class FilePrinter final : public PrinterPort {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(std::string_view bytes) override {
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
      if (fd_ < 0) throw ConsoleError(error_for_write_failure(errno), "printer file " + path_);
    }
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw ConsoleError(error_for_write_failure(n < 0 ? errno : ENOSPC), path_);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  std::string path_;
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
    if (fd_ < 0) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_APPEND);
      if (fd_ < 0) {
        const int err = errno;
        throw ConsoleError(err == ENOENT || err == ENXIO || err == ENODEV ? device_timeout
                                                                          : device_io_error,
                           "printer device " + path_);
      }
    }
    check_status();
    const auto give_up = std::chrono::steady_clock::now() + answer_time_;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      const int err = n < 0 ? errno : ENOSPC;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw ConsoleError(device_timeout, "printer device " + path_);
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        continue;
      }
      check_status();
      throw ConsoleError(error_for_write_failure(err), "printer " + path_);
    }
  }

 private:
  void check_status() {
    int status = 0;
    if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return;  // this device cannot tell
    if (status & LP_POUTPA) throw ConsoleError(out_of_paper, "printer " + path_);
    if (!(status & LP_PERRORP)) throw ConsoleError(device_io_error, "printer " + path_);
    if (!(status & LP_PSELECD)) throw ConsoleError(device_timeout, "printer " + path_);
  }
  std::string path_;
  std::chrono::milliseconds answer_time_;
  int fd_ = -1;
};

// Runs a program without a shell, with `input` on its standard input and its standard
// output kept in `output` (when given). Returns its exit status, or none if it did not run.
std::optional<int> run_quietly(const std::vector<std::string>& argv, std::string_view input,
                               std::string* output) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTSTP);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return std::nullopt;
  }
  // SIGPIPE is ignored by the runner, so a program that stops reading gives EPIPE here.
  while (!input.empty()) {
    const ssize_t n = ::write(in[1], input.data(), input.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(in[1]);
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output) output->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

// The system's spooler: one job a run of output, as UTF-8 text for its text filters, or
// as a raw job of the code-page-437 bytes unchanged, for a printer that takes them as they
// are (a dot-matrix printer on a raw queue).
class SpoolerPrinter final : public PrinterPort {
 public:
  SpoolerPrinter(std::optional<std::string> queue, bool raw)
      : queue_(std::move(queue)), raw_(raw) {}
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
    const std::string text = raw_ ? std::move(job_) : text_as_utf8(job_);
    job_.clear();
    const auto status = run_quietly(argv, text, nullptr);
    if (!status) throw ConsoleError(device_io_error, "the spooler's lp could not be started");
    if (*status != 0)
      throw ConsoleError(device_io_error, "the spooler's lp failed with status " +
                                              std::to_string(*status));
  }

 private:
  std::optional<std::string> queue_;
  bool raw_;
  std::string job_;
};

constexpr const char* how_to_set =
    "no printer: set PCCON_PRINTER to file:PATH, device:PATH, lp, lp:QUEUE, lp-raw or "
    "lp-raw:QUEUE";

// Without a setting: the spooler's default queue, looked for when the first byte is printed.
class DefaultPrinter final : public PrinterPort {
 public:
  void send(std::string_view bytes) override { resolve().send(bytes); }
  void end_of_job() override {
    if (spooler_) spooler_->end_of_job();
  }

 private:
  PrinterPort& resolve() {
    if (!spooler_) {
      std::string answer;
      const auto status = run_quietly({"lpstat", "-d"}, {}, &answer);
      if (!status || *status != 0 || answer.find("system default destination:") == std::string::npos)
        throw ConsoleError(device_timeout, how_to_set);
      spooler_ = std::make_unique<SpoolerPrinter>(std::nullopt, false);
    }
    return *spooler_;
  }
  std::unique_ptr<SpoolerPrinter> spooler_;
};

}  // namespace

std::unique_ptr<PrinterPort> open_printer(const PrinterDestination& destination,
                                          std::chrono::milliseconds answer_time) {
  switch (destination.kind) {
    case PrinterDestination::Kind::file: return std::make_unique<FilePrinter>(destination.path);
    case PrinterDestination::Kind::device:
      return std::make_unique<DevicePrinter>(destination.path, answer_time);
    case PrinterDestination::Kind::spooler:
      return std::make_unique<SpoolerPrinter>(destination.queue, destination.raw);
  }
  return nullptr;
}

std::unique_ptr<PrinterPort> open_printer(std::string_view setting,
                                          std::chrono::milliseconds answer_time) {
  return open_printer(parse_printer_destination(setting), answer_time);
}

std::unique_ptr<PrinterPort> open_default_printer() { return std::make_unique<DefaultPrinter>(); }

}  // namespace pccon
