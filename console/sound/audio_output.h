// The speaker through an SDL audio device, following the run's real clock.
//
// The synthesis runs a fixed latency behind the clock: a tone queued now is already known
// when its first sample is made, and the device's own clock, which drifts against the
// system's, is pulled back into step one sample at a time.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "clock.h"
#include "sound.h"
#include "speaker_synth.h"

namespace pccon {

class AudioOutput final : public SoundSink {
 public:
  // Null when no audio device opens. Prints nothing, even where the audio system would.
  static std::unique_ptr<AudioOutput> open(const RealClock& clock);
  ~AudioOutput() override;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void tone(const Tone& tone) override;
  void stop(Units at) override;
  void finish(Units at) override;

  int sample_rate() const { return synth_.sample_rate(); }
  std::int64_t sample_at(Units u) const { return synth_.sample_at(u); }
  std::chrono::milliseconds latency() const;
  // Sees every block handed to the device with the position of its first sample; called on
  // the audio thread (for tests).
  using Listener = std::function<void(std::int64_t first, std::span<const std::int16_t> block)>;
  void set_listener(Listener listener);

 private:
  explicit AudioOutput(const RealClock& clock);
  static void SDLCALL feed(void* self, Uint8* stream, int length);
  void fill(std::span<std::int16_t> out);

  const RealClock& clock_;
  const std::chrono::steady_clock::time_point origin_;  // unit time 0
  SDL_AudioDeviceID device_ = 0;
  std::int64_t buffer_samples_ = 0;
  std::int64_t latency_samples_ = 0;

  std::mutex mutex_;  // the synthesis and the position, shared with the audio thread
  SpeakerSynth synth_;
  std::int64_t position_ = 0;  // the next sample to make
  double deviation_ = 0;  // how far the position trails where it should be, on average
  bool started_ = false;
  std::optional<Units> finished_at_;
  Listener listener_;
};

}  // namespace pccon
