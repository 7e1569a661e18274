// Whether an audio device can be there at all, told without opening one: the sound
// servers' sockets and the sound cards' device files. A run whose sound could never play
// says so once, before the screen is taken, instead of staying silent without a word.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pccon {

struct AudioPlaces {
  std::function<const char*(const char*)> variable;  // the environment
  std::string root;                                  // prefix of /dev (tests)
};

// Why no audio device can open here, or nothing when one may: a sound server is named or
// has its socket (PulseAudio, PipeWire), a sound card has a playback device, or
// SDL_AUDIODRIVER chooses a driver.
std::optional<std::string> missing_audio_reason(const AudioPlaces& places);

}  // namespace pccon
