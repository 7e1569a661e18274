// The X11 connection SDL shows a window through: its descriptor, for the window's own wait,
// and the changed parts of the window's surface put to the server without waiting for it.
#pragma once

#include <memory>

#include "sdl/sdl_library.h"

namespace pccon {

class X11Connection {
 public:
  // Null where the window is not shown through X11 (Wayland, the offscreen and dummy
  // drivers) or SDL does not tell.
  static std::unique_ptr<X11Connection> open(const sdl::Functions& sdl, SDL_Window* window);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  int descriptor() const { return descriptor_; }
  // Puts the rectangles of `surface` (the window's, as SDL_GetWindowSurface gives it) into
  // the window at the same places and sends them on, without waiting for the server's
  // answer as SDL_UpdateWindowSurfaceRects does. False, with nothing sent, where it cannot
  // (a surface of another dot format than the window's): then SDL must.
  bool put(SDL_Surface* surface, const SDL_Rect* rects, int count);
  // Whether events read from the connection wait in Xlib's queue, for SDL to take. Right
  // after a put this is exact: sending read whatever had come into that queue.
  bool events_queued() const;

 private:
  struct Xlib;
  X11Connection() = default;
  std::unique_ptr<Xlib> x_;
  int descriptor_ = -1;
};

}  // namespace pccon
