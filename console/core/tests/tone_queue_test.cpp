// The tone queue's timeline: when each tone starts, when the queue ends, what is dropped.
#include <gtest/gtest.h>

#include <vector>

#include "core/tone_queue.h"

namespace pccon {
namespace {

TEST(ToneQueue, EachToneStartsWhenTheQueueEnds) {
  struct Step {
    Units now;       // when the tone is queued
    Units duration;  // its length
    Units start;     // when it must start
    std::size_t queued_after;  // tones in the queue once it is added
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Units end_at_last;  // the queue's end after the last step
  };
  const std::vector<Case> cases = {
      {"an empty queue starts a tone at once", {{100, 32, 100, 1}}, 132},
      {"the second waits for the first", {{0, 32, 0, 1}, {10, 16, 32, 2}}, 48},
      {"queued together they follow each other",
       {{5, 10, 5, 1}, {5, 10, 15, 2}, {5, 10, 25, 3}}, 35},
      {"after the queue ran dry a tone starts at once", {{0, 32, 0, 1}, {40, 8, 40, 1}}, 48},
      {"a tone queued just as the last ends starts then", {{0, 32, 0, 1}, {32, 1, 32, 1}}, 33},
  };
  for (const auto& c : cases) {
    ToneQueue q;
    for (const auto& s : c.steps) {
      q.drop_finished(s.now);
      const Tone t = q.add(440, s.duration, false, s.now);
      EXPECT_EQ(t.start, s.start) << c.what;
      EXPECT_EQ(t.queued, s.now) << c.what;
      EXPECT_EQ(t.duration, s.duration) << c.what;
      EXPECT_EQ(q.size(), s.queued_after) << c.what;
    }
    EXPECT_EQ(q.end(0), c.end_at_last) << c.what;
  }
}

TEST(ToneQueue, FullAtThirtyTwoUntilTheFirstEnds) {
  ToneQueue q;
  EXPECT_EQ(q.end(77), 77) << "an empty queue ends now";
  for (int i = 0; i < 32; ++i) {
    EXPECT_FALSE(q.full()) << i;
    q.add(1000, 10, i == 0, 0);
  }
  EXPECT_TRUE(q.full());
  EXPECT_EQ(q.first_end(), 10);
  q.drop_finished(9);
  EXPECT_TRUE(q.full()) << "the first still sounds";
  q.drop_finished(10);
  EXPECT_FALSE(q.full());
  EXPECT_EQ(q.size(), 31u);
  q.drop_finished(25);
  EXPECT_EQ(q.size(), 30u) << "the third sounds from 20 to 30";
  q.clear();
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.end(40), 40);
}

}  // namespace
}  // namespace pccon
