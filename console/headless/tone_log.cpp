/*
 * Appends tones to a file, one line each with start, frequency and duration. A tone waits in a
 * queue until the time passed in reaches its start; its line then goes to a text buffer, which is
 * written out when large, on catch_up and at the end. A stop drops what has not started.
 */
#include "headless/tone_log.h"

#include <cerrno>

#include "core/charconv.h"
#include "core/errors.h"
#include "core/settings.h"

namespace pccon {

ToneLog::ToneLog(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "a")) {
  if (!file_) throw SettingError(output_failure("PCCON_TONES", path, errno));
}

ToneLog::~ToneLog() {
  // A run that ends without finish() (an exception on the way) keeps what had started.
  if (!file_) return;
  if (!lines_.empty()) std::fwrite(lines_.data(), 1, lines_.size(), file_);
  std::fclose(file_);
}

std::string ToneLog::format(const Tone& tone) {
  char frequency[64];
  const auto result = charconv::to_chars(frequency, frequency + sizeof frequency, tone.frequency);
  return std::to_string(tone.start) + " " + std::string(frequency, result.ptr) + " " +
         std::to_string(tone.duration);
}

void ToneLog::write_started(Units now) {
  // A tone is logged once it sounds: tones queued behind others wait for their start.
  while (!waiting_.empty() && waiting_.front().start <= now) {
    lines_ += format(waiting_.front());
    lines_ += '\n';
    waiting_.pop_front();
  }
  if (lines_.size() >= 1 << 16) flush();
}

void ToneLog::flush() {
  if (!file_) return;
  const bool written = lines_.empty() || std::fwrite(lines_.data(), 1, lines_.size(), file_) == lines_.size();
  lines_.clear();
  if (!written || std::fflush(file_) != 0) {
    // Saved first, since fclose may change errno.
    const int error = errno;
    std::fclose(file_);
    // With no file left, later flushes and the destructor do nothing, so it is not closed twice.
    file_ = nullptr;
    throw OutputError(output_failure("PCCON_TONES", path_, error));
  }
}

void ToneLog::catch_up(Units now) {
  write_started(now);
  flush();
}

void ToneLog::tone(const Tone& tone) {
  write_started(tone.queued);
  waiting_.push_back(tone);
  // Logs the new tone at once if it starts when queued; one queued at 3 for 35 stays waiting.
  write_started(tone.queued);
}

void ToneLog::stop(Units at) {
  // Tones begun by now must be logged before the queue is cleared.
  write_started(at);
  waiting_.clear();
}

void ToneLog::finish(Units at) {
  write_started(at);
  waiting_.clear();
  flush();
  if (!file_) return;
  const int closed = std::fclose(file_);
  const int error = errno;
  file_ = nullptr;
  if (closed != 0) throw OutputError(output_failure("PCCON_TONES", path_, error));
}

}  // namespace pccon
