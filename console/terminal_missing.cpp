// This build has no terminal display.
#include "displays.h"

namespace pccon {
std::unique_ptr<Frontend> make_terminal_display(const RealClock&, const Settings&, SoundSink*&) {
  return nullptr;
}
}  // namespace pccon
