#include "window/window_display.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>

#include "run/outputs.h"
#include "core/errors.h"
#include "core/quoting.h"
#include "core/stop_request.h"
#include "window/key_map.h"
#include "window/window_title.h"
#include "window/x11_connection.h"

namespace pccon {

namespace {

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Whether the video driver SDL started is a real desktop connection (X11, Wayland) or the
// one SDL_VIDEODRIVER asks for. Without that, a desktop session that is gone (a stale
// DISPLAY of a dead ssh -X tunnel or an old tmux environment) would make SDL fall back to
// its offscreen driver: a window nobody sees, and a run without end.
bool real_video_driver(const sdl::Functions& sdl, std::string* why = nullptr) {
  if (set_in_environment("SDL_VIDEODRIVER")) return true;
  const char* driver = sdl.GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0)) return true;
  if (why)
    *why = std::string("no X11 or Wayland connection (DISPLAY or WAYLAND_DISPLAY names none that "
                       "answers); SDL's video driver would be ") +
           quote_value(driver ? driver : "none");
  return false;
}

// The program's name in capitals, as the PC's command processor knew it.
std::string program_title() {
  std::string name = program_invocation_short_name ? program_invocation_short_name : "PC";
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return name;
}

}  // namespace

WindowDisplay::WindowDisplay(const RealClock& clock, const WindowOptions& options)
    : clock_(clock), options_(options) {}

std::unique_ptr<WindowDisplay> WindowDisplay::open(const RealClock& clock,
                                                   const WindowOptions& options,
                                                   std::string* error) {
  std::unique_ptr<WindowDisplay> display(new WindowDisplay(clock, options));
  if (!display->create(error)) return nullptr;
  return display;
}

bool WindowDisplay::create(std::string* error) {
  std::string why;
  sdl_ = sdl::load(&why);
  if (!sdl_) {
    if (error) *error = "SDL: " + why;
    return false;
  }
  const auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + sdl_->GetError();
    return false;
  };
  // Whole dots stay whole: the frame is scaled by our own renderer, never by the GPU's filter.
  sdl_->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The window's surface without a GL texture behind it: the frame is drawn and scaled by
  // our renderer anyway, and where GL is Mesa's software rasteriser (a virtual desktop, a
  // machine without a graphics driver) it would cost a hundred megabytes and a dozen
  // threads. The environment's SDL_FRAMEBUFFER_ACCELERATION still decides where it is set.
  sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl_->InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video");
  video_started_ = true;
  if (std::string no_desktop; !real_video_driver(*sdl_, &no_desktop)) {
    if (error) *error = no_desktop;
    return false;
  }

  const int natural_width = options_.four_by_three ? frame::shown_width : frame::width;
  const int natural_height = options_.four_by_three ? frame::shown_height : frame::height;
  int width = options_.width;
  int height = options_.height;
  if (width <= 0 || height <= 0) {
    // The largest whole-number step of the frame that fits the desktop with room for the
    // window's decoration.
    int steps = 1;
    SDL_Rect usable;
    if (sdl_->GetDisplayUsableBounds(0, &usable) == 0)
      steps = std::max(1, std::min(usable.w / natural_width, (usable.h - 64) / natural_height));
    width = steps * natural_width;
    height = steps * natural_height;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.full_screen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const std::string title = options_.title.empty() ? program_title() : options_.title;
  window_ = sdl_->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, flags);
  if (!window_) return fail("SDL window");
  set_window_title(*sdl_, window_, title);
  sdl_->SetWindowMinimumSize(window_, natural_width / 2, natural_height / 2);
  use_surface_ = sdl_->GetWindowSurface(window_) != nullptr;
  if (!use_surface_) {
    // A video driver without window surfaces (Wayland): SDL's renderer, accelerated where
    // it can be. No vertical sync: showing a frame must never hold the program up.
    renderer_ = sdl_->CreateRenderer(window_, -1, 0);
    if (!renderer_) return fail("SDL renderer");
  }
  sdl_->StartTextInput();
  x11_ = X11Connection::open(*sdl_, window_);
  // Parts go to the server directly only where the surface is X11's own (SDL's GL
  // framebuffer, which the environment may ask for, shows itself).
  put_to_x11_ = use_surface_ && !set_in_environment("SDL_FRAMEBUFFER_ACCELERATION");
  return true;
}

