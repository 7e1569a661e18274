// The headless display: a virtual clock, keys from a script, snapshots to a file.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/display.h"
#include "core/sound_sink.h"
#include "headless/key_script.h"

namespace pccon {

struct HeadlessOptions {
  std::string script;                   // the whole script (unless from a file or input)
  // A script file, open for reading, read as it is used (the display closes it); its
  // name for messages.
  int script_fd = -1;
  std::string script_name;
  bool script_from_input = false;       // a conversation: items arrive on standard input
  int input_fd = 0;
  std::optional<std::string> dump;      // file the snapshots are appended to
  std::optional<std::string> png;       // folder for snapshot pictures
};

class HeadlessDisplay final : public Display {
 public:
  // Checks a given script (text or file) through at once, so a malformed one stops the run
  // before it starts; its items are then read one at a time as the program takes them.
  HeadlessDisplay(VirtualClock& clock, HeadlessOptions options);
  ~HeadlessDisplay() override;

  void present(const Screen&) override {}
  bool presents() const override { return false; }
  void gather_keys(const Screen& screen, KeyQueue& keys) override;
  void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
            bool wake_on_key) override;
  void finish(const Screen& screen, int status) override;
  std::optional<Units> quiet_until() override { return wait_due(); }

  // Writes a snapshot of `screen` at the clock's tick now (also used by tests). A failed
  // write throws OutputError.
  void snapshot(const Screen& screen, const std::string& reason);
  // Sound sinks to catch up (SoundSink::catch_up) before each snapshot.
  void catch_up_before_snapshots(std::vector<SoundSink*> sinks) { caught_up_ = std::move(sinks); }

 private:
  // The next item, reading more of a conversation when needed; none when exhausted.
  const ScriptItem* peek_item();
  std::optional<Units> wait_due();
  // The script has run out: the last snapshot, and the end with status 3.
  [[noreturn]] void end_exhausted(const Screen& screen);

  VirtualClock& clock_;
  HeadlessOptions options_;
  KeyScriptParser parser_;
  std::optional<ScriptItem> item_;  // the next item, once read
  int script_fd_ = -1;              // the script file, or standard input in a conversation
  bool owns_script_fd_ = false;
  bool input_ended_ = false;
  Units last_effect_ = 0;  // when the item before the next one took effect
  int snapshots_ = 0;
  std::FILE* dump_ = nullptr;
  std::vector<SoundSink*> caught_up_;
};

}  // namespace pccon
