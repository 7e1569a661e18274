// The speaker synthesis, judged from the WAV files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/printer.h"
#include "headless/headless_display.h"
#include "sound/speaker_synth.h"
#include "testkit/headless_run.h"
#include "sound/wav_writer.h"

namespace pccon {
namespace {

constexpr int rate = SpeakerSynth::default_rate;
constexpr double peak = SpeakerSynth::peak * 32767;

std::int64_t sample(Units u) { return std::llround(static_cast<double>(u) * rate / units_per_second); }

double pc_frequency(double asked) { return timer_input_hz / std::round(timer_input_hz / asked); }

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at))) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  Wav wav;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(12, 4), "fmt ");
  EXPECT_EQ(u16(20), 1u);  // PCM
  wav.channels = static_cast<int>(u16(22));
  wav.rate = static_cast<int>(u32(24));
  wav.bits = static_cast<int>(u16(34));
  EXPECT_EQ(bytes.substr(36, 4), "data");
  const std::size_t size = u32(40);
  EXPECT_EQ(size, bytes.size() - 44);
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    wav.samples.push_back(static_cast<std::int16_t>(u16(i)));
  return wav;
}

// The moments the wave crosses zero going up, between samples first and past.
std::vector<double> rising_crossings(const std::vector<std::int16_t>& s, std::int64_t first,
                                     std::int64_t past) {
  std::vector<double> at;
  for (std::int64_t n = first; n + 1 < past; ++n) {
    const double a = s[n], b = s[n + 1];
    if (a < 0 && b >= 0) at.push_back(static_cast<double>(n) + a / (a - b));
  }
  return at;
}

// Every crossing, up or down (a run of zeros counts once, at its middle).
std::vector<double> all_crossings(const std::vector<std::int16_t>& s, std::int64_t first,
                                  std::int64_t past) {
  std::vector<double> at;
  for (std::int64_t n = first; n + 1 < past; ++n) {
    const double a = s[n], b = s[n + 1];
    if ((a < 0 && b >= 0) || (a > 0 && b <= 0)) at.push_back(static_cast<double>(n) + a / (a - b));
  }
  return at;
}

double measured_frequency(const std::vector<std::int16_t>& s, std::int64_t first,
                          std::int64_t past) {
  const auto up = rising_crossings(s, first, past);
  if (up.size() < 2) return 0;
  return static_cast<double>(up.size() - 1) * rate / (up.back() - up.front());
}

// The amplitude of one frequency in a stretch of samples (a single DFT bin).
double amplitude_at(const std::vector<std::int16_t>& s, std::int64_t first, std::int64_t past,
                    double frequency) {
  double re = 0, im = 0;
  const double w = 2 * std::numbers::pi * frequency / rate;
  for (std::int64_t n = first; n < past; ++n) {
    // A Hann window keeps the neighbouring harmonics out of the bin.
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n - first) /
                                             static_cast<double>(past - first));
    re += hann * s[n] * std::cos(w * static_cast<double>(n));
    im += hann * s[n] * std::sin(w * static_cast<double>(n));
  }
  return std::hypot(re, im) * 4 / static_cast<double>(past - first);
}

class SynthWav : public ::testing::Test {
 protected:
  std::string path() const { return folder_ + "/speaker.wav"; }
  // Writes the tones as one run that ends at `end`.
  Wav render(const std::vector<Tone>& tones, Units end, std::vector<Units> stops = {}) {
    {
      WavWriter writer(path());
      std::size_t next_stop = 0;
      for (const Tone& t : tones) {
        while (next_stop < stops.size() && stops[next_stop] <= t.start) writer.stop(stops[next_stop++]);
        writer.tone(t);
      }
      while (next_stop < stops.size()) writer.stop(stops[next_stop++]);
      writer.finish(end);
    }
    return read_wav(path());
  }
  std::string folder_ = testing::make_temporary_folder();
};

