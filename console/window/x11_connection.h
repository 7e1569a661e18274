// The descriptor of the X11 connection SDL shows a window through, for the window's own wait.
#pragma once

#include "sdl/sdl_library.h"

namespace pccon {

// -1 where the window is not shown through X11 (Wayland, the offscreen and dummy drivers)
// or SDL does not tell.
int x11_connection(const sdl::Functions& sdl, SDL_Window* window);

}  // namespace pccon
