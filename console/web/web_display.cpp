#include "web/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "core/cp437.h"
#include "run/outputs.h"
#include "core/errors.h"
#include "core/pc_display.h"
#include "printers/printers.h"
#include "sound/audio_presence.h"

// The page's side (web_library.js).
extern "C" {
double pccon_web_now_ms();
void pccon_web_wait(double ms);  // returns after ms, or sooner when the page has news
void pccon_web_area(int* width_and_height);
// Puts width x height dots at (x, y) of a picture of picture_width x picture_height dots,
// which the page shows at shown_width x shown_height device dots (scaled smoothly when the
// sizes differ).
void pccon_web_show(const std::uint8_t* rgba, int x, int y, int width, int height,
                    int picture_width, int picture_height, int shown_width, int shown_height);
int pccon_web_hidden();  // the page is not seen (a hidden tab, a minimised window)
// The cursor, which the page shows blinking over the canvas: width x height dots at (x, y) of
// the frame of frame_width x frame_height dots, in the colour rgb; none when shown is 0.
void pccon_web_cursor(int x, int y, int width, int height, int frame_width, int frame_height,
                      int rgb, int shown);
void pccon_web_screen_text(const char* utf8, int length);
void pccon_web_toggle_full_screen();
int pccon_web_audio_rate();
double pccon_web_audio_time();
void pccon_web_audio_play(const float* samples, int count, double when);
void pccon_web_print_job(const char* utf8, int length);
}

