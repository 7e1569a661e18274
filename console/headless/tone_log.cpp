#include "tone_log.h"

#include <charconv>

#include "../settings.h"

namespace pccon {

ToneLog::ToneLog(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
  if (!file_) throw SettingError("PCCON_TONES: cannot open " + path);
}

ToneLog::~ToneLog() {
  if (file_) std::fclose(file_);
}

std::string ToneLog::format(const Tone& tone) {
  char frequency[64];
  const auto result = std::to_chars(frequency, frequency + sizeof frequency, tone.frequency);
  return std::to_string(tone.start) + " " + std::string(frequency, result.ptr) + " " +
         std::to_string(tone.duration);
}

void ToneLog::write_started(Units now) {
  // A tone is logged once it sounds: tones queued behind others wait for their start.
  while (!waiting_.empty() && waiting_.front().start <= now) {
    std::fprintf(file_, "%s\n", format(waiting_.front()).c_str());
    waiting_.pop_front();
  }
  std::fflush(file_);
}

void ToneLog::tone(const Tone& tone) {
  write_started(tone.queued);
  waiting_.push_back(tone);
  write_started(tone.queued);
}

void ToneLog::stop(Units at) {
  write_started(at);
  waiting_.clear();
}

void ToneLog::finish(Units at) {
  write_started(at);
  waiting_.clear();
}

}  // namespace pccon