// A run longer than a WAV file can hold (4 GiB of samples, 12 hours at 48 kHz; a small
// bound here) is not cut silently: the file ends at its bound, whole and readable, and
// finishing it fails with a message that says so. A run within the bound is kept whole.
TEST_F(SynthWav, ARunLongerThanTheFileHoldsEndsItWithAMessage) {
  const struct {
    Units end;
    bool cut;
  } cases[] = {{static_cast<Units>(units_per_second / 100), false},
               {static_cast<Units>(units_per_second), true}};
  const std::uint32_t bound = 2000;  // bytes: 1000 samples
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    std::optional<std::string> error;
    {
      WavWriter writer(path(), rate, bound);
      writer.tone(Tone{0, 440.0, c.end, false, 0});
      try {
        writer.finish(c.end);
      } catch (const OutputError& e) {
        error = e.what();
      }
    }
    const Wav wav = read_wav(path());
    EXPECT_EQ(wav.samples.size(), c.cut ? bound / 2 : static_cast<std::size_t>(sample(c.end)));
    EXPECT_EQ(error.has_value(), c.cut);
    if (error) {
      EXPECT_NE(error->find("the most a WAV file holds"), std::string::npos) << *error;
    }
  }
}

TEST_F(SynthWav, IsSixteenBitMonoCoveringTheWholeRun) {
  const Wav wav = render({{100, 440, 32}}, 1000);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_EQ(wav.rate, rate);
  EXPECT_EQ(static_cast<std::int64_t>(wav.samples.size()), sample(1000));
}

TEST_F(SynthWav, EachToneHasThePcFrequencyAndItsExactLength) {
  struct Case {
    double frequency;
    Units start, duration;
  };
  const std::vector<Case> cases = {
      {37, 40, 1200},       // the lowest a program may ask for
      {150, 1300, 3},       // the key click: 0.1 tick
      {440, 1400, 32},
      {beep_hz, 1500, 144},  // the beep's 4.5 ticks
      {1000, 1700, 7},
      {4321, 1800, 300},
      {15000, 2200, 600},   // the timer's divisor 80 makes 14914.8 Hz of it
  };
  std::vector<Tone> tones;
  for (const Case& c : cases) tones.push_back({c.start, c.frequency, c.duration});
  const Wav wav = render(tones, 3000);
  const auto& s = wav.samples;
  for (const Case& c : cases) {
    SCOPED_TRACE("tone of " + std::to_string(c.frequency) + " Hz");
    const std::int64_t first = sample(c.start);
    const std::int64_t past = sample(c.start + c.duration);
    EXPECT_EQ(s[first - 1], 0);
    EXPECT_NE(s[first], 0);
    EXPECT_NE(s[past - 1], 0);
    EXPECT_EQ(s[past], 0);
    const double expected = pc_frequency(c.frequency);
    const std::vector<double> up = rising_crossings(s, first, past);
    if (up.size() >= 3) {
      EXPECT_NEAR(measured_frequency(s, first, past), expected, expected * 0.01);
    } else {
      // Too short for whole periods: the first half period has the right length.
      const auto each = all_crossings(s, first, past);
      ASSERT_GE(each.size(), 1u);
      EXPECT_NEAR(each.front() - static_cast<double>(first), rate / expected / 2, 1.0);
    }
  }
  // Long enough to tell the timer's frequency from the one asked for.
  EXPECT_NEAR(measured_frequency(s, sample(2200), sample(2800)), 14914.8, 0.5);
  EXPECT_NEAR(measured_frequency(s, sample(40), sample(1240)), pc_frequency(37), 0.01);
}

TEST_F(SynthWav, SilenceWhereNoToneSounds) {
  const Wav wav = render({{50, 440, 10}, {200, 880, 10}}, 400);
  const auto& s = wav.samples;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(s.size()); ++n) {
    const bool sounding = (n >= sample(50) && n < sample(60)) || (n >= sample(200) && n < sample(210));
    if (!sounding) {
      ASSERT_EQ(s[n], 0) << "at sample " << n;
    }
  }
}

