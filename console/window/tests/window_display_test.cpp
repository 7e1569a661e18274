// The window display on SDL's offscreen video driver: keys in as SDL events, frames out
// as the renderer draws them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <cstring>
#include <chrono>
#include <map>
#include <thread>

#include "core/console.h"
#include "core/printer.h"
#include "run/outputs.h"
#include "core/settings.h"
#include "window/window_display.h"
#include "testkit/child_process.h"
#include "testkit/headless_run.h"

namespace pccon {
namespace {

void push_key(SDL_Scancode scancode, Uint16 mod = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_window_event(Uint8 what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);  // read back exactly as drawn
    WindowOptions options;
    options.title = "test";
    options.width = 704;
    options.height = 528;
    std::string error;
    window_ = WindowDisplay::open(clock_, options, &error);
    if (!window_) GTEST_SKIP() << "no offscreen video driver: " << error;
    ConsoleSetup setup;
    setup.clock = &clock_;
    setup.display = window_.get();
    console_ = std::make_unique<Console>(std::move(setup));
  }
  void TearDown() override {
    console_.reset();
    window_.reset();
  }
  // The keys the window has gathered, in order.
  std::vector<Key> gathered() {
    window_->gather_keys(console_->screen(), console_->keys());
    std::vector<Key> keys;
    while (auto key = console_->keys().pop()) keys.push_back(*key);
    return keys;
  }
  // True when `shown` is the screen as drawn at one of the blink phases.
  bool shows(const Image& shown, const Placement& p) {
    for (const BlinkPhase phase : {BlinkPhase{true, true}, BlinkPhase{true, false},
                                   BlinkPhase{false, true}, BlinkPhase{false, false}}) {
      const Image expected = draw_picture(console_->screen(), phase, p.width, p.height);
      bool same = true;
      for (int y = 0; y < p.height && same; ++y)
        for (int x = 0; x < p.width && same; ++x)
          same = shown.at(p.x + x, p.y + y) == expected.at(x, y);
      if (same) return true;
    }
    return false;
  }

  RealClock clock_;
  std::unique_ptr<WindowDisplay> window_;
  std::unique_ptr<Console> console_;
};

TEST_F(WindowDisplayTest, ShowsTheScreenAsTheRendererDrawsIt) {
  console_->set_colours(14, 1);
  console_->set_border(3);
  console_->write_line(cp437<"Grüße aus dem Fenster">);
  window_->present(console_->screen());
  const Image shown = window_->read_window();
  ASSERT_EQ(shown.width, 704);
  ASSERT_EQ(shown.height, 528);
  EXPECT_TRUE(shows(shown, {0, 0, 704, 528}));
  EXPECT_EQ(shown.at(2, 2), 0x00AAAAu) << "the border";

  console_->set_screen_mode(1);
  console_->draw_line(0, 100, 319, 100, 2);
  window_->present(console_->screen());
  EXPECT_TRUE(shows(window_->read_window(), {0, 0, 704, 528}));
}

TEST_F(WindowDisplayTest, RedrawsOfTheChangedCellsShowWhatAWholeDrawingShows) {
  // A size that is no whole step of the frame, so that scaled dots mix neighbours.
  SDL_SetWindowSize(window_->window(), 1000, 700);
  push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
  ASSERT_TRUE(window_->draws_on_surface());
  const auto check = [&](const char* what) {
    window_->present(console_->screen());
    const Image shown = window_->read_window();
    EXPECT_TRUE(shows(shown, place_frame(shown.width, shown.height))) << what;
  };
  console_->set_screen_mode(1);
  console_->draw_box(10, 10, 300, 190, 3);
  check("the first drawing");
  for (int step = 0; step < 3; ++step) {
    console_->draw_box(12 + step, 12 + step, 298 - step, 188 - step, 1 + step % 3);
    console_->draw_line(0, 100, 319, 100, step % 4);
    check("a moved frame");
  }
  console_->draw_box(12, 12, 298, 188, 1);  // the same again: nothing changes
  check("no change");
  console_->set_screen_mode(0);
  console_->set_colours(17, 2);  // blinking
  console_->write_line(cp437<"blinkt">);
  check("text");
  console_->place_cursor(10, 20);
  console_->set_colours(14, 4);
  console_->write_text(cp437<"x">);
  check("the cursor moved and a cell changed");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // another blink phase
  check("blinking");
}

TEST_F(WindowDisplayTest, FollowsTheWindowsSizeWithALetterbox) {
  console_->set_screen_mode(1);
  console_->draw_box(10, 10, 300, 190, 3);
  SDL_SetWindowSize(window_->window(), 1920, 1080);
  push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
  window_->present(console_->screen());
  const Image shown = window_->read_window();
  ASSERT_EQ(shown.width, 1920);
  ASSERT_EQ(shown.height, 1080);
  const Placement p = place_frame(1920, 1080);
  EXPECT_EQ(p, (Placement{256, 12, 1408, 1056}));
  EXPECT_TRUE(shows(shown, p));
  EXPECT_EQ(shown.at(100, 500), 0u);
  EXPECT_EQ(shown.at(1800, 5), 0u);
}

TEST_F(WindowDisplayTest, KeysArriveAsPcKeyCodes) {
  push_key(SDL_SCANCODE_UP);
  push_key(SDL_SCANCODE_A);  // the character follows as text
  push_text("a");
  push_key(SDL_SCANCODE_APOSTROPHE);  // ä on a German layout
  push_text("ä");
  push_key(SDL_SCANCODE_MINUS);
  push_text("ß");
  push_key(SDL_SCANCODE_Q, KMOD_RALT);  // AltGr+Q
  push_text("@");
  push_key(SDL_SCANCODE_X, KMOD_LALT);  // Alt+X: its text must not come twice
  push_text("x");
  push_key(SDL_SCANCODE_RETURN);
  push_key(SDL_SCANCODE_F12);
  push_text("€");  // not in the code page: no key
  const std::vector<Key> expected = {
      Key{'\0', 'H'}, "a", "\x84", "\xE1", "@", Key{'\0', '-'}, "\r", Key{'\0', '\x86'},
  };
  EXPECT_EQ(gathered(), expected);
}

TEST_F(WindowDisplayTest, AltEnterTogglesFullScreen) {
  ASSERT_FALSE(window_->full_screen());
  push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_TRUE(gathered().empty());
  EXPECT_TRUE(window_->full_screen());
  push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
  gathered();
  EXPECT_FALSE(window_->full_screen());
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheProgramAsTheBreakKeyDoes) {
  struct Case {
    const char* what;
    void (*push)();
  };
  const std::vector<Case> cases = {
      {"close", [] { push_window_event(SDL_WINDOWEVENT_CLOSE); }},
      {"quit", [] {
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       }},
      {"Ctrl+C", [] { push_key(SDL_SCANCODE_C, KMOD_LCTRL); }},
  };
  for (const Case& c : cases) {
    c.push();
    try {
      window_->gather_keys(console_->screen(), console_->keys());
      ADD_FAILURE() << c.what << " did not end the program";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 130) << c.what;
    }
  }
  // Also while the program sleeps.
  push_window_event(SDL_WINDOWEVENT_CLOSE);
  EXPECT_THROW(window_->idle(console_->screen(), console_->keys(), std::nullopt, true), ProgramEnded);
}

