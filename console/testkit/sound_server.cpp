/*
 * Runs a private PulseAudio server with a null sink, records what programs play into it and finds
 * the tones in the recording. The constructor waits until pactl can reach the server;
 * start_recording() adds a stream of silence and a recorder, and stop_recording() ends both and
 * decodes the raw file. The children's pids are kept as members, -1 when not running, which lets
 * the destructor stop whatever is left. find_tones() works on the samples alone and needs no
 * server.
 */
#include "testkit/sound_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace pccon::testing {

namespace {

using namespace std::chrono_literals;

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

Environment base_environment(const std::string& folder) {
  Environment env = inherited({"PATH", "LANG"});
  env["HOME"] = folder + "/home";
  env["XDG_RUNTIME_DIR"] = folder + "/run";
  env["XDG_CONFIG_HOME"] = folder + "/home/.config";
  env["PULSE_SERVER"] = "unix:" + folder + "/native";
  return env;
}

// Takes the pid by reference and sets it to -1, so a second call does nothing; the destructor
// relies on this after stop_recording().
void stop(pid_t& pid, int sig) {
  if (pid <= 0) return;
  ::kill(pid, sig);
  if (!wait_for_child(pid, std::chrono::steady_clock::now() + 5s)) ::kill(pid, SIGKILL);
  pid = -1;
}

}  // namespace

bool SoundServer::available() {
  return executable("/usr/bin/pulseaudio") && executable("/usr/bin/parecord") &&
         executable("/usr/bin/pacat") &&
         executable("/usr/bin/pactl");
}

SoundServer::SoundServer(const std::string& folder) : folder_(folder) {
  // mkdir makes one level at a time, so /home has to come before /home/.config.
  for (const char* sub : {"/home", "/home/.config", "/run"}) ::mkdir((folder + sub).c_str(), 0700);
  SpawnOptions o;
  o.env = base_environment(folder);
  // PULSE_SERVER tells clients where to connect; the server opens that socket itself.
  o.env.erase("PULSE_SERVER");
  o.errors = folder + "/pulseaudio.log";
  // A user-mode server without the default script: only its socket and the null sink.
  o.args = {"-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--disable-shm=yes", "--log-target=stderr",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native",
            "--load=module-null-sink sink_name=pccon_test rate=48000 channels=1"};
  server_ = spawn_program("/usr/bin/pulseaudio", o);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The count is -1 while pactl fails, so the first answer of 0 or more shows that the server is
  // up.
  while (playing_streams() < 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The destructor does not run when a constructor throws, so the child is stopped here.
      stop(server_, SIGKILL);
      throw std::runtime_error("pulseaudio did not come up: " +
                               read_whole_file(folder + "/pulseaudio.log"));
    }
    std::this_thread::sleep_for(50ms);
  }
}

SoundServer::~SoundServer() {
  // The clients go before the server they are connected to.
  stop(recorder_, SIGKILL);
  stop(silence_, SIGKILL);
  stop(server_, SIGTERM);
}

Environment SoundServer::environment() const {
  Environment env = base_environment(folder_);
  env["SDL_AUDIODRIVER"] = "pulseaudio";
  return env;
}

void SoundServer::start_recording() {
  // A stream of silence keeps the sink running. A null sink starts with a latency of
  // seconds that shrinks to what its streams ask for within a second or two; a program's
  // stream closed before is cut off unheard, so the recording waits for a short one.
  SpawnOptions quiet;
  quiet.env = base_environment(folder_);
  // Endless zero bytes, which are silence in s16le.
  quiet.input = "/dev/zero";
  quiet.errors = folder_ + "/pacat.log";
  quiet.args = {"--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                "--latency-msec=20", "--device=pccon_test"};
  // From here on silence_ is above 0 and playing_streams() takes this stream off its count.
  silence_ = spawn_program("/usr/bin/pacat", quiet);
  SpawnOptions o;
  o.env = base_environment(folder_);
  o.errors = folder_ + "/parecord.log";
  o.args = {"--device=pccon_test.monitor", "--latency-msec=20", "--raw", "--format=s16le",
            "--rate=48000", "--channels=1", folder_ + "/recording.raw"};
  recorder_ = spawn_program("/usr/bin/parecord", o);
  // The stream is there once the server lists it as a recording.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // If this throws, both children are still in their members and the destructor stops them.
  for (;;) {
    SpawnOptions q;
    q.env = base_environment(folder_);
    q.output = folder_ + "/outputs.txt";
    q.args = {"list", "short", "source-outputs"};
    const bool recording =
        run_to_end("/usr/bin/pactl", q) == 0 && !read_whole_file(folder_ + "/outputs.txt").empty();
    // 30000 us leaves some room above the 20 ms both streams ask for.
    if (recording && sink_latency_us() < 30000) break;
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("parecord did not start or the sink's latency stayed at " +
                               std::to_string(sink_latency_us()) + " us: " +
                               read_whole_file(folder_ + "/parecord.log"));
    std::this_thread::sleep_for(20ms);
  }
}

std::vector<std::int16_t> SoundServer::stop_recording() {
  // The recorder has to end before its file is read, or the last samples would be absent.
  stop(recorder_, SIGINT);  // parecord writes out what it has and ends
  stop(silence_, SIGTERM);
  const std::string bytes = read_whole_file(folder_ + "/recording.raw");
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Without the unsigned casts a byte from 0x80 up would spread its sign over the other one.
    // Bytes 0x18, 0xFC make 0xFC18, which is -1000.
    const auto low = static_cast<unsigned char>(bytes[2 * i]);
    const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  }
  return samples;
}

