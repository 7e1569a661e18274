// SDL2 as a library opened at run time. The window and the audio output call it through
// the table `sdl::load()` gives, never directly, so that the programs do not load SDL and
// the desktop libraries behind it (X11, Wayland, the sound servers) until a window opens or
// a tone sounds.
#pragma once

#include <SDL.h>

#include <string>

struct SDL_SysWMinfo;

namespace pccon::sdl {

// The file opened: the library's soname, as the package of the distribution installs it.
inline constexpr const char* library_name = "libSDL2-2.0.so.0";

// Every SDL function the displays use.
#define PCCON_SDL_FUNCTIONS(X)                                                                \
  X(GetError) X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit) X(Quit)                  \
  X(GetCurrentVideoDriver)                                                                     \
  X(OpenAudioDevice) X(PauseAudioDevice) X(CloseAudioDevice)                                   \
  X(GetDisplayUsableBounds) X(CreateWindow) X(DestroyWindow) X(SetWindowMinimumSize)           \
  X(GetWindowFlags) X(SetWindowFullscreen) X(GetWindowTitle) X(SetWindowTitle)                 \
  X(GetWindowSurface) X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(FillRect) X(ConvertPixels)              \
  X(CreateRenderer) X(DestroyRenderer) X(GetRendererInfo) X(GetNumRenderDrivers)               \
  X(GetRenderDriverInfo) X(GetRendererOutputSize) X(CreateTexture) X(DestroyTexture)           \
  X(UpdateTexture) X(SetRenderDrawColor) X(RenderClear) X(RenderCopy) X(RenderPresent)         \
  X(RenderReadPixels) X(StartTextInput) X(StopTextInput) X(PollEvent) X(WaitEvent)             \
  X(WaitEventTimeout) X(PumpEvents) X(PeepEvents)

struct Functions {
#define PCCON_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  PCCON_SDL_FUNCTIONS(PCCON_SDL_MEMBER)
#undef PCCON_SDL_MEMBER
  // Declared in SDL_syswm.h, which brings the desktop's own headers (X11's macros) along:
  // only the file that asks includes it.
  SDL_bool (*GetWindowWMInfo)(SDL_Window*, ::SDL_SysWMinfo*) = nullptr;
};

// SDL, opened the first time it is asked for and kept open to the end (its threads and
// handlers outlive a close). Null, with the reason in `error`, where the library is missing
// or too old to have every function. Safe to call from any thread.
const Functions* load(std::string* error = nullptr);

// True once load() has opened the library (for tests and benchmarks).
bool loaded();

}  // namespace pccon::sdl
