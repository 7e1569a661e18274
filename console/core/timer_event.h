// The periodic timer event: a handler that runs every `interval` ticks while it is on.
// An event that falls due while it cannot run (stopped, its handler running, a line
// being read) is marked and runs once when it can; however many intervals passed, it
// runs once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pccon {

class TimerEvent {
 public:
  enum class State { off, on, stopped };

  // The interval in ticks (at least 1) and the handler; the state stays as it is.
  void set(std::int64_t interval_ticks, std::function<void()> handler);
  // On: from off, the first event is due one interval after `tick_now`.
  void turn_on(std::int64_t tick_now);
  // Stopped: events that fall due are marked and run when it is on again.
  void stop();
  // Off: an event already due is dropped.
  void turn_off();
  State state() const { return state_; }
  std::int64_t interval() const { return interval_; }
  // Moves the next event on by `events` intervals without running them (the console
  // skips whole cycles of a handler whose effects repeat).
  void skip(std::int64_t events) { next_due_ += events * interval_; }

  // While held (a line is being read) events wait; holds nest.
  void hold() { ++holds_; }
  void release() { --holds_; }

  // Marks an event that has fallen due by `tick_now` and runs a marked one if it can.
  // An exception of the handler passes through.
  void serve(std::int64_t tick_now);
  // The tick of the next event, where one can run; none where none can.
  std::optional<std::int64_t> next_due() const {
    if (!can_run()) return std::nullopt;
    return next_due_;
  }

 private:
  bool can_run() const { return state_ == State::on && !running_ && holds_ == 0 && handler_; }

  std::int64_t interval_ = 1;
  std::function<void()> handler_;
  State state_ = State::off;
  std::int64_t next_due_ = 0;
  bool pending_ = false;  // fell due while it could not run
  bool running_ = false;
  int holds_ = 0;
};

}  // namespace pccon
