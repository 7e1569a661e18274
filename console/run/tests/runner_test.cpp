// The runner's choice of display and its exit statuses, through a small program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run/outputs.h"
#include "testkit/headless_run.h"

namespace pccon {
namespace {

using testing::run_headless;
using testing::RunOptions;

// Neither a terminal (standard input is a pipe) nor a desktop session.
void leave_no_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
}

TEST(Runner, BadDisplaySettingGivesStatus2UnderEveryDisplay) {
  leave_no_display();
  for (const char* display : {"headless", "terminal", "window", "auto"}) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"PCCON_COLOURS", "many"},
             {"PCCON_BLOCKS", "dots"},
             {"PCCON_GRAPHICS", "ascii"},
             {"PCCON_ASPECT", "wide"},
             {"PCCON_FULLSCREEN", "ja"},
             {"PCCON_PRINTER_TIMEOUT", "0"},
             {"PCCON_PRINTER", "fax:1"},
             {"PCCON_TEXT", "latin1"}}) {
      RunOptions o;
      o.keys = "x";
      o.env = {{"PCCON_DISPLAY", display}, {name, value}};
      const auto r = run_headless("pccon_sample", o);
      EXPECT_EQ(r.status, 2) << display << ' ' << name;
      EXPECT_NE(r.err.find(name + " must be "), std::string::npos) << display << ' ' << r.err;
      EXPECT_TRUE(r.snapshots.empty()) << display << ' ' << name;
    }
  }
}

TEST(Runner, ADisplayThatCannotBeHadEndsWithStatus1AtOnce) {
  leave_no_display();
  struct Case {
    const char* display;
    const char* message;
  };
  for (const Case& c : {Case{"terminal", "pccon_sample: no terminal display: "},
                        Case{"window", "pccon_sample: no window display: "},
                        Case{"auto", "pccon_sample: no display: "}}) {
    RunOptions o;
    o.keys = "x";
    o.env = {{"PCCON_DISPLAY", c.display}};
    const auto r = run_headless("pccon_sample", o);
    EXPECT_EQ(r.status, 1) << c.display << ' ' << r.err;
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_TRUE(r.snapshots.empty()) << c.display;
  }
}

// The window that cannot be had is put down to its real reason: a build without the window
// display says so whatever the desktop session, a build with it names the missing session.
TEST(Runner, AWindowThatCannotBeHadIsPutDownToItsRealReason) {
  leave_no_display();
  const std::string no_build = "this build has no window display";
  const std::string no_session = "no desktop session is reachable";
  struct Case {
    const char* display;
    const char* desktop;  // DISPLAY, or null
  };
  for (const Case& c : {Case{"window", nullptr}, Case{"auto", nullptr}, Case{"window", ":99"},
                        Case{"auto", ":99"}}) {
    SCOPED_TRACE(std::string(c.display) + (c.desktop ? " with DISPLAY" : ""));
    // With DISPLAY set a build with the window tries to open one: another test's matter.
    if (c.desktop && window_display_built()) continue;
    RunOptions o;
    o.keys = "x";
    o.env = {{"PCCON_DISPLAY", c.display}};
    if (c.desktop) o.env["DISPLAY"] = c.desktop;
    const auto r = run_headless("pccon_sample", o);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string& said = window_display_built() ? no_session : no_build;
    const std::string& not_said = window_display_built() ? no_build : no_session;
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(not_said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

}  // namespace
}  // namespace pccon
