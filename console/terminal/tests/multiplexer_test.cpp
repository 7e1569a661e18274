// The terminal display inside a real tmux, started by the test on a socket of its own and
// stopped after it: a pane of 80 x 23 (tmux's status line in a window of 80 x 24) shows the
// program, and without the alternate screen (`alternate-screen off`, as GNU screen by
// default) the way out leaves only what the program leaves standing on purpose.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/child_process.h"

namespace pccon::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* tmux_program = "/usr/bin/tmux";
constexpr const char* screen_program = "/usr/bin/screen";

class Tmux {
 public:
  explicit Tmux(const std::string& configuration)
      : folder_(std::filesystem::temp_directory_path() /
                ("pccon-tmux-" + std::to_string(::getpid()))),
        socket_("pccon-test-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "tmux.conf") << configuration;
  }
  ~Tmux() {
    run({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs a tmux command on the test's server; its exit status.
  int run(std::vector<std::string> args, std::string* output = nullptr) {
    SpawnOptions o;
    o.args = {"-L", socket_, "-f", (folder_ / "tmux.conf").string()};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.env = inherited({"PATH", "HOME", "LANG", "LC_ALL"});
    o.env["TERM"] = "xterm-256color";
    if (!o.env.count("LANG")) o.env["LANG"] = "C.UTF-8";
    const std::string out = (folder_ / "out.txt").string();
    o.output = out;
    const int status = run_to_end(tmux_program, o);
    if (output) {
      std::ifstream in(out);
      std::stringstream text;
      text << in.rdbuf();
      *output = text.str();
    }
    return status;
  }
  std::string pane() {
    std::string text;
    run({"capture-pane", "-p", "-t", "t"}, &text);
    return text;
  }
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool wait_for_end(std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::string dead;
      run({"display-message", "-p", "-t", "t", "#{pane_dead}"}, &dead);
      if (dead.starts_with("1")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string pane_size() {
    std::string size;
    run({"display-message", "-p", "-t", "t", "#{pane_width}x#{pane_height}"}, &size);
    return size;
  }

 private:
  std::filesystem::path folder_;
  std::string socket_;
};

bool tmux_here() { return ::access(tmux_program, X_OK) == 0; }

TEST(TerminalInTmux, APaneOfTwentyThreeRowsShowsTheProgramAndTheWayOutErasesIt) {
  if (!tmux_here()) GTEST_SKIP() << "no tmux (Debian: tmux)";
  struct Case {
    const char* mode;
    const char* shown;      // stands on the screen while it runs
    const char* standing;   // stays after the end; empty: nothing
  };
  const Case cases[] = {
      {"graphics", nullptr, ""},
      {"text", "Eine Taste beendet.", "Umlaute: äöü ÄÖÜ ß"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Tmux tmux("set -g alternate-screen off\nset -g remain-on-exit on\n");
    // The pane of a window of 80 x 24 beneath tmux's status line (a detached session
    // has no status line of its own: the pane is given that size).
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "t", "-x", "80", "-y", "23", "-e", "PCCON_SOUND=off",
                        program_path("pccon_demo"), c.mode}),
              0);
    EXPECT_NE(tmux.pane_size().find("80x23"), std::string::npos) << tmux.pane_size();
    if (c.shown) {
      ASSERT_TRUE(tmux.wait_for(c.shown)) << tmux.pane();
    } else {
      ASSERT_TRUE(tmux.wait_for("▀") || tmux.wait_for("▄")) << tmux.pane();
    }
    EXPECT_EQ(tmux.pane().find("vergr"), std::string::npos) << tmux.pane();
    std::this_thread::sleep_for(200ms);
    tmux.run({"send-keys", "-t", "t", "x"});
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.pane();
    std::this_thread::sleep_for(100ms);
    const std::string after = tmux.pane();
    // No mark of the hidden rows stays; in the graphics mode no block character either.
    EXPECT_EQ(after.find("▴"), std::string::npos) << after;
    if (*c.standing) {
      EXPECT_NE(after.find(c.standing), std::string::npos) << after;
    } else {
      std::string rest = after;
      std::erase_if(rest, [](char ch) { return ch == ' ' || ch == '\n'; });
      EXPECT_TRUE(rest.empty() || rest.starts_with("Paneisdead")) << after;
    }
  }
}

// GNU screen with its default settings has no alternate screen either: inside a tmux
// pane (which shows what screen shows) with screen keeping the ended window (`zombie`),
// nothing of the demo's graphics screen stays.
TEST(TerminalInTmux, GnuScreenWithoutTheAlternateScreenIsLeftClean) {
  if (!tmux_here() || ::access(screen_program, X_OK) != 0) GTEST_SKIP() << "no tmux or screen";
  Tmux tmux("set -g remain-on-exit on\n");
  const std::string id = std::to_string(::getpid());
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string screenrc = (folder / ("pccon-screenrc-" + id)).string();
  const std::string screendir = (folder / ("pccon-screens-" + id)).string();
  const std::string session = "pccon-test-" + id;
  std::ofstream(screenrc) << "zombie kr\nstartup_message off\n";
  // The screen session ends with the test, whatever became of its window.
  struct EndScreen {
    std::string screendir, session;
    ~EndScreen() {
      SpawnOptions o;
      o.args = {"-S", session, "-X", "quit"};
      o.env = inherited({"PATH", "HOME"});
      o.env["SCREENDIR"] = screendir;
      try {
        run_to_end(screen_program, o);
      } catch (...) {
      }
      std::error_code ignored;
      std::filesystem::remove_all(screendir, ignored);
    }
  } end_screen{screendir, session};
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "t", "-x", "80", "-y", "24", "-e", "PCCON_SOUND=off",
                      "-e", "SCREENDIR=" + screendir, screen_program, "-q", "-S", session, "-c", screenrc,
                      program_path("pccon_demo"), "graphics"}),
            0);
  ASSERT_TRUE(tmux.wait_for("G r a f i k m o d u s")) << tmux.pane();
  std::this_thread::sleep_for(200ms);
  tmux.run({"send-keys", "-t", "t", "x"});
  ASSERT_TRUE(tmux.wait_for("=== Command")) << tmux.pane();  // screen keeps the ended window
  std::string rest = tmux.pane();
  const auto notice = rest.find("===");
  if (notice != std::string::npos) rest.erase(notice, rest.find('\n', notice) - notice);
  std::erase_if(rest, [](char ch) { return ch == ' ' || ch == '\n'; });
  EXPECT_EQ(rest, "") << tmux.pane();
  std::error_code ignored;
  std::filesystem::remove(screenrc, ignored);
}

}  // namespace
}  // namespace pccon::testing
