#include "sound/audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

#include "run/outputs.h"

namespace pccon {

namespace {

constexpr int wanted_rate = SpeakerSynth::default_rate;
constexpr int wanted_buffer = 512;  // about 11 ms
constexpr double least_latency_seconds = 0.040;

// Audio libraries report a missing device on standard error, which may be the terminal
// that shows the program's screen; while they start, their messages go nowhere.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(const RealClock& clock, std::string* why) {
  const sdl::Functions* sdl = sdl::load(why);
  if (!sdl) return nullptr;
  std::unique_ptr<AudioOutput> output(new AudioOutput(clock, *sdl));
  std::lock_guard lock(output->control_);
  if (!output->open_device()) {
    if (why) *why = sdl->GetError();
    return nullptr;
  }
  output->closer_ = std::thread([raw = output.get()] { raw->watch(); });
  return output;
}

AudioOutput::AudioOutput(const RealClock& clock, const sdl::Functions& sdl)
    : clock_(clock), sdl_(sdl), origin_(clock.time_of(0) - std::chrono::microseconds(1)) {}

bool AudioOutput::open_device() {
  const bool first = buffer_samples_ == 0;
  if (sdl_.WasInit(SDL_INIT_AUDIO) == 0) {
    // Without a window, SDL must leave Ctrl+C to the terminal display.
    const bool window = sdl_.WasInit(SDL_INIT_VIDEO) != 0;
    if (!window) sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    keep_audio_system_ = window;
    // The sound system's mixer lists the stream under the program's name.
    if (program_invocation_short_name)
      sdl_.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
    QuietStandardError quiet;
    if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  }
  SDL_AudioSpec want{};
  want.freq = first ? wanted_rate : synth_.sample_rate();
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = wanted_buffer;
  want.callback = &AudioOutput::feed;
  want.userdata = this;
  SDL_AudioSpec have{};
  {
    QuietStandardError quiet;
    // Opened again, the device keeps the rate the tones are made at.
    device_ = sdl_.OpenAudioDevice(
        nullptr, 0, &want, &have,
        first ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE
              : SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  }
  if (device_ == 0) {
    if (!keep_audio_system_) sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  {
    // The device starts paused, so its thread does not read these yet.
    std::lock_guard lock(mutex_);
    if (first) synth_ = SpeakerSynth(have.freq);
    buffer_samples_ = have.samples;
    latency_samples_ = std::max<std::int64_t>(std::llround(least_latency_seconds * have.freq),
                                              2 * std::int64_t{have.samples});
    started_ = false;  // the position starts anew from the clock
  }
  opened_at_ = std::chrono::steady_clock::now();
  sdl_.PauseAudioDevice(device_, 0);
  control_changed_.notify_all();
  return true;
}

void AudioOutput::close_device() {
  if (device_ == 0) return;
  sdl_.CloseAudioDevice(device_);
  device_ = 0;
  if (!keep_audio_system_) sdl_.QuitSubSystem(SDL_INIT_AUDIO);
}

std::chrono::steady_clock::time_point AudioOutput::played_out_at() {
  std::lock_guard lock(mutex_);
  // The last sample queued reaches the loudspeaker one latency and one buffer after the
  // clock passed it.
  const double seconds = static_cast<double>(synth_.end() + latency_samples_ + buffer_samples_) /
                         synth_.sample_rate();
  const auto played = origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(seconds));
  return std::max(played, opened_at_) + close_after;
}

void AudioOutput::watch() {
  std::unique_lock lock(control_);
  while (!ending_) {
    if (device_ == 0) {
      control_changed_.wait(lock);  // until a tone opens it again
      continue;
    }
    const auto due = played_out_at();
    if (std::chrono::steady_clock::now() >= due) {
      close_device();
      continue;
    }
    control_changed_.wait_until(lock, due);
  }
}

AudioOutput::~AudioOutput() {
  std::optional<Units> finished;
  {
    std::lock_guard lock(mutex_);
    finished = finished_at_;
  }
  std::unique_lock lock(control_);
  ending_ = true;
  control_changed_.notify_all();
  lock.unlock();
  if (closer_.joinable()) closer_.join();
  lock.lock();
  if (finished && device_ != 0) {
    // Let the last tone play out: it reaches the loudspeaker one latency after its time.
    const auto until = clock_.time_of(*finished) + latency() + std::chrono::milliseconds(10);
    const auto now = std::chrono::steady_clock::now();
    if (until > now) std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::seconds(1)));
  }
  close_device();
  if (sdl_.WasInit(SDL_INIT_EVERYTHING) == 0) sdl_.Quit();
}

