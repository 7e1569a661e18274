// This build has no audio device output (SDL2 is missing or switched off).
#include "run/outputs.h"

namespace pccon {
std::unique_ptr<SoundSink> open_audio_output(const RealClock&, SoundSink*) { return nullptr; }
bool audio_output_built() { return false; }
}  // namespace pccon
