// The stop requests on Windows: Ctrl+C and Ctrl+Break as the break key (SIGINT), the
// console's closing, logging off and shutting down as SIGTERM. A second request ends the
// process at once.
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "core/stop_request.h"
#include "winsys/stop_event.h"

namespace pccon {

namespace {

HANDLE requested_event() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_console_event(DWORD event) {
  const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  if (!note_stop_request(sig)) ExitProcess(static_cast<UINT>(stop_status(sig)));
  if (sig == SIGTERM) {
    // Windows ends the process when the handler returns: a moment for the program to
    // leave by its own way out, which ends the process itself.
    Sleep(4000);
  }
  return TRUE;
}

}  // namespace

void* stop_request_event() { return requested_event(); }

void signal_stop_event() { SetEvent(requested_event()); }
void clear_stop_event() { ResetEvent(requested_event()); }
// The waits of Windows end on the event instead.
int stop_request_descriptor() { return -1; }
void wait_for_input_or_stop(int) {}

void take_stop_signals() {
  requested_event();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void end_by_stop_signal() {
  const int sig = take_stop_request();
  if (sig == 0) return;
  raise_by_default_action(sig);
}

void raise_by_default_action(int sig) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(stop_status(sig)));
}

}  // namespace pccon
