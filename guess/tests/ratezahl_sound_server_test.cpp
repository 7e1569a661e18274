// RATEZAHL's speaker through a real PulseAudio server, started by the test with a null sink
// whose monitor is recorded: the key click (150 Hz, 3/32 tick), the beep of a refused key
// (about 800 Hz, 4.5 ticks) and their order arrive as played, and the audio device is
// closed again after the last tone, while the program waits for the next key.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <string>

#include "run/outputs.h"
#include "testkit/headless_run.h"
#include "testkit/sound_server.h"
#include "testkit/vterm_harness.h"

namespace {

using namespace std::chrono_literals;
using pccon::testing::RecordedTone;
using pccon::testing::SoundServer;
using pccon::testing::TerminalRun;
using pccon::testing::TerminalRunOptions;

constexpr double tick_ms = 1000.0 * 65536 / 1193182;  // the PC's clock tick
constexpr double ms_per_sample = 1000.0 / SoundServer::rate;

// The threads of the audio library (SDL's audio thread, its PulseAudio watcher) running in
// process `pid`: there while the device is open.
int audio_threads_of(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  int count = 0;
  if (DIR* folder = ::opendir(tasks.c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      const std::string name =
          pccon::testing::read_whole_file(tasks + "/" + entry->d_name + "/comm");
      count += name.starts_with("SDLAudio") || name.starts_with("Pulse");
    }
    ::closedir(folder);
  }
  return count;
}

TEST(RatezahlSoundServer, ClickAndBeepArriveInOrderAndTheDeviceClosesAfterTheLastTone) {
  if (!pccon::audio_output_built()) GTEST_SKIP() << "this build has no audio output";
  if (!SoundServer::available()) GTEST_SKIP() << "pulseaudio or pulseaudio-utils is not installed";
  const std::string folder = pccon::testing::make_temporary_folder();
  SoundServer server(folder);
  server.start_recording();

  TerminalRunOptions o;
  o.env["PCCON_DISPLAY"] = "terminal";
  for (const auto& [name, value] : server.environment()) o.env[name] = value;
  // Under the leak checker: libpulse keeps an allocation of its own past the program's end.
  std::ofstream(folder + "/leaks.supp") << "leak:libpulse.so\n";
  o.env["LSAN_OPTIONS"] = "suppressions=" + folder + "/leaks.supp";
  TerminalRun run("ratezahl", o);
  ASSERT_TRUE(run.wait_for_text("Denke Dir eine Zahl zwischen 0 und 63 aus !"))
      << run.screen_text();
  run.send("x");  // the start: a click
  ASSERT_TRUE(run.wait_for_text("Ist die gedachte Zahl im aktuellen Fenster ?"));
  run.pump(500ms);
  run.send("x");  // refused at a card: the beep
  run.pump(100ms);
  EXPECT_EQ(server.playing_streams(), 1) << "the beep plays through the server";
  EXPECT_GT(audio_threads_of(run.pid()), 0);
  run.pump(600ms);
  run.send("j");  // an answer: a click
  run.pump(300ms);
  // The next card waits for its key: the device is closed, its stream and thread gone.
  EXPECT_TRUE(run.wait_until([&] { return server.playing_streams() == 0; }, 3s))
      << "the program still plays into the server";
  EXPECT_TRUE(run.wait_until([&] { return audio_threads_of(run.pid()) == 0; }, 3s))
      << "the audio library's threads still run at the key wait";
  const auto samples = server.stop_recording();
  for (const char* key : {"n", "j", "n", "j", "n"}) run.send(key);
  ASSERT_TRUE(run.wait_for_text("Gedacht war wohl die Zahl:", 10s)) << run.screen_text();
  run.send("x");
  EXPECT_EQ(run.wait_exit(10s), 0) << run.error_output();

  const auto tones = pccon::testing::find_tones(samples, SoundServer::rate / 50);  // 20 ms apart
  ASSERT_EQ(tones.size(), 3u) << samples.size() << " samples recorded";
  struct Expected {
    const char* name;
    double ms;         // duration
    double frequency;  // Hz; for the click, from the time of its first sign change
  } expected[] = {{"click", 3 * tick_ms / 32, 150}, {"beep", 4.5 * tick_ms, 800},
                  {"click", 3 * tick_ms / 32, 150}};
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const RecordedTone& t = tones[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(std::to_string(i) + ": " + e.name);
    const double ms = static_cast<double>(t.length) * ms_per_sample;
    EXPECT_NEAR(ms, e.ms, e.ms * 0.15 + 0.5);
    if (e.frequency < 400) {
      // Shorter than its period: one sign change, half a period after its start. A busy
      // machine may cut the start of a tone that opens the device by a millisecond, so
      // this only tells it from a tone an octave higher.
      EXPECT_EQ(t.changes, 1u);
      const double half_period_ms = 1000.0 / (2 * e.frequency);
      EXPECT_GT(static_cast<double>(t.first_change) * ms_per_sample, half_period_ms * 0.65);
      EXPECT_LT(static_cast<double>(t.first_change) * ms_per_sample, half_period_ms * 1.15);
    } else {
      EXPECT_NEAR(t.frequency, e.frequency, 10);
    }
  }
  // The tones come as the keys came: well apart, in the order they were typed.
  const auto ms_between = [&](std::size_t a, std::size_t b) {
    return static_cast<double>(tones[b].start - tones[a].start) * ms_per_sample;
  };
  EXPECT_GT(ms_between(0, 1), 400);
  EXPECT_GT(ms_between(1, 2), 600);
}

}  // namespace