long SoundServer::sink_latency_us() const {
  SpawnOptions o;
  o.env = base_environment(folder_);
  o.output = folder_ + "/sinks.txt";
  o.args = {"list", "sinks"};
  if (run_to_end("/usr/bin/pactl", o) != 0) return -1;
  const std::string listed = read_whole_file(folder_ + "/sinks.txt");
  const auto at = listed.find("\tLatency: ");
  if (at == std::string::npos) return -1;
  // 10 is the length of the text searched for; strtol stops at the first character after the
  // digits.
  return std::strtol(listed.c_str() + at + 10, nullptr, 10);
}

int SoundServer::playing_streams() const {
  SpawnOptions o;
  o.env = base_environment(folder_);
  o.output = folder_ + "/inputs.txt";
  o.args = {"list", "short", "sink-inputs"};
  if (run_to_end("/usr/bin/pactl", o) != 0) return -1;
  const std::string listed = read_whole_file(folder_ + "/inputs.txt");
  int lines = 0;
  for (char c : listed) lines += c == '\n';
  return silence_ > 0 ? lines - 1 : lines;
}

std::vector<RecordedTone> find_tones(const std::vector<std::int16_t>& samples, std::size_t gap) {
  int loudest = 0;
  for (std::int16_t s : samples) loudest = std::max(loudest, std::abs(int{s}));
  // A loudest sample of 10000 gives 2000. Below 5 the division gives 0 and the recording counts as
  // silent.
  const int threshold = loudest / 5;
  std::vector<RecordedTone> tones;
  if (threshold == 0) return tones;
  std::size_t last_loud = 0;
  int sign = 0;
  std::size_t changes = 0, first_change_at = 0, last_change_at = 0;
  const auto close = [&] {
    RecordedTone& t = tones.back();
    t.length = last_loud + 1 - t.start;
    t.changes = changes;
    if (changes >= 2) {
      // Between the first and last change lie changes - 1 half periods: 11 changes over 480
      // samples make 10 * 48000 / 2 / 480 = 500 Hz.
      t.frequency = static_cast<double>(changes - 1) * SoundServer::rate / 2.0 /
                    static_cast<double>(last_change_at - first_change_at);
    }
  };
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int s = samples[i];
    // Quiet samples are skipped, so noise around zero adds no sign changes and a wave's own
    // crossings do not end its tone.
    if (std::abs(s) <= threshold) continue;
    // With a gap of 100 and the last loud sample at 500, one at 600 continues the tone and one at
    // 601 starts another.
    if (tones.empty() || i - last_loud > gap) {
      // Has to precede push_back and the resets, since close() reads tones.back() and the running
      // counts.
      if (!tones.empty()) close();
      tones.push_back({i, 0, 0, 0, 0});
      sign = 0;
      changes = 0;
    }
    const int now = s > 0 ? 1 : -1;
    if (sign != 0 && now != sign) {
      if (changes == 0) {
        first_change_at = i;
        tones.back().first_change = i - tones.back().start;
      }
      last_change_at = i;
      ++changes;
    }
    sign = now;
    last_loud = i;
  }
  // The last tone has no successor to close it.
  if (!tones.empty()) close();
  return tones;
}

}  // namespace pccon::testing
