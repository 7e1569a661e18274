// The stop requests of Windows (Ctrl+C, Ctrl+Break, the console closed) as an event a wait
// can end on, so that the console's and the window's waits end at once.
#pragma once

namespace pccon {

// A manual-reset event, set from the first request on (a HANDLE). Valid from
// take_stop_signals() on.
void* stop_request_event();

}  // namespace pccon