TEST_F(SynthWav, ASweepRunsOnWithoutGapsOrPhaseJumps) {
  std::vector<Tone> tones;
  std::vector<double> frequencies;
  Units t = 64;
  for (double f = 300; f <= 3000; f += 150) {
    tones.push_back({t, f, 8});
    frequencies.push_back(pc_frequency(f));
    t += 8;
  }
  const Wav wav = render(tones, t + 64);
  const auto& s = wav.samples;
  const std::int64_t first = sample(tones.front().start);
  const std::int64_t past = sample(t);
  // A square wave is zero only for a single sample at an edge.
  for (std::int64_t n = first; n + 1 < past; ++n)
    ASSERT_FALSE(s[n] == 0 && s[n + 1] == 0) << "gap at sample " << n;
  // Each half period is that of the tone it lies in, or between those of the two tones
  // whose boundary it spans; a restarted phase would make one too short or too long.
  const auto tone_at = [&](double x) {
    for (std::size_t i = 0; i < tones.size(); ++i)
      if (x < static_cast<double>(sample(tones[i].start + tones[i].duration))) return i;
    return tones.size() - 1;
  };
  const auto crossings = all_crossings(s, first, past);
  ASSERT_GT(crossings.size(), 100u);
  for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
    const double a = rate / frequencies[tone_at(crossings[k])] / 2;
    const double b = rate / frequencies[tone_at(crossings[k + 1])] / 2;
    const double half = crossings[k + 1] - crossings[k];
    ASSERT_GE(half, std::min(a, b) - 0.5) << "at sample " << crossings[k];
    ASSERT_LE(half, std::max(a, b) + 0.5) << "at sample " << crossings[k];
  }
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const std::int64_t from = sample(tones[i].start), to = sample(tones[i].start + tones[i].duration);
    EXPECT_NEAR(measured_frequency(s, from, to), frequencies[i], frequencies[i] * 0.01)
        << "tone " << i;
  }
}

TEST_F(SynthWav, StopSilencesFromItsMoment) {
  const Wav wav = render({{32, 440, 320}, {500, 660, 100}}, 700, {100});
  const auto& s = wav.samples;
  EXPECT_NE(s[sample(100) - 1], 0);
  for (std::int64_t n = sample(100); n < sample(500); ++n) ASSERT_EQ(s[n], 0) << n;
  EXPECT_NE(s[sample(500)], 0);
}

TEST_F(SynthWav, TheRunsEndCutsTheLastTone) {
  const Wav wav = render({{0, 440, 1000}}, 100);
  EXPECT_EQ(static_cast<std::int64_t>(wav.samples.size()), sample(100));
  EXPECT_NE(wav.samples.back(), 0);
}

TEST_F(SynthWav, SymmetricAtAComfortableLevel) {
  const Wav wav = render({{0, 523.25, 2 * 583}}, 2 * 583);  // two seconds
  const auto& s = wav.samples;
  double sum = 0;
  int most = 0;
  std::size_t at_level = 0;
  for (const std::int16_t v : s) {
    sum += v;
    most = std::max(most, std::abs(static_cast<int>(v)));
    if (std::abs(std::abs(v) - peak) < 1) ++at_level;
  }
  EXPECT_LT(std::abs(sum / static_cast<double>(s.size())), peak * 0.002);  // no DC offset
  EXPECT_LE(most, peak + 1);
  EXPECT_GT(at_level, s.size() * 9 / 10);  // a square wave: nearly always at its level
}

TEST_F(SynthWav, EdgesAreBandLimited) {
  // A 5 kHz square's harmonics above the Nyquist frequency fold back: the 9th one (45 kHz)
  // lands near 3 kHz, where an unsmoothed square has it at a ninth of the fundamental.
  const double f = pc_frequency(5000);
  const Wav wav = render({{0, 5000, 583}}, 583);
  const auto& s = wav.samples;
  const std::int64_t n = static_cast<std::int64_t>(s.size());
  const double fundamental = amplitude_at(s, 0, n, f);
  EXPECT_NEAR(fundamental, 4 / std::numbers::pi * peak, peak * 0.1);
  const double folded = amplitude_at(s, 0, n, rate - 9 * f);
  EXPECT_LT(folded, fundamental / 9 / 4) << "less than a quarter of the unsmoothed alias";

  std::vector<std::int16_t> naive(s.size());
  for (std::size_t i = 0; i < naive.size(); ++i)
    naive[i] = static_cast<std::int16_t>(std::fmod(static_cast<double>(i) * f / rate, 1.0) < 0.5 ? peak : -peak);
  EXPECT_NEAR(amplitude_at(naive, 0, n, rate - 9 * f), fundamental / 9, fundamental / 9 * 0.3)
      << "the measurement itself sees an alias where there is one";
}

