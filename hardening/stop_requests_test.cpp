// Every place where a program waits for the outside ends on a stop request: a printer
// file that no one reads, a device or FIFO that takes no more bytes, a spooler that does
// not end, a terminal that reads nothing (a stalled link), a conversation whose driver
// types nothing. Each is asked to stop by SIGTERM and by one Ctrl+C and must end by it
// within a second, whatever the printer's answer time (a minute here).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "testkit/child_process.h"
#include "testkit/headless_run.h"

namespace {

using namespace std::chrono_literals;
using pccon::testing::Environment;
using SteadyClock = std::chrono::steady_clock;

enum class Stop { sigterm, ctrl_c };

// A program that has reached its wait.
class Waiting {
 public:
  virtual ~Waiting() = default;
  virtual void stop(Stop how) = 0;
  virtual std::optional<int> wait_end(SteadyClock::time_point until) = 0;
  // Whether it has ended already (it is not reaped).
  virtual bool ended_early() = 0;
};

// A headless run: Ctrl+C is the signal the terminal would send for it.
class HeadlessWaiting final : public Waiting {
 public:
  explicit HeadlessWaiting(pid_t pid) : pid_(pid) {}
  ~HeadlessWaiting() override {
    if (!ended_) ::kill(pid_, SIGKILL);  // the waiting thread of wait_for_child reaps it
  }
  void stop(Stop how) override { ::kill(pid_, how == Stop::sigterm ? SIGTERM : SIGINT); }
  std::optional<int> wait_end(SteadyClock::time_point until) override {
    const auto ended = pccon::testing::wait_for_child(pid_, until);
    if (!ended) return std::nullopt;
    ended_ = true;
    return ended->status();
  }
  bool ended_early() override {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

// A run under a terminal of its own: Ctrl+C is typed.
class TerminalWaiting final : public Waiting {
 public:
  explicit TerminalWaiting(std::unique_ptr<pccon::testing::PtyChild> child) : child_(std::move(child)) {}
  void stop(Stop how) override {
    if (how == Stop::sigterm) ::kill(child_->pid(), SIGTERM);
    else child_->send("\x03");
  }
  std::optional<int> wait_end(SteadyClock::time_point until) override {
    const auto ended = child_->wait_until(until);
    if (!ended) return std::nullopt;
    return ended->status();
  }
  bool ended_early() override { return child_->reap(false).has_value(); }

 private:
  std::unique_ptr<pccon::testing::PtyChild> child_;
};

Environment base_environment(const std::string& folder) {
  Environment env = pccon::testing::inherited({"ASAN_OPTIONS", "UBSAN_OPTIONS"});
  env["PATH"] = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  env["HOME"] = folder;
  env["LANG"] = "C.UTF-8";
  env["PCCON_SEED"] = "1";
  env["PCCON_PRINTER_TIMEOUT"] = "60";
  return env;
}

// The envelope printer, headless, printing `envelopes` envelopes to `printer`.
std::unique_ptr<Waiting> print_envelopes(const std::string& folder, const std::string& printer,
                                         int envelopes, Environment extra = {}) {
  pccon::testing::SpawnOptions o;
  o.args = {"/G"};
  o.directory = folder;
  o.env = base_environment(folder);
  o.env["PCCON_DISPLAY"] = "headless";
  std::string keys = "x";
  for (int k = 1; k < envelopes; ++k) keys += "jx";
  o.env["PCCON_KEYS"] = keys + "n";
  o.env["PCCON_PRINTER"] = printer;
  for (const auto& [k, v] : extra) o.env[k] = v;
  o.errors = folder + "/stderr.txt";
  return std::make_unique<HeadlessWaiting>(pccon::testing::spawn_program("zodivevi", o));
}

// A FIFO whose reader (this test) never reads, with the smallest buffer; the reader's
// descriptor stays open as long as the test runs.
std::string full_fifo(const std::string& folder, int& reader, int& capacity) {
  const std::string fifo = folder + "/lp0";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
  return fifo;
}

// Waits until the FIFO's buffer holds all it takes (no envelope more fits): the program
// waits for it to take more.
void until_full(int reader, int capacity) {
  const auto until = SteadyClock::now() + 10s;
  int queued = 0;
  while (SteadyClock::now() < until &&
         (::ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity - 1000))
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
}

struct Point {
  const char* name;
  std::function<std::unique_ptr<Waiting>(const std::string& folder)> start;
};

// Descriptors the points keep open while the program waits.
struct Held {
  std::vector<int> fds;
  ~Held() {
    for (int fd : fds) ::close(fd);
  }
};
Held held;

const Point points[] = {
    {"PrinterFileNoOneReads",
     [](const std::string& folder) {
       const std::string fifo = folder + "/printer";
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
       auto waiting = print_envelopes(folder, "file:" + fifo, 1);
       std::this_thread::sleep_for(500ms);
       return waiting;
     }},
    {"DeviceTakesNoMore",
     [](const std::string& folder) {
       int reader = -1, capacity = 0;
       const std::string fifo = full_fifo(folder, reader, capacity);
       held.fds.push_back(reader);
       auto waiting = print_envelopes(folder, "device:" + fifo, 2 + capacity / 600);
       until_full(reader, capacity);
       return waiting;
     }},
    {"FifoTakesNoMore",
     [](const std::string& folder) {
       int reader = -1, capacity = 0;
       const std::string fifo = full_fifo(folder, reader, capacity);
       held.fds.push_back(reader);
       auto waiting = print_envelopes(folder, "file:" + fifo, 2 + capacity / 600);
       until_full(reader, capacity);
       return waiting;
     }},
    {"SpoolerDoesNotEnd",
     [](const std::string& folder) {
       std::ofstream(folder + "/lp") << "#!/bin/sh\n: > \"$(dirname \"$0\")/started\"\nexec sleep 1000\n";
       EXPECT_EQ(::chmod((folder + "/lp").c_str(), 0755), 0);
       auto waiting = print_envelopes(folder, "lp", 1,
                                      {{"PATH", folder + ":" + base_environment(folder)["PATH"]}});
       const auto until = SteadyClock::now() + 10s;
       while (::access((folder + "/started").c_str(), F_OK) != 0 && SteadyClock::now() < until)
         std::this_thread::sleep_for(10ms);
       return waiting;
     }},
    {"ConversationTypesNothing",
     [](const std::string& folder) {
       const std::string fifo = folder + "/keys";
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
       held.fds.push_back(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));  // a driver that says nothing
       pccon::testing::SpawnOptions o;
       o.directory = folder;
       o.env = base_environment(folder);
       o.env["PCCON_DISPLAY"] = "headless";
       o.env["PCCON_KEYS_FILE"] = "-";
       o.input = fifo;
       o.errors = folder + "/stderr.txt";
       auto waiting = std::make_unique<HeadlessWaiting>(pccon::testing::spawn_program("zahlwerk", o));
       std::this_thread::sleep_for(500ms);
       return std::unique_ptr<Waiting>(std::move(waiting));
     }},
    {"TerminalReadsNothing",
     [](const std::string& folder) {
       pccon::testing::PtyOptions o;
       o.directory = folder;
       o.env = base_environment(folder);
       o.env["TERM"] = "xterm-256color";
       o.env["PCCON_DISPLAY"] = "terminal";
       o.env["PCCON_SOUND"] = "off";
       o.columns = 300;
       o.rows = 120;
       o.errors_file = folder + "/stderr.txt";
       auto child = std::make_unique<pccon::testing::PtyChild>("zahlwerk", o);
       // Nothing is read from the terminal; each new size makes the program draw every
       // cell again, until the terminal holds all it takes and the program waits for it.
       int queued = -1, before = -2;
       const auto until = SteadyClock::now() + 15s;
       for (int k = 0; SteadyClock::now() < until && (queued != before || queued < 1000); ++k) {
         before = queued;
         child->resize(k % 2 ? 300 : 299, 120);
         std::this_thread::sleep_for(300ms);
         ::ioctl(child->master(), FIONREAD, &queued);
       }
       EXPECT_GE(queued, 1000) << "the program wrote too little to fill the terminal";
       return std::unique_ptr<Waiting>(std::make_unique<TerminalWaiting>(std::move(child)));
     }},
};

struct StopCase {
  const Point* point;
  Stop how;
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.point->name << (c.how == Stop::sigterm ? "/SIGTERM" : "/CtrlC");
}

class WaitingPoint : public ::testing::TestWithParam<StopCase> {};

TEST_P(WaitingPoint, EndsWithinASecondOfAStopRequest) {
  const StopCase& c = GetParam();
  const std::string folder = pccon::testing::make_temporary_folder();
  std::unique_ptr<Waiting> waiting = c.point->start(folder);
  ASSERT_FALSE(waiting->ended_early()) << "ended before it was asked to stop: "
                                                     << pccon::testing::read_whole_file(folder + "/stderr.txt");
  const auto asked = SteadyClock::now();
  waiting->stop(c.how);
  const auto status = waiting->wait_end(asked + 1s);
  ASSERT_TRUE(status.has_value()) << "still waiting a second after the stop request";
  EXPECT_EQ(*status, c.how == Stop::sigterm ? 128 + SIGTERM : 130)
      << pccon::testing::read_whole_file(folder + "/stderr.txt");
}

std::vector<StopCase> all_cases() {
  std::vector<StopCase> cases;
  for (const Point& p : points)
    for (Stop how : {Stop::sigterm, Stop::ctrl_c}) cases.push_back({&p, how});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, WaitingPoint, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<StopCase>& param_info) {
                           return std::string(param_info.param.point->name) +
                                  (param_info.param.how == Stop::sigterm ? "_SIGTERM" : "_CtrlC");
                         });

}  // namespace
