/*
 * Copies a window's dots through a short-lived connection of its own, so they come from the
 * server, not from the drawing program's memory.
 */
#include "window/tests/x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pccon {

Image x_window_screenshot(const std::string& display, unsigned long window, int width, int height) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return Image();
  XSync(x, False);
  Image image;
  if (XImage* shot = XGetImage(x, window, 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    image = Image(width, height);
    // XGetPixel hides the image's byte order and row padding; the mask drops bits above the low
    // 24, so 0xFF123456 becomes 0x123456.
    for (int y = 0; y < height; ++y)
      for (int dx = 0; dx < width; ++dx)
        image.at(dx, y) = static_cast<Rgb>(XGetPixel(shot, dx, y) & 0xFFFFFF);
    XDestroyImage(shot);
  }
  XCloseDisplay(x);
  return image;
}

}  // namespace pccon
