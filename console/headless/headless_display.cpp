#include "headless_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "../displays.h"
#include "../errors.h"
#include "../screen.h"
#include "../settings.h"
#include "snapshot.h"

namespace pccon {

namespace {

// Reads what there is, retrying after a signal; negative on an error.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

constexpr std::size_t script_chunk = 64 * 1024;

}  // namespace

HeadlessDisplay::HeadlessDisplay(VirtualClock& clock, HeadlessOptions options)
    : clock_(clock), options_(std::move(options)) {
  if (options_.script_from_input) {
    script_fd_ = options_.input_fd;
  } else if (options_.script_file) {
    const std::string& path = *options_.script_file;
    script_fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (script_fd_ < 0) throw SettingError("PCCON_KEYS_FILE: cannot read " + path);
    owns_script_fd_ = true;
    // Checked through piece by piece, then read again from its start as it is used.
    KeyScriptParser check;
    std::string buffer(script_chunk, '\0');
    for (;;) {
      const ssize_t n = read_some(script_fd_, buffer.data(), buffer.size());
      if (n < 0) {
        ::close(script_fd_);
        throw SettingError("PCCON_KEYS_FILE: cannot read " + path);
      }
      if (n == 0) break;
      check.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      while (check.next()) {
      }
    }
    try {
      check.finish();
    } catch (...) {
      ::close(script_fd_);
      throw;
    }
    if (::lseek(script_fd_, 0, SEEK_SET) != 0) {
      ::close(script_fd_);
      throw SettingError("PCCON_KEYS_FILE: cannot read " + path + " again from its start");
    }
  } else {
    KeyScriptParser check;
    check.feed(options_.script);
    while (check.next()) {
    }
    check.finish();
    parser_.feed(options_.script);
    options_.script.clear();
    options_.script.shrink_to_fit();
    input_ended_ = true;
  }
  if (options_.dump) {
    dump_ = std::fopen(options_.dump->c_str(), "a");
    if (!dump_) throw SettingError("PCCON_DUMP: cannot open " + *options_.dump);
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
    const ssize_t n = read_some(script_fd_, buffer, sizeof buffer);
    if (n < 0 && owns_script_fd_)
      throw SettingError("PCCON_KEYS_FILE: cannot read " + *options_.script_file);
    if (n <= 0) {
      input_ended_ = true;
      parser_.finish();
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
  for (;;) {
    const ScriptItem* item = peek_item();
    if (!item) {
      snapshot(screen, "exhausted");
      throw ProgramEnded{3};
    }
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
  std::optional<Units> until = deadline;
  if (wake_on_key) {
    if (const auto due = wait_due(); due && (!until || *due < *until)) until = due;
  }
  if (!until) {
    // Nothing can happen any more: the script has nothing that would end this wait.
    snapshot(screen, "exhausted");
    throw ProgramEnded{3};
  }
  clock_.advance_to(*until);
}

void HeadlessDisplay::snapshot(const Screen& screen, const std::string& reason) {
  if (!dump_ && !options_.png) return;
  ++snapshots_;
  const std::int64_t tick = clock_.now() / units_per_tick;
  if (dump_) {
    const std::string text = format_snapshot(screen, snapshots_, reason, tick);
    std::fwrite(text.data(), 1, text.size(), dump_);
    std::fflush(dump_);
  }
  if (options_.png)
    write_png_picture(screen, tick,
                      *options_.png + "/snapshot-" + std::to_string(snapshots_) + ".png");
}

void HeadlessDisplay::finish(const Screen& screen, int status) {
  if (status != 3) snapshot(screen, "end");
}

}  // namespace pccon
