// The sound of a whole run as a WAV file: 16-bit mono PCM of the speaker synthesis.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/sound_sink.h"
#include "sound/speaker_synth.h"

namespace pccon {

class WavWriter final : public SoundSink {
 public:
  // The most sample bytes a WAV file counts (in 32 bits, with its header).
  static constexpr std::uint32_t longest_data = 0xFFFFFFFFu - 64;

  // Creates the file at once, so that a path that cannot be written is known before the
  // run; throws SettingError then. `most_data` bounds the sample bytes (tests make it
  // small).
  explicit WavWriter(const std::string& path, int sample_rate = SpeakerSynth::default_rate,
                     std::uint32_t most_data = longest_data);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void tone(const Tone& tone) override { synth_.add(tone); }
  void stop(Units at) override { synth_.stop(at); }
  // Writes everything from the start up to `at` and closes the file; a failed write
  // throws OutputError, and so does a run longer than the file can hold: the file ends
  // there, whole and readable, and the message says so.
  void finish(Units at) override;

 private:
  // Writes the samples and the header, closes the file; the errno of a failure, else 0.
  int write_samples(std::int64_t samples);

  std::string path_;
  std::uint32_t most_data_;
  bool cut_ = false;  // the run was longer than the file holds
  std::FILE* file_ = nullptr;
  SpeakerSynth synth_;
};

}  // namespace pccon
