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
constexpr int block_samples = rate / 50;  // 20 ms a buffer
constexpr int block_count = 4;            // 80 ms ahead at most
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
        for (auto& header : headers_)
          if (!(header.dwFlags & WHDR_INQUEUE)) queue(header);
        const auto now = std::chrono::steady_clock::now();
        const std::int64_t end = synth_.end();
        played_ = position_ - block_count * block_samples;
        changed_.notify_all();
        if (played_ >= end) {
          if (!quiet_since_) quiet_since_ = now;
          if (now - *quiet_since_ >= close_after) break;
        } else {
          quiet_since_.reset();
        }
        lock.unlock();
        // The next buffer comes back within a block's time; a tone wakes it at once.
        WaitForSingleObject(event_, quiet_since_ ? static_cast<DWORD>(close_after.count())
                                                 : INFINITE);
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
    // The blocks follow one another from the clock's moment now: the tone just queued
    // starts at once.
    position_ = synth_.sample_at(clock_.now());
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
    waveOutWrite(device_, &header, sizeof(WAVEHDR));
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
  std::int64_t played_ = 0;    // what has certainly been played
  std::optional<std::chrono::steady_clock::time_point> quiet_since_;
  std::optional<Units> finished_at_;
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

std::optional<std::string> missing_audio_reason(const AudioPlaces&) {
  if (waveOutGetNumDevs() == 0) return "Windows has no audio output device";
  return std::nullopt;
}

}  // namespace pccon