TEST_F(WindowDisplayTest, IdleSleepsUntilTheDeadlineOrAKey) {
  const Units deadline = clock_.now() + 12;  // about 20 ms
  window_->idle(console_->screen(), console_->keys(), deadline, true);
  EXPECT_GE(clock_.now(), deadline);
  EXPECT_TRUE(console_->keys().empty());

  // A key typed while it sleeps without a deadline wakes it.
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    push_text("j");
  });
  window_->idle(console_->screen(), console_->keys(), std::nullopt, true);
  typist.join();
  EXPECT_EQ(console_->keys().pop(), Key("j"));
}

TEST_F(WindowDisplayTest, AnEndWithSomethingNewToReadWaitsForAKey) {
  // Nothing to read, or nothing new since the program last asked for a key: closes at once.
  window_->finish(console_->screen(), 0);
  console_->write_text("Aufruf: ZODIVEVI /K oder /G");
  window_->gather_keys(console_->screen(), console_->keys());
  window_->finish(console_->screen(), 0);
  EXPECT_STREQ(SDL_GetWindowTitle(window_->window()), "test");
  // Written after the last key: stays, marked as ended, until a key comes.
  console_->write_line("");
  push_text("x");
  window_->finish(console_->screen(), 0);
  EXPECT_STREQ(SDL_GetWindowTitle(window_->window()), "test – beendet");
  // Closing the window ends the wait too.
  push_window_event(SDL_WINDOWEVENT_CLOSE);
  window_->finish(console_->screen(), 53);
}

// A failure's reason, which the report on the screen lacks, stands in the title of the
// window that waits at the end (its standard error may be seen by nobody).
TEST_F(WindowDisplayTest, AFailuresReasonIsShownInTheWindow) {
  console_->write_line("Error 57 at pgm-ctr: 36");
  window_->explain_failure("Error 57 at pgm-ctr: 36 (Device I/O error: printer file \"/x\": Permission denied)");
  push_text("x");
  window_->finish(console_->screen(), 57);
  EXPECT_STREQ(SDL_GetWindowTitle(window_->window()),
               "test – beendet: Error 57 at pgm-ctr: 36 (Device I/O error: printer file \"/x\": "
               "Permission denied)");
}

// A desktop session that is gone (a stale DISPLAY or WAYLAND_DISPLAY: a dead ssh -X
// tunnel, an old tmux environment) gives no invisible window that runs for ever: the
// program says so and ends with status 1 at once.
TEST(WindowEntryPoints, AStaleDesktopSessionIsNoDisplay) {
  const std::map<std::string, std::string> cases[] = {
      {{"DISPLAY", ":987"}},
      {{"PCCON_DISPLAY", "window"}, {"DISPLAY", ":987"}},
      {{"PCCON_DISPLAY", "window"}, {"WAYLAND_DISPLAY", "nope"}},
      {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", "nope"}},
  };
  for (const auto& variables : cases) {
    std::string shown;
    for (const auto& [k, v] : variables) shown += k + "=" + v + " ";
    SCOPED_TRACE(shown);
    const std::string folder = testing::make_temporary_folder();
    testing::SpawnOptions o;
    o.env = testing::inherited({"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"});
    o.env["HOME"] = folder;
    o.env["XDG_RUNTIME_DIR"] = folder;  // where a Wayland socket would be
    o.env["PCCON_SOUND"] = "off";
    for (const auto& [k, v] : variables) o.env[k] = v;
    o.errors = folder + "/stderr.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = testing::spawn_program("ratezahl", o);
    const auto ended = testing::wait_for_child(pid, start + std::chrono::seconds(10));
    if (!ended) ::kill(pid, SIGKILL);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s later";
    EXPECT_EQ(ended->status(), 1);
    EXPECT_NE(testing::read_whole_file(folder + "/stderr.txt").find("no"), std::string::npos);
  }
}

TEST(WindowEntryPoints, PossibleWithADesktopOrAChosenDriver) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  EXPECT_FALSE(window_display_possible());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_TRUE(window_display_possible());
  ::setenv("DISPLAY", ":99", 1);
  EXPECT_TRUE(window_display_possible());
}

}  // namespace
}  // namespace pccon
