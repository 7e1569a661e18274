/*
 * Lays tones end to end, so finished ones are dropped from the front.
 */
#include "core/tone_queue.h"

#include <algorithm>

namespace pccon {

void ToneQueue::drop_finished(Units now) {
  while (!tones_.empty() && first_end() <= now) tones_.pop_front();
}

Units ToneQueue::end(Units now) const {
  return tones_.empty() ? now : tones_.back().start + tones_.back().duration;
}

Tone ToneQueue::add(double frequency, Units duration, bool beep, Units now) {
  // If the last tone ended at 50 and now is 80, this starts at 80.
  const Tone tone{std::max(now, end(now)), frequency, duration, beep, now};
  tones_.push_back(tone);
  return tone;
}

}  // namespace pccon