WindowDisplay::~WindowDisplay() {
  if (!sdl_) return;
  x11_.reset();  // its graphics context, while the connection is open
  if (texture_) sdl_->DestroyTexture(texture_);
  if (renderer_) sdl_->DestroyRenderer(renderer_);
  if (window_) sdl_->DestroyWindow(window_);
  if (video_started_) {
    sdl_->StopTextInput();
    sdl_->QuitSubSystem(SDL_INIT_VIDEO);
    if (sdl_->WasInit(SDL_INIT_EVERYTHING) == 0) sdl_->Quit();
  }
}

double WindowDisplay::seconds_now() const {
  return static_cast<double>(clock_.now()) / units_per_second;
}

bool WindowDisplay::full_screen() const {
  return (sdl_->GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void WindowDisplay::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      break_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) break_requested_ = true;
      else stale_ = true;  // exposed, resized, moved to another screen...
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      stale_ = true;
      break;
    case SDL_KEYDOWN: {
      const KeyPress press = translate_key_press(event.key.keysym.scancode, event.key.keysym.mod);
      swallow_text_ = press.swallow_text;
      switch (press.action) {
        case KeyPress::Action::key:
          typed_.push_back(press.key);
          break;
        case KeyPress::Action::toggle_full_screen:
          if (!event.key.repeat) {
            sdl_->SetWindowFullscreen(window_, full_screen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            stale_ = true;
            events_may_wait_ = true;  // SDL waited for the server's answers
          }
          break;
        case KeyPress::Action::break_program:
          break_requested_ = true;
          break;
        case KeyPress::Action::none:
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (swallow_text_) {
        swallow_text_ = false;
        break;
      }
      for (const char code : translate_text_input(event.text.text)) typed_.push_back(Key(1, code));
      break;
    default:
      break;
  }
}

namespace {

// Whether `fd` has something to read now.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void WindowDisplay::handle_waiting_events() {
  SDL_Event event;
  if (!x11_) {
    while (sdl_->PollEvent(&event)) handle_event(event);
    return;
  }
  // SDL's reading of the connection costs a dozen system calls: only when something came.
  // A connection found empty is not looked at again within 2 ms (what comes meanwhile
  // ends the next wait at once).
  const auto now = std::chrono::steady_clock::now();
  if (!events_may_wait_ && now - found_empty_ >= std::chrono::milliseconds(2)) {
    if (readable(x11_->descriptor())) events_may_wait_ = true;
    else found_empty_ = now;
  }
  if (events_may_wait_) {
    sdl_->PumpEvents();
    events_may_wait_ = false;
    found_empty_ = std::chrono::steady_clock::now();
  }
  // What SDL queued itself (a window's change of size, a quit request) is taken too.
  while (sdl_->PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    handle_event(event);
}

void WindowDisplay::wait_for_event(std::optional<int> milliseconds) {
  SDL_Event event;
  if (!x11_) {
    const int got = milliseconds ? sdl_->WaitEventTimeout(&event, *milliseconds)
                                 : sdl_->WaitEvent(&event);
    if (got) handle_event(event);
    return;
  }
  // handle_waiting_events has emptied SDL's queue and read the connection to its end
  // since the last drawing: from here on, whatever comes makes the descriptor readable.
  if (events_may_wait_ ||
      sdl_->PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    return;
  pollfd p[2] = {{x11_->descriptor(), POLLIN, 0}, {stop_request_descriptor(), POLLIN, 0}};
  const int count = p[1].fd >= 0 ? 2 : 1;
  const int got = ::poll(p, count, milliseconds ? *milliseconds : -1);
  found_empty_ = std::chrono::steady_clock::now();
  if (got <= 0) return;
  if (p[0].revents != 0) events_may_wait_ = true;
  // A request taken already leaves its descriptor readable: emptied, so that it does not
  // end every wait. One noted now ends the program at the caller's next look.
  if (count == 2 && p[1].revents != 0 && stop_requested() == 0) clear_stop_event();
}

void WindowDisplay::deliver(KeyQueue& keys) {
  deliver_typed(typed_, break_requested_, keys);
  if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
}

bool WindowDisplay::output_size(int& width, int& height) {
  if (use_surface_) {
    SDL_Surface* surface = sdl_->GetWindowSurface(window_);
    if (!surface) return false;
    width = surface->w;
    height = surface->h;
    return true;
  }
  return sdl_->GetRendererOutputSize(renderer_, &width, &height) == 0;
}

void WindowDisplay::draw(const Screen& screen, bool force) {
  int out_width = 0, out_height = 0;
  if (!output_size(out_width, out_height)) return;
  const Placement placement = place_frame(out_width, out_height, options_.four_by_three);
  const BlinkPhase phase = changes_with_blink(screen) ? blink_phase_at(seconds_now()) : BlinkPhase{};
  if (!force && !stale_ && placement == placement_ && 
      drawn_.same(screen, phase))
    return;
  SDL_Surface* surface = use_surface_ ? sdl_->GetWindowSurface(window_) : nullptr;
  if (use_surface_ && !surface) return;
  std::vector<DotRect> parts;
  const bool in_part = !force && !stale_ && placement == placement_ &&
                       drawn_.any() && use_surface_ &&
                       draw_changed_cells(screen, phase, parts);
  if (!in_part) {
    draw_frame(screen, phase, frame_);
    scale_image(frame_, placement.width, placement.height, scaled_);
  }
  if (use_surface_) {
    // A resize gives the window a new surface; the old one is gone.
    if (!in_part || !parts.empty()) show_on_surface(surface, placement, in_part ? &parts : nullptr);
  } else {
    show_with_renderer(placement);
    events_may_wait_ = true;
  }
  placement_ = placement;
  drawn_.remember(screen, phase);
  stale_ = false;
}

bool WindowDisplay::draw_changed_cells(const Screen& screen, BlinkPhase phase,
                                       std::vector<DotRect>& parts) {
  // Each run of changed cells is scaled as one part.
  return drawn_.draw_changed(screen, phase, frame_, [&](const DotRect& part) {
    const DotRect scaled = rescale_part(frame_, part, scaled_);
    if (scaled.width > 0) parts.push_back(scaled);
  });
}

void WindowDisplay::show_on_surface(SDL_Surface* surface, const Placement& placement,
                                    const std::vector<DotRect>* parts) {
  const auto put = [&](const DotRect& r) {
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(placement.y + r.y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(placement.x + r.x) * surface->format->BytesPerPixel;
    sdl_->ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_RGB888,
                        &scaled_.dots[std::size_t(r.y) * placement.width + r.x],
                        placement.width * static_cast<int>(sizeof(Rgb)), surface->format->format,
                        pixels, surface->pitch);
  };
  if (!parts) {
    // The margins around the frame are black; the frame goes in at its place, converted
    // to the surface's dot format (usually the same 32-bit RGB, then a plain copy).
    sdl_->FillRect(surface, nullptr, 0);
    put({0, 0, placement.width, placement.height});
    sdl_->UpdateWindowSurface(window_);
    // SDL waits for the server's answer to the update, and reads what events came
    // meanwhile along with it: they wait in Xlib's queue, not on the connection.
    events_may_wait_ = true;
    return;
  }
  // Only the changed parts go to the desktop.
  std::vector<SDL_Rect> rects;
  rects.reserve(parts->size());
  for (const DotRect& r : *parts) {
    put(r);
    rects.push_back({placement.x + r.x, placement.y + r.y, r.width, r.height});
  }
  const int count = static_cast<int>(rects.size());
  if (x11_ && put_to_x11_ && x11_->put(surface, rects.data(), count)) {
    // Sent without a wait for the server: one wake-up a step less.
    if (x11_->events_queued()) events_may_wait_ = true;
    return;
  }
  sdl_->UpdateWindowSurfaceRects(window_, rects.data(), count);
  events_may_wait_ = true;
}

void WindowDisplay::show_with_renderer(const Placement& placement) {
  if (!texture_ || texture_width_ != placement.width || texture_height_ != placement.height) {
    if (texture_) sdl_->DestroyTexture(texture_);
    texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   placement.width, placement.height);
    if (!texture_) return;
    texture_width_ = placement.width;
    texture_height_ = placement.height;
  }
  sdl_->UpdateTexture(texture_, nullptr, scaled_.dots.data(),
                      placement.width * static_cast<int>(sizeof(Rgb)));
  sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_->RenderClear(renderer_);
  const SDL_Rect target{placement.x, placement.y, placement.width, placement.height};
  sdl_->RenderCopy(renderer_, texture_, nullptr, &target);
  sdl_->RenderPresent(renderer_);
}

void WindowDisplay::note_key_asked(const Screen& screen) {
  key_asked_ = true;
  changes_when_key_asked_ = screen.change_count();
}

void WindowDisplay::present(const Screen& screen) {
  handle_waiting_events();
  draw(screen);
}

void WindowDisplay::gather_keys(const Screen& screen, KeyQueue& keys) {
  note_key_asked(screen);
  handle_waiting_events();
  deliver(keys);
}

void WindowDisplay::idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
                         bool wake_on_key) {
  using std::chrono::steady_clock;
  if (wake_on_key) note_key_asked(screen);
  for (;;) {
    handle_waiting_events();
    deliver(keys);
    if (wake_on_key && !keys.empty()) return;
    if (deadline && clock_.now() >= *deadline) return;
    draw(screen);

    // Sleep in SDL until an event, the deadline or the next change of the blink phase.
    std::optional<double> wake_seconds;
    if (deadline) {
      wake_seconds = std::chrono::duration<double>(clock_.time_of(*deadline) - steady_clock::now())
                         .count();
    }
    if (changes_with_blink(screen)) {
      const double now = seconds_now();
      const double blink = next_blink_change(now) - now;
      wake_seconds = wake_seconds ? std::min(*wake_seconds, blink) : blink;
    }
    std::optional<int> milliseconds;
    if (wake_seconds) {
      const double ms = std::ceil(std::max(0.0, *wake_seconds) * 1000.0);
      milliseconds = static_cast<int>(std::clamp(ms, 1.0, 1e6));
    }
    wait_for_event(milliseconds);
  }
}

void WindowDisplay::finish(const Screen& screen, int status) {
  // The PC's screen kept what a program left on it when it went back to the command
  // processor. A window would vanish with it, so one that ends with something new to read
  // on the screen (a usage text, a report) stays until a key is pressed or it is closed.
  if (status == 130 || stop_requested() || !shows_anything(screen)) return;
  if (key_asked_ && screen.change_count() == changes_when_key_asked_) return;
  // Why it failed stands in the title too: started from a desktop menu, nobody sees the
  // standard error the report goes to.
  const std::string title = std::string(sdl_->GetWindowTitle(window_)) + " – beendet" +
                            (failure_.empty() ? "" : ": " + failure_);
  set_window_title(*sdl_, window_, title);
  typed_.clear();
  break_requested_ = false;
  while (typed_.empty() && !break_requested_) {
    draw(screen);
    const double now = seconds_now();
    const double ms = std::ceil((next_blink_change(now) - now) * 1000.0);
    SDL_Event event;
    if (sdl_->WaitEventTimeout(&event, static_cast<int>(std::clamp(ms, 1.0, 1000.0))))
      handle_event(event);
  }
}

Image WindowDisplay::read_window() {
  int width = 0, height = 0;
  output_size(width, height);
  Image image(width, height);
  if (use_surface_) {
    // The surface holds what was last shown.
    if (SDL_Surface* surface = sdl_->GetWindowSurface(window_)) {
      sdl_->ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGB888, image.dots.data(),
                          width * static_cast<int>(sizeof(Rgb)));
    }
  } else {
    // Draws the same frame again without showing it, then reads the back buffer.
    sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_->RenderClear(renderer_);
    if (texture_) {
      const SDL_Rect target{placement_.x, placement_.y, placement_.width, placement_.height};
      sdl_->RenderCopy(renderer_, texture_, nullptr, &target);
    }
    sdl_->RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, image.dots.data(),
                           width * static_cast<int>(sizeof(Rgb)));
  }
  for (Rgb& dot : image.dots) dot &= 0xFFFFFF;
  return image;
}

