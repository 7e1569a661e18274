// Whether an audio device can be there, from the environment and the device files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "sound/audio_presence.h"
#include "testkit/headless_run.h"

namespace {

// One simulated machine: `files` are made empty, so only their paths can matter, and `may_play` is
// true where no reason for missing audio is expected.
struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  std::vector<std::string> files;  // made under the root (runtime/ is XDG_RUNTIME_DIR)
  bool may_play;
};

TEST(AudioPresence, FromServersCardsAndTheUsersChoice) {
  // Near pairs pin the rule down. An empty SDL_AUDIODRIVER counts as no choice, and controlC0
  // alone proves nothing: with pcmC0D0p the card plays, with pcmC0D0c it does not.
  const Case cases[] = {
      {"nothing at all", {}, {}, false},
      {"a driver chosen", {{"SDL_AUDIODRIVER", "dummy"}}, {}, true},
      {"a driver variable left empty", {{"SDL_AUDIODRIVER", ""}}, {}, false},
      {"a PulseAudio server named", {{"PULSE_SERVER", "tcp:host"}}, {}, true},
      {"PulseAudio's socket", {{"XDG_RUNTIME_DIR", "runtime"}}, {"runtime/pulse/native"}, true},
      {"PipeWire's socket", {{"XDG_RUNTIME_DIR", "runtime"}}, {"runtime/pipewire-0"}, true},
      {"a runtime folder without a server", {{"XDG_RUNTIME_DIR", "runtime"}}, {"runtime/bus"}, false},
      {"a sound card that plays", {}, {"dev/snd/controlC0", "dev/snd/pcmC0D0p"}, true},
      {"a card that only records", {}, {"dev/snd/controlC0", "dev/snd/pcmC0D0c"}, false},
      {"the old sound device", {}, {"dev/dsp"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root for each case keeps one case's device files from answering for the next.
    const std::string root = pccon::testing::make_temporary_folder();
    for (const auto& file : c.files) {
      std::filesystem::create_directories(std::filesystem::path(root + "/" + file).parent_path());
      std::ofstream(root + "/" + file) << "";
    }
    std::map<std::string, std::string> env = c.env;
    // The table can only hold a relative folder, since the root is made in the loop; "runtime"
    // becomes root/runtime, where the case's sockets were made.
    if (env.count("XDG_RUNTIME_DIR")) env["XDG_RUNTIME_DIR"] = root + "/" + env["XDG_RUNTIME_DIR"];
    // Like getenv, an unset name gives nullptr and an empty value gives "". The pointers reach
    // into `env`, which must stay unchanged while they are used.
    const pccon::AudioPlaces places{[&](const char* name) -> const char* {
                                      auto it = env.find(name);
                                      return it == env.end() ? nullptr : it->second.c_str();
                                    },
                                    root};
    const auto reason = pccon::missing_audio_reason(places);
    EXPECT_EQ(!reason.has_value(), c.may_play) << reason.value_or("");
  }
}

}  // namespace
