#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/stop_request.h"

namespace pccon::terminal {

namespace {

// Everything the signal handlers touch lives here, set up before they are installed.
// They only use atomics, write(), tcsetattr(), sigaction(), sigprocmask() and raise(),
// all of which may be called from a signal handler.
struct State {
  int in_fd = -1;
  int out_fd = -1;
  // The terminal opened once more for writing, on a file description of its own that
  // never blocks (the one shared with the shell is left as it is); out_fd where the
  // terminal cannot be opened again.
  int write_fd = -1;
  bool write_fd_owned = false;
  int wake_read = -1;
  int wake_write = -1;
  termios original{};
  termios raw{};
  std::atomic<bool> in_use{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> closed{true};
  std::atomic<bool> kitty{false};
  std::atomic<bool> resized{false};
  std::atomic<bool> continued{false};
  std::atomic<bool> woken{false};  // a byte may be in the self-pipe
  std::atomic<int> interrupts{0};
  std::atomic<int> deferred{0};  // a terminating signal the program is to end by
  // The way out found the terminal taking nothing after a stop request: the rest of it is
  // not waited for either.
  std::atomic<bool> given_up{false};
  // A piece of a frame is being written: the handlers that would write to the terminal
  // (or end the program) note their signal here instead, and it is raised again once the
  // piece is out, so that a leave sequence never lands inside a half-written escape
  // sequence. (A flag, not a signal mask: no system call around every write.)
  std::atomic<bool> writing{false};
  std::atomic<std::uint64_t> held_back{0};  // bit sig - 1
  char on_leave[128]{};  // written by leave_terminal()
  std::atomic<std::size_t> on_leave_length{0};
  struct sigaction previous[NSIG]{};
  bool installed[NSIG]{};
};

State state;

// Alternate screen, autowrap off, bracketed paste on, cursor hidden, colours reset, and
// Alt and Meta as an Escape before the key (xterm's modes 1036 and 1039, saved first
// with XTSAVE and put back with XTRESTORE: other terminals ignore both).
constexpr char enter_sequence[] =
    "\x1B[?1036;1039s\x1B[?1036;1039h\x1B[?1049h\x1B[?7l\x1B[?2004h\x1B[?25l\x1B[0m";
// The kitty keyboard protocol's flags are kept per screen: pushed after entering the
// alternate screen, popped before leaving it.
constexpr char kitty_push[] = "\x1B[>1u";
constexpr char kitty_pop[] = "\x1B[<u";
// The reverse order: paste off, colours reset, what was drawn erased (where the
// alternate screen is missing, as under GNU screen by default or tmux with
// `alternate-screen off`, the program drew on the normal screen; harmless elsewhere),
// autowrap and cursor on, normal screen, the Alt and Meta modes as they were.
constexpr char leave_sequence[] =
    "\x1B[?2004l\x1B[0m\x1B[H\x1B[2J\x1B[?7h\x1B[?25h\x1B[?1049l\x1B[?1036;1039r";

// Writes what the signal handlers and the way out write (the sequences that take and give
// back the terminal): a terminal that takes nothing is waited for a while, not at all once
// the program is to stop. False when the bytes could not all be written.
bool write_all(int fd, const char* bytes, std::size_t length) {
  int stalls = 0;
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !state.given_up.load() &&
        stalls++ < (stop_requested() ? 3 : 50)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n < 0 && errno == EAGAIN && stop_requested()) state.given_up.store(true);
    return false;  // the terminal is gone or stalled: nothing more to do
  }
  return true;
}

// Whether the terminal is in the modes the program set (it may have been changed behind
// the program's back while it was stopped).
bool in_raw_mode() {
  termios now{};
  if (::tcgetattr(state.in_fd, &now) != 0) return true;  // nothing to set then either
  const tcflag_t local = ECHO | ICANON | IEXTEN;
  return (now.c_lflag & local) == (state.raw.c_lflag & local) &&
         (now.c_iflag & (ICRNL | IXON)) == (state.raw.c_iflag & (ICRNL | IXON)) &&
         (now.c_oflag & OPOST) == (state.raw.c_oflag & OPOST) &&
         now.c_cc[VMIN] == state.raw.c_cc[VMIN] && now.c_cc[VTIME] == state.raw.c_cc[VTIME];
}

template <std::size_t N>
void write_literal(const char (&text)[N]) {
  write_all(state.write_fd, text, N - 1);
}

void wake() {
  const char byte = 1;
  state.woken.store(true);
  [[maybe_unused]] const ssize_t n = ::write(state.wake_write, &byte, 1);
}

// While a piece of a frame is written: notes `sig` to be raised again after it (true).
bool hold_back(int sig) {
  if (!state.writing.load() || sig < 1 || sig > 64) return false;
  state.held_back.fetch_or(std::uint64_t{1} << (sig - 1));
  return true;
}

// After the piece: the signals held back meanwhile, each once.
void raise_held_back() {
  const std::uint64_t held = state.held_back.exchange(0);
  for (int sig = 1; sig <= 64; ++sig)
    if (held >> (sig - 1) & 1u) ::raise(sig);
}

// The modes are set at once (TCSANOW): the bytes written before were processed as they
// were written, and a terminal that reads nothing must not hold the change up.
void enter_terminal() {
  if (state.closed.load()) return;
  // Taken already, as the terminal's real modes tell: a stop by another signal, or a
  // shell that changed them while the program was stopped, may have undone it.
  if (state.entered.exchange(true) && in_raw_mode()) return;
  ::tcsetattr(state.in_fd, TCSANOW, &state.raw);
  write_literal(enter_sequence);
  if (state.kitty.load()) write_literal(kitty_push);
}

void leave_terminal() {
  if (!state.entered.exchange(false)) return;
  if (const std::size_t n = state.on_leave_length.load()) write_all(state.write_fd, state.on_leave, n);
  if (state.kitty.load()) write_literal(kitty_pop);
  write_literal(leave_sequence);
  ::tcsetattr(state.in_fd, TCSANOW, &state.original);
}

void restore_previous(int sig) {
  if (state.installed[sig]) ::sigaction(sig, &state.previous[sig], nullptr);
  state.installed[sig] = false;
}

// Faults, and a second terminating signal: give the terminal back, then let the signal
// do what it did before (the default action, or a handler that was there first) by
// raising it again; it is delivered when this handler returns.
void on_fatal(int sig) {
  state.closed.store(true);
  leave_terminal();
  restore_previous(sig);
  ::raise(sig);
}

// Notes the stop request and wakes the waiting console operation.
void request_stop(int sig) {
  note_stop_request(sig);
  const int saved = errno;
  wake();
  errno = saved;
}

void on_interrupt(int sig) {
  if (hold_back(sig)) return;
  // The first Ctrl+C ends the program at its next console operation; a second one,
  // while the first is still waiting to be seen, ends it at once.
  if (state.interrupts.fetch_add(1) > 0 || state.deferred.load() != 0) {
    on_fatal(sig);
    return;
  }
  request_stop(sig);
}

// Every other signal that would end the process: the program ends at its next console
// operation, the way out that runs code (the recording, the tone log and the dump are
// finished), and then by this signal. A second one, or one after Ctrl+C, ends it at once.
void on_terminate(int sig) {
  if (hold_back(sig)) return;
  int none = 0;
  if (state.interrupts.load() > 0 || !state.deferred.compare_exchange_strong(none, sig)) {
    on_fatal(sig);
    return;
  }
  request_stop(sig);
}

void on_suspend(int);

// Called with the signal blocked where it respects an ignoring (see open()), so that one
// call installs the handler and tells what was there: a signal ignored when we started (as
// nohup does) gets its ignoring back before it could be delivered, and stays ignored.
// `held` is held back while the handler runs.
void install(int sig, void (*handler)(int), bool respect_ignored, int held = 0) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (held) sigaddset(&action.sa_mask, held);
  // On the signal stack: a stack overflow still gives the terminal back.
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  ::sigaction(sig, &action, &state.previous[sig]);
  state.installed[sig] = true;
  if (respect_ignored && state.previous[sig].sa_handler == SIG_IGN) restore_previous(sig);
}

