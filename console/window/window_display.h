// The window display: the PC screen in a resizable SDL2 window, the keyboard from it.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "clock.h"
#include "display.h"
#include "render.h"

namespace pccon {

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
  void finish(const Screen& screen, int status) override;

  // The window's dots as last drawn, read back from the renderer (for tests).
  Image read_window();
  SDL_Window* window() const { return window_; }
  bool full_screen() const;

 private:
  WindowDisplay(const RealClock& clock, const WindowOptions& options);
  bool create(std::string* error);
  // Handles every waiting event without blocking.
  void handle_waiting_events();
  void handle_event(const SDL_Event& event);
  // Keys gathered so far go to `keys`; a break request ends the program.
  void deliver(KeyQueue& keys);
  // Draws when the screen, the blink phase or the window's size changed.
  void draw(const Screen& screen, bool force = false);
  double seconds_now() const;
  // The program waits for a key: what the screen shows now has been seen.
  void note_key_asked(const Screen& screen);

  const RealClock& clock_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool video_started_ = false;

  std::deque<Key> typed_;
  bool break_requested_ = false;
  bool swallow_text_ = false;
  bool stale_ = true;  // the window needs drawing whatever the screen did
  bool key_asked_ = false;
  std::uint64_t changes_when_key_asked_ = 0;

  // What the window shows now.
  std::uint64_t drawn_changes_ = ~std::uint64_t{0};
  BlinkPhase drawn_phase_;
  Placement placement_;
  int texture_width_ = 0, texture_height_ = 0;
  Image frame_, scaled_;
};

}  // namespace pccon
