// The window on a real X server (Xvfb): what the server shows in the window, taken as a
// screenshot, is the renderer's picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/console.h"
#include "run/outputs.h"
#include "core/printer.h"
#include "core/errors.h"
#include "core/stop_request.h"
#include "render/png_picture.h"
#include "testkit/child_process.h"
#include "testkit/headless_run.h"
#include "testkit/virtual_server.h"
#include "window/window_display.h"
#include "window/window_title.h"
#include "window/tests/x_screenshot.h"

namespace pccon {
namespace {

constexpr const char* xvfb = "/usr/bin/Xvfb";

// Each test on an X server of its own, which SDL is told to use.
class WindowUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(xvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<testing::VirtualServer>();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", server_->display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  const testing::VirtualServer& server() const { return *server_; }

 private:
  std::unique_ptr<testing::VirtualServer> server_;
};

TEST_F(WindowUnderXvfb, TheServerShowsTheRenderedScreen) {
  ASSERT_TRUE(window_display_possible());

  RealClock clock;
  WindowOptions options;
  options.title = "xvfb";
  std::string error;
  auto window = WindowDisplay::open(clock, options, &error);
  ASSERT_TRUE(window) << error;
  ConsoleSetup setup;
  setup.clock = &clock;
  setup.display = window.get();
  Console console(std::move(setup));
  // The graphics mode does not blink, so the picture is the same at any moment.
  console.set_screen_mode(1);
  console.set_border(1);
  console.draw_box(20, 20, 299, 179, 3);
  console.draw_line(20, 20, 299, 179, 2);
  console.place_cursor(12, 14);
  console.write_text("Xvfb");

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window->window(), &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  int width = 0, height = 0;
  SDL_GetWindowSize(window->window(), &width, &height);
  // Under 1280 x 1024 the window opens at the frame's natural size.
  EXPECT_EQ(width, 704);
  EXPECT_EQ(height, 528);
  const Image expected = draw_picture(console.screen(), {}, 704, 528);

  // The server maps the window a moment after it is made; show it until it is there.
  Image shot;
  for (int attempt = 0; attempt < 100; ++attempt) {
    window->idle(console.screen(), console.keys(), console.now() + 12, false);  // handles the expose events, draws
    shot = x_window_screenshot(server().display(), info.info.x11.window, 704, 528);
    if (shot.dots == expected.dots) break;
  }
  const std::string path = testing::make_temporary_folder() + "/window.png";
  write_png_file(shot, path);
  EXPECT_TRUE(shot.dots == expected.dots) << "the screenshot differs: " << path;
}

// The frame moved step by step, as the trainer's menu moves it: after each step the server
// shows what the renderer draws of the whole screen, though only the changed dots went to it;
// at the frame's natural size and at one that mixes neighbouring dots.
TEST_F(WindowUnderXvfb, RedrawsOfTheChangedDotsShowTheWholePicture) {
  for (const auto& size : {std::pair{704, 528}, std::pair{1000, 700}}) {
    const int width = size.first, height = size.second;
    RealClock clock;
    WindowOptions options;
    options.title = "xvfb";
    options.width = width;
    options.height = height;
    std::string error;
    auto window = WindowDisplay::open(clock, options, &error);
    ASSERT_TRUE(window) << error;
    ConsoleSetup setup;
    setup.clock = &clock;
    setup.display = window.get();
    Console console(std::move(setup));
    console.set_screen_mode(1);
    console.place_cursor(3, 10);
    console.write_text("Zahlwerk");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window->window(), &info));
    const auto shows_screen = [&] {
      // The frame in its place, on black.
      const Placement place = place_frame(width, height);
      const Image frame = draw_picture(console.screen(), {}, place.width, place.height);
      Image expected(width, height);
      for (int y = 0; y < place.height; ++y)
        std::copy_n(&frame.dots[std::size_t(y) * place.width], place.width,
                    &expected.at(place.x, place.y + y));
      Image shot;
      for (int attempt = 0; attempt < 50; ++attempt) {
        window->idle(console.screen(), console.keys(), console.now() + 1, false);
        shot = x_window_screenshot(server().display(), info.info.x11.window, width, height);
        if (shot.dots == expected.dots) return true;
      }
      write_png_file(shot, testing::make_temporary_folder() + "/window.png");
      return false;
    };
    ASSERT_TRUE(shows_screen()) << width << " x " << height << ": the first picture";
    for (int step = 0; step < 12; ++step) {
      const int s = step % 5;
      console.draw_box(s, s, 319 - s, 63 - s, 1 + (step / 5) % 2);
      EXPECT_TRUE(shows_screen()) << width << " x " << height << ": step " << step;
    }
  }
}

