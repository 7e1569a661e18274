/*
 * Opens the SDL library at run time and looks up its functions into one shared table. The first
 * call of load does this work. The outcome is kept for the life of the process, so later calls get
 * the same table or the same error, without a retry.
 */
#include "sdl/sdl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace pccon::sdl {

namespace {

struct Opened {
  Functions functions;
  bool complete = false;
  std::string error;
};

// Set once dlopen succeeds, even if functions are then found missing; loaded reads it without
// starting a load.
std::atomic<bool> opened_flag{false};

Opened open_library() {
  Opened opened;
  // Local: SDL's names stay out of the program's own name space.
  void* handle = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    opened.error = why ? why : library_name;
    return opened;
  }
  opened_flag = true;
  bool complete = true;
#define PCCON_SDL_RESOLVE(name)                                                               \
  opened.functions.name =                                                                      \
      reinterpret_cast<decltype(&::SDL_##name)>(::dlsym(handle, "SDL_" #name));               \
  if (!opened.functions.name && complete) {                                                    \
    complete = false;                                                                          \
    opened.error = std::string(library_name) + " has no SDL_" #name " (too old)";             \
  }
  PCCON_SDL_FUNCTIONS(PCCON_SDL_RESOLVE)
#undef PCCON_SDL_RESOLVE
  opened.functions.GetWindowWMInfo = reinterpret_cast<decltype(opened.functions.GetWindowWMInfo)>(
      ::dlsym(handle, "SDL_GetWindowWMInfo"));
  // GetWindowWMInfo does not count towards complete, so it can be null in a table that load hands
  // out.
  opened.complete = complete;
  return opened;
}

}  // namespace

const Functions* load(std::string* error) {
  static const Opened opened = open_library();
  if (!opened.complete) {
    if (error) *error = opened.error;
    return nullptr;
  }
  return &opened.functions;
}

bool loaded() { return opened_flag; }

}  // namespace pccon::sdl
