/*
 * Looks for signs of sound output, from environment variables to server sockets to device files,
 * and stops at the first one found; only when none turns up does it return a reason.
 */
#include "sound/audio_presence.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

namespace pccon {

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A variable set to an empty string counts as not set.
bool set(const AudioPlaces& places, const char* name) {
  const char* value = places.variable(name);
  return value && *value;
}

// ALSA names its playback devices pcmC<card>D<device>p.
bool has_playback_device(const std::string& folder) {
  // With an error code passed in, a missing folder yields no entries instead of throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // pcmC0D0p matches; pcmC0D0c, which ends in c, does not.
    if (name.size() > 4 && name.starts_with("pcmC") && name.ends_with('p')) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> missing_audio_reason(const AudioPlaces& places) {
  if (set(places, "SDL_AUDIODRIVER") || set(places, "PULSE_SERVER") ||
      set(places, "PIPEWIRE_REMOTE"))
    return std::nullopt;
  if (set(places, "XDG_RUNTIME_DIR")) {
    const std::string runtime = places.variable("XDG_RUNTIME_DIR");
    if (exists(runtime + "/pulse/native") || exists(runtime + "/pipewire-0")) return std::nullopt;
  }
  if (has_playback_device(places.root + "/dev/snd") || exists(places.root + "/dev/dsp"))
    return std::nullopt;
  return "no sound server or card found";
}

}  // namespace pccon
