// The audio device path on SDL's dummy audio driver, which takes the samples at the pace
// of a real device.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/audio_output.h"
#include "run/outputs.h"

namespace pccon {
namespace {

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    output_ = AudioOutput::open(clock_);
    ASSERT_TRUE(output_) << "the dummy audio driver opens";
    output_->set_listener([this](std::int64_t first, std::span<const std::int16_t> block) {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < block.size(); ++i)
        heard_[first + static_cast<std::int64_t>(i)] = block[i];
      heard_up_to_ = std::max(heard_up_to_, first + static_cast<std::int64_t>(block.size()));
      heard_more_.notify_all();
    });
    // Tones come once the device runs, as in a program, which opens it at its start.
    ASSERT_TRUE(wait_until_heard(1 - std::numeric_limits<std::int64_t>::max()));
  }
  // Waits until the device has taken every sample before `sample`.
  bool wait_until_heard(std::int64_t sample) {
    std::unique_lock lock(mutex_);
    return heard_more_.wait_for(lock, std::chrono::seconds(10),
                                [&] { return heard_up_to_ >= sample; });
  }
  // The sample the device got at position n. Where it ran slow against the clock, a few
  // samples were left out to catch up: those count as none.
  std::optional<std::int16_t> heard(std::int64_t n) {
    std::lock_guard lock(mutex_);
    const auto it = heard_.find(n);
    if (it == heard_.end()) return std::nullopt;
    return it->second;
  }
  // Most samples of a stretch reached the device.
  void expect_mostly_heard(std::int64_t first, std::int64_t past) {
    std::lock_guard lock(mutex_);
    const auto count = std::distance(heard_.lower_bound(first), heard_.lower_bound(past));
    EXPECT_GE(count * 10, (past - first) * 9);
  }

  RealClock clock_;
  std::mutex mutex_;
  std::condition_variable heard_more_;
  std::map<std::int64_t, std::int16_t> heard_;
  std::int64_t heard_up_to_ = std::numeric_limits<std::int64_t>::min();
  std::unique_ptr<AudioOutput> output_;  // first to go: its thread calls the listener
};

TEST_F(AudioOutputTest, PlaysQueuedTonesAtTheirTimesBehindAShortLatency) {
  EXPECT_LE(output_->latency().count(), 60);
  EXPECT_GE(output_->latency().count(), 20);
  // Two tones back to back from a moment just ahead, as the tone queue hands them over.
  const Units start = clock_.now() + 8;
  output_->tone({start, 440, 64, false, start - 8});
  output_->tone({start + 64, 880, 32, false, start - 8});
  const std::int64_t first = output_->sample_at(start);
  const std::int64_t middle = output_->sample_at(start + 64);
  const std::int64_t past = output_->sample_at(start + 96);
  ASSERT_TRUE(wait_until_heard(past + 10));

  expect_mostly_heard(first, past);
  for (const auto& [n, sounding] : {std::pair{first - 1, false}, std::pair{first, true},
                                    std::pair{past - 1, true}, std::pair{past, false}}) {
    if (heard(n)) {
      EXPECT_EQ(*heard(n) != 0, sounding) << "at sample " << n - first;
    }
  }
  const auto rising = [&](std::int64_t from, std::int64_t to) {
    std::vector<double> at;
    for (std::int64_t n = from; n + 1 < to; ++n) {
      const auto a = heard(n), b = heard(n + 1);
      if (a && b && *a < 0 && *b >= 0)
        at.push_back(static_cast<double>(n) + double(*a) / (double(*a) - double(*b)));
    }
    return at;
  };
  for (const auto& [from, to, frequency] :
       {std::tuple{first, middle, 1193182.0 / 2712}, std::tuple{middle, past, 1193182.0 / 1356}}) {
    const auto up = rising(from, to);
    ASSERT_GE(up.size(), 3u);
    const double measured =
        static_cast<double>(up.size() - 1) * output_->sample_rate() / (up.back() - up.front());
    EXPECT_NEAR(measured, frequency, frequency * 0.01);
  }
}

