/*
 * Names a window twice over: through SDL, then, where SDL reports an X11 window, by writing the
 * two X11 title properties directly. set_window_title runs the whole path: x11() supplies the
 * functions, latin1_title turns the UTF-8 into single bytes with next_character, and set_property
 * stores each form. SDL goes first so that the properties written afterwards replace what it set.
 */
#include "window/window_title.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace pccon {

namespace {

// One character of UTF-8 at `i` (moved on past it); U+FFFD for a broken sequence.
char32_t next_character(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = byte(i++);
  if (first < 0x80) return first;
  // The first byte tells how many bytes follow: 0xC3 gives 1, 0xE2 gives 2, and a stray
  // continuation byte such as 0x93 gives -1. `i` has already moved on, so a broken sequence still
  // advances the caller's loop.
  const int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) > s.size()) return 0xFFFD;
  // The mask keeps the lead byte's own bits. E2 80 93 starts as 2, becomes 0x80, then 0x2013.
  char32_t c = first & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that does not fit is left unread and starts the next character.
    if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  return c;
}

// SDL's window-manager information and the X11 functions, from the libraries that are
// open already (SDL, and the X11 library its X11 video driver opened).
struct X11 {
  decltype(&::SDL_GetWindowWMInfo) window_info = nullptr;
  decltype(&::XInternAtom) intern_atom = nullptr;
  decltype(&::XChangeProperty) change_property = nullptr;
  decltype(&::XFlush) flush = nullptr;
};

const X11* x11() {
  // Looked up once, on the first call, and kept even when incomplete, so SDL's video driver must
  // be open by then.
  static const X11 functions = [] {
    X11 f;
    void* sdl = ::dlopen(sdl::library_name, RTLD_NOW | RTLD_NOLOAD);
    void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!sdl || !handle) return f;
    f.window_info =
        reinterpret_cast<decltype(f.window_info)>(::dlsym(sdl, "SDL_GetWindowWMInfo"));
    f.intern_atom = reinterpret_cast<decltype(f.intern_atom)>(::dlsym(handle, "XInternAtom"));
    f.change_property =
        reinterpret_cast<decltype(f.change_property)>(::dlsym(handle, "XChangeProperty"));
    f.flush = reinterpret_cast<decltype(f.flush)>(::dlsym(handle, "XFlush"));
    return f;
  }();
  const bool complete = functions.window_info && functions.intern_atom &&
                        functions.change_property && functions.flush;
  return complete ? &functions : nullptr;
}

void set_property(const X11& x, ::Display* display, Window window, const char* name,
                  const char* type, const std::string& value) {
  const Atom property = x.intern_atom(display, name, False);
  const Atom kind = x.intern_atom(display, type, False);
  // Format 8 makes the length a count of bytes, which is what value.size() gives.
  x.change_property(display, window, property, kind, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
}

}  // namespace

std::string latin1_title(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = next_character(utf8, i);
    // Control characters, 0x7F to 0x9F among them, fall through to "?".
    if (c >= 0x20 && c <= 0xFF && !(c >= 0x7F && c < 0xA0)) {
      out += static_cast<char>(c);
    } else if (c >= 0x2010 && c <= 0x2015) {
      out += '-';
    } else if (c >= 0x2018 && c <= 0x201B) {
      out += '\'';
    } else if (c >= 0x201C && c <= 0x201F) {
      out += '"';
    } else {
      out += '?';
    }
  }
  return out;
}

void set_window_title(const sdl::Functions& sdl, SDL_Window* window, const std::string& utf8) {
  sdl.SetWindowTitle(window, utf8.c_str());
  const X11* x = x11();
  if (!x) return;  // not on X11
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of `info` the caller has, so it is set before the
  // call.
  SDL_VERSION(&info.version);
  if (!x->window_info(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  ::Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  set_property(*x, display, xwindow, "_NET_WM_NAME", "UTF8_STRING", utf8);
  set_property(*x, display, xwindow, "WM_NAME", "STRING", latin1_title(utf8));
  // Without the flush the changes could stay in Xlib's output buffer until some later request.
  x->flush(display);
}

}  // namespace pccon
