/*
 * Runs programs in a pseudo-terminal or as plain children and measures their output, CPU time,
 * wakeups, threads and memory for the benchmarks. PtyProcess plays the terminal's side: reads go
 * through read_once, which stamps what arrives, answers the program's questions and stores the
 * bytes twice, as one stream and as timed chunks. burst_bytes and replay_cpu_share work on those
 * chunks, while visible_text works on the stream. The process figures come from /proc, so they
 * must be taken while the process still exists.
 */
#include "pty_process.h"

#include <dirent.h>
#include <poll.h>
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
#include <thread>

namespace pccon::bench {

namespace {

// The environment is built up from a fixed set, with HOME and PATH taken over or given defaults.
// The order of the layers matters: sound settings replace the fixed values, and options.env comes
// last, so a benchmark can override either, for example PCCON_DISPLAY.
testing::PtyOptions terminal_options(const PtyOptions& options) {
  testing::PtyOptions o;
  o.args = options.args;
  o.directory = options.directory;
  o.columns = options.columns;
  o.rows = options.rows;
  o.env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"LANG", "C.UTF-8"},
           {"PCCON_DISPLAY", "terminal"},
           {"HOME", std::getenv("HOME") ? std::getenv("HOME") : "/tmp"},
           {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
  for (const auto& [k, v] : sound_settings(options.sound)) o.env[k] = v;
  for (const auto& [k, v] : options.env) o.env[k] = v;
  o.raw_modes = options.raw_modes;
  return o;
}

// ALSA names its PCM devices pcmC0D0p and the like, so the prefix is enough. Without a /dev/snd
// directory the answer is false.
bool has_audio_device() {
  bool found = false;
  if (DIR* dir = ::opendir("/dev/snd")) {
    while (const dirent* entry = ::readdir(dir))
      if (std::strncmp(entry->d_name, "pcm", 3) == 0) found = true;
    ::closedir(dir);
  }
  return found;
}

// Names starting with a dot are skipped, which leaves one entry per thread. If the process is gone
// the directory does not open and `each` is never called, so the sums and counts built on this
// come out as 0.
template <class Each>
void for_each_task(pid_t pid, Each each) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') each(tasks + "/" + entry->d_name);
    ::closedir(dir);
  }
}

}  // namespace

// The first case that fits wins: sound off, then a driver already chosen in this process's
// environment, then SDL's dummy driver on a machine without a PCM device. An empty map means that
// nothing needs overriding.
std::map<std::string, std::string> sound_settings(bool on) {
  if (!on) return {{"PCCON_SOUND", "off"}};
  if (const char* driver = std::getenv("SDL_AUDIODRIVER")) return {{"SDL_AUDIODRIVER", driver}};
  if (!has_audio_device()) return {{"SDL_AUDIODRIVER", "dummy"}};
  return {};
}

// Asks sound_settings itself, so that the printed label names the driver the runs are really
// given.
std::string sound_description(bool on) {
  if (!on) return "sound off";
  const auto settings = sound_settings(true);
  const auto it = settings.find("SDL_AUDIODRIVER");
  return it == settings.end() ? "sound on (default device)"
                              : "sound on (SDL driver " + it->second + ")";
}

// Sums both kinds of context switch over the threads alive now. The counters run from each
// thread's start, so a rate needs the difference of two calls.
long process_wakeups(pid_t pid) {
  long total = 0;
  for_each_task(pid, [&](const std::string& task) {
    std::ifstream in(task + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.substr(line.find(':') + 1).c_str());
  });
  return total;
}

int process_threads(pid_t pid) {
  int n = 0;
  for_each_task(pid, [&](const std::string&) { ++n; });
  return n;
}

// A plain substring search, so "libSDL2" also matches a versioned file name. An unreadable maps
// file gives false, the same as a library that is not mapped.
bool maps_library(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(in, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// /proc/self is resolved by whoever reads it, so in the forked child of replay_cpu_share this
// counts the child alone.
std::chrono::nanoseconds own_cpu_time() {
  long long total = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
      long long ns = 0;
      if (in >> ns) total += ns;
    }
    ::closedir(dir);
  }
  return std::chrono::nanoseconds(total);
}

// Writes the recorded chunks again from a child, at their original distances in time, and returns
// the share of a core that the writing alone costs. For example, 50,000,000 ns used over 10 s of
// wall time gives 0.05 / 10 = 0.005. No chunks or a failed child give 0.
double replay_cpu_share(const std::vector<Chunk>& chunks, int columns, int rows) {
  if (chunks.empty()) return 0;
  const testing::PtyPair pty = testing::open_pty(columns, rows);
  int result[2];
  if (::pipe(result) != 0) return 0;
  const auto origin = chunks.front().at;
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pty.master);
    ::close(result[0]);
    // From the first write on, as the program's CPU is counted from a moment at its menu.
    std::this_thread::sleep_until(start);
    const long long from = own_cpu_time().count();
    for (const Chunk& chunk : chunks) {
      std::this_thread::sleep_until(start + (chunk.at - origin));
      std::string_view rest = chunk.bytes;
      while (!rest.empty()) {
        // A write may take only part of the bytes, so the rest is offered again until the chunk is
        // through.
        const ssize_t n = ::write(pty.slave, rest.data(), rest.size());
        if (n <= 0) ::_exit(1);
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    const long long used = own_cpu_time().count() - from;
    (void)!::write(result[1], &used, sizeof used);
    ::_exit(0);
  }
  ::close(result[1]);
  ::close(pty.slave);
  // The terminal's side reads everything, as a terminal would.
  int status = 0;
  rusage usage{};
  for (;;) {
    pollfd p{pty.master, POLLIN, 0};
    // The child blocks once the pseudo-terminal's buffer is full, so reading has to go on until it
    // ends. The 20 ms limit lets the loop notice the exit when no more output comes.
    if (::poll(&p, 1, 20) > 0) {
      char buffer[65536];
      (void)!::read(pty.master, buffer, sizeof buffer);
    }
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
  }
  ::close(pty.master);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  long long used = -1;
  // The parent has closed its own writing end, so if the child ended without a result this read
  // meets the end of the pipe instead of waiting for ever.
  if (::read(result[0], &used, sizeof used) != static_cast<ssize_t>(sizeof used)) used = -1;
  ::close(result[0]);
  return used < 0 ? 0 : static_cast<double>(used) / 1e9 / wall;
}