// ---------------------------------------------------------------- the runner's entry points

bool window_display_built() { return true; }

bool window_display_possible() {
  // Without a desktop session only an explicitly chosen SDL video driver (an offscreen
  // one, say) is tried: probing would take over a bare console's screen. With one, it
  // must answer: SDL is asked to connect.
  if (!set_in_environment("DISPLAY") && !set_in_environment("WAYLAND_DISPLAY") &&
      !set_in_environment("SDL_VIDEODRIVER"))
    return false;
  const sdl::Functions* sdl = sdl::load();
  if (!sdl || sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (real_video_driver(*sdl)) {
    // Kept open for the window that follows: an X server whose last client leaves
    // resets itself (Xvfb does), and would refuse the window's connection meanwhile.
    return true;
  }
  sdl->QuitSubSystem(SDL_INIT_VIDEO);
  if (sdl->WasInit(SDL_INIT_EVERYTHING) == 0) sdl->Quit();
  return false;
}

OpenedDisplay make_window_display(const RealClock& clock, const Settings& settings) {
  // The speaker is the runner's audio output; the window has no sound of its own.
  WindowOptions options;
  options.title.clear();  // the program's name
  options.four_by_three = settings.four_by_three;
  options.full_screen = settings.full_screen;
  std::string error;
  auto display = WindowDisplay::open(clock, options, &error);
  if (!display) std::fprintf(stderr, "window: %s\n", quote_value(error).c_str());
  return {std::move(display), nullptr};
}

}  // namespace pccon
