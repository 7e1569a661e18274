#include "web/audio_schedule.h"

#include <algorithm>
#include <cmath>

namespace pccon {

std::optional<AudioBlock> AudioSchedule::advance(double audio_now, double seconds,
                                                 std::int64_t now, std::int64_t sound_end) {
  if (audio_now < 0) {
    // What would have sounded meanwhile is dropped.
    playing_ = false;
    next_ = now;
    return std::nullopt;
  }
  const double rate = rate_;
  const double offset = audio_now - seconds;  // the page's audio time less the run's
  const double wanted = static_cast<double>(next_) / rate + latency + offset;
  if (!playing_ || std::abs(next_time_ - wanted) > 0.1 || next_time_ < audio_now) {
    // The start, or a jump (the page slept, a block came too late): the timeline is
    // anchored anew, on a whole sample of the page's audio clock.
    next_ = now;
    next_time_ = std::round((audio_now + latency) * rate) / rate;
    deviation_ = 0;
    playing_ = true;
  } else {
    // The two clocks drift apart slowly. When the page's audio runs slower than the run's
    // clock, what is handed over sounds later and later (the deviation grows): a few
    // samples are skipped; when it runs faster, a few are given twice.
    deviation_ += ((next_time_ - wanted) - deviation_) / 16;
    if (std::abs(deviation_) > slack) {
      const double excess = deviation_ > 0 ? deviation_ - slack : deviation_ + slack;
      const auto step = static_cast<std::int64_t>(
          std::llround(std::clamp(excess * rate, -double(largest_step), double(largest_step))));
      next_ += step;
      deviation_ -= static_cast<double>(step) / rate;
    }
  }
  if (now <= next_) return std::nullopt;
  // Silence is not handed over, but the timeline runs on through it.
  const AudioBlock block{next_, now - next_, next_time_};
  next_time_ += static_cast<double>(block.count) / rate;
  next_ = now;
  if (block.first >= sound_end) return std::nullopt;
  return block;
}

}  // namespace pccon