// SIGCONT is held back while it runs (and SIGTSTP while on_continue runs): a continue
// that came between giving the terminal back and stopping would otherwise take it again
// halfway through and leave it in the shell's modes.
void on_suspend(int sig) {
  if (hold_back(sig)) return;
  const int saved = errno;
  leave_terminal();
  raise_by_default_action(SIGTSTP);  // stops here until the shell continues the program
  struct sigaction again{};
  again.sa_handler = on_suspend;
  sigemptyset(&again.sa_mask);
  sigaddset(&again.sa_mask, SIGCONT);
  again.sa_flags = SA_RESTART | SA_ONSTACK;
  ::sigaction(SIGTSTP, &again, nullptr);
  enter_terminal();
  state.continued.store(true);
  wake();
  errno = saved;
}

void on_continue(int sig) {
  if (hold_back(sig)) return;
  const int saved = errno;
  enter_terminal();  // a stop by another signal left the terminal as the shell set it
  state.continued.store(true);
  wake();
  errno = saved;
}

void on_resize(int) {
  const int saved = errno;
  state.resized.store(true);
  wake();
  errno = saved;
}

void leave_at_exit() { leave_terminal(); }

// Every signal whose default action ends the process, but for Ctrl+C and the faults.
// SIGPIPE and SIGXFSZ are among them for a program that has not ignored them (the runner
// does).
constexpr int termination_signals[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                       SIGALRM,   SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
                                       SIGPWR,    SIGSTKFLT, SIGPIPE, SIGIO};
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The stack the handlers run on, so that a stack overflow still restores.
void ensure_signal_stack() {
  static std::vector<char> memory;
  if (!memory.empty()) return;
  memory.resize(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
  stack_t stack{};
  stack.ss_sp = memory.data();
  stack.ss_size = memory.size();
  ::sigaltstack(&stack, nullptr);
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::open(int in_fd, int out_fd) {
  if (!::isatty(in_fd) || !::isatty(out_fd)) return nullptr;
  if (state.in_use.exchange(true)) return nullptr;
  termios original{};
  int pipe_fds[2];
  if (::tcgetattr(in_fd, &original) != 0 || ::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    state.in_use.store(false);
    return nullptr;
  }
  state.in_fd = in_fd;
  state.out_fd = out_fd;
  state.write_fd = out_fd;
  state.write_fd_owned = false;
  char name[256];
  if (::ttyname_r(out_fd, name, sizeof name) == 0) {
    const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::isatty(fd)) {
      state.write_fd = fd;
      state.write_fd_owned = true;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  state.wake_read = pipe_fds[0];
  state.wake_write = pipe_fds[1];
  state.original = original;
  // Raw input, but the terminal's own Ctrl+C, Ctrl+Z and Ctrl+\ stay signals: they
  // work even while the program computes. Reads return at once (VMIN = VTIME = 0).
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  state.raw = raw;
  state.kitty.store(false);
  state.on_leave_length.store(0);
  state.resized.store(false);
  state.continued.store(false);
  state.woken.store(false);
  state.interrupts.store(0);
  state.deferred.store(0);
  state.given_up.store(false);
  clear_stop_request();
  state.closed.store(false);

  ensure_signal_stack();
  // The signals that respect an ignoring held while their handlers go in (a signal
  // coming meanwhile waits; one that stays ignored is then dropped).
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : termination_signals) sigaddset(&held, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held, sig);
  for (int sig : {SIGINT, SIGTSTP}) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  install(SIGINT, on_interrupt, true);
  for (int sig : termination_signals) install(sig, on_terminate, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, on_terminate, true);
  install(SIGTSTP, on_suspend, true, SIGCONT);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  for (int sig : fatal_signals) install(sig, on_fatal, false);
  install(SIGCONT, on_continue, false, SIGTSTP);
  install(SIGWINCH, on_resize, false);
  static const bool registered = std::atexit(leave_at_exit) == 0;
  (void)registered;

  enter_terminal();
  return std::unique_ptr<TerminalSession>(new TerminalSession(in_fd, out_fd));
}

TerminalSession::~TerminalSession() { close(); }

void TerminalSession::push_kitty_keys() {
  if (closed_ || state.kitty.exchange(true)) return;
  write(kitty_push);
}

void TerminalSession::close() {
  if (closed_) return;
  closed_ = true;
  state.closed.store(true);
  leave_terminal();
  for (int sig = 1; sig < NSIG; ++sig) restore_previous(sig);
  ::close(state.wake_read);
  ::close(state.wake_write);
  state.wake_read = state.wake_write = -1;
  if (state.write_fd_owned) ::close(state.write_fd);
  state.write_fd = state.out_fd;
  state.write_fd_owned = false;
  state.in_use.store(false);
}

int TerminalSession::wake_descriptor() const { return state.wake_read; }

void TerminalSession::note_woken() { state.woken.store(true); }

TerminalSession::Signals TerminalSession::take_signals() {
  // The pipe is read only when a handler wrote to it (or a wait found it readable): the
  // steps between signals make no system call here.
  if (state.woken.exchange(false)) {
    char drain[64];
    while (::read(state.wake_read, drain, sizeof drain) > 0) {
    }
  }
  Signals s;
  s.resized = state.resized.exchange(false);
  s.continued = state.continued.exchange(false);
  return s;
}

bool TerminalSession::interrupted() const {
  return state.interrupts.load() > 0 || state.deferred.load() != 0;
}

int TerminalSession::ending_signal() const { return state.deferred.load(); }

void TerminalSession::end_by_signal() {
  const int sig = state.deferred.exchange(0);
  if (sig == 0) return;
  close();
  // The handler that was there first (restored by close) or the default action.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void TerminalSession::note_interrupt() { state.interrupts.fetch_add(1); }

bool TerminalSession::write(std::string_view bytes) const {
  // The handlers that write are held back only while a piece is written, never while the
  // terminal is waited for: a terminal that takes nothing (a stalled link) waits with
  // every signal let through, for as long as it takes, until it takes bytes again, goes
  // away, or the program is asked to stop (then what is left is given up: stopped()).
  const int fd = state.write_fd;
  // Where the terminal could not be opened again its descriptor may block: only as much
  // is written at once as a terminal that reports room takes without waiting.
  const std::size_t piece = state.write_fd_owned ? bytes.size() : 256;
  while (!bytes.empty()) {
    if (stop_requested() && stalled_) return true;
    state.writing.store(true);
    const ssize_t n = state.write_fd_owned || ready_to_write(fd)
                          ? ::write(fd, bytes.data(), std::min(bytes.size(), piece))
                          : (errno = EAGAIN, -1);
    const int err = errno;
    state.writing.store(false);
    if (state.held_back.load() != 0) raise_held_back();
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      stalled_ = false;
      continue;
    }
    if (n < 0 && err == EINTR) continue;
    if (n == 0 || (err != EAGAIN && err != EWOULDBLOCK)) return false;  // it has gone away
    stalled_ = true;
    pollfd p[2] = {{fd, POLLOUT, 0}, {stop_request_descriptor(), POLLIN, 0}};
    ::poll(p, p[1].fd >= 0 ? 2 : 1, p[1].fd >= 0 ? -1 : 100);
    if ((p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p[0].revents & POLLOUT)) return false;
  }
  return true;
}

bool TerminalSession::ready_to_write(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

bool TerminalSession::stopped() const { return stalled_ && stop_requested(); }

void TerminalSession::write_on_leave(std::string_view bytes) {
  state.on_leave_length.store(0);
  const std::size_t n = std::min(bytes.size(), sizeof state.on_leave - 1);
  if (n > 0) std::memcpy(state.on_leave, bytes.data(), n);  // an empty view may have no data
  state.on_leave_length.store(n);
}

void TerminalSession::pixel_size(int& width, int& height) const {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0) {
    width = ws.ws_xpixel;
    height = ws.ws_ypixel;
  } else {
    width = height = 0;
  }
}

void TerminalSession::size(int& columns, int& rows) const {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  } else {
    columns = rows = 0;
  }
}

}  // namespace pccon::terminal
