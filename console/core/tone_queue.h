// The speaker's tone queue: at most 32 tones sounding or waiting, each starting when the
// one before it ends. It only keeps the timeline; the console waits when it is full.
#pragma once

#include <cstddef>
#include <deque>

#include "core/clock.h"
#include "core/sound_sink.h"

namespace pccon {

class ToneQueue {
 public:
  static constexpr std::size_t capacity = 32;

  // Forgets the tones that have ended by `now`.
  void drop_finished(Units now);
  bool full() const { return tones_.size() >= capacity; }
  bool empty() const { return tones_.empty(); }
  std::size_t size() const { return tones_.size(); }
  // When the first tone ends (the queue must not be empty).
  Units first_end() const { return tones_.front().start + tones_.front().duration; }
  // When the last tone ends; `now` when none is queued.
  Units end(Units now) const;
  // Queues a tone at `now` (the queue must not be full): it starts when the queue ends.
  Tone add(double frequency, Units duration, bool beep, Units now);
  // Stops everything (a tone of duration 0).
  void clear() { tones_.clear(); }

 private:
  std::deque<Tone> tones_;
};

}  // namespace pccon
