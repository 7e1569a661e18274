// The key script of the headless mode: a timeline of keys, waits and snapshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/keys.h"
#include "core/settings.h"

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

// The longest text between "<" and ">" of an item; a longer one is malformed.
inline constexpr std::size_t longest_script_item = 256;

// Reads items from script text that may arrive in parts (a conversation on standard input,
// a script file read piece by piece). Each item costs the time of its own characters: the
// parser moves on through the text it holds and drops what it has read only when more comes.
class KeyScriptParser {
 public:
  void feed(std::string_view text);
  // The next complete item, or none until more text is fed. Throws ScriptError.
  std::optional<ScriptItem> next();
  // No more text comes: throws ScriptError if an item was left unfinished. A CR that
  // ended the text is the key 13, given by the next call of next().
  void finish();
  // No more text comes after the whole text fed at once, which has been checked through
  // before (by another parser): its items are read as they are asked for.
  void no_more_text() { ended_ = true; }
  // Characters held but not yet read (for tests).
  std::size_t held() const { return pending_.size() - position_; }

 private:
  std::string pending_;
  std::size_t position_ = 0;   // where the next item starts in pending_
  std::size_t offset_ = 0;     // characters dropped from pending_'s front, for error messages
  bool ended_ = false;         // finish() was called
};

// Parses a whole script at once.
std::vector<ScriptItem> parse_key_script(std::string_view text);

}  // namespace pccon
