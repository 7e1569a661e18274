// The window's title as every locale shows it. SDL names an X11 window through the C
// library's locale, which these programs leave at "C": WM_NAME then gets the title's UTF-8
// bytes marked as Latin-1 ("ZODIVEVI â€“ beendet") and _NET_WM_NAME keeps the first title.
// So the title goes through SDL, and on X11 both names once more as X11 defines them.
#pragma once

#include <string>
#include <string_view>

#include "sdl/sdl_library.h"

namespace pccon {

// Sets the title: through SDL, then on X11 _NET_WM_NAME in UTF-8 and WM_NAME in Latin-1.
void set_window_title(const sdl::Functions& sdl, SDL_Window* window, const std::string& utf8);

// The title in Latin-1, as WM_NAME holds it: a character Latin-1 lacks becomes its nearest
// (the dashes "-", the quotes '"' and "'"), else "?".
std::string latin1_title(std::string_view utf8);

}  // namespace pccon
