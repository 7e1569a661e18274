// The stop requests by signal on a POSIX system, and the pipe a wait ends on.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/stop_request.h"

namespace pccon {

namespace {

// A pipe that holds a byte once a stop request has been noted: made before main, so that a
// signal handler never has to make it.
struct StopPipe {
  int read_end = -1;
  int write_end = -1;
  StopPipe() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    for (int& fd : fds) {
      // Above the standard descriptors: one closed at the start is opened to /dev/null
      // later, and must not be this pipe.
      if (fd <= 2) {
        const int moved = ::fcntl(fd, F_DUPFD, 3);
        ::close(fd);
        fd = moved;
      }
      if (fd < 0) continue;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (fds[0] < 0 || fds[1] < 0) {
      for (int fd : fds)
        if (fd >= 0) ::close(fd);
      return;
    }
    read_end = fds[0];
    write_end = fds[1];
  }
};
const StopPipe stop_pipe;

}  // namespace

void signal_stop_event() {
  if (stop_pipe.write_end < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(stop_pipe.write_end, &byte, 1);
  errno = saved;
}

void clear_stop_event() {
  char drained[64];
  while (stop_pipe.read_end >= 0 && ::read(stop_pipe.read_end, drained, sizeof drained) > 0) {
  }
}

int stop_request_descriptor() { return stop_pipe.read_end; }

void wait_for_input_or_stop(int fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stop_pipe.read_end, POLLIN, 0}};
  ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
}

namespace {

constexpr int stop_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGXFSZ, SIGXCPU,   SIGVTALRM, SIGPROF, SIGPWR,
                                SIGSTKFLT, SIGPIPE, SIGIO};

void on_stop_signal(int sig) {
  if (note_stop_request(sig)) return;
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
  const int sig = take_stop_request();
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