// The console's own tone operations, heard through the WAV writer.
class ConsoleSound : public ::testing::Test {
 protected:
  ConsoleSound() : display_(clock_, HeadlessOptions{}), writer_(folder_ + "/run.wav") {
    ConsoleSetup setup;
    setup.clock = &clock_;
    setup.display = &display_;
    setup.sounds = {&writer_};
    console_ = std::make_unique<Console>(std::move(setup));
  }
  Wav finish() {
    console_->shut_down(true);
    return read_wav(folder_ + "/run.wav");
  }
  std::string folder_ = testing::make_temporary_folder();
  VirtualClock clock_;
  HeadlessDisplay display_;
  WavWriter writer_;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleSound, TheBeepSoundsFourAndAHalfTicks) {
  console_->wait_seconds(1);  // 18 ticks
  const Units start = clock_.now();
  console_->beep();
  const Wav wav = finish();
  const auto& s = wav.samples;
  const std::int64_t first = sample(start), past = sample(start + 144);
  EXPECT_EQ(s[first - 1], 0);
  EXPECT_NE(s[first], 0);
  EXPECT_NE(s[past - 1], 0);
  for (std::int64_t n = past; n < static_cast<std::int64_t>(s.size()); ++n) ASSERT_EQ(s[n], 0);
  EXPECT_NEAR(measured_frequency(s, first, past), timer_input_hz / 1492, 8);
}

TEST_F(ConsoleSound, ADurationZeroToneSilencesTheSpeaker) {
  console_->play_tone(440, 10);
  console_->play_tone(660, 10);
  console_->wait_seconds(3 / ticks_per_second);
  const Units stop = clock_.now();
  console_->play_tone(440, 0);
  console_->wait_seconds(1);
  const Wav wav = finish();
  const auto& s = wav.samples;
  EXPECT_NEAR(measured_frequency(s, 0, sample(stop)), pc_frequency(440), 4.4);
  EXPECT_NE(s[sample(stop) - 1], 0);
  for (std::int64_t n = sample(stop); n < static_cast<std::int64_t>(s.size()); ++n)
    ASSERT_EQ(s[n], 0) << "at sample " << n;
}

// A headless run with PCCON_WAV: the file holds every tone of the run's tone log, at its
// time and for its length, and silence elsewhere.
TEST(HeadlessRun, TheWavFileSoundsTheToneLog) {
  testing::RunOptions options;
  const std::string folder = testing::make_temporary_folder();
  options.env["PCCON_WAV"] = folder + "/run.wav";
  options.keys = "a<wait 5>x<wait 20>J";  // a key, a refused key (the beep), an accepted one
  const testing::RunResult run = testing::run_headless("pccon_sample", options);
  ASSERT_EQ(run.status, 0) << run.err;
  const Wav wav = read_wav(folder + "/run.wav");
  const auto& s = wav.samples;

  struct Logged {
    Units start;
    double frequency;
    Units duration;
  };
  std::vector<Logged> logged;
  std::istringstream lines(run.tones);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Logged t{};
    std::string frequency;
    fields >> t.start >> frequency >> t.duration;
    const auto slash = frequency.find('/');
    t.frequency = slash == std::string::npos
                      ? std::stod(frequency)
                      : std::stod(frequency.substr(0, slash)) / std::stod(frequency.substr(slash + 1));
    logged.push_back(t);
  }
  ASSERT_GE(logged.size(), 4u) << run.tones;  // clicks, the 440 Hz tone, the beep
  std::vector<bool> sounding(s.size(), false);
  for (const Logged& t : logged) {
    SCOPED_TRACE("tone at " + std::to_string(t.start));
    const std::int64_t first = sample(t.start), past = sample(t.start + t.duration);
    ASSERT_LE(past, static_cast<std::int64_t>(s.size()));
    for (std::int64_t n = first; n < past; ++n) sounding[n] = true;
    EXPECT_NE(s[first], 0);
    EXPECT_NE(s[past - 1], 0);
    if (rising_crossings(s, first, past).size() >= 3) {
      const double expected = pc_frequency(t.frequency);
      EXPECT_NEAR(measured_frequency(s, first, past), expected, expected * 0.01);
    }
  }
  for (std::size_t n = 0; n < s.size(); ++n) {
    if (!sounding[n]) {
      ASSERT_EQ(s[n], 0) << "at sample " << n;
    }
  }
}

TEST(SoundingFrequency, IsTheTimersDivisorOfItsInputClock) {
  struct Case {
    double asked, sounding;
  };
  const std::vector<Case> cases = {
      {1193182.0 / 1492, 1193182.0 / 1492},
      {440, 1193182.0 / 2712},   // 2711.78 rounds up
      {37, 1193182.0 / 32248},   // 32248.2 rounds down
      {15000, 1193182.0 / 80},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SpeakerSynth::sounding_frequency(c.asked), c.sounding);
}

}  // namespace
}  // namespace pccon
