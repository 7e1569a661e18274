/*
 * Keeps the first stop signal's number in a lock-free atomic, which a signal handler may set; 0
 * means none.
 */
#include "core/stop_request.h"

#include <atomic>
#include <csignal>

namespace pccon {

namespace {
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

int stop_requested() { return requested.load(); }

bool note_stop_request(int sig) {
  int none = 0;
  // Swaps only from 0, so a later signal neither replaces the first nor signals the event.
  if (!requested.compare_exchange_strong(none, sig)) return false;
  signal_stop_event();
  return true;
}

int take_stop_request() { return requested.exchange(0); }

void clear_stop_request() {
  requested.store(0);
  clear_stop_event();
}

int stop_status(int sig) { return sig == SIGINT ? 130 : 128 + sig; }

}  // namespace pccon
