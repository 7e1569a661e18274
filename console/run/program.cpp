#include "run/program.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "run/outputs.h"
#include "headless/headless_display.h"
#include "headless/tone_log.h"
#include "printers/printers.h"
#include "core/quoting.h"
#include "core/stop_request.h"
#include "core/settings.h"
#include "run/system.h"
#include "sound/audio_presence.h"

namespace pccon {

std::string make_native_command_tail(int argc, char** argv) {
  std::string joined;
  bool first_argument = true;
  for (const std::string& argument : program_arguments(argc, argv)) {
    if (!first_argument) joined += ' ';
    joined += argument;
    first_argument = false;
  }
  const auto first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : joined.substr(first);
}

Text make_command_tail(int argc, char** argv) {
  return system_text_to_cp437(make_native_command_tail(argc, argv));
}

namespace {

struct Failure {
  int code;
  std::string report;
  std::string detail;
};

// The display of a run and the clock it keeps.
struct DisplayRun {
  std::unique_ptr<VirtualClock> virtual_clock;  // headless
  std::unique_ptr<RealClock> real_clock;        // the others
  std::unique_ptr<Display> display;
  SoundSink* bell = nullptr;  // the display's own sound, where it has one

  Clock& clock() const {
    if (virtual_clock) return *virtual_clock;
    return *real_clock;
  }
};

// Why no window can be opened here: the build, else the missing desktop session.
const char* no_window_reason() {
  return window_display_built()
             ? "no desktop session is reachable (DISPLAY or WAYLAND_DISPLAY)"
             : "this build has no window display (made without SDL2)";
}

// The display PCCON_DISPLAY asks for, `auto` decided. None (after saying why) when the
// one asked for cannot be had.
std::optional<DisplayChoice> choose_display(const Settings& settings, const char* name) {
  switch (settings.display) {
    case DisplayChoice::headless: return DisplayChoice::headless;
    case DisplayChoice::terminal:
      if (standard_streams_are_terminal()) return DisplayChoice::terminal;
      std::fprintf(stderr, "%s: no terminal display: standard input and output are no terminal\n",
                   name);
      return std::nullopt;
    case DisplayChoice::window:
      if (window_display_possible()) return DisplayChoice::window;
      std::fprintf(stderr, "%s: no window display: %s\n", name, no_window_reason());
      return std::nullopt;
    case DisplayChoice::automatic:
      if (standard_streams_are_terminal()) return DisplayChoice::terminal;
      if (window_display_possible()) return DisplayChoice::window;
      std::fprintf(stderr,
                   "%s: no display: standard input and output are no terminal, and %s; "
                   "PCCON_DISPLAY=headless runs without one\n",
                   name, no_window_reason());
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
    if (settings.keys_file && *settings.keys_file == "-") options.script_from_input = true;
    else if (settings.keys_file) open_key_script_file(*settings.keys_file, options);
    else options.script = settings.keys.value_or("");
    options.dump = settings.dump;
    options.png = settings.png;
    run.display = std::make_unique<HeadlessDisplay>(*run.virtual_clock, options);
    return true;
  }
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

// Whether the sound of a run with a real display can play: where no audio device can be
// there at all (this build has no audio output, or no sound server or card is here), this
// is said once on standard error, before the screen is taken, and the tones go to the
// display's bell.
bool audio_may_play(const char* name) {
  const std::optional<std::string> why =
      audio_output_built()
          ? missing_audio_reason({[](const char* v) { return std::getenv(v); }, ""})
          : std::optional<std::string>("this build has no audio");
  if (!why) return true;
  // Within 80 columns for the programs' names.
  std::fprintf(stderr, "%s: no sound: %s (PCCON_SOUND=off hides this)\n", name, why->c_str());
  return false;
}

// The speaker's listeners: the audio device (or else the display's bell) where a real
// display runs, and the tone log and WAV file that are asked for.
void open_sound(const Settings& settings, const DisplayRun& run, bool audio_device,
                const char* name, std::vector<std::unique_ptr<SoundSink>>& owned,
                std::vector<SoundSink*>& sinks) {
  if (run.real_clock && settings.sound) {
    // The device opens at the first tone (a run that plays none never loads SDL); where
    // none opens, the tones go to the bell.
    if (auto audio = audio_device ? open_audio_output(*run.real_clock, run.bell) : nullptr) {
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
      std::fprintf(stderr, "%s: PCCON_WAV is not available in this build\n", name);
    }
  }
}

std::unique_ptr<PrinterPort> open_printer_of(const Settings& settings, const char* name) {
  if (settings.printer) return open_printer(*settings.printer, settings.printer_answer_time, name);
  return open_default_printer(settings.printer_answer_time, name);
}

// The run itself; run_program wraps it in the standard descriptors, an ignored SIGPIPE and
// the report of an exception that escapes it.
int run_guarded(int argc, char** argv, const char* name, const ProgramBody& body) {

  Settings settings;
  DisplayRun run;
  std::vector<std::unique_ptr<SoundSink>> owned_sounds;
  ConsoleSetup setup;
  try {
    // Every setting is checked before any display is chosen or opened.
    settings = read_settings(environment_entries());
    const std::optional<DisplayChoice> choice = choose_display(settings, name);
    if (!choice) return 1;
    // A terminal that cannot serve is refused before anything else is said.
    if (*choice == DisplayChoice::terminal) check_terminal_usable();
    const bool audio_device =
        settings.sound && *choice != DisplayChoice::headless && audio_may_play(name);
    if (!open_display(*choice, settings, name, run)) return 1;
    open_sound(settings, run, audio_device, name, owned_sounds, setup.sounds);
    if (auto* headless = dynamic_cast<HeadlessDisplay*>(run.display.get()))
      headless->catch_up_before_snapshots(setup.sounds);
    // The terminal display has signal handlers of its own; under the others too a
    // terminating signal ends the run by that signal after its outputs are finished.
    if (*choice != DisplayChoice::terminal) take_stop_signals();
    setup.printer = open_printer_of(settings, name);
  } catch (const SettingError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 2;
  } catch (const DisplayUnavailable& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }

  std::unique_ptr<Display>& display = run.display;
  setup.clock = &run.clock();
  setup.display = display.get();
  setup.seed = settings.seed;
  setup.text_encoding = settings.text;
  setup.native_command_tail = make_native_command_tail(argc, argv);
  setup.command_tail = system_text_to_cp437(setup.native_command_tail);
  Console console(std::move(setup));
  // Keys typed ahead as the PC's keyboard buffer held them, where they are typed in real
  // time; a key script's timeline is its own.
  if (!run.virtual_clock) console.keys().set_capacity(pc_type_ahead);

  int status = 0;
  std::optional<Failure> failure;
  std::optional<std::string> output_problem;
  std::optional<std::string> internal_fault;  // an exception the program did not expect
  try {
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
  } catch (const OutputError& e) {
    output_problem = e.what();
  } catch (const std::exception& e) {
    internal_fault = e.what();
  } catch (...) {
    internal_fault = "an exception of unknown kind";
  }
  try {
    console.shut_down(status == 0 && !output_problem && !internal_fault);
  } catch (const ProgramEnded&) {
  } catch (const OutputError& e) {
    if (!output_problem) output_problem = e.what();
  } catch (...) {
  }
  if (internal_fault) status = internal_fault_status;
  try {
    if (failure)
      display->explain_failure(failure->report + " (" + describe_error(failure->code) +
                               (failure->detail.empty() ? "" : ": " + failure->detail) + ")");
    else if (output_problem)
      display->explain_failure(*output_problem);
    display->finish(console.screen(), output_problem ? 2 : status);
  } catch (const OutputError& e) {
    if (!output_problem) output_problem = e.what();
  } catch (...) {
  }
  display.reset();
  // An audio device that was to be there but did not open: said once the screen is left.
  for (const auto& sink : owned_sounds)
    if (const std::string trouble = sink->trouble(); !trouble.empty())
      std::fprintf(stderr, "%s: no sound: %s\n", name, quote_value(trouble).c_str());
  if (internal_fault) {
    std::fprintf(stderr, "%s: internal fault: %s\n", name, quote_value(*internal_fault).c_str());
    return internal_fault_status;
  }
  if (output_problem) {
    // The outputs are the run's result: a run whose results are lost did not succeed.
    std::fprintf(stderr, "%s: %s\n", name, output_problem->c_str());
    return 2;
  }
  if (failure) {
    std::fprintf(stderr, "%s: %s (%s%s%s)\n", name, failure->report.c_str(),
                 describe_error(failure->code), failure->detail.empty() ? "" : ": ",
                 failure->detail.c_str());
  }
  return status;
}

}  // namespace

int run_program(int argc, char** argv, const char* name, const ProgramBody& body) {
  prepare_process();
  // Nothing ends with an abort: an exception that escapes everything else is reported.
  try {
    const int status = run_guarded(argc, argv, name, body);
    end_by_stop_signal();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: internal fault: %s\n", name, quote_value(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "%s: internal fault: an exception of unknown kind\n", name);
  }
  return internal_fault_status;
}

}  // namespace pccon