std::chrono::milliseconds AudioOutput::latency() const {
  return std::chrono::milliseconds(latency_samples_ * 1000 / synth_.sample_rate());
}

bool AudioOutput::device_open() {
  std::lock_guard lock(control_);
  return device_ != 0;
}

void AudioOutput::tone(const Tone& tone) {
  std::lock_guard control(control_);
  {
    std::lock_guard lock(mutex_);
    if (finished_at_) return;
    synth_.add(tone);
  }
  // The tone is known before the device asks for its first sample.
  if (device_ == 0) open_device();
  control_changed_.notify_all();
}

void AudioOutput::stop(Units at) {
  std::lock_guard control(control_);
  std::lock_guard lock(mutex_);
  synth_.stop(at);
  control_changed_.notify_all();
}

void AudioOutput::finish(Units at) {
  std::lock_guard control(control_);
  std::lock_guard lock(mutex_);
  synth_.stop(at);
  finished_at_ = at;
  control_changed_.notify_all();
}

void AudioOutput::set_listener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void SDLCALL AudioOutput::feed(void* self, Uint8* stream, int length) {
  static_cast<AudioOutput*>(self)->fill(std::span(reinterpret_cast<std::int16_t*>(stream),
                                                  static_cast<std::size_t>(length) / 2));
}

void AudioOutput::fill(std::span<std::int16_t> out) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
  const int rate = synth_.sample_rate();
  const auto size = static_cast<std::int64_t>(out.size());
  const std::int64_t now = std::llround(seconds * rate);
  // This block will be heard about one buffer from now; it holds what the clock showed one
  // latency before that moment.
  const std::int64_t target = now + buffer_samples_ - latency_samples_;
  std::lock_guard lock(mutex_);
  if (!started_ || std::llabs(position_ - target) > rate / 10) {
    position_ = target;  // the start, or a jump (the machine slept, the device stalled)
    deviation_ = 0;
    started_ = true;
  } else {
    // Devices ask in bursts, so only the average lead or lag counts; beyond a slack the
    // position is pulled back into step, a little in each block.
    deviation_ += (static_cast<double>(target - position_) - deviation_) / 16;
    const double slack = 0.015 * rate;
    if (std::abs(deviation_) > slack) {
      const double excess = deviation_ > 0 ? deviation_ - slack : deviation_ + slack;
      const std::int64_t step = std::clamp<std::int64_t>(std::llround(excess), -size / 8, size / 8);
      position_ += step;
      deviation_ -= static_cast<double>(step);
    }
  }
  // Never ahead of the clock: a tone that starts later may still be queued.
  if (position_ + size > now) position_ = now - size;
  synth_.render(position_, out);
  if (listener_) listener_(position_, out);
  position_ += size;
  synth_.forget_before(position_ - rate);
}

void SpeakerOutput::tone(const Tone& tone) {
  if (!tried_) {
    tried_ = true;
    audio_ = AudioOutput::open(clock_, &trouble_);
    if (!audio_ && trouble_.empty()) trouble_ = "the audio device did not open";
    if (audio_) trouble_.clear();
  }
  if (audio_) audio_->tone(tone);
  else if (fallback_) fallback_->tone(tone);
}

void SpeakerOutput::stop(Units at) {
  if (audio_) audio_->stop(at);
  else if (fallback_) fallback_->stop(at);
}

void SpeakerOutput::finish(Units at) {
  if (audio_) audio_->finish(at);
  else if (fallback_) fallback_->finish(at);
}

std::unique_ptr<SoundSink> open_audio_output(const RealClock& clock, SoundSink* fallback) {
  return std::make_unique<SpeakerOutput>(clock, fallback);
}

bool audio_output_built() { return true; }

}  // namespace pccon
