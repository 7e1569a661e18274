// The Win32 window display (the default where there is no console, as when a program is
// started from Explorer): the shared renderer's picture through GDI, 4:3, Alt+Enter for
// the whole screen; keys by scan code with the characters of the keyboard layout.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/display.h"
#include "core/settings.h"
#include "render/render.h"

namespace pccon::winwindow {

class WindowDisplay final : public Display {
 public:
  // Opens the window; throws std::runtime_error where none can be made.
  WindowDisplay(const RealClock& clock, const Settings& settings);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void present(const Screen& screen) override;
  void gather_keys(const Screen& screen, KeyQueue& keys) override;
  void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
            bool wake_on_key) override;
  void finish(const Screen& screen, int status) override;

  // The window procedure's work (called through a static trampoline).
  long long handle(unsigned message, unsigned long long wparam, long long lparam);

 private:
  void pump();
  void draw(const Screen& screen);
  void paint();
  void toggle_full_screen();
  void set_title(const std::wstring& title);
  void key_down(unsigned long long wparam, long long lparam, bool system);
  void character(unsigned long long wparam);

  const RealClock& clock_;
  bool four_by_three_;
  void* window_ = nullptr;  // HWND
  Image frame_;             // the frame at its natural size, as last drawn
  bool drawn_ = false;
  std::uint64_t drawn_changes_ = 0;
  bool drawn_blink_ = true;
  std::deque<Key> typed_;
  bool break_requested_ = false;
  bool key_asked_ = false;                  // the program has asked for a key
  std::uint64_t changes_when_key_asked_ = 0;  // the screen's change count then
  bool full_screen_ = false;
  long long windowed_style_ = 0;
  struct { long left, top, right, bottom; } windowed_rect_{};
  std::wstring title_;
  const Screen* screen_ = nullptr;  // what is shown, for a repaint
};

}  // namespace pccon::winwindow
