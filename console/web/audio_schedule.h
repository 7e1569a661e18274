// When the speaker's samples go to the page's Web Audio: blocks that follow each other
// without a gap on the page's audio clock, a fixed latency behind the run's clock, with
// the drift between the two clocks taken up a few samples at a time. Plain arithmetic,
// so that it is tested natively.
#pragma once

#include <cstdint>
#include <optional>

namespace pccon {

struct AudioBlock {
  std::int64_t first = 0;  // the first sample (of the synthesis' timeline)
  std::int64_t count = 0;
  double when = 0;         // the page's audio time at which it starts
};

class AudioSchedule {
 public:
  static constexpr double latency = 0.1;   // seconds from the run's clock to the loudspeaker
  static constexpr double refill = 0.04;   // how often blocks are wanted while it sounds
  static constexpr double slack = 0.015;   // drift tolerated before it is taken up
  static constexpr int largest_step = 32;  // samples skipped or repeated at a time

  explicit AudioSchedule(int rate) : rate_(rate) {}

  // The page's audio clock reads `audio_now` (negative: it does not run, the browser waits
  // for a key or a touch) while the run's clock reads `seconds`, sample `now`; the sound
  // known so far ends at sample `sound_end`. Gives the block to hand over now, if any.
  std::optional<AudioBlock> advance(double audio_now, double seconds, std::int64_t now,
                                    std::int64_t sound_end);
  // The next sample to hand over: nothing before it is needed again.
  std::int64_t next() const { return next_; }

 private:
  int rate_;
  bool playing_ = false;
  std::int64_t next_ = 0;
  double next_time_ = 0;
  double deviation_ = 0;
};

}  // namespace pccon
