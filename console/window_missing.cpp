// This build has no window display.
#include "displays.h"

namespace pccon {
std::unique_ptr<Frontend> make_window_display(const RealClock&, const Settings&, SoundSink*&) {
  return nullptr;
}
bool window_display_possible() { return false; }
}  // namespace pccon
