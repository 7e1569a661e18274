// A request to stop the program that came as a signal (Ctrl+C, a terminating signal),
// noted by the display's signal handlers. Waits outside the display (a spooler job) look
// at it so that they do not hold the program up.
#pragma once

namespace pccon {

// The signal that asked the program to stop, 0 for none.
int stop_requested();
// Notes a request; may be called from a signal handler. The first one counts: false when
// one had been noted already.
bool note_stop_request(int sig);
// The request noted (0 for none), which is then no longer noted.
int take_stop_request();
void clear_stop_request();
// A descriptor that is readable once a stop request has been noted (until it is cleared):
// a wait polls it beside what it waits for, so that a signal that comes just before the
// wait starts still ends it at once. -1 where none could be made.
int stop_request_descriptor();
// Waits until descriptor `fd` has something to read or a stop request is noted (on
// Windows, where a descriptor cannot be waited on so, it returns at once).
void wait_for_input_or_stop(int fd);
// The system's side of the event a wait ends on (posix/, winsys/): set once a request is
// noted (may be called from a signal handler), and cleared again.
void signal_stop_event();
void clear_stop_event();
// The status a program stopped by `sig` ends with as the display ends it: 130 for
// Ctrl+C (the break key), else 128 + the signal.
int stop_status(int sig);

// For displays without signal handlers of their own (headless): every signal whose
// default action ends the process (but for the faults, and those ignored at the start)
// notes a stop request, which the display acts on at its next look; a second one ends
// the process at once. Blocking reads are interrupted (no SA_RESTART).
// (On Windows: Ctrl+C, Ctrl+Break and the console's closing, as SIGINT and SIGTERM.)
void take_stop_signals();
// After the run's outputs are finished: ends the process by the signal that asked it to
// stop, as the signal would have; nothing when none came.
void end_by_stop_signal();
// Lets `sig` do its default action at once (end or stop the process): the default
// handler, the signal unblocked, raised. May be called from a signal handler.
void raise_by_default_action(int sig);

}  // namespace pccon
