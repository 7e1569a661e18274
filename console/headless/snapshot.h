// Snapshots of the screen in the text form of the headless mode.
#pragma once

#include <cstdint>
#include <string>

#include "../screen.h"

namespace pccon {

// The whole snapshot, from its "=== snapshot" line to its closing "===" line.
std::string format_snapshot(const Screen& screen, int number, const std::string& reason,
                            std::int64_t tick);

// The screen's text as the snapshot's text rows have it, each row without its trailing
// spaces and the empty rows at the end left out (what a screen reader is given to read).
std::string screen_text(const Screen& screen);

}  // namespace pccon
