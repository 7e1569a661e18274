#include "core/stop_request.h"

#include <atomic>
#include <csignal>

namespace pccon {

namespace {
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

int stop_requested() { return requested.load(); }

void note_stop_request(int sig) {
  int none = 0;
  requested.compare_exchange_strong(none, sig);
}

void clear_stop_request() { requested.store(0); }

int stop_status(int sig) { return sig == SIGINT ? 130 : 128 + sig; }

namespace {

constexpr int stop_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGXFSZ, SIGXCPU,   SIGVTALRM, SIGPROF, SIGPWR,
                                SIGSTKFLT, SIGPIPE, SIGIO};

void on_stop_signal(int sig) {
  int none = 0;
  if (requested.compare_exchange_strong(none, sig)) return;
  // A second one: at once, by the default action.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

void take(int sig) {
  struct sigaction before{};
  ::sigaction(sig, nullptr, &before);
  if (before.sa_handler == SIG_IGN) return;  // as nohup leaves it, and SIGPIPE by the runner
  struct sigaction action{};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void take_stop_signals() {
  for (int sig : stop_signals) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
}

void end_by_stop_signal() {
  const int sig = requested.exchange(0);
  if (sig == 0) return;
  raise_by_default_action(sig);
}

void raise_by_default_action(int sig) {
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

}  // namespace pccon