TEST_F(AudioOutputTest, StopAndFinishSilenceIt) {
  const Units start = clock_.now() + 8;
  output_->tone({start, 600, 300, false, start});
  output_->stop(start + 20);
  output_->tone({start + 40, 700, 300, false, start + 40});
  output_->finish(start + 60);
  output_->tone({start + 70, 800, 100, false, start + 70});  // after the end: never heard
  // Far enough past the end to hear the tone queued after it stay silent, and well before
  // the device closes once everything has played out (on a busy machine the device takes
  // its samples late, and a later point could fall after the close).
  const std::int64_t past = output_->sample_at(start + 100);
  ASSERT_TRUE(wait_until_heard(past));
  const auto sounding = [&](std::int64_t n) {
    return (n >= output_->sample_at(start) && n < output_->sample_at(start + 20)) ||
           (n >= output_->sample_at(start + 40) && n < output_->sample_at(start + 60));
  };
  const std::int64_t from = output_->sample_at(start) - 100;
  expect_mostly_heard(from, past);
  for (std::int64_t n = from; n < past; ++n) {
    const auto a = heard(n), b = heard(n + 1);
    if (!a) continue;
    if (!sounding(n)) {
      ASSERT_EQ(*a, 0) << "at sample " << n;
    } else if (sounding(n + 1) && b) {
      // A square wave passes zero only at a single sample of an edge.
      ASSERT_FALSE(*a == 0 && *b == 0) << "at sample " << n;
    }
  }
}

TEST_F(AudioOutputTest, ClosesWhileNothingSoundsAndOpensOnTimeForTheNextTone) {
  const auto played_out = [&](std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (output_->device_open() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !output_->device_open();
  };
  Units start = clock_.now() + 4;
  output_->tone({start, 500, 16, false, start - 4});
  ASSERT_TRUE(played_out(AudioOutput::close_after + std::chrono::seconds(2)))
      << "the device closes once the tone has played out";
  // The next tone opens it again and sounds from its start on, not later.
  start = clock_.now() + 1;
  output_->tone({start, 500, 64, false, start});
  EXPECT_TRUE(output_->device_open());
  const std::int64_t first = output_->sample_at(start);
  const std::int64_t past = output_->sample_at(start + 64);
  ASSERT_TRUE(wait_until_heard(past + 10));
  expect_mostly_heard(first, past);
  // Within a millisecond of its start the wave has left zero.
  bool sounded = false;
  for (std::int64_t n = first; n < first + output_->sample_rate() / 1000; ++n)
    if (heard(n) && *heard(n) != 0) sounded = true;
  EXPECT_TRUE(sounded);
  // Silence before it: the device opens on silence, with no click.
  for (std::int64_t n = first - 200; n < first; ++n)
    if (heard(n)) {
      ASSERT_EQ(*heard(n), 0) << "at sample " << n - first;
    }
}

// Collects what reaches it, as the terminal's bell would.
struct CollectingSink final : SoundSink {
  std::vector<Tone> tones;
  std::vector<Units> stops;
  void tone(const Tone& t) override { tones.push_back(t); }
  void stop(Units at) override { stops.push_back(at); }
};

TEST(SpeakerOutput, OpensNothingUntilTheFirstTone) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  RealClock clock;
  CollectingSink bell;
  SpeakerOutput speaker(clock, &bell);
  speaker.stop(10);
  EXPECT_FALSE(sdl::loaded()) << "SDL is not loaded for a run without tones";
  speaker.tone({20, 440, 8, true, 20});
  EXPECT_TRUE(sdl::loaded());
  ASSERT_NE(speaker.audio(), nullptr);
  EXPECT_TRUE(bell.tones.empty()) << "with a device the bell stays silent";
  speaker.finish(30);
}

TEST(SpeakerOutput, WithoutADeviceTonesGoToTheFallbackSilently) {
  // A driver that does not exist stands for a machine without sound: the bell instead,
  // and no error.
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  RealClock clock;
  CollectingSink bell;
  ::testing::internal::CaptureStderr();
  {
    auto speaker = open_audio_output(clock, &bell);
    ASSERT_NE(speaker, nullptr);
    speaker->tone({5, beep_hz, 8, true, 5});
    speaker->stop(20);
    speaker->tone({30, beep_hz, 8, true, 30});
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(bell.tones.size(), 2u);
  EXPECT_EQ(bell.tones[1].start, 30);
  EXPECT_EQ(bell.stops, std::vector<Units>{20});
}

}  // namespace
}  // namespace pccon
