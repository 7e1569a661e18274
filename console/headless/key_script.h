// The key script of the headless mode: a timeline of keys, waits and snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../keys.h"
#include "../settings.h"

namespace pccon {

class ScriptError : public SettingError {
 public:
  using SettingError::SettingError;
};

struct ScriptKey {
  Key key;
  bool operator==(const ScriptKey&) const = default;
};
struct ScriptWait {
  std::int64_t ticks;
  bool operator==(const ScriptWait&) const = default;
};
struct ScriptSnap {
  bool operator==(const ScriptSnap&) const = default;
};
using ScriptItem = std::variant<ScriptKey, ScriptWait, ScriptSnap>;

// Reads items from script text that may arrive in parts (a conversation on standard input).
class KeyScriptParser {
 public:
  void feed(std::string_view text) { pending_.append(text); }
  // The next complete item, or none until more text is fed. Throws ScriptError.
  std::optional<ScriptItem> next();
  // No more text comes: throws ScriptError if an item was left unfinished. A CR that
  // ended the text is the key 13, given by the next call of next().
  void finish();

 private:
  std::string pending_;
  std::size_t offset_ = 0;     // characters consumed so far, for error messages
  bool ended_ = false;         // finish() was called
};

// Parses a whole script at once.
std::vector<ScriptItem> parse_key_script(std::string_view text);

}  // namespace pccon