SpawnResult spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& directory) {
  testing::SpawnOptions options;
  options.args = args;
  options.env = testing::current_environment();
  for (const auto& [k, v] : env) options.env[k] = v;
  options.directory = directory;
  SpawnResult result;
  const auto start = Clock::now();
  const testing::Ended end = testing::wait_child(testing::spawn_program(path, options));
  result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  result.peak_kib = end.peak_kib;
  result.status = end.status();
  return result;
}

// Members are initialised in the order the class declares them, not the order here: started_ has
// to be declared before child_ for the start-up time to include the spawn.
PtyProcess::PtyProcess(const std::string& program, const PtyOptions& options)
    : terminal_name_(options.terminal_name),
      attributes_(options.attributes),
      more_answers_(options.more_answers),
      answer_(options.answer),
      started_(Clock::now()),
      child_(program, terminal_options(options)) {}

// True means the caller may go on: bytes were stored, or a signal interrupted the wait. False
// means the deadline passed, or the read gave nothing.
bool PtyProcess::read_once(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (left.count() < 0) return false;
  pollfd p{child_.master(), POLLIN, 0};
  // The cast cuts off fractions, so 0.4 ms left would become a poll of 0 ms and a busy loop; the
  // extra millisecond prevents that.
  const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
  if (ready <= 0) return ready < 0 && errno == EINTR;
  char buffer[65536];
  const ssize_t n = ::read(child_.master(), buffer, sizeof buffer);
  const auto now = Clock::now();
  if (n <= 0) return false;
  const std::string_view bytes(buffer, static_cast<std::size_t>(n));
  // The probe's questions: the terminal's name, then the device attributes.
  if (answer_ && bytes.find("\x1b[>q") != std::string_view::npos) send("\x1bP>|" + terminal_name_ + "\x1b\\");
  // The attributes go last, after the further answers. attributes_ holds only what follows the
  // escape and bracket, such as "?63;1;2c".
  if (answer_ && bytes.find("\x1b[c") != std::string_view::npos) send(more_answers_ + "\x1b[" + attributes_);
  output_.append(bytes);
  chunks_.push_back({now, std::string(bytes)});
  return true;
}

void PtyProcess::send(std::string_view bytes) { child_.send(bytes); }

void PtyProcess::resize(int columns, int rows) { child_.resize(columns, rows); }

// Keeps printable bytes, including those from 0x80 up, so UTF-8 survives: "\x1b[1;31mA\x1b[0m"
// becomes "A". Cursor movements are dropped, not carried out, so the text stands in the order it
// was written, and line ends vanish too. A sequence cut off at the end pushes i past the size,
// which ends the loop.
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
        // A string sequence ends with BEL, one byte, or with escape and backslash, two bytes.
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

// The pidfd becomes readable when the process ends, so one poll waits for both the exit and the
// output. Output read here joins output_ but not chunks_, so burst_bytes does not see it.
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

// Takes a copy because it sorts. No values give a default Summary. p99 is the value at the
// rounded-up rank: with 150 values, 148.5 becomes rank 149, index 148; with 10 it is the largest.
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

// With quiet at 30 ms, chunks at 0, 10, 25 and 80 ms count the first three, as the gap of 55 ms
// ends the burst. A from_chunk past the end gives 0.
std::size_t burst_bytes(const PtyProcess& p, std::size_t from_chunk,
                        std::chrono::milliseconds quiet) {
  std::size_t bytes = 0;
  for (std::size_t k = from_chunk; k < p.chunks().size(); ++k) {
    if (k > from_chunk && p.chunks()[k].at - p.chunks()[k - 1].at > quiet) break;
    bytes += p.chunks()[k].bytes.size();
  }
  return bytes;
}

MenuBytes trainer_to_menu(PtyProcess& trainer) {
  using namespace std::chrono_literals;
  MenuBytes figures;
  trainer.read_until(Clock::now() + 10s, [&] {
    return trainer.visible_text().find("(J/N)") != std::string::npos;
  });
  trainer.read_for(500ms);
  // The index is taken before the key is sent, so the burst starts with the first answer to it.
  std::size_t first = trainer.chunks().size();
  trainer.send("n");
  trainer.read_for(1500ms);
  figures.menu_drawn = burst_bytes(trainer, first, 30ms);
  // The size has to change for a redraw to be provoked. The detour to 100 x 30 is left to settle
  // first, and only the return to 80 x 25 is counted.
  trainer.resize(100, 30);
  trainer.read_for(700ms);
  first = trainer.chunks().size();
  trainer.resize(80, 25);
  trainer.read_for(700ms);
  figures.repaint = burst_bytes(trainer, first, 30ms);
  return figures;
}

}  // namespace pccon::bench
