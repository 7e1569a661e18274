#include "program.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "displays.h"
#include "headless/headless_display.h"
#include "headless/tone_log.h"
#include "printer.h"
#include "settings.h"

extern char** environ;

namespace pccon {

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

struct Failure {
  int code;
  std::string report;
  std::string detail;
};

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SettingError("PCCON_KEYS_FILE: cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int run_program(int argc, char** argv, const char* name, const ProgramBody& body) {
  // A spooler or a terminal that goes away must give an error, not kill the program.
  std::signal(SIGPIPE, SIG_IGN);

  Settings settings;
  std::unique_ptr<VirtualClock> virtual_clock;
  std::unique_ptr<RealClock> real_clock;
  std::unique_ptr<Frontend> display;
  std::vector<std::unique_ptr<SoundSink>> owned_sounds;
  ConsoleSetup setup;
  try {
    settings = read_settings(environ);
    DisplayChoice choice = settings.display;
    if (choice == DisplayChoice::automatic) {
      if (::isatty(0) && ::isatty(1)) choice = DisplayChoice::terminal;
      else if (window_display_possible()) choice = DisplayChoice::window;
      else {
        std::fprintf(stderr,
                     "%s: no display: standard input and output are no terminal and no window "
                     "can be opened (PCCON_DISPLAY=headless runs without one)\n",
                     name);
        return 1;
      }
    }
    SoundSink* display_sound = nullptr;
    if (choice == DisplayChoice::headless) {
      virtual_clock = std::make_unique<VirtualClock>();
      HeadlessOptions options;
      if (settings.keys_file && *settings.keys_file == "-") options.script_from_input = true;
      else if (settings.keys_file) options.script = read_whole_file(*settings.keys_file);
      else options.script = settings.keys.value_or("");
      options.dump = settings.dump;
      options.png = settings.png;
      display = std::make_unique<HeadlessDisplay>(*virtual_clock, options);
      setup.clock = virtual_clock.get();
    } else {
      real_clock = std::make_unique<RealClock>();
      display = choice == DisplayChoice::terminal
                    ? make_terminal_display(*real_clock, settings, display_sound)
                    : make_window_display(*real_clock, settings, display_sound);
      if (!display) {
        std::fprintf(stderr, "%s: the %s display could not be opened\n", name,
                     choice == DisplayChoice::terminal ? "terminal" : "window");
        return 1;
      }
      setup.clock = real_clock.get();
      if (settings.sound) {
        auto audio = open_audio_output(*real_clock);
        if (audio) {
          setup.sounds.push_back(audio.get());
          owned_sounds.push_back(std::move(audio));
        } else if (display_sound) {
          setup.sounds.push_back(display_sound);
        }
      }
    }
    if (settings.tones) {
      owned_sounds.push_back(std::make_unique<ToneLog>(*settings.tones));
      setup.sounds.push_back(owned_sounds.back().get());
    }
    if (settings.wav) {
      if (auto wav = make_wav_writer(*settings.wav)) {
        setup.sounds.push_back(wav.get());
        owned_sounds.push_back(std::move(wav));
      } else {
        std::fprintf(stderr, "%s: PCCON_WAV is not available in this build\n", name);
      }
    }
    const auto answer_time =
        settings.printer_timeout
            ? std::chrono::milliseconds(static_cast<long long>(*settings.printer_timeout * 1000))
            : default_printer_answer_time;
    if (settings.printer) setup.printer = open_printer(*settings.printer, answer_time);
    else setup.printer = open_default_printer(setup.printer_problem);
  } catch (const SettingError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 2;
  }

  setup.frontend = display.get();
  setup.seed = settings.seed;
  setup.native_command_tail = make_native_command_tail(argc, argv);
  setup.command_tail = system_text_to_cp437(setup.native_command_tail);
  Console console(std::move(setup));

  int status = 0;
  std::optional<Failure> failure;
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
  }
  try {
    console.shut_down(status == 0);
  } catch (const ProgramEnded&) {
  }
  display->finish(console, status);
  display.reset();
  if (failure) {
    std::fprintf(stderr, "%s: %s (%s%s%s)\n", name, failure->report.c_str(),
                 describe_error(failure->code), failure->detail.empty() ? "" : ": ",
                 failure->detail.c_str());
  }
  return status;
}

}  // namespace pccon
