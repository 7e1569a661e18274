#include "sound/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pccon {

SpeakerSynth::SpeakerSynth(int sample_rate) : rate_(sample_rate) {}

std::int64_t SpeakerSynth::sample_at(Units u) const {
  return std::llround(static_cast<double>(u) * rate_ / units_per_second);
}

double SpeakerSynth::sounding_frequency(double asked) {
  if (!(asked > 0)) return 0;
  const double divisor = std::clamp(std::round(timer_input_hz / asked), 1.0, 65535.0);
  return timer_input_hz / divisor;
}

std::int64_t SpeakerSynth::first_edge(const Segment& s) {
  return static_cast<std::int64_t>(std::floor(2 * s.phase)) + 1;
}

int SpeakerSynth::start_level(const Segment& s) { return first_edge(s) % 2 == 1 ? 1 : -1; }

double SpeakerSynth::end_phase(const Segment& s) {
  return s.phase + static_cast<double>(s.end - s.start) * s.step;
}

int SpeakerSynth::end_level(const Segment& s) {
  // The last edge before the end, found with the same edge times the rendering uses.
  const std::int64_t first = first_edge(s);
  std::int64_t m = std::max(first - 1, static_cast<std::int64_t>(std::ceil(2 * end_phase(s))) - 1);
  while (m >= first && edge_time(s, m) >= static_cast<double>(s.end)) --m;
  while (edge_time(s, m + 1) < static_cast<double>(s.end)) ++m;
  return m % 2 == 0 ? 1 : -1;
}

void SpeakerSynth::add(const Tone& tone) {
  const std::int64_t start = sample_at(tone.start);
  const std::int64_t end = sample_at(tone.start + tone.duration);
  const double frequency = sounding_frequency(tone.frequency);
  // Tones play one after another; a tone that starts earlier than the last one ends
  // replaces what lies after its start.
  stop(tone.start);
  if (end <= start || frequency <= 0 || frequency > highest_audible || 2 * frequency >= rate_)
    return;
  Segment segment{start, end, frequency / rate_, 0};
  if (!segments_.empty() && segments_.back().end == start) {
    const double phase = end_phase(segments_.back());
    segment.phase = phase - std::floor(phase);
  }
  segments_.push_back(segment);
}

void SpeakerSynth::stop(Units at) {
  const std::int64_t sample = sample_at(at);
  while (!segments_.empty() && segments_.back().start >= sample) segments_.pop_back();
  if (!segments_.empty() && segments_.back().end > sample) segments_.back().end = sample;
}

void SpeakerSynth::forget_before(std::int64_t sample) {
  // A segment is kept while it may still sound, or while the next one continues it.
  while (segments_.size() >= 2 && segments_[1].end < sample) segments_.pop_front();
}

void SpeakerSynth::render_segment(std::size_t index, std::int64_t first,
                                  std::span<double> out) const {
  const Segment& s = segments_[index];
  const std::int64_t past = first + static_cast<std::int64_t>(out.size());
  const bool continued = index + 1 < segments_.size() && segments_[index + 1].start == s.end;
  const bool continuing = index > 0 && segments_[index - 1].end == s.start;

  // The wave's own samples plus the edges' corrections; a correction that would fall
  // after the end sounds only where the next tone carries the wave on.
  const auto add = [&](std::int64_t n, double value) {
    if (n < first || n >= past) return;
    if (n > s.end || (n == s.end && !continued)) return;
    out[static_cast<std::size_t>(n - first)] += value;
  };
  // PolyBLEP: a step of height h at time t corrects the samples on either side of it.
  const auto edge = [&](double t, double h) {
    const double below = std::floor(t);
    const auto n = static_cast<std::int64_t>(below);
    const double x = below - t;  // in (-1, 0]
    if (x == 0) {
      add(n, -h / 2);
    } else {
      add(n, h / 2 * (1 + x) * (1 + x));
      add(n + 1, -h / 2 * x * x);
    }
  };
  const auto level_before = [](std::int64_t m) { return (m - 1) % 2 == 0 ? 1.0 : -1.0; };
  const auto height = [](std::int64_t m) { return m % 2 == 0 ? 2.0 : -2.0; };

  // Where a tone takes over the wave exactly at one of its edges, that edge is smoothed too.
  if (continuing) {
    const int before = end_level(segments_[index - 1]);
    const int after = start_level(s);
    if (before != after) edge(static_cast<double>(s.start), after - before);
  }

  const double from = static_cast<double>(std::max(s.start, first - 1));
  const std::int64_t first_m = first_edge(s);
  std::int64_t m = std::max(
      first_m,
      static_cast<std::int64_t>(std::floor(2 * (s.phase + (from - static_cast<double>(s.start)) * s.step))));
  while (m > first_m && edge_time(s, m - 1) >= from) --m;
  while (edge_time(s, m) < from) ++m;

  const std::int64_t begin = std::max(s.start, first);
  const std::int64_t end = std::min(s.end, past);
  for (std::int64_t n = begin; n < end; ++n) {
    double t = 0;
    while ((t = edge_time(s, m)) <= static_cast<double>(n)) {
      edge(t, height(m));
      ++m;
    }
    out[static_cast<std::size_t>(n - first)] += level_before(m);
  }
  for (double t = 0; (t = edge_time(s, m)) < static_cast<double>(s.end) &&
                     t < static_cast<double>(past);
       ++m)
    edge(t, height(m));
}

void SpeakerSynth::render(std::int64_t first, std::span<std::int16_t> out) const {
  std::vector<double> wave(out.size(), 0.0);
  const std::int64_t past = first + static_cast<std::int64_t>(out.size());
  // The first segment that can touch `first`: one ending at it may still correct it.
  auto it = std::partition_point(segments_.begin(), segments_.end(),
                                 [&](const Segment& s) { return s.end < first; });
  for (; it != segments_.end() && it->start < past; ++it)
    render_segment(static_cast<std::size_t>(it - segments_.begin()), first, wave);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double value = std::round(wave[i] * peak * 32767.0);
    out[i] = static_cast<std::int16_t>(std::clamp(value, -32767.0, 32767.0));
  }
}

}  // namespace pccon
