// The runner's system services on a POSIX system.
#include "run/system.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "headless/headless_display.h"
#include "core/quoting.h"
#include "core/settings.h"

extern char** environ;

namespace pccon {

namespace {

// The longest key-script file that is read: more is no script but a mistake (such as
// /dev/zero).
constexpr std::size_t longest_key_script = 64u << 20;

}  // namespace

void prepare_process() {
  // Standard input, output and error are open before any file is: a dump opened while
  // standard error is closed would otherwise get descriptor 2 and the messages with it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  // A spooler or a terminal that goes away must give an error, not kill the program; so
  // must a file that reaches the size limit (ulimit -f): the write fails with EFBIG.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

char** environment_entries() { return environ; }

bool standard_streams_are_terminal() { return ::isatty(0) && ::isatty(1); }

bool standard_output_takes_utf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

bool write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A plain file is handed on open, to be checked through and then read as it is used, so
// that a long script does not sit in memory; anything else (a FIFO, a device) cannot be
// read twice and is read whole here, as it is written (a FIFO without a writer is empty);
// its opening never waits.
void open_key_script_file(const std::string& path, HeadlessOptions& options) {
  const auto refuse = [&](const std::string& why) {
    throw SettingError("PCCON_KEYS_FILE: cannot read " + quote_value(path) + ": " + why);
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) refuse(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) refuse(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) refuse("it is a folder");
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > longest_key_script)
    refuse("it is longer than 64 MiB");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (S_ISREG(st.st_mode)) {
    options.script_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (options.script_fd < 0) refuse(std::strerror(errno));
    options.script_name = path;
    return;
  }
  std::string script;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(std::strerror(errno));
    if (n == 0) break;
    if (script.size() + static_cast<std::size_t>(n) > longest_key_script)
      refuse("it is longer than 64 MiB");
    script.append(buffer, static_cast<std::size_t>(n));
  }
  options.script = std::move(script);
}

std::string executable_folder() {
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string{} : exe.parent_path().string();
}

}  // namespace pccon
