// A PulseAudio server of a test's own: started with a runtime folder of its own and a null
// sink, whose monitor is recorded with low latency; stopped (recording and server) at the
// end. Programs reach it through environment(). Needs Debian's pulseaudio and
// pulseaudio-utils (parecord, pacat, pactl); available() says whether they are there.
//
//   SoundServer server(folder);
//   server.start_recording();
//   ... run a program with server.environment() ...
//   const std::vector<std::int16_t> samples = server.stop_recording();
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/child_process.h"

namespace pccon::testing {

class SoundServer {
 public:
  static constexpr int rate = 48000;  // the sink's and the recording's, mono

  static bool available();
  // Starts the server in `folder` (its runtime folder, home and socket); throws when it
  // does not come up.
  explicit SoundServer(const std::string& folder);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // What a program needs to play through this server.
  Environment environment() const;
  // Records the sink's monitor (parecord --latency-msec=20) until stop_recording(),
  // which gives the samples.
  void start_recording();
  std::vector<std::int16_t> stop_recording();
  // The streams playing into the server now (pactl list short sink-inputs), besides the
  // recording's own stream of silence.
  int playing_streams() const;
  // The sink's latency now, in microseconds; -1 when it cannot be told.
  long sink_latency_us() const;

 private:
  std::string folder_;
  pid_t server_ = -1;
  pid_t recorder_ = -1;
  pid_t silence_ = -1;
};

// A tone found in a recording: where it starts and how long it lasts (in samples), its
// frequency from its sign changes, and where its first sign change falls.
struct RecordedTone {
  std::size_t start = 0;
  std::size_t length = 0;
  double frequency = 0;          // 0 when it changes sign fewer than twice
  std::size_t changes = 0;       // its sign changes
  std::size_t first_change = 0;  // samples from the start to the first change; 0: none
};
// The tones of a recording: runs of sound louder than a fifth of its loudest sample,
// apart from each other by at least `gap` samples of quiet.
std::vector<RecordedTone> find_tones(const std::vector<std::int16_t>& samples, std::size_t gap);

}  // namespace pccon::testing
