// The window display: the PC screen in a resizable SDL2 window, the keyboard from it.
#pragma once

#include "sdl/sdl_library.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/display.h"
#include "render/render.h"

namespace pccon {

class X11Connection;

struct WindowOptions {
  std::string title = "PC";
  bool four_by_three = true;  // false: square dots
  bool full_screen = false;
  int width = 0;   // the window's first size; 0: a whole-number step of the frame that fits
  int height = 0;  //   the desktop
};

class WindowDisplay final : public Display {
 public:
  // Opens the window; null (with the reason in `error`) when no window can be had.
  static std::unique_ptr<WindowDisplay> open(const RealClock& clock, const WindowOptions& options,
                                             std::string* error = nullptr);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void present(const Screen& screen) override;
  void gather_keys(const Screen& screen, KeyQueue& keys) override;
  void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
            bool wake_on_key) override;
  void explain_failure(const std::string& reason) override { failure_ = reason; }
  void finish(const Screen& screen, int status) override;

  // The window's dots as last drawn, read back from the window (for tests).
  Image read_window();
  // True where the frame goes to the window's own surface, with no renderer (for tests).
  bool draws_on_surface() const { return use_surface_; }
  SDL_Window* window() const { return window_; }
  bool full_screen() const;

 private:
  WindowDisplay(const RealClock& clock, const WindowOptions& options);
  bool create(std::string* error);
  std::string failure_;  // why the program failed, shown when the window waits at the end
  // Handles every waiting event without blocking.
  void handle_waiting_events();
  // Sleeps until an event, a stop request or `milliseconds` have passed (none: no limit).
  void wait_for_event(std::optional<int> milliseconds);
  void handle_event(const SDL_Event& event);
  // Keys gathered so far go to `keys`; a break request ends the program.
  void deliver(KeyQueue& keys);
  // Draws when the screen, the blink phase or the window's size changed.
  void draw(const Screen& screen, bool force = false);
  double seconds_now() const;
  // The program waits for a key: what the screen shows now has been seen.
  void note_key_asked(const Screen& screen);

  // Puts the scaled frame (or its parts `parts`, in scaled_'s dots) on the window and
  // shows it.
  void show_on_surface(SDL_Surface* surface, const Placement& placement,
                       const std::vector<DotRect>* parts = nullptr);
  // Draws the cells that changed since the last drawing into frame_ and scaled_; false
  // when the whole frame must be drawn anew. `parts` gets the parts of scaled_ changed.
  bool draw_changed_cells(const Screen& screen, BlinkPhase phase, std::vector<DotRect>& parts);
  void show_with_renderer(const Placement& placement);
  bool output_size(int& width, int& height);

  const RealClock& clock_;
  WindowOptions options_;
  const sdl::Functions* sdl_ = nullptr;
  SDL_Window* window_ = nullptr;
  // Where the desktop's video driver gives the window a surface of its own (X11 shared
  // memory, the offscreen driver) the frame goes there, with no GL; else through a renderer.
  bool use_surface_ = false;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool video_started_ = false;
  // Where the window is shown through X11, its connection: the display waits on it itself
  // (with the stop request's descriptor), puts the changed parts of the surface to the
  // server without waiting for its answer, and lets SDL read the connection only when
  // something came on it or events may have been read along with an answer. Else null,
  // and SDL waits and shows.
  std::unique_ptr<X11Connection> x11_;
  bool put_to_x11_ = false;
  bool events_may_wait_ = true;
  std::chrono::steady_clock::time_point found_empty_{};  // when the connection was last found empty

  std::deque<Key> typed_;
  bool break_requested_ = false;
  bool swallow_text_ = false;
  bool stale_ = true;  // the window needs drawing whatever the screen did
  bool key_asked_ = false;
  std::uint64_t changes_when_key_asked_ = 0;

  // What the window shows now.
  DrawnCells drawn_;
  Placement placement_;
  int texture_width_ = 0, texture_height_ = 0;
  Image frame_, scaled_;
};

}  // namespace pccon