namespace pccon {

namespace {

WebDisplay* active_display = nullptr;
WebAudio* active_audio = nullptr;

// The page gets a turn at least this often while a program computes without waiting.
constexpr double longest_busy_ms = 50;

// The dots of `part` of `image` as the page's RGBA, row after row.
void to_rgba(const Image& image, const DotRect& part, std::vector<std::uint8_t>& out) {
  out.resize(std::size_t(part.width) * std::size_t(part.height) * 4);
  std::size_t at = 0;
  for (int y = part.y; y < part.y + part.height; ++y) {
    const Rgb* row = &image.dots[std::size_t(y) * std::size_t(image.width) + std::size_t(part.x)];
    for (int x = 0; x < part.width; ++x) {
      const Rgb c = row[x];
      out[at++] = static_cast<std::uint8_t>(c >> 16);
      out[at++] = static_cast<std::uint8_t>(c >> 8);
      out[at++] = static_cast<std::uint8_t>(c);
      out[at++] = 255;
    }
  }
}

void to_rgba(const Image& image, std::vector<std::uint8_t>& out) {
  to_rgba(image, DotRect{0, 0, image.width, image.height}, out);
}

}  // namespace

// ---------------------------------------------------------------- display

WebDisplay::WebDisplay(const RealClock& clock) : clock_(clock) {
  active_display = this;
  last_yield_ = pccon_web_now_ms();
}

WebDisplay::~WebDisplay() {
  if (active_display == this) active_display = nullptr;
}

double WebDisplay::seconds_now() const {
  return static_cast<double>(clock_.now()) / units_per_second;
}

bool WebDisplay::key_event(std::string_view code, std::string_view key, unsigned modifiers) {
  const WebKeyPress press = translate_web_key(code, key, modifiers);
  switch (press.action) {
    case WebKeyPress::Action::key:
      if (typed_.size() < type_ahead) typed_.push_back(press.key);
      break;
    case WebKeyPress::Action::toggle_full_screen:
      pccon_web_toggle_full_screen();
      break;
    case WebKeyPress::Action::break_program:
      break_requested_ = true;
      break;
    case WebKeyPress::Action::none:
      break;
  }
  return press.keep_from_browser;
}

void WebDisplay::deliver(KeyQueue& keys) {
  // Keys still queued for the program count against the type-ahead too.
  while (!typed_.empty() && typed_.size() + keys.size() > type_ahead) typed_.pop_back();
  deliver_typed(typed_, break_requested_, keys);
}

void WebDisplay::draw(const Screen& screen, bool force) {
  // A page nobody sees is not drawn; shown again, it asks for the whole picture.
  if (!force && pccon_web_hidden()) {
    stale_ = true;
    return;
  }
  int area[2] = {0, 0};
  pccon_web_area(area);
  const Placement placement = place_frame(std::max(area[0], 1), std::max(area[1], 1));
  // The cursor blinks on the page (over the canvas, by the browser alone): the canvas
  // changes only with what the program writes and with blinking characters.
  BlinkPhase phase = changes_with_blink(screen) ? blink_phase_at(seconds_now()) : BlinkPhase{};
  if (!force) phase.cursor_on = false;
  if (!force && !stale_ && placement == placement_ && 
      drawn_.same(screen, phase))
    return;
  const bool in_part = !force && !stale_ && placement == placement_ &&
                       drawn_.any() &&
                       show_changed_cells(screen, phase, placement);
  if (!in_part) show_frame(screen, phase, placement);
  placement_ = placement;
  drawn_.remember(screen, phase);
  stale_ = false;
  tell_text(screen);
  tell_cursor(screen, !force && !screen.graphics());
}

void WebDisplay::tell_cursor(const Screen& screen, bool shown) {
  std::array<int, 7> cursor{};
  if (shown) {
    const DotRect cell = frame_cell_rect(screen, screen.cursor_row(), screen.cursor_column());
    const Cell& under = screen.cell(screen.cursor_row(), screen.cursor_column());
    // As the renderer draws it: the two lowest dot rows of the cell, in its foreground.
    cursor = {cell.x, cell.y + cell.height - 2, cell.width, 2, frame::width, frame::height,
              static_cast<int>(pc_palette[foreground_number(under)])};
  }
  if (told_cursor_ && *told_cursor_ == cursor && !cursor_stale_) return;
  told_cursor_ = cursor;
  cursor_stale_ = false;
  pccon_web_cursor(cursor[0], cursor[1], cursor[2], cursor[3], cursor[4], cursor[5], cursor[6],
                   shown ? 1 : 0);
}

bool WebDisplay::show_changed_cells(const Screen& screen, BlinkPhase phase,
                                    const Placement& placement) {
  // Each run of changed cells is handed over as one part (one put of dots costs the page
  // little, the dots it holds much).
  return drawn_.draw_changed(screen, phase, frame_,
                             [&](const DotRect& part) { show_part(part, placement); });
}

// The page's canvas holds the frame with each dot enlarged by whole numbers, at least as
// many dots as the placement has device dots; the browser scales it smoothly to the
// placement when it composes the page, so only the edges between dots are blended, and a
// part costs the page no more than putting its dots in.
void WebDisplay::show_part(const DotRect& part, const Placement& placement) {
  const int across = std::max(1, (placement.width + frame_.width - 1) / frame_.width);
  const int down = std::max(1, (placement.height + frame_.height - 1) / frame_.height);
  const std::size_t width = std::size_t(part.width) * std::size_t(across);
  rgba_.resize(width * std::size_t(part.height) * std::size_t(down) * 4);
  std::size_t at = 0;
  for (int y = part.y; y < part.y + part.height; ++y) {
    const std::size_t row_start = at;
    const Rgb* row = &frame_.dots[std::size_t(y) * std::size_t(frame_.width) + std::size_t(part.x)];
    for (int x = 0; x < part.width; ++x) {
      const Rgb c = row[x];
      for (int k = 0; k < across; ++k) {
        rgba_[at++] = static_cast<std::uint8_t>(c >> 16);
        rgba_[at++] = static_cast<std::uint8_t>(c >> 8);
        rgba_[at++] = static_cast<std::uint8_t>(c);
        rgba_[at++] = 255;
      }
    }
    for (int k = 1; k < down; ++k) {
      std::copy_n(rgba_.begin() + static_cast<std::ptrdiff_t>(row_start), width * 4,
                  rgba_.begin() + static_cast<std::ptrdiff_t>(at));
      at += width * 4;
    }
  }
  pccon_web_show(rgba_.data(), part.x * across, part.y * down, part.width * across,
                 part.height * down, frame_.width * across, frame_.height * down, placement.width,
                 placement.height);
}

void WebDisplay::tell_text(const Screen& screen) {
  if (screen.change_count() == told_changes_) return;
  told_changes_ = screen.change_count();
  std::string text = screen_text(screen);
  if (text == told_text_) return;
  told_text_ = std::move(text);
  pccon_web_screen_text(told_text_.data(), static_cast<int>(told_text_.size()));
}

// The renderer's frame goes to the page as it is; the page stretches it to the 4:3
// placement on the graphics card, sharply: a whole-number enlargement of each dot first,
// then a smooth step down to the size, so only the edges between dots are blended (as the
// window's area sampling blends them), and a redraw costs the program next to nothing.
void WebDisplay::show_frame(const Screen& screen, BlinkPhase phase, const Placement& placement) {
  draw_frame(screen, phase, frame_);
  show_part({0, 0, frame_.width, frame_.height}, placement);
}

void WebDisplay::breathe() {
  if (pccon_web_now_ms() - last_yield_ < longest_busy_ms) return;
  pccon_web_wait(0);
  last_yield_ = pccon_web_now_ms();
}

void WebDisplay::present(const Screen& screen) {
  draw(screen);
  if (audio_) audio_->pump();
  breathe();
}

void WebDisplay::gather_keys(const Screen&, KeyQueue& keys) {
  breathe();
  deliver(keys);
}

void WebDisplay::idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
                      bool wake_on_key) {
  for (;;) {
    deliver(keys);
    if (wake_on_key && !keys.empty()) return;
    if (deadline && clock_.now() >= *deadline) return;
    draw(screen);

    // Sleep until the deadline, the next change of the blink phase, the sound's next
    // block or news from the page (a key, a new size).
    std::optional<double> wake_seconds;
    const double now = seconds_now();
    if (deadline) wake_seconds = static_cast<double>(*deadline) / units_per_second - now;
    // Only blinking characters need pictures of their own (the page blinks the cursor);
    // unseen, not even they (the sound and the program's own times go on).
    if (changes_with_blink(screen) && has_blinking_characters(screen) && !pccon_web_hidden()) {
      const double blink = next_blink_change(now) - now;
      wake_seconds = wake_seconds ? std::min(*wake_seconds, blink) : blink;
    }
    if (audio_) {
      if (const auto sound = audio_->pump())
        wake_seconds = wake_seconds ? std::min(*wake_seconds, *sound) : *sound;
    }
    const double ms = wake_seconds ? std::clamp(std::ceil(*wake_seconds * 1000.0), 1.0, 1e7) : -1;
    pccon_web_wait(ms);
    last_yield_ = pccon_web_now_ms();
  }
}

