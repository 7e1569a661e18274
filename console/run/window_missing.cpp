// This build has no window display.
#include "run/outputs.h"

namespace pccon {
OpenedDisplay make_window_display(const RealClock&, const Settings&) { return {}; }
bool window_display_possible() { return false; }
bool window_display_built() { return false; }
}  // namespace pccon
