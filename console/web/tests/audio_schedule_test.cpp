// The speaker's blocks on the page's audio clock: no gap, a steady latency, drift taken up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "web/audio_schedule.h"

namespace pccon {
namespace {

constexpr int rate = 48000;
constexpr std::int64_t sounding = std::int64_t{1} << 50;  // a sound that never ends

struct Pumped {
  std::vector<AudioBlock> blocks;
  // How long after its moment on the run's clock each block's first sample sounds (on
  // the audio clock), and how far ahead of the audio clock it was handed over.
  std::vector<double> latencies;
  std::vector<double> ahead;
};

// Pumps every `interval` seconds of the run's clock for `seconds`; the page's audio clock
// runs `drift` faster (negative: slower) and started `audio_start` seconds before the run.
Pumped pump(AudioSchedule& schedule, double seconds, double interval, double drift,
         double audio_start = 3.0, std::int64_t sound_end = sounding) {
  Pumped run;
  for (double t = 0; t < seconds; t += interval) {
    const double audio_now = audio_start + t * (1 + drift);
    const auto now = static_cast<std::int64_t>(std::llround(t * rate));
    if (auto block = schedule.advance(audio_now, t, now, sound_end)) {
      run.blocks.push_back(*block);
      const double moment = static_cast<double>(block->first) / rate;
      run.latencies.push_back(block->when - (audio_start + moment * (1 + drift)));
      run.ahead.push_back(block->when - audio_now);
    }
  }
  return run;
}

// Each block starts on the audio clock exactly where the one before it ended.
void expect_no_gap(const Pumped& run) {
  for (std::size_t i = 1; i < run.blocks.size(); ++i) {
    const AudioBlock& a = run.blocks[i - 1];
    const AudioBlock& b = run.blocks[i];
    ASSERT_NEAR(b.when, a.when + static_cast<double>(a.count) / rate, 1e-9) << "block " << i;
  }
}

TEST(AudioSchedule, BlocksFollowEachOtherALatencyBehind) {
  AudioSchedule schedule(rate);
  const Pumped run = pump(schedule, 60, 0.02, 0);
  ASSERT_GT(run.blocks.size(), 2900u);
  expect_no_gap(run);
  for (std::size_t i = 1; i < run.blocks.size(); ++i) {
    // Without drift the samples run on one after the other, none skipped or repeated.
    EXPECT_EQ(run.blocks[i].first, run.blocks[i - 1].first + run.blocks[i - 1].count);
    EXPECT_NEAR(run.latencies[i], AudioSchedule::latency, 1e-4);
    EXPECT_GT(run.ahead[i], 0.05);  // never late, even if the next pump is
  }
  // Anchored on a whole sample of the audio clock.
  const double frames = run.blocks[0].when * rate;
  EXPECT_NEAR(frames, std::round(frames), 1e-6);
}

class AudioScheduleDrift : public ::testing::TestWithParam<double> {};

// Ten minutes with the audio clock 0.2 % off would put the sound 1.2 s out of step; the
// schedule keeps it within its slack, without a gap, skipping or repeating few samples.
TEST_P(AudioScheduleDrift, IsTakenUpAFewSamplesAtATime) {
  const double drift = GetParam();
  AudioSchedule schedule(rate);
  const Pumped run = pump(schedule, 600, 0.02, drift);
  expect_no_gap(run);
  std::int64_t moved = 0;
  for (std::size_t i = 1; i < run.blocks.size(); ++i) {
    const std::int64_t step =
        run.blocks[i].first - (run.blocks[i - 1].first + run.blocks[i - 1].count);
    EXPECT_LE(std::llabs(step), AudioSchedule::largest_step) << "block " << i;
    moved += step;
  }
  // What the audio clock gained or lost is what was skipped or repeated (within the slack).
  const double expected = -drift * 600 * rate;
  EXPECT_NEAR(static_cast<double>(moved), expected, (AudioSchedule::slack + 0.002) * rate);
  for (std::size_t i = run.latencies.size() / 2; i < run.latencies.size(); ++i) {
    // The sound's time on the run's clock against the sound's time on the loudspeaker.
    EXPECT_NEAR(run.latencies[i], AudioSchedule::latency, AudioSchedule::slack + 0.002)
        << "block " << i;
    EXPECT_GT(run.ahead[i], 0.04) << "block " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(FasterAndSlower, AudioScheduleDrift, ::testing::Values(0.002, -0.002));

TEST(AudioSchedule, SilenceIsNotHandedOverButKeepsTheTimeline) {
  AudioSchedule schedule(rate);
  // Sound for the first second only.
  const Pumped run = pump(schedule, 3, 0.02, 0, 3.0, rate);
  ASSERT_FALSE(run.blocks.empty());
  EXPECT_LT(run.blocks.back().first, rate);
  // A tone after the silence follows the same timeline.
  const auto later = schedule.advance(3.0 + 3.0, 3.0, 3 * rate, sounding);
  ASSERT_TRUE(later);
  EXPECT_NEAR(later->when, run.blocks.front().when + static_cast<double>(later->first - run.blocks.front().first) / rate, 1e-6);
}

TEST(AudioSchedule, StartsAnewAfterTheAudioWaitedOrThePageSlept) {
  AudioSchedule schedule(rate);
  // The browser lets audio run only after a key: nothing is handed over before.
  EXPECT_FALSE(schedule.advance(-1, 1.0, rate, sounding));
  const auto first = schedule.advance(5.0, 1.02, std::llround(1.02 * rate), sounding);
  EXPECT_FALSE(first);  // anchored now; the next pump hands over what came since
  const auto next = schedule.advance(5.02, 1.04, std::llround(1.04 * rate), sounding);
  ASSERT_TRUE(next);
  EXPECT_NEAR(next->when, 5.0 + AudioSchedule::latency, 1.0 / rate);
  // Two seconds without a pump (a tab in the background): the block would be late, so
  // the timeline starts again a latency ahead, not in the past.
  const auto after_sleep = schedule.advance(7.5, 3.5, std::llround(3.5 * rate), sounding);
  EXPECT_FALSE(after_sleep);
  const auto resumed = schedule.advance(7.52, 3.52, std::llround(3.52 * rate), sounding);
  ASSERT_TRUE(resumed);
  EXPECT_NEAR(resumed->when, 7.5 + AudioSchedule::latency, 1.0 / rate);
}

}  // namespace
}  // namespace pccon
