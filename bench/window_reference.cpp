// The reference of the window's idle figure: a minimal SDL2 program that shows the same
// change as the trainer's menu at the same pace. Its window has the trainer's size on the
// same server (704 x 528, the frame's natural size); every 3 ticks of the PC's clock it
// fills the dots of the next frame line (a box one dot further in, 320 x 64 graphics dots
// in 2 x 2 frame dots, scaled to 4:3) in one colour, shows just those four rectangles
// (SDL_UpdateWindowSurfaceRects) and sleeps in SDL_WaitEventTimeout until the next step.
// It runs until it is ended (SIGTERM: SDL's quit event).
//   bench_window_reference [TITLE]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "sdl/sdl_library.h"

namespace {

constexpr int frame_width = 704, frame_height = 440, shown_height = 528;

// The window's rectangle of a rectangle of frame dots: all the rows the 4:3 scaling reaches.
SDL_Rect shown(int x, int y, int width, int height) {
  const int top = y * shown_height / frame_height;
  const int bottom = ((y + height) * shown_height + frame_height - 1) / frame_height;
  return {x, top, width, bottom - top};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string title = argc > 1 ? argv[1] : "REFERENZ";
  std::string why;
  const pccon::sdl::Functions* sdl = pccon::sdl::load(&why);
  if (!sdl) {
    std::fprintf(stderr, "SDL: %s\n", why.c_str());
    return 1;
  }
  sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", sdl->GetError());
    return 1;
  }
  SDL_Window* window = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, frame_width, shown_height, 0);
  SDL_Surface* surface = window ? sdl->GetWindowSurface(window) : nullptr;
  if (!surface) {
    std::fprintf(stderr, "SDL window: %s\n", sdl->GetError());
    return 1;
  }
  sdl->FillRect(surface, nullptr, 0);
  sdl->UpdateWindowSurface(window);
  using Clock = std::chrono::steady_clock;
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(3 / 18.20648193359375));
  auto next = Clock::now() + step;
  const Uint32 colours[] = {0x55FFFF, 0xFF55FF};
  for (int k = 0;; ++k) {
    // The box of graphics dots (s, s)-(319 - s, 63 - s), in frame dots.
    const int s = k % 5;
    const int left = 32 + 2 * s, right = 32 + 2 * (319 - s), top = 20 + 2 * s, bottom = 20 + 2 * (63 - s);
    SDL_Rect lines[] = {shown(left, top, right + 2 - left, 2), shown(left, bottom, right + 2 - left, 2),
                        shown(left, top, 2, bottom + 2 - top), shown(right, top, 2, bottom + 2 - top)};
    const Uint32 colour = colours[(k / 5) % 2];
    for (const SDL_Rect& r : lines) sdl->FillRect(surface, &r, colour);
    sdl->UpdateWindowSurfaceRects(window, lines, 4);
    // Events are handled as they come; the wait ends at the next step.
    for (;;) {
      const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left_ms <= 0) break;
      SDL_Event event;
      if (sdl->WaitEventTimeout(&event, static_cast<int>(left_ms)) && event.type == SDL_QUIT) return 0;
    }
    next += step;
  }
}
