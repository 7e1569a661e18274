#include "headless/headless_display.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/outputs.h"
#include "core/errors.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/quoting.h"
#include "core/stop_request.h"
#include "headless/snapshot.h"

namespace pccon {

namespace {

// Reads what there is, retrying after a signal; negative on an error.
// (`size` is at most a chunk, which every system's read takes.)
ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, static_cast<unsigned>(size));
    if (n >= 0 || errno != EINTR) return n;
  }
}

constexpr std::size_t script_chunk = 64 * 1024;

}  // namespace

HeadlessDisplay::HeadlessDisplay(VirtualClock& clock, HeadlessOptions options)
    : clock_(clock), options_(std::move(options)) {
  if (options_.script_from_input) {
    script_fd_ = options_.input_fd;
  } else if (options_.script_fd >= 0) {
    script_fd_ = options_.script_fd;
    owns_script_fd_ = true;
    const std::string& path = options_.script_name;
    const auto fail = [&](const std::string& why) {
      ::close(script_fd_);
      owns_script_fd_ = false;
      throw SettingError("PCCON_KEYS_FILE: cannot read " + quote_value(path) + ": " + why);
    };
    // Checked through piece by piece, then read again from its start as it is used.
    KeyScriptParser check;
    std::string buffer(script_chunk, '\0');
    for (;;) {
      const ssize_t n = read_some(script_fd_, buffer.data(), buffer.size());
      if (n < 0) fail(std::strerror(errno));
      if (n == 0) break;
      check.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      while (check.next()) {
      }
    }
    try {
      check.finish();
    } catch (...) {
      ::close(script_fd_);
      owns_script_fd_ = false;
      throw;
    }
    if (::lseek(script_fd_, 0, SEEK_SET) != 0) fail("it cannot be read again from its start");
  } else {
    KeyScriptParser check;
    check.feed(options_.script);
    while (check.next()) {
    }
    check.finish();
    parser_.feed(options_.script);
    parser_.no_more_text();
    options_.script.clear();
    options_.script.shrink_to_fit();
    input_ended_ = true;
  }
  if (options_.dump) {
    dump_ = std::fopen(options_.dump->c_str(), "a");
    if (!dump_) throw SettingError(output_failure("PCCON_DUMP", *options_.dump, errno));
  }
  if (options_.png) {
    // The folder is not made: a mistyped path is reported before the run, not created.
    struct stat folder{};
    const int error = ::stat(options_.png->c_str(), &folder) != 0 ? errno
                      : !S_ISDIR(folder.st_mode)                  ? ENOTDIR
                      : ::access(options_.png->c_str(), W_OK | X_OK) != 0 ? errno
                                                                          : 0;
    if (error != 0) throw SettingError(output_failure("PCCON_PNG", *options_.png, error));
  }
}

HeadlessDisplay::~HeadlessDisplay() {
  if (dump_) std::fclose(dump_);
  if (owns_script_fd_) ::close(script_fd_);
}

const ScriptItem* HeadlessDisplay::peek_item() {
  while (!item_) {
    item_ = parser_.next();
    if (item_ || input_ended_) break;
    // In a conversation the clock stands still while the driver decides what to type.
    char buffer[4096];
    // The wait ends on a stop request too, one that came just before it included.
    if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
    wait_for_input_or_stop(script_fd_);
    if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
    const ssize_t n = ::read(script_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
      continue;
    }
    if (n < 0 && owns_script_fd_)
      throw SettingError("PCCON_KEYS_FILE: cannot read " + quote_value(options_.script_name) +
                         ": " + std::strerror(errno));
    if (n <= 0) {
      input_ended_ = true;
      parser_.finish();
      item_ = parser_.next();  // a CR at the end
      break;
    }
    parser_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return item_ ? &*item_ : nullptr;
}

std::optional<Units> HeadlessDisplay::wait_due() {
  const ScriptItem* item = peek_item();
  if (!item) return std::nullopt;
  if (const auto* wait = std::get_if<ScriptWait>(item))
    return last_effect_ + wait->ticks * units_per_tick;
  return std::nullopt;
}

void HeadlessDisplay::gather_keys(const Screen& screen, KeyQueue& keys) {
  // A terminating signal ends the program here, the way out that finishes its outputs.
  if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
  for (;;) {
    const ScriptItem* item = peek_item();
    if (!item) end_exhausted(screen);
    if (const auto* key = std::get_if<ScriptKey>(item)) {
      // Taken at once by the program that asked.
      keys.push(key->key);
      last_effect_ = clock_.now();
      item_.reset();
      return;
    }
    if (std::holds_alternative<ScriptSnap>(*item)) {
      snapshot(screen, "snap");
      last_effect_ = clock_.now();
      item_.reset();
      continue;
    }
    const Units due = *wait_due();
    if (clock_.now() < due) return;  // the program idles until it has passed
    last_effect_ = due;
    item_.reset();
  }
}

void HeadlessDisplay::idle(const Screen& screen, KeyQueue&, std::optional<Units> deadline,
                           bool wake_on_key) {
  if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
  std::optional<Units> until = deadline;
  if (wake_on_key) {
    if (const auto due = wait_due(); due && (!until || *due < *until)) until = due;
  }
  // Without an end nothing can happen any more: the script has nothing that would end
  // this wait.
  if (!until) end_exhausted(screen);
  clock_.advance_to(*until);
}

void HeadlessDisplay::end_exhausted(const Screen& screen) {
  snapshot(screen, "exhausted");
  throw ProgramEnded{3};
}

void HeadlessDisplay::snapshot(const Screen& screen, const std::string& reason) {
  // The tones that have sounded by now are in the tone log before the snapshot is, for
  // a driver that reads both after it.
  for (SoundSink* sink : caught_up_) sink->catch_up(clock_.now());
  if (!dump_ && !options_.png) return;
  ++snapshots_;
  const std::int64_t tick = clock_.now() / units_per_tick;
  if (dump_) {
    const std::string text = format_snapshot(screen, snapshots_, reason, tick);
    if (std::fwrite(text.data(), 1, text.size(), dump_) != text.size() || std::fflush(dump_) != 0) {
      const int error = errno;
      std::fclose(dump_);
      dump_ = nullptr;
      options_.png.reset();
      throw OutputError(output_failure("PCCON_DUMP", *options_.dump, error));
    }
  }
  if (options_.png) {
    const std::string path = *options_.png + "/snapshot-" + std::to_string(snapshots_) + ".png";
    errno = 0;
    if (!write_png_picture(screen, tick, path)) {
      const int error = errno;
      options_.png.reset();
      throw OutputError(output_failure("PCCON_PNG", path, error));
    }
  }
}

void HeadlessDisplay::finish(const Screen& screen, int status) {
  if (status != 3) snapshot(screen, "end");
}

}  // namespace pccon
