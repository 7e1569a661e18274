/*
 * Keeps one due tick and one pending mark, from which serve decides whether the handler runs now
 * or waits.
 */
#include "core/timer_event.h"

namespace pccon {

void TimerEvent::set(std::int64_t interval_ticks, std::function<void()> handler) {
  interval_ = interval_ticks;
  handler_ = std::move(handler);
}

void TimerEvent::turn_on(std::int64_t tick_now) {
  if (state_ == State::off) next_due_ = tick_now + interval_;
  state_ = State::on;
}

void TimerEvent::stop() {
  if (state_ == State::on) state_ = State::stopped;
}

void TimerEvent::turn_off() {
  state_ = State::off;
  pending_ = false;
}

void TimerEvent::serve(std::int64_t tick_now) {
  if (state_ == State::off) return;
  if (tick_now >= next_due_) {
    // However many intervals passed, the event is served once: it marks, it does not count.
    pending_ = true;
    // Keeps the phase: due 10, interval 5 and now 22 give 10 + 5 * 3 = 25.
    next_due_ += interval_ * ((tick_now - next_due_) / interval_ + 1);
  }
  if (!pending_ || !can_run()) return;
  pending_ = false;
  running_ = true;
  // Clears the flag even if the handler throws; left set, it would block later events.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  handler_();
}

}  // namespace pccon
