// The Windows programs in the console of wine, which runs in a pseudo-terminal here: their
// virtual-terminal output read by libvterm as the terminal tests read the native programs',
// the keys as the console turns a terminal's bytes into key records. Started by
// windows/test.sh, which gives the folder of the .exe files as PCCON_WINDOWS_BIN.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit/vterm_harness.h"

namespace {

using namespace std::chrono_literals;
using pccon::testing::spaced;
using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;
namespace keys = pccon::testing::keys;

std::string windows_bin() {
  const char* bin = std::getenv("PCCON_WINDOWS_BIN");
  return bin ? bin : "";
}

std::string wine() {
  const char* path = std::getenv("PCCON_WINE");
  return path ? path : "/usr/lib/wine/wine64";
}

TerminalRunOptions console_options(const std::string& program) {
  TerminalRunOptions options;
  options.args = {windows_bin() + "/" + program + ".exe"};
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINESERVER"})
    if (const char* value = std::getenv(name)) options.env[name] = value;
  options.env["PCCON_SOUND"] = "off";
  return options;
}

class WineConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_bin().empty()) GTEST_SKIP() << "PCCON_WINDOWS_BIN is not set (windows/test.sh)";
  }
};

// Wine's console in a terminal redraws its own copy of the screen, which keeps the text
// of the virtual-terminal output but neither its colours nor all of its places: the runs
// below look for words, and the keys prove themselves by where the program goes.

// The trainer: N declines the instructions, Alt+X (by its scan code) leads from the menu
// to the closing screen, a key ends it with status 0; the console is given back.
TEST_F(WineConsole, TrainerKeysToTheEnd) {
  TerminalRunOptions options = console_options("zahlwerk");
  options.env["PCCON_SEED"] = "3";
  TerminalRun run(wine(), options);
  ASSERT_TRUE(run.wait_for_text("Anleitung", 30s)) << run.screen_text();
  run.send("n");
  ASSERT_TRUE(run.wait_for_text(spaced("AUSWAHL"), 20s)) << run.screen_text();
  run.send(keys::alt_x);
  ASSERT_TRUE(run.wait_for_text("viel Erfolg beim Üben!", 20s)) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(20s), 0);
  EXPECT_FALSE(run.alternate_screen());
  EXPECT_TRUE(run.cursor_visible());
}

// Ctrl+C is the break key: the program ends with 130 and gives the console back.
TEST_F(WineConsole, CtrlCEndsWith130) {
  TerminalRun run(wine(), console_options("ratezahl"));
  ASSERT_TRUE(run.wait_for_text("Zahlenzaubertrick", 30s)) << run.screen_text();
  run.send(keys::ctrl_c);
  EXPECT_EQ(run.wait_exit(20s), 130);
  EXPECT_FALSE(run.alternate_screen());
  EXPECT_TRUE(run.cursor_visible());
}

// Too small a console shows the notice with its size. (Wine's console does not pass a
// terminal's change of size on to the program, so growing it cannot be tried here.)
TEST_F(WineConsole, TooSmallAConsoleShowsTheNotice) {
  TerminalRunOptions options = console_options("ratezahl");
  options.rows = 16;
  TerminalRun run(wine(), options);
  // (Wine's console turns the notice's no-break spaces into blanks.)
  ASSERT_TRUE(run.wait_until(
      [&] {
        const std::string text = run.screen_text();
        return text.find("(jetzt 80") != std::string::npos && text.find("16)") != std::string::npos;
      },
      30s))
      << run.screen_text();
  run.send(keys::ctrl_c);
  EXPECT_EQ(run.wait_exit(20s), 130);
}

}  // namespace
