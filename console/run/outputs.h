// The outputs the runner opens: the real displays, the sound outputs and the pictures.
// Each is defined in its own folder where its libraries are available (terminal/,
// window/ or web/, sound/, render/), else by a stand-in that opens nothing.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "core/clock.h"
#include "core/display.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/sound_sink.h"

namespace pccon {

// A display that cannot serve here (a terminal without cursor addressing): the program
// says why and ends with status 1.
class DisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A display as it is opened: the display and, where it has one, its own sound for the
// beep (the terminal's bell), which serves when no audio device opens.
struct OpenedDisplay {
  std::unique_ptr<Display> display;  // null: it could not be opened
  SoundSink* bell = nullptr;         // owned by the display
};

// The terminal display on standard input and output. No display when they are no terminal;
// throws DisplayUnavailable for a terminal it cannot use (no cursor addressing).
OpenedDisplay make_terminal_display(const RealClock& clock, const Settings& settings);
// Throws DisplayUnavailable where TERM names a terminal the display cannot use; sends
// nothing to it. (make_terminal_display checks the same.)
void check_terminal_usable();
// The window display. No display where it is not built or no window opens.
OpenedDisplay make_window_display(const RealClock& clock, const Settings& settings);
// True where a window could be opened (a desktop session is reachable and it is built).
bool window_display_possible();
// False where this build has no window display (built without SDL2).
bool window_display_built();
// The speaker through an audio device, opened at the first tone (and closed while nothing
// sounds); where none opens the tones go to `fallback`, if any. Null where not built.
// Prints nothing.
std::unique_ptr<SoundSink> open_audio_output(const RealClock& clock, SoundSink* fallback);
// False where this build has no audio output (built without SDL2).
bool audio_output_built();
// The sound a whole run made, as a 16-bit mono WAV file. Null where not built.
std::unique_ptr<SoundSink> make_wav_writer(const std::string& path);
// A snapshot drawn as the window shows the screen. False where not built.
bool write_png_picture(const Screen& screen, std::int64_t tick, const std::string& path);

}  // namespace pccon