void WebDisplay::finish(const Screen& screen, int status) {
  (void)status;
  // The page keeps the last picture; blinking things stay shown.
  draw(screen, true);
  if (changes_with_blink(screen) && shows_anything(screen)) show_frame(screen, BlinkPhase{}, placement_);
}

// ---------------------------------------------------------------- sound

WebAudio::WebAudio(const RealClock& clock, int rate)
    : clock_(clock), synth_(rate), schedule_(rate) {}

std::unique_ptr<WebAudio> WebAudio::open(const RealClock& clock) {
  const int rate = pccon_web_audio_rate();
  if (rate <= 0) return nullptr;
  return std::unique_ptr<WebAudio>(new WebAudio(clock, rate));
}

void WebAudio::tone(const Tone& tone) {
  if (finished_) return;
  synth_.add(tone);
  pump();
}

void WebAudio::stop(Units at) {
  synth_.stop(at);
  pump();
}

void WebAudio::finish(Units at) {
  synth_.stop(at);
  pump();
  finished_ = true;
}

std::optional<double> WebAudio::pump() {
  const Units units = clock_.now();
  const auto block = schedule_.advance(pccon_web_audio_time(),
                                       static_cast<double>(units) / units_per_second,
                                       synth_.sample_at(units), synth_.end());
  if (block) {
    const auto count = static_cast<std::size_t>(block->count);
    samples_.resize(count);
    synth_.render(block->first, samples_);
    block_.resize(count);
    for (std::size_t i = 0; i < count; ++i) block_[i] = static_cast<float>(samples_[i]) / 32768.0f;
    pccon_web_audio_play(block_.data(), static_cast<int>(count), block->when);
  }
  synth_.forget_before(schedule_.next() - synth_.sample_rate());
  if (schedule_.next() >= synth_.end()) return std::nullopt;
  return AudioSchedule::refill;
}

// ---------------------------------------------------------------- printer

void WebPrinter::end_of_job() {
  if (job_.empty()) return;
  const std::string text = text_as_utf8(job_);
  job_.clear();
  pccon_web_print_job(text.data(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------- the runner's entry points

OpenedDisplay make_window_display(const RealClock& clock, const Settings&) {
  auto display = std::make_unique<WebDisplay>(clock);
  if (active_audio) display->set_audio(active_audio);
  return {std::move(display), nullptr};
}

bool window_display_possible() { return true; }
bool window_display_built() { return true; }

OpenedDisplay make_terminal_display(const RealClock&, const Settings&) { return {}; }
void check_terminal_usable() {}

// The page always has Web Audio; it starts on the first key or touch.
std::optional<std::string> missing_audio_reason(const AudioPlaces&) { return std::nullopt; }

std::unique_ptr<SoundSink> open_audio_output(const RealClock& clock, SoundSink*) {
  auto audio = WebAudio::open(clock);
  active_audio = audio.get();
  if (active_display) active_display->set_audio(active_audio);
  return audio;
}

bool audio_output_built() { return true; }

// In the browser the printer is the page; no setting names another. (These take the place
// of console/printers/, with its declarations.)
std::unique_ptr<PrinterPort> open_printer(const PrinterDestination&, std::chrono::milliseconds,
                                          std::string_view) {
  throw SettingError("PCCON_PRINTER: in the browser the printer is the page");
}

std::unique_ptr<PrinterPort> open_printer(std::string_view, std::chrono::milliseconds,
                                          std::string_view) {
  throw SettingError("PCCON_PRINTER: in the browser the printer is the page");
}

std::unique_ptr<PrinterPort> open_default_printer(std::chrono::milliseconds, std::string_view) {
  return std::make_unique<WebPrinter>();
}

// A snapshot of a scripted run is shown on the page's canvas, as the PNG picture would be.
bool write_png_picture(const Screen& screen, std::int64_t tick, const std::string&) {
  const BlinkPhase phase = blink_phase_at(static_cast<double>(tick) / ticks_per_second);
  const Image picture = draw_picture(screen, phase, frame::shown_width, frame::shown_height);
  std::vector<std::uint8_t> rgba;
  to_rgba(picture, rgba);
  pccon_web_show(rgba.data(), 0, 0, picture.width, picture.height, picture.width, picture.height,
                 picture.width, picture.height);
  return true;
}

}  // namespace pccon

extern "C" {

EMSCRIPTEN_KEEPALIVE int pccon_web_key(const char* code, const char* key, unsigned modifiers) {
  if (!pccon::active_display) return 0;
  return pccon::active_display->key_event(code, key, modifiers) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void pccon_web_page_changed() {
  if (pccon::active_display) pccon::active_display->page_changed();
}

}
