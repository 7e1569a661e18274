// The tick clock: 18.20648193359375 ticks a second, counted in thirty-seconds of a tick
// (the unit of tone lengths), behind one interface with a real and a virtual implementation.
#pragma once

#include <chrono>
#include <cstdint>

namespace pccon {

using Units = std::int64_t;  // thirty-seconds of a tick
inline constexpr Units units_per_tick = 32;
inline constexpr double ticks_per_second = 18.20648193359375;
inline constexpr double units_per_second = ticks_per_second * units_per_tick;

class Clock {
 public:
  virtual ~Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  // (A clock that moves only when told to is read where it keeps its time, without a
  // call: the console reads it a few times for every character a program writes.)
  Units now() const { return kept_ ? *kept_ : read(); }

 protected:
  // `kept`: where a clock that moves only when told to keeps its time; none for one that
  // is read.
  explicit Clock(const Units* kept) : kept_(kept) {}
  virtual Units read() const = 0;

 private:
  const Units* kept_;
};

// Headless time: stands still until a wait moves it on.
class VirtualClock final : public Clock {
 public:
  VirtualClock() : Clock(&now_) {}
  void advance_to(Units t) {
    if (t > now_) now_ = t;
  }

 private:
  Units read() const override { return now_; }
  Units now_ = 0;
};

// Real time from the monotonic clock, counted from the program's start.
class RealClock final : public Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  RealClock() : Clock(nullptr), start_(std::chrono::steady_clock::now()) {}
  Units units_at(TimePoint t) const {
    const std::chrono::duration<double> elapsed = t - start_;
    return static_cast<Units>(elapsed.count() * units_per_second);
  }
  // The first moment at which now() reaches `units`.
  TimePoint time_of(Units units) const {
    const double seconds = static_cast<double>(units) / units_per_second;
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds)) +
           std::chrono::microseconds(1);
  }

 private:
  Units read() const override { return units_at(std::chrono::steady_clock::now()); }
  TimePoint start_;
};

}  // namespace pccon
