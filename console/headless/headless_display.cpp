#include "headless_display.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../displays.h"
#include "../errors.h"
#include "../screen.h"
#include "../settings.h"
#include "snapshot.h"

namespace pccon {

HeadlessDisplay::HeadlessDisplay(VirtualClock& clock, HeadlessOptions options)
    : clock_(clock), options_(std::move(options)) {
  if (!options_.script_from_input) {
    for (auto& item : parse_key_script(options_.script)) items_.push_back(std::move(item));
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
}

const ScriptItem* HeadlessDisplay::peek_item() {
  while (items_.empty() && !input_ended_) {
    if (auto item = parser_.next()) {
      items_.push_back(std::move(*item));
      break;
    }
    // A conversation: the clock stands still while the driver decides what to type.
    char buffer[4096];
    const ssize_t n = ::read(options_.input_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      input_ended_ = true;
      parser_.finish();
      if (auto item = parser_.next()) items_.push_back(std::move(*item));  // a CR at the end
      break;
    }
    parser_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return items_.empty() ? nullptr : &items_.front();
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
      items_.pop_front();
      return;
    }
    if (std::holds_alternative<ScriptSnap>(*item)) {
      snapshot(screen, "snap");
      last_effect_ = clock_.now();
      items_.pop_front();
      continue;
    }
    const Units due = *wait_due();
    if (clock_.now() < due) return;  // the program idles until it has passed
    last_effect_ = due;
    items_.pop_front();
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
