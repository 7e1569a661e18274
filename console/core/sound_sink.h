// The speaker as the tone queue feeds it: listeners get each tone with its start time,
// so a log, a WAV writer and an audio device all hear the same timeline.
#pragma once

#include <string>

#include "core/clock.h"

namespace pccon {

inline constexpr double timer_input_hz = 1193182.0;
inline constexpr double beep_hz = timer_input_hz / 1492.0;

struct Tone {
  Units start = 0;       // when it starts to sound
  double frequency = 0;  // as the program asked for it, in Hz
  Units duration = 0;    // in thirty-seconds of a tick, at least 1
  bool beep = false;     // the beep's tone (a terminal may ring its bell instead)
  Units queued = 0;      // when the program queued it (start is later while others sound)
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // A tone was queued; it will sound from tone.start on.
  virtual void tone(const Tone& tone) = 0;
  // Everything sounding or queued stops at `at` (a tone of duration 0).
  virtual void stop(Units at) = 0;
  // The run ends at `at`: nothing after it sounds.
  virtual void finish(Units at) { (void)at; }
  // The clock has reached `now`: whatever the sink writes of the tones that have started
  // by then is to be on disk (called before each snapshot).
  virtual void catch_up(Units now) { (void)now; }
  // Why this sink could not play what it was given (an audio device that did not open);
  // empty while it could.
  virtual std::string trouble() const { return {}; }
};

}  // namespace pccon
