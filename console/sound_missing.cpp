// This build has no audio device output and no WAV writer.
#include "displays.h"

namespace pccon {
std::unique_ptr<SoundSink> open_audio_output(const RealClock&) { return nullptr; }
std::unique_ptr<SoundSink> make_wav_writer(const std::string&) { return nullptr; }
}  // namespace pccon
