// The browser display: the PC screen drawn by the renderer (render/) into a canvas, the
// keyboard (and an on-screen key row) from the page, the speaker through Web Audio and
// the printer as printable forms on the page. The program's waits become the page's
// waits through Asyncify, so the program code stays as it is.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/display.h"
#include "core/keys.h"
#include "core/printer.h"
#include "core/screen.h"
#include "render/render.h"
#include "core/sound_sink.h"
#include "sound/speaker_synth.h"
#include "web/audio_schedule.h"
#include "web/web_keys.h"

namespace pccon {

class WebAudio;

class WebDisplay final : public Display {
 public:
  explicit WebDisplay(const RealClock& clock);
  ~WebDisplay() override;
  WebDisplay(const WebDisplay&) = delete;
  WebDisplay& operator=(const WebDisplay&) = delete;

  void present(const Screen& screen) override;
  void gather_keys(const Screen& screen, KeyQueue& keys) override;
  void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
            bool wake_on_key) override;
  void finish(const Screen& screen, int status) override;

  // A key press from the page; true when the page should keep it from the browser.
  bool key_event(std::string_view code, std::string_view key, unsigned modifiers);
  // The page changed its size, was hidden or shown, or needs the picture again.
  void page_changed() {
    stale_ = true;
    cursor_stale_ = true;
  }
  // The type-ahead the browser display holds, as the PC's keyboard buffer held it (the
  // bound the core's key queue keeps for every real-time display): keys typed beyond it
  // are dropped (a child mashing the keys leaves no minute of backlog).
  static constexpr std::size_t type_ahead = pc_type_ahead;
  void set_audio(WebAudio* audio) { audio_ = audio; }

 private:
  void deliver(KeyQueue& keys);
  void draw(const Screen& screen, bool force = false);
  void show_frame(const Screen& screen, BlinkPhase phase, const Placement& placement);
  // Draws again only the cells that changed since the last picture (their runs along each
  // row go to the page as parts); false when the whole frame must be drawn.
  bool show_changed_cells(const Screen& screen, BlinkPhase phase, const Placement& placement);
  void show_part(const DotRect& part, const Placement& placement);
  // The screen's text for the page's live region (screen readers), when it changed.
  void tell_text(const Screen& screen);
  // Where the page shows the blinking cursor, when that changed.
  void tell_cursor(const Screen& screen, bool shown);
  double seconds_now() const;
  // Lets the page run (paint, take keys) when the program has kept it waiting too long.
  void breathe();

  const RealClock& clock_;
  WebAudio* audio_ = nullptr;
  std::deque<Key> typed_;
  bool break_requested_ = false;
  bool stale_ = true;
  double last_yield_ = 0;  // page time in ms

  DrawnCells drawn_;
  std::optional<std::array<int, 7>> told_cursor_;
  bool cursor_stale_ = true;
  std::uint64_t told_changes_ = ~std::uint64_t{0};
  std::string told_text_;
  Placement placement_;
  Image frame_;
  std::vector<std::uint8_t> rgba_;
};

// The speaker as Web Audio: the same synthesis as the audio device, rendered up to the
// run's clock and handed to the page in blocks that follow each other without a gap.
class WebAudio final : public SoundSink {
 public:
  // Null where the page has no Web Audio.
  static std::unique_ptr<WebAudio> open(const RealClock& clock);
  void tone(const Tone& tone) override;
  void stop(Units at) override;
  void finish(Units at) override;
  // Hands the page what the clock has reached. Returns how soon (in seconds) it wants to
  // be called again; none while nothing sounds.
  std::optional<double> pump();

 private:
  WebAudio(const RealClock& clock, int rate);
  const RealClock& clock_;
  SpeakerSynth synth_;
  AudioSchedule schedule_;
  bool finished_ = false;
  std::vector<std::int16_t> samples_;
  std::vector<float> block_;
};

// The printer: each job (a run of output up to the next key wait or the end) becomes a
// printable form on the page.
class WebPrinter final : public PrinterPort {
 public:
  void send(std::string_view bytes) override { job_ += bytes; }
  void end_of_job() override;
  ~WebPrinter() override { end_of_job(); }

 private:
  std::string job_;
};

}  // namespace pccon
