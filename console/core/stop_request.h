// A request to stop the program that came as a signal (Ctrl+C, a terminating signal),
// noted by the display's signal handlers. Waits outside the display (a spooler job) look
// at it so that they do not hold the program up.
#pragma once

namespace pccon {

// The signal that asked the program to stop, 0 for none.
int stop_requested();
// Notes a request; may be called from a signal handler. The first one counts.
void note_stop_request(int sig);
void clear_stop_request();
// A descriptor that is readable once a stop request has been noted (until it is cleared):
// a wait polls it beside what it waits for, so that a signal that comes just before the
// wait starts still ends it at once. -1 where none could be made.
int stop_request_descriptor();
// The status a program stopped by `sig` ends with as the display ends it: 130 for
// Ctrl+C (the break key), else 128 + the signal.
int stop_status(int sig);

// For displays without signal handlers of their own (headless): every signal whose
// default action ends the process (but for the faults, and those ignored at the start)
// notes a stop request, which the display acts on at its next look; a second one ends
// the process at once. Blocking reads are interrupted (no SA_RESTART).
void take_stop_signals();
// After the run's outputs are finished: ends the process by the signal that asked it to
// stop, as the signal would have; nothing when none came.
void end_by_stop_signal();
// Lets `sig` do its default action at once (end or stop the process): the default
// handler, the signal unblocked, raised. May be called from a signal handler.
void raise_by_default_action(int sig);

}  // namespace pccon
