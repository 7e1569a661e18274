/*
 * Runs a program body inside a console and turns its outcome into the process's exit status. The
 * environment's settings decide the display, its clock, the sound sinks and the printer, which are
 * gathered into a ConsoleSetup and moved into the Console. The console gets plain pointers to the
 * display, clock and sinks, while the locals of run_program own them. Once the body ends, the
 * console is shut down first, then the display is finished and destroyed, and only then is a
 * failure printed.
 */
#include "program.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "displays.h"
#include "headless/headless_display.h"
#include "headless/tone_log.h"
#include "printers/printers.h"
#include "settings.h"

// POSIX leaves the declaration of this array to the program; read_settings takes the settings from
// it.
extern char** environ;

namespace pccon {

// Joins the arguments with one space each and drops leading spaces only. The arguments "", " a"
// and "b" join to "  a b" and give "a b"; no arguments, or nothing but spaces, give an empty tail.
// Argument boundaries are lost: a quoted "a b" looks like two arguments.
std::string make_native_command_tail(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  const auto first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : joined.substr(first);
}

Text make_command_tail(int argc, char** argv) {
  return system_text_to_cp437(make_native_command_tail(argc, argv));
}

namespace {

// Copied out of the exception while it is being handled, because the message is printed only after
// the display is gone.
struct Failure {
  int code;
  std::string report;
  std::string detail;
};

// Binary mode keeps the script's bytes as they are. A file that cannot be opened becomes a
// SettingError, which run_program answers with status 2.
std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SettingError("PCCON_KEYS_FILE: cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The display of a run and the clock it keeps.
struct DisplayRun {
  // The clocks stand before the display because members are destroyed in reverse order: the
  // display is built with a reference to its clock and so goes first.
  std::unique_ptr<VirtualClock> virtual_clock;  // headless
  std::unique_ptr<RealClock> real_clock;        // the others
  std::unique_ptr<Display> display;
  // Not owned here; a headless run leaves it null.
  SoundSink* bell = nullptr;  // the display's own sound, where it has one

  // Valid only after open_display has succeeded; before that both pointers may be null.
  Clock& clock() const {
    if (virtual_clock) return *virtual_clock;
    return *real_clock;
  }
};

// The display PCCON_DISPLAY asks for, `auto` decided. None (after saying why) when the
// one asked for cannot be had.
std::optional<DisplayChoice> choose_display(const Settings& settings, const char* name) {
  switch (settings.display) {
    case DisplayChoice::headless: return DisplayChoice::headless;
    case DisplayChoice::terminal:
      // Both ends must be terminals, so redirecting either input or output rules this display out.
      if (::isatty(0) && ::isatty(1)) return DisplayChoice::terminal;
      std::fprintf(stderr, "%s: no terminal display: standard input and output are no terminal\n",
                   name);
      return std::nullopt;
    case DisplayChoice::window:
      if (window_display_possible()) return DisplayChoice::window;
      std::fprintf(stderr,
                   "%s: no window display: no desktop session is reachable (DISPLAY or "
                   "WAYLAND_DISPLAY) or this build has no window\n",
                   name);
      return std::nullopt;
    // A terminal wins over a window, and headless is never picked by itself: it has to be asked
    // for.
    case DisplayChoice::automatic:
      if (::isatty(0) && ::isatty(1)) return DisplayChoice::terminal;
      if (window_display_possible()) return DisplayChoice::window;
      std::fprintf(stderr,
                   "%s: no display: standard input and output are no terminal and no window "
                   "can be opened (PCCON_DISPLAY=headless runs without one)\n",
                   name);
      return std::nullopt;
  }
  return std::nullopt;
}

// Opens the chosen display; false (after saying so) when it cannot be opened.
bool open_display(DisplayChoice choice, const Settings& settings, const char* name,
                  DisplayRun& run) {
  if (choice == DisplayChoice::headless) {
    run.virtual_clock = std::make_unique<VirtualClock>();
    HeadlessOptions options;
    // A keys file wins over PCCON_KEYS-style inline keys in settings.keys; "-" takes the script
    // from standard input, and with neither setting the script is empty.
    if (settings.keys_file && *settings.keys_file == "-") options.script_from_input = true;
    else if (settings.keys_file) options.script = read_whole_file(*settings.keys_file);
    else options.script = settings.keys.value_or("");
    options.dump = settings.dump;
    options.png = settings.png;
    run.display = std::make_unique<HeadlessDisplay>(*run.virtual_clock, options);
    return true;
  }
  // Made before the display, since both factories take a reference to it.
  run.real_clock = std::make_unique<RealClock>();
  OpenedDisplay opened = choice == DisplayChoice::terminal
                             ? make_terminal_display(*run.real_clock, settings)
                             : make_window_display(*run.real_clock, settings);
  if (!opened.display) {
    std::fprintf(stderr, "%s: the %s display could not be opened\n", name,
                 choice == DisplayChoice::terminal ? "terminal" : "window");
    return false;
  }
  run.display = std::move(opened.display);
  run.bell = opened.bell;
  return true;
}

// The speaker's listeners: the audio device (or else the display's bell) where a real
// display runs, and the tone log and WAV file that are asked for.
void open_sound(const Settings& settings, const DisplayRun& run, const char* name,
                std::vector<std::unique_ptr<SoundSink>>& owned, std::vector<SoundSink*>& sinks) {
  // Only a real display sets real_clock, so a headless run opens no audio device, yet can still
  // write the tone log and WAV file below.
  if (run.real_clock && settings.sound) {
    if (auto audio = open_audio_output(*run.real_clock)) {
      // The plain pointer is taken before the move, which leaves `audio` null.
      sinks.push_back(audio.get());
      owned.push_back(std::move(audio));
    } else if (run.bell) {
      sinks.push_back(run.bell);
    }
  }
  if (settings.tones) {
    owned.push_back(std::make_unique<ToneLog>(*settings.tones));
    sinks.push_back(owned.back().get());
  }
  if (settings.wav) {
    if (auto wav = make_wav_writer(*settings.wav)) {
      sinks.push_back(wav.get());
      owned.push_back(std::move(wav));
    } else {
      // Only a warning: the run goes on without the WAV file.
      std::fprintf(stderr, "%s: PCCON_WAV is not available in this build\n", name);
    }
  }
}

std::unique_ptr<PrinterPort> open_printer_of(const Settings& settings) {
  if (settings.printer) return open_printer(*settings.printer, settings.printer_answer_time);
  return open_default_printer();
}

}  // namespace

int run_program(int argc, char** argv, const char* name, const ProgramBody& body) {
  // A spooler or a terminal that goes away must give an error, not kill the program.
  std::signal(SIGPIPE, SIG_IGN);

  Settings settings;
  // Declared before the console, as are the owned sounds, so that they are destroyed after it.
  DisplayRun run;
  std::vector<std::unique_ptr<SoundSink>> owned_sounds;
  ConsoleSetup setup;
  try {
    // Every setting is checked before any display is chosen or opened.
    settings = read_settings(environ);
    const std::optional<DisplayChoice> choice = choose_display(settings, name);
    // Status 1 means no display; the reason has already been printed.
    if (!choice || !open_display(*choice, settings, name, run)) return 1;
    open_sound(settings, run, name, owned_sounds, setup.sounds);
    setup.printer = open_printer_of(settings);
  } catch (const SettingError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 2;
  }

  std::unique_ptr<Display>& display = run.display;
  setup.clock = &run.clock();
  setup.display = display.get();
  setup.seed = settings.seed;
  setup.text_encoding = settings.text;
  setup.native_command_tail = make_native_command_tail(argc, argv);
  setup.command_tail = system_text_to_cp437(setup.native_command_tail);
  Console console(std::move(setup));

  int status = 0;
  std::optional<Failure> failure;
  try {
    // The inner try lets the outer handlers also catch what report_failure or shut_down throws
    // while a ConsoleError is handled; handlers side by side would not. A ProgramEnded from that
    // shut_down replaces the status, but the recorded failure is still printed.
    try {
      body(console);
      console.end_program();
    } catch (const ConsoleError& e) {
      failure = Failure{e.code(), console.report_failure(e), e.detail()};
      status = e.code();
      console.shut_down(true);
    }
  } catch (const ProgramEnded& e) {
    status = e.status;
  } catch (const SettingError& e) {
    // A malformed script item that arrived in a conversation.
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    status = 2;
  }
  try {
    // After a ConsoleError this is the second shut_down, now with false. A ProgramEnded here is
    // dropped, so the status settled above stands.
    console.shut_down(status == 0);
  } catch (const ProgramEnded&) {
  }
  display->finish(console.screen(), status);
  // From here on the console's display pointer dangles, so the console must not draw again.
  display.reset();
  if (failure) {
    // Gives "name: report (description: detail)", or "name: report (description)" when there is no
    // detail.
    std::fprintf(stderr, "%s: %s (%s%s%s)\n", name, failure->report.c_str(),
                 describe_error(failure->code), failure->detail.empty() ? "" : ": ",
                 failure->detail.c_str());
  }
  return status;
}

}  // namespace pccon
