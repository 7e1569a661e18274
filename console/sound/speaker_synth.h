// The PC speaker as samples: the tone timeline turned into a band-limited square wave.
//
// The speaker sounded at the frequency the timer could make, 1193182 Hz divided by a
// whole divisor. Every time is an absolute sample position, sample(u) = round(u * rate /
// units per second), so tone lengths are exact to the sample and never drift. A tone that
// starts where the one before it ends takes over its phase, so a sweep runs on without a
// gap or a click; each edge of the wave is smoothed by a two-sample polynomial band-limited
// step (PolyBLEP) against aliasing. The wave swings symmetrically around zero.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "core/clock.h"
#include "core/sound_sink.h"

namespace pccon {

class SpeakerSynth {
 public:
  static constexpr int default_rate = 48000;
  static constexpr double peak = 0.25;  // of full scale: comfortable next to other sounds
  // Above this the speaker is inaudible; programs use such tones as rests.
  static constexpr double highest_audible = 20000.0;

  explicit SpeakerSynth(int sample_rate = default_rate);

  int sample_rate() const { return rate_; }
  std::int64_t sample_at(Units u) const;
  // The frequency the PC's timer made for one asked for.
  static double sounding_frequency(double asked);

  // A tone from tone.start on; one that starts before the end of earlier tones cuts them.
  void add(const Tone& tone);
  // Nothing sounds from `at` on.
  void stop(Units at);
  // The samples first .. first + out.size() - 1, as 16-bit values.
  void render(std::int64_t first, std::span<std::int16_t> out) const;
  // Forgets what ended before `sample`: nothing before it will be rendered again.
  void forget_before(std::int64_t sample);
  // The sample at which the last known tone ends (0 when none).
  std::int64_t end() const { return segments_.empty() ? 0 : segments_.back().end; }

 private:
  struct Segment {
    std::int64_t start = 0;  // samples [start, end)
    std::int64_t end = 0;
    double step = 0;         // cycles a sample
    double phase = 0;        // at start, in [0, 1)
  };
  // Edge m of a segment lies where its phase reaches m / 2: rising for even m, falling for
  // odd. The level after edge m is +1 for even m, -1 for odd.
  static double edge_time(const Segment& s, std::int64_t m) {
    return static_cast<double>(s.start) + (0.5 * static_cast<double>(m) - s.phase) / s.step;
  }
  static std::int64_t first_edge(const Segment& s);  // the first edge after the start
  static int start_level(const Segment& s);
  static int end_level(const Segment& s);
  static double end_phase(const Segment& s);
  void render_segment(std::size_t index, std::int64_t first, std::span<double> out) const;

  int rate_;
  std::deque<Segment> segments_;  // in time order, not overlapping
};

}  // namespace pccon
