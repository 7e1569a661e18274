#include "audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

#include "displays.h"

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

void quit_audio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(const RealClock& clock) {
  // Without a window, SDL must leave Ctrl+C to the terminal display.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The sound system's mixer lists the stream under the program's name.
  if (program_invocation_short_name)
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, program_invocation_short_name);
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  std::unique_ptr<AudioOutput> output(new AudioOutput(clock));
  SDL_AudioSpec want{};
  want.freq = wanted_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = wanted_buffer;
  want.callback = &AudioOutput::feed;
  want.userdata = output.get();
  SDL_AudioSpec have{};
  output->device_ = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (output->device_ == 0) return nullptr;
  // The device starts paused, so its thread does not read these yet.
  output->synth_ = SpeakerSynth(have.freq);
  output->buffer_samples_ = have.samples;
  output->latency_samples_ = std::max<std::int64_t>(std::llround(least_latency_seconds * have.freq),
                                                    2 * std::int64_t{have.samples});
  SDL_PauseAudioDevice(output->device_, 0);
  return output;
}

AudioOutput::AudioOutput(const RealClock& clock)
    : clock_(clock), origin_(clock.time_of(0) - std::chrono::microseconds(1)) {}

AudioOutput::~AudioOutput() {
  std::optional<Units> finished;
  {
    std::lock_guard lock(mutex_);
    finished = finished_at_;
  }
  if (finished) {
    // Let the last tone play out: it reaches the loudspeaker one latency after its time.
    const auto until = clock_.time_of(*finished) + latency() + std::chrono::milliseconds(10);
    const auto now = std::chrono::steady_clock::now();
    if (until > now) std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::seconds(1)));
  }
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  quit_audio();
}

std::chrono::milliseconds AudioOutput::latency() const {
  return std::chrono::milliseconds(latency_samples_ * 1000 / synth_.sample_rate());
}

void AudioOutput::tone(const Tone& tone) {
  std::lock_guard lock(mutex_);
  if (!finished_at_) synth_.add(tone);
}

void AudioOutput::stop(Units at) {
  std::lock_guard lock(mutex_);
  synth_.stop(at);
}

void AudioOutput::finish(Units at) {
  std::lock_guard lock(mutex_);
  synth_.stop(at);
  finished_at_ = at;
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

std::unique_ptr<SoundSink> open_audio_output(const RealClock& clock) {
  return AudioOutput::open(clock);
}

}  // namespace pccon
