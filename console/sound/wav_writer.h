// The sound of a whole run as a WAV file: 16-bit mono PCM of the speaker synthesis.
#pragma once

#include <cstdio>
#include <string>

#include "core/sound_sink.h"
#include "sound/speaker_synth.h"

namespace pccon {

class WavWriter final : public SoundSink {
 public:
  // Creates the file at once, so that a path that cannot be written is known before the
  // run; throws SettingError then.
  explicit WavWriter(const std::string& path, int sample_rate = SpeakerSynth::default_rate);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void tone(const Tone& tone) override { synth_.add(tone); }
  void stop(Units at) override { synth_.stop(at); }
  // Writes everything from the start up to `at` and closes the file; a failed write
  // throws OutputError.
  void finish(Units at) override;

 private:
  // Writes the samples and the header, closes the file; the errno of a failure, else 0.
  int write_samples(std::int64_t samples);

  std::string path_;
  std::FILE* file_ = nullptr;
  SpeakerSynth synth_;
};

}  // namespace pccon
