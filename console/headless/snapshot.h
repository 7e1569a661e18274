// Snapshots of the screen in the text form of the headless mode.
#pragma once

#include <cstdint>
#include <string>

#include "core/screen.h"

namespace pccon {

// The whole snapshot, from its "=== snapshot" line to its closing "===" line.
std::string format_snapshot(const Screen& screen, int number, const std::string& reason,
                            std::int64_t tick);

}  // namespace pccon
