// The speaker on Windows: the synthesis played through waveOut. The device opens at the
// first tone and closes a quarter of a second after the last one has played, as the SDL
// output does elsewhere; a thread of its own keeps its buffers filled, waking on the
// device's event or on a change of the tones, never by a timed look.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "run/outputs.h"
#include "sound/audio_presence.h"
#include "sound/speaker_synth.h"

namespace pccon {

namespace {

constexpr int rate = SpeakerSynth::default_rate;
constexpr int block_samples = rate / 25;  // 40 ms a buffer
constexpr int block_count = 3;            // 120 ms ahead at most
constexpr std::int64_t lead = block_count * block_samples;
constexpr auto close_after = std::chrono::milliseconds(250);

class WaveOutput final : public SoundSink {
 public:
  WaveOutput(const RealClock& clock, SoundSink* fallback)
      : clock_(clock), fallback_(fallback), event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    worker_ = std::thread([this] { run(); });
  }
  ~WaveOutput() override {
    {
      std::unique_lock lock(mutex_);
      // The last tone plays out first, for at most a second.
      if (finished_at_ && device_) {
        const std::int64_t end = synth_.sample_at(*finished_at_);
        changed_.wait_for(lock, std::chrono::seconds(1),
                          [&] { return !device_ || played_ >= end; });
      }
      ending_ = true;
    }
    changed_.notify_all();
    SetEvent(event_);
    worker_.join();
    CloseHandle(event_);
  }

  void tone(const Tone& tone) override {
    {
      std::lock_guard lock(mutex_);
      if (failed_) {
        if (fallback_) fallback_->tone(tone);
        return;
      }
      if (finished_at_) return;
      synth_.add(tone);
      if (!device_ && !first_start_) first_start_ = tone.start;
      wanted_ = true;
    }
    changed_.notify_all();
    SetEvent(event_);
  }
  void stop(Units at) override {
    {
      std::lock_guard lock(mutex_);
      if (failed_ && fallback_) fallback_->stop(at);
      synth_.stop(at);
    }
    SetEvent(event_);
  }
  void finish(Units at) override {
    {
      std::lock_guard lock(mutex_);
      if (failed_ && fallback_) fallback_->finish(at);
      synth_.stop(at);
      finished_at_ = at;
    }
    SetEvent(event_);
  }
  std::string trouble() const override {
    std::lock_guard lock(mutex_);
    return trouble_;
  }

