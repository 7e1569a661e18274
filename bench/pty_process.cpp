#include "pty_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace pccon::bench {

std::string bin_dir() { return PCCON_BIN_DIR; }

PtyProcess::PtyProcess(const std::string& program, const PtyOptions& options)
    : terminal_name_(options.terminal_name),
      attributes_(options.attributes),
      more_answers_(options.more_answers) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  const std::string path = program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;
  std::map<std::string, std::string> settings = {
      {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"LANG", "C.UTF-8"},
      {"PCCON_DISPLAY", "terminal"}, {"PCCON_SOUND", "off"},
      {"HOME", std::getenv("HOME") ? std::getenv("HOME") : "/tmp"},
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
  for (const auto& [k, v] : options.env) settings[k] = v;
  std::vector<std::string> env;
  for (const auto& [k, v] : settings) env.push_back(k + "=" + v);
  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(master_);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyProcess::read_once(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (left.count() < 0) return false;
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
  if (ready <= 0) return ready < 0 && errno == EINTR;
  char buffer[65536];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  const auto now = Clock::now();
  if (n <= 0) return false;
  const std::string_view bytes(buffer, static_cast<std::size_t>(n));
  // The probe's questions: the terminal's name, then the device attributes.
  if (bytes.find("\x1b[>q") != std::string_view::npos) send("\x1bP>|" + terminal_name_ + "\x1b\\");
  if (bytes.find("\x1b[c") != std::string_view::npos) send(more_answers_ + "\x1b[" + attributes_);
  output_.append(bytes);
  chunks_.push_back({now, std::string(bytes)});
  return true;
}

void PtyProcess::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyProcess::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel signals the change to the program
}

std::string strip_controls(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b && i + 1 < s.size()) {
      const char kind = s[i + 1];
      if (kind == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        i = j + 1;
      } else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
        std::size_t j = i + 2;
        while (j < s.size() && s[j] != '\x07' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
        i = j < s.size() && s[j] == '\x07' ? j + 1 : j + 2;
      } else if (kind == '(' || kind == ')' || kind == '#') {
        i += 3;
      } else {
        i += 2;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      ++i;
      continue;
    }
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

std::string PtyProcess::visible_text() const { return strip_controls(output_); }

std::chrono::microseconds PtyProcess::cpu_time() const { return process_cpu_time(pid_); }

std::chrono::microseconds process_cpu_time(pid_t pid) {
  // schedstat counts the time on a CPU in nanoseconds, far finer than the clock ticks of
  // stat; summed over the threads.
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
      long long ns = 0;
      if (in >> ns) total += ns;
    }
    ::closedir(dir);
  }
  return std::chrono::microseconds(total / 1000);
}

std::optional<int> PtyProcess::wait_exit(std::chrono::milliseconds limit, long* peak_kib) {
  const auto until = Clock::now() + limit;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    // Keep reading, so that a program writing its last screen is not held up.
    pollfd p[2] = {{pidfd, POLLIN, 0}, {master_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
    if (p[1].revents & POLLIN) {
      char buffer[65536];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
    }
    if (p[0].revents & POLLIN) break;
  }
  ::close(pidfd);
  int status = 0;
  rusage usage{};
  if (::wait4(pid_, &status, WNOHANG, &usage) != pid_) return std::nullopt;
  ended_ = true;
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Summary summarise(std::vector<double> values) {
  Summary s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.p99 = values[std::min(n - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1)];
  s.min = values.front();
  s.max = values.back();
  return s;
}

}  // namespace pccon::bench