// The window's own wait ends at once on a key typed into it and on a stop request, though
// its deadline is far.
TEST_F(WindowUnderXvfb, TheWaitEndsOnAKeyAndOnAStopRequest) {
  RealClock clock;
  WindowOptions options;
  options.title = "xvfb-keys";
  std::string error;
  auto window = WindowDisplay::open(clock, options, &error);
  ASSERT_TRUE(window) << error;
  ConsoleSetup setup;
  setup.clock = &clock;
  setup.display = window.get();
  Console console(std::move(setup));
  console.write_text("?");
  // Shown and mapped first, so that the key goes to the window.
  window->idle(console.screen(), console.keys(), console.now() + 5, false);
  const auto xdotool = [&](std::vector<std::string> args) {
    testing::SpawnOptions o;
    o.args = std::move(args);
    o.env = testing::current_environment();
    return testing::run_to_end("/usr/bin/xdotool", o);
  };
  ASSERT_EQ(xdotool({"search", "--sync", "--name", "xvfb-keys"}), 0);
  const Units far = console.now() + units_per_tick * 18 * 20;  // about 20 s
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"search", "--name", "xvfb-keys", "windowfocus", "--sync", "key", "j"});
  });
  auto start = std::chrono::steady_clock::now();
  window->idle(console.screen(), console.keys(), far, true);
  auto waited = std::chrono::steady_clock::now() - start;
  typist.join();
  ASSERT_FALSE(console.keys().empty());
  EXPECT_LT(waited, std::chrono::seconds(5));

  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    note_stop_request(SIGTERM);
  });
  start = std::chrono::steady_clock::now();
  bool ended = false;
  try {
    window->idle(console.screen(), console.keys(), far, false);
  } catch (const ProgramEnded& end) {
    ended = end.status == 128 + SIGTERM;
  }
  waited = std::chrono::steady_clock::now() - start;
  stopper.join();
  clear_stop_request();
  EXPECT_TRUE(ended);
  EXPECT_LT(waited, std::chrono::seconds(5));
}

// A window's name as X11 keeps it: the property's type and bytes.
std::pair<std::string, std::string> window_property(::Display* display, Window window,
                                                    const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  std::string bytes(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const unsigned char*>("")), count);
  if (data) XFree(data);
  char* type_name = type ? XGetAtomName(display, type) : nullptr;
  std::string kind = type_name ? type_name : "";
  if (type_name) XFree(type_name);
  return {kind, bytes};
}

// The programs run in the C locale, in which SDL alone would give WM_NAME the UTF-8 bytes
// marked as Latin-1 and leave _NET_WM_NAME at the first title.
TEST_F(WindowUnderXvfb, TitlesShowRightInEveryLocale) {
  RealClock clock;
  WindowOptions options;
  options.title = "ZODIVEVI";
  std::string error;
  auto window = WindowDisplay::open(clock, options, &error);
  ASSERT_TRUE(window) << error;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window->window(), &info));
  ::Display* display = XOpenDisplay(server().display().c_str());
  ASSERT_NE(display, nullptr);
  const struct {
    const char* utf8;
    const char* latin1;
  } cases[] = {
      {"ZODIVEVI – beendet", "ZODIVEVI - beendet"},
      {"Übung „Feierabend“ für ß", "\xDC" "bung \"Feierabend\" f\xFCr \xDF"},
  };
  for (const auto& c : cases) {
    set_window_title(*sdl::load(), window->window(), c.utf8);
    // The title goes through SDL's connection, the reading through the test's own: the
    // server has to have done the first before it answers the second.
    XSync(info.info.x11.display, False);
    EXPECT_EQ(window_property(display, info.info.x11.window, "_NET_WM_NAME"),
              std::make_pair(std::string("UTF8_STRING"), std::string(c.utf8)));
    EXPECT_EQ(window_property(display, info.info.x11.window, "WM_NAME"),
              std::make_pair(std::string("STRING"), std::string(c.latin1)));
  }
  XCloseDisplay(display);
}

// A terminating signal ends a window run by that signal, after its outputs are finished:
// the WAV file holds the whole run and its header counts the samples.
TEST_F(WindowUnderXvfb, SignalEndsTheRunAfterItsOutputs) {
  const std::string folder = testing::make_temporary_folder();
  testing::SpawnOptions o;
  o.args = {"beep"};
  o.env = testing::environment_without_settings();
  o.env["DISPLAY"] = server().display();
  o.env.erase("WAYLAND_DISPLAY");
  o.env["PCCON_DISPLAY"] = "window";
  o.env["PCCON_SOUND"] = "off";
  o.env["PCCON_WAV"] = folder + "/run.wav";
  const pid_t pid = testing::spawn_program("pccon_demo", o);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ::kill(pid, SIGTERM);
  const auto ended = testing::wait_for_child(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->status(), 128 + SIGTERM);
  const std::string wav = testing::read_whole_file(folder + "/run.wav");
  ASSERT_GT(wav.size(), 44u);
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[i])); };
  EXPECT_EQ(byte(40) | byte(41) << 8 | byte(42) << 16 | byte(43) << 24, wav.size() - 44);
}

}  // namespace
}  // namespace pccon
