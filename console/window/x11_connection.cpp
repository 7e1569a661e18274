/*
 * Reaches the X11 connection beneath an SDL window and copies parts of the window's surface to the
 * server over it. open takes the display and window from SDL, notes the descriptor, and keeps an
 * Xlib only when its functions, the window's attributes and a graphics context were all had.
 * Without one the descriptor still serves, while put returns false and events_queued returns true,
 * which leaves the work to SDL. A build whose SDL lacks X11 gets a null connection.
 */
#include "window/x11_connection.h"

#include <dlfcn.h>

#include <type_traits>

#include <SDL_syswm.h>

namespace pccon {

#if defined(SDL_VIDEO_DRIVER_X11)

// Xlib as SDL opened it (by its soname, at run time): the programs are not linked to it.
struct X11Connection::Xlib {
  void* library = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XCreateGC) CreateGC = nullptr;
  decltype(&::XFreeGC) FreeGC = nullptr;
  decltype(&::XInitImage) InitImage = nullptr;
  decltype(&::XPutImage) PutImage = nullptr;
  decltype(&::XFlush) Flush = nullptr;
  decltype(&::XEventsQueued) EventsQueued = nullptr;
  ::Display* display = nullptr;
  ::Window window = 0;
  ::Visual* visual = nullptr;
  int depth = 0;
  ::GC gc = nullptr;

  bool load() {
    // Already loaded by SDL's X11 driver: only found, never loaded here.
    library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return false;
    // Casts each symbol to the type of the member it fills; the chain below stops at the first
    // name not found.
    const auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
      return function != nullptr;
    };
    return find(GetWindowAttributes, "XGetWindowAttributes") && find(CreateGC, "XCreateGC") &&
           find(FreeGC, "XFreeGC") && find(InitImage, "XInitImage") &&
           find(PutImage, "XPutImage") && find(Flush, "XFlush") &&
           find(EventsQueued, "XEventsQueued");
  }
  // The context is freed first, since FreeGC points into the library closed next. The display is
  // SDL's and is not closed here, but it must still be open when this runs.
  ~Xlib() {
    if (gc) FreeGC(display, gc);
    if (library) ::dlclose(library);
  }
};

std::unique_ptr<X11Connection> X11Connection::open(const sdl::Functions& sdl, SDL_Window* window) {
  if (!sdl.GetWindowWMInfo) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl.GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return nullptr;
  std::unique_ptr<X11Connection> connection(new X11Connection);
  connection->descriptor_ = ConnectionNumber(info.info.x11.display);
  auto x = std::make_unique<Xlib>();
  XWindowAttributes attributes;
  if (x->load() &&
      x->GetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
    x->display = info.info.x11.display;
    x->window = info.info.x11.window;
    x->visual = attributes.visual;
    x->depth = attributes.depth;
    x->gc = x->CreateGC(x->display, x->window, 0, nullptr);
    // A non-null x_ therefore means that everything put needs is there. Otherwise `x` is destroyed
    // on return and gives its library handle back.
    if (x->gc) connection->x_ = std::move(x);
  }
  return connection;
}

X11Connection::~X11Connection() = default;

bool X11Connection::put(SDL_Surface* surface, const SDL_Rect* rects, int count) {
  // The dots are sent unconverted, so size and colour masks must match: a surface with red in
  // 0x0000FF on a window with red in 0xFF0000 would show red and blue swapped.
  if (!x_ || !surface || surface->format->BytesPerPixel != 4 || x_->visual == nullptr ||
      surface->format->Rmask != x_->visual->red_mask ||
      surface->format->Gmask != x_->visual->green_mask ||
      surface->format->Bmask != x_->visual->blue_mask)
    return false;
  // The surface's memory as an image in the window's format (SDL made the surface so).
  XImage image{};
  image.width = surface->w;
  image.height = surface->h;
  image.format = ZPixmap;
  image.data = static_cast<char*>(surface->pixels);
  // 32-bit dots lie in the machine's own byte order; Xlib swaps them if the server's differs.
  image.byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = x_->depth;
  // The pitch, not four times the width, since rows may be padded.
  image.bytes_per_line = surface->pitch;
  image.bits_per_pixel = 32;
  image.red_mask = x_->visual->red_mask;
  image.green_mask = x_->visual->green_mask;
  image.blue_mask = x_->visual->blue_mask;
  // Fills in the image's function pointers, which PutImage needs, and rejects an inconsistent
  // description before anything is sent.
  if (x_->InitImage(&image) == 0) return false;
  // Xlib copies the dots into its request as it is made: the surface may change at once.
  for (int k = 0; k < count; ++k) {
    const SDL_Rect& r = rects[k];
    x_->PutImage(x_->display, x_->window, x_->gc, &image, r.x, r.y, r.x, r.y,
                 static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  }
  x_->Flush(x_->display);
  return true;
}

bool X11Connection::events_queued() const {
  // QueuedAlready only counts what Xlib has already read; it neither reads the connection nor
  // flushes.
  return !x_ || x_->EventsQueued(x_->display, QueuedAlready) > 0;
}

#else

// Empty, but it must be complete here for the destructor of the unique_ptr that holds it.
struct X11Connection::Xlib {};

std::unique_ptr<X11Connection> X11Connection::open(const sdl::Functions&, SDL_Window*) {
  return nullptr;
}
X11Connection::~X11Connection() = default;
bool X11Connection::put(SDL_Surface*, const SDL_Rect*, int) { return false; }
bool X11Connection::events_queued() const { return true; }

#endif

}  // namespace pccon
