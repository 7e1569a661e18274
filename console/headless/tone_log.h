// PCCON_TONES: one line "T F D" per tone as it starts to sound. Lines are gathered and
// written together; every line of a tone that has started is on disk after catch_up()
// (before each snapshot) and after finish(). A failed write throws OutputError.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "core/sound_sink.h"

namespace pccon {

class ToneLog final : public SoundSink {
 public:
  explicit ToneLog(const std::string& path);  // throws SettingError when it cannot be opened
  ~ToneLog() override;
  void tone(const Tone& tone) override;
  void stop(Units at) override;
  void finish(Units at) override;
  void catch_up(Units now) override;

  // The line of one tone, without its line end.
  static std::string format(const Tone& tone);

 private:
  void write_started(Units now);
  void flush();
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string lines_;          // started, not yet written
  std::deque<Tone> waiting_;  // queued, not yet sounding
};

}  // namespace pccon
