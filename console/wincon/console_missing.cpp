// This build has no console display yet.
#include "run/outputs.h"

namespace pccon {
OpenedDisplay make_terminal_display(const RealClock&, const Settings&) { return {}; }
}  // namespace pccon
