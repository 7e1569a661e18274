#include "window/x11_connection.h"

#include <SDL_syswm.h>

namespace pccon {

int x11_connection(const sdl::Functions& sdl, SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!sdl.GetWindowWMInfo) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl.GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return -1;
  return ConnectionNumber(info.info.x11.display);
#else
  (void)sdl;
  (void)window;
  return -1;
#endif
}

}  // namespace pccon
