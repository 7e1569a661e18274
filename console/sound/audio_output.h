// The speaker through an SDL audio device, following the run's real clock.
//
// The synthesis runs a fixed latency behind the clock: a tone queued now is already known
// when its first sample is made, and the device's own clock, which drifts against the
// system's, is pulled back into step one sample at a time.
//
// The device is open only while there is something to play: once the last queued tone has
// played out (and a little silence after it) it is closed, so that a program waiting for a
// key is not woken a hundred times a second to make silence, and the next tone opens it
// again. Opening takes far less than the latency, so the tone still starts on time, and
// the device starts and ends on silence, with no click.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "core/clock.h"
#include "sdl/sdl_library.h"
#include "core/sound_sink.h"
#include "sound/speaker_synth.h"

namespace pccon {

class AudioOutput final : public SoundSink {
 public:
  // How long the device stays open after the last tone has played out.
  static constexpr std::chrono::milliseconds close_after{250};

  // Opens the device now; null when SDL or no audio device opens. Prints nothing, even
  // where the audio system would.
  static std::unique_ptr<AudioOutput> open(const RealClock& clock, std::string* why = nullptr);
  ~AudioOutput() override;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void tone(const Tone& tone) override;
  void stop(Units at) override;
  void finish(Units at) override;

  int sample_rate() const { return synth_.sample_rate(); }
  std::int64_t sample_at(Units u) const { return synth_.sample_at(u); }
  std::chrono::milliseconds latency() const;
  // True while the device is open (for tests).
  bool device_open();
  // Sees every block handed to the device with the position of its first sample; called on
  // the audio thread (for tests).
  using Listener = std::function<void(std::int64_t first, std::span<const std::int16_t> block)>;
  void set_listener(Listener listener);

 private:
  AudioOutput(const RealClock& clock, const sdl::Functions& sdl);
  // Both with control_ held.
  bool open_device();
  void close_device();
  // The closing thread: closes the device once what is queued has played out.
  void watch();
  std::chrono::steady_clock::time_point played_out_at();
  static void SDLCALL feed(void* self, Uint8* stream, int length);
  void fill(std::span<std::int16_t> out);

  const RealClock& clock_;
  const sdl::Functions& sdl_;
  const std::chrono::steady_clock::time_point origin_;  // unit time 0
  // Without a window the audio system is shut down with the device (its hot-plug thread
  // would wake the program too); a window keeps SDL running anyway.
  bool keep_audio_system_ = false;

  std::mutex control_;  // the device's opening and closing, and the closing thread
  std::condition_variable control_changed_;
  SDL_AudioDeviceID device_ = 0;
  std::chrono::steady_clock::time_point opened_at_;
  bool ending_ = false;
  std::thread closer_;

  std::mutex mutex_;  // the synthesis and the position, shared with the audio thread
  SpeakerSynth synth_;
  std::int64_t buffer_samples_ = 0;
  std::int64_t latency_samples_ = 0;
  std::int64_t position_ = 0;  // the next sample to make
  double deviation_ = 0;  // how far the position trails where it should be, on average
  bool started_ = false;
  std::optional<Units> finished_at_;
  Listener listener_;
};

// The speaker heard through an audio device opened at its first tone: a run that plays no
// tone never loads SDL. Where no device opens, every tone goes to `fallback` (the
// terminal's bell), if any.
class SpeakerOutput final : public SoundSink {
 public:
  SpeakerOutput(const RealClock& clock, SoundSink* fallback) : clock_(clock), fallback_(fallback) {}
  void tone(const Tone& tone) override;
  void stop(Units at) override;
  void finish(Units at) override;
  std::string trouble() const override { return trouble_; }
  // The device's output once opened (for tests).
  AudioOutput* audio() const { return audio_.get(); }

 private:
  const RealClock& clock_;
  SoundSink* fallback_;
  bool tried_ = false;
  std::string trouble_;  // why the device did not open
  std::unique_ptr<AudioOutput> audio_;
};

}  // namespace pccon