 private:
  // The device's thread: opens it when tones are wanted, fills each buffer it gives back,
  // closes it once the tones have played out.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return ending_ || wanted_; });
      if (ending_) break;
      wanted_ = false;
      if (!open_device()) {
        failed_ = true;
        continue;
      }
      while (!ending_) {
        // The buffers are filled no further ahead of the clock than they hold (a device
        // may take them faster than it plays them), so that a tone queued meanwhile is
        // still heard at its time.
        const std::int64_t now = synth_.sample_at(clock_.now());
        // A device that takes the buffers slower than it should (or a machine that slept)
        // has the position fall behind: beyond half a second (more than the start may lie
        // behind) it jumps to the clock.
        if (position_ < now - rate / 2) position_ = now;
        const std::int64_t end = synth_.end();
        // Past the last tone's end nothing more is queued; what is queued plays out.
        const bool done = now >= end && position_ >= end;
        bool ahead = false, playing = false;
        for (auto& header : headers_) {
          if (header.dwFlags & WHDR_INQUEUE) {
            playing = true;
            continue;
          }
          if (done) continue;
          if (position_ >= now + lead) {
            ahead = true;
            break;
          }
          queue(header);
          playing = true;
        }
        played_ = std::min(position_, now);
        changed_.notify_all();
        const auto at = std::chrono::steady_clock::now();
        DWORD timeout = INFINITE;
        // The buffers come back once the device has taken them, which may be well before
        // it has played them: it has played what it was given when its position says so.
        const std::int64_t unplayed = done && !playing ? written_ - device_position() : 0;
        if (done && !playing && unplayed > 0) {
          timeout = static_cast<DWORD>(std::clamp<std::int64_t>(unplayed * 1000 / rate + 1, 1, 1000));
          if (++position_checks_ > 50) written_ = 0;  // a device whose position stands still
        } else if (done && !playing) {
          // Everything has been played: the device closes a moment later.
          if (!quiet_since_) quiet_since_ = at;
          const auto left = close_after - (at - *quiet_since_);
          if (left <= std::chrono::steady_clock::duration::zero()) break;
          timeout = static_cast<DWORD>(
              std::chrono::ceil<std::chrono::milliseconds>(left).count());
        } else {
          quiet_since_.reset();
        }
        if (ahead) {
          // Until the clock has caught up with the next buffer.
          const auto wait_ms = (position_ - lead - now) * 1000 / rate + 1;
          timeout = std::min<DWORD>(timeout, static_cast<DWORD>(std::max<std::int64_t>(wait_ms, 1)));
        }
        lock.unlock();
        // A buffer given back or a tone wakes it at once.
        WaitForSingleObject(event_, timeout);
        lock.lock();
      }
      close_device();
      changed_.notify_all();
    }
  }

  bool open_device() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = rate * 2;
    const MMRESULT result =
        waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event_), 0,
                    CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
      device_ = nullptr;
      wchar_t text[MAXERRORLENGTH] = {};
      waveOutGetErrorTextW(result, text, MAXERRORLENGTH);
      std::string why;
      for (const wchar_t* c = text; *c; ++c) why += *c < 0x80 ? static_cast<char>(*c) : '?';
      trouble_ = why.empty() ? "the audio device did not open" : why;
      return false;
    }
    trouble_.clear();
    written_ = 0;
    position_checks_ = 0;
    // The blocks follow one another from the start of the tone that opened the device,
    // which opening it has taken a moment beyond (at most a fifth of a second), or from now.
    position_ = synth_.sample_at(clock_.now());
    if (first_start_)
      position_ = std::max(std::min(position_, synth_.sample_at(*first_start_)), position_ - rate / 5);
    first_start_.reset();
    quiet_since_.reset();
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      headers_[i] = WAVEHDR{};
      headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
      headers_[i].dwBufferLength = block_samples * 2;
      waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
    }
    return true;
  }

  void queue(WAVEHDR& header) {
    auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
    synth_.render(position_, std::span<std::int16_t>(samples, block_samples));
    position_ += block_samples;
    synth_.forget_before(position_ - rate);
    header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    if (waveOutWrite(device_, &header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) written_ += block_samples;
    position_checks_ = 0;
  }

  // The samples the device has played since it opened.
  std::int64_t device_position() {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR) return written_;
    if (time.wType == TIME_SAMPLES) return time.u.sample;
    if (time.wType == TIME_BYTES) return time.u.cb / 2;
    return written_;
  }

  void close_device() {
    if (!device_) return;
    waveOutReset(device_);
    for (auto& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof(WAVEHDR));
    waveOutClose(device_);
    device_ = nullptr;
  }

  const RealClock& clock_;
  SoundSink* fallback_;
  HANDLE event_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SpeakerSynth synth_;
  HWAVEOUT device_ = nullptr;
  std::array<WAVEHDR, block_count> headers_{};
  std::array<std::array<std::int16_t, block_samples>, block_count> buffers_{};
  std::int64_t position_ = 0;  // the next sample to queue
  std::int64_t played_ = 0;    // what the clock and the buffers have passed
  std::int64_t written_ = 0;   // samples given to the device since it opened
  int position_checks_ = 0;    // looks at its position since the last buffer
  std::optional<std::chrono::steady_clock::time_point> quiet_since_;
  std::optional<Units> finished_at_;
  std::optional<Units> first_start_;  // of the first tone while the device is closed
  bool wanted_ = false;
  bool ending_ = false;
  bool failed_ = false;  // no device opened: the tones go to the fallback
  std::string trouble_;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<SoundSink> open_audio_output(const RealClock& clock, SoundSink* fallback) {
  return std::make_unique<WaveOutput>(clock, fallback);
}

bool audio_output_built() { return true; }

std::optional<std::string> missing_audio_reason(const AudioPlaces&) {
  if (waveOutGetNumDevs() == 0) return "Windows has no audio output device";
  return std::nullopt;
}

}  // namespace pccon
