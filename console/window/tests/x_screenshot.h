// A screenshot of one window of an X server, kept apart from the tests because Xlib's
// macros clash with GoogleTest's names.
#pragma once

#include <string>

#include "render/render.h"

namespace pccon {

// The window's dots as the server at `display` holds them; an empty image on failure.
Image x_window_screenshot(const std::string& display, unsigned long window, int width, int height);

}  // namespace pccon
