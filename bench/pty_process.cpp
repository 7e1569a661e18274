#include "pty_process.h"

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

namespace {

testing::PtyOptions terminal_options(const PtyOptions& options) {
  testing::PtyOptions o;
  o.args = options.args;
  o.directory = options.directory;
  o.env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"LANG", "C.UTF-8"},
           {"PCCON_DISPLAY", "terminal"}, {"PCCON_SOUND", "off"},
           {"HOME", std::getenv("HOME") ? std::getenv("HOME") : "/tmp"},
           {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
  for (const auto& [k, v] : options.env) o.env[k] = v;
  return o;
}

}  // namespace

PtyProcess::PtyProcess(const std::string& program, const PtyOptions& options)
    : terminal_name_(options.terminal_name),
      attributes_(options.attributes),
      more_answers_(options.more_answers),
      started_(Clock::now()),
      child_(program, terminal_options(options)) {}

bool PtyProcess::read_once(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (left.count() < 0) return false;
  pollfd p{child_.master(), POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
  if (ready <= 0) return ready < 0 && errno == EINTR;
  char buffer[65536];
  const ssize_t n = ::read(child_.master(), buffer, sizeof buffer);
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

void PtyProcess::send(std::string_view bytes) { child_.send(bytes); }

void PtyProcess::resize(int columns, int rows) { child_.resize(columns, rows); }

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

std::chrono::microseconds PtyProcess::cpu_time() const { return process_cpu_time(child_.pid()); }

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
  const int master = child_.master();
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child_.pid(), 0));
  for (;;) {
    // Keep reading, so that a program writing its last screen is not held up.
    pollfd p[2] = {{pidfd, POLLIN, 0}, {master, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
    if (p[1].revents & POLLIN) {
      char buffer[65536];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
    }
    if (p[0].revents & POLLIN) break;
  }
  ::close(pidfd);
  const auto ended = child_.reap(false);
  if (!ended) return std::nullopt;
  if (peak_kib) *peak_kib = ended->peak_kib;
  return ended->status();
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
