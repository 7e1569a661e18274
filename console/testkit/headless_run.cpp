/*
 * Runs a program with a headless display and gathers its results, leaving the process work to
 * spawn_program and wait_child. run_headless fills an Environment and a SpawnOptions, places the
 * default outputs in a fresh scratch folder and reads them back after the child's end. The dump is
 * parsed into snapshots here, while the tone log stays text for parse_tone_log.
 */
#include "testkit/headless_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pccon::testing {

namespace {

struct TemporaryFolders {
  std::vector<std::string> folders;
  // Runs at normal process exit, because the one instance is a static local of
  // make_temporary_folder.
  ~TemporaryFolders() {
    for (const auto& f : folders) {
      std::error_code ignored;
      std::filesystem::remove_all(f, ignored);
    }
  }
};

std::string between_bars(const std::string& line) {
  if (line.size() < 2 || line.front() != '|' || line.back() != '|')
    throw std::runtime_error("snapshot row without its bars: " + line);
  return line.substr(1, line.size() - 2);
}

int field(const std::string& header, const std::string& name) {
  const auto at = header.find(" " + name + "=");
  if (at == std::string::npos) throw std::runtime_error("snapshot header without " + name);
  // The + 2 skips the blank and the equals sign around the name; atoi then stops at the first
  // character that is not a digit.
  return std::atoi(header.c_str() + at + name.size() + 2);
}

}  // namespace

std::string make_temporary_folder() {
  static TemporaryFolders folders;
  std::string pattern = (std::filesystem::temp_directory_path() / "pccon-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folders.folders.push_back(pattern);
  return pattern;
}

std::vector<LoggedTone> parse_tone_log(const std::string& log) {
  std::vector<LoggedTone> tones;
  std::istringstream in(log);
  // Reading stops at the first incomplete or malformed triple, and the tones before it are kept.
  LoggedTone t;
  while (in >> t.start >> t.frequency >> t.duration) tones.push_back(t);
  return tones;
}

std::vector<Snapshot> parse_snapshots(const std::string& dump) {
  std::vector<Snapshot> result;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("=== snapshot ")) continue;
    Snapshot s;
    s.number = std::atoi(line.c_str() + 13);
    const auto reason = line.find(" reason=");
    s.reason = line.substr(reason + 8, line.find(' ', reason + 8) - reason - 8);
    s.tick = field(line, "tick");
    s.mode = field(line, "mode");
    s.width = field(line, "width");
    const auto cursor = line.find(" cursor=");
    s.row = std::atoi(line.c_str() + cursor + 8);
    s.column = std::atoi(line.c_str() + line.find(',', cursor) + 1);
    s.border = field(line, "border");
    // Stays null until a heading is met, so lines before the first heading are skipped without a
    // check for bars.
    std::vector<std::string>* section = nullptr;
    // A dump that breaks off before "===" still yields its last snapshot, with the rows read so
    // far.
    while (std::getline(in, line) && line != "===") {
      if (line == "text") section = &s.text;
      else if (line == "attr") section = &s.attr;
      else if (line == "pixels") section = &s.pixels;
      else if (section) section->push_back(between_bars(line));
    }
    result.push_back(std::move(s));
  }
  return result;
}

RunResult run_headless(const std::string& program, const RunOptions& options) {
  const std::string scratch = make_temporary_folder();
  Environment env = environment_without_settings();
  env["PCCON_DISPLAY"] = "headless";
  env["PCCON_SEED"] = std::to_string(options.seed);
  env["PCCON_KEYS"] = options.keys;
  env["PCCON_DUMP"] = scratch + "/dump.txt";
  env["PCCON_TONES"] = scratch + "/tones.txt";
  if (options.printer_file) env["PCCON_PRINTER"] = "file:" + scratch + "/printer.bin";
  // Runs after the defaults, so the caller's values win. A caller that redirects PCCON_DUMP gets
  // an empty dump and no snapshots in the result.
  for (const auto& [k, v] : options.env) env[k] = v;
  // Must follow the merge above: inherited settings were already removed, so only options.env can
  // have brought in PCCON_KEYS_FILE.
  if (env.count("PCCON_KEYS_FILE")) env.erase("PCCON_KEYS");

  SpawnOptions spawn;
  spawn.args = options.args;
  spawn.env = std::move(env);
  spawn.directory = options.directory.empty() ? scratch : options.directory;
  spawn.input = scratch + "/stdin.txt";
  // The temporary stream is closed at the end of this statement, so the input is written out
  // before the child opens it.
  std::ofstream(*spawn.input, std::ios::binary) << options.input;
  spawn.output = options.output_path.empty() ? scratch + "/stdout.txt" : options.output_path;
  spawn.errors = scratch + "/stderr.txt";
  RunResult r;
  // There is no time limit: a program that does not end blocks the caller here.
  const Ended end = wait_child(spawn_program(program, spawn));
  r.status = end.status();
  r.peak_kib = end.peak_kib;
  r.out = read_whole_file(scratch + "/stdout.txt");  // empty where it went elsewhere
  r.err = read_whole_file(*spawn.errors);
  r.dump = read_whole_file(scratch + "/dump.txt");
  r.tones = read_whole_file(scratch + "/tones.txt");
  r.printed = read_whole_file(scratch + "/printer.bin");
  r.snapshots = parse_snapshots(r.dump);
  return r;
}

}  // namespace pccon::testing
