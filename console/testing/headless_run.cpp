/*
 * Runs a program as a child with a headless display and collects what it leaves behind.
 * run_headless makes a scratch folder, builds the environment and arguments, starts the child with
 * its standard streams on files, waits for its end, and only then reads the files back and parses
 * the dump into snapshots. Scratch folders collect in one static list and are removed at normal
 * process exit, so their paths stay usable until then. The tones come back as raw text, which a
 * caller can pass to parse_tone_log.
 */
#include "headless_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pccon::testing {

namespace {

// A file that cannot be opened gives an empty string, since the iterator then equals the end at
// once. run_headless relies on this for files that a run need not create, such as printer.bin.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TemporaryFolders {
  std::vector<std::string> folders;
  ~TemporaryFolders() {
    for (const auto& f : folders) {
      // With an error_code, file system failures do not throw; an exception leaving this
      // destructor would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(f, ignored);
    }
  }
};

std::string between_bars(const std::string& line) {
  // The size test matters for a lone "|", which is its own front and back. "||" is a valid empty
  // row, and blanks inside the bars are kept.
  if (line.size() < 2 || line.front() != '|' || line.back() != '|')
    throw std::runtime_error("snapshot row without its bars: " + line);
  return line.substr(1, line.size() - 2);
}

int field(const std::string& header, const std::string& name) {
  // The leading blank keeps a name from matching the tail of a longer one. For " mode=3" the value
  // starts at + 4 + 2, past the blank, the name and the equals sign.
  const auto at = header.find(" " + name + "=");
  if (at == std::string::npos) throw std::runtime_error("snapshot header without " + name);
  return std::atoi(header.c_str() + at + name.size() + 2);
}

}  // namespace

std::string make_temporary_folder() {
  static TemporaryFolders folders;
  std::string pattern = (std::filesystem::temp_directory_path() / "pccon-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folders.folders.push_back(pattern);
  return pattern;
}

std::vector<LoggedTone> parse_tone_log(const std::string& log) {
  std::vector<LoggedTone> tones;
  std::istringstream in(log);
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
    // " reason=" has 8 characters. If it is found at 20 in "... reason=key tick=5", the value
    // starts at 28, the next blank is at 31, and the length is 31 - 20 - 8 = 3.
    s.reason = line.substr(reason + 8, line.find(' ', reason + 8) - reason - 8);
    s.tick = field(line, "tick");
    s.mode = field(line, "mode");
    s.width = field(line, "width");
    const auto cursor = line.find(" cursor=");
    s.row = std::atoi(line.c_str() + cursor + 8);
    s.column = std::atoi(line.c_str() + line.find(',', cursor) + 1);
    s.border = field(line, "border");
    std::vector<std::string>* section = nullptr;
    // Rows carry bars, so a screen row reading "text" or "===" arrives as "|text|" or "|===|" and
    // cannot pass for a heading or the end mark.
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
  const std::string folder = options.directory.empty() ? scratch : options.directory;
  const std::string path =
      program.find('/') == std::string::npos ? std::string(PCCON_BIN_DIR) + "/" + program : program;

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PCCON_", 6) != 0) env.emplace_back(*e);
  std::map<std::string, std::string> settings{
      {"PCCON_DISPLAY", "headless"},
      {"PCCON_SEED", std::to_string(options.seed)},
      {"PCCON_KEYS", options.keys},
      {"PCCON_DUMP", scratch + "/dump.txt"},
      {"PCCON_TONES", scratch + "/tones.txt"},
  };
  if (options.printer_file) settings["PCCON_PRINTER"] = "file:" + scratch + "/printer.bin";
  // The caller's entries come last and so replace the defaults above.
  for (const auto& [k, v] : options.env) settings[k] = v;
  for (const auto& [k, v] : settings)
    if (!(k == "PCCON_KEYS" && settings.count("PCCON_KEYS_FILE"))) env.push_back(k + "=" + v);

  const SpawnStrings envp(std::move(env));
  std::vector<std::string> arguments{path};
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());
  const SpawnStrings argv(std::move(arguments));

  const std::string input_path = scratch + "/stdin.txt";
  std::ofstream(input_path, std::ios::binary) << options.input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
  const std::string output_path =
      options.output_path.empty() ? scratch + "/stdout.txt" : options.output_path;
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch + "/stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so a relative output_path was already opened against this process's
  // folder, not the child's.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(scratch + "/stdout.txt");
  r.err = read_file(scratch + "/stderr.txt");
  r.dump = read_file(scratch + "/dump.txt");
  r.tones = read_file(scratch + "/tones.txt");
  r.printed = read_file(scratch + "/printer.bin");
  r.snapshots = parse_snapshots(r.dump);
  return r;
}

}  // namespace pccon::testing
