#include "headless/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "core/helpers.h"
#include "core/pc_keys.h"
#include "core/quoting.h"

namespace pccon {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The names of keys in a script (in lower case: names are matched ignoring case).
const std::map<std::string, Key>& named_keys() {
  static const std::map<std::string, Key> keys = [] {
    using pc_keys::Keycap;
    struct Name {
      const char* name;
      Keycap keycap;
      pc_keys::Shift shift;
    };
    static constexpr Name names[] = {
        {"enter", Keycap::enter, pc_keys::plain},  {"esc", Keycap::escape, pc_keys::plain},
        {"backspace", Keycap::backspace, pc_keys::plain}, {"tab", Keycap::tab, pc_keys::plain},
        {"up", Keycap::up, pc_keys::plain},        {"down", Keycap::down, pc_keys::plain},
        {"left", Keycap::left, pc_keys::plain},    {"right", Keycap::right, pc_keys::plain},
        {"home", Keycap::home, pc_keys::plain},    {"end", Keycap::end, pc_keys::plain},
        {"pgup", Keycap::page_up, pc_keys::plain}, {"pgdn", Keycap::page_down, pc_keys::plain},
        {"ins", Keycap::insert, pc_keys::plain},   {"del", Keycap::del, pc_keys::plain},
        {"alt-x", Keycap::x, pc_keys::alt},
    };
    std::map<std::string, Key> k;
    for (const Name& name : names) k.emplace(name.name, pc_keys::key(name.keycap, name.shift));
    for (int f = 1; f <= 12; ++f)
      k.emplace("f" + std::to_string(f), pc_keys::key(pc_keys::function_key(f), pc_keys::plain));
    return k;
  }();
  return keys;
}

std::optional<std::int64_t> parse_number(std::string_view text, std::int64_t limit) {
  std::int64_t value = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || rest != text.data() + text.size() || value < 0 ||
      value > limit)
    return std::nullopt;
  return value;
}

ScriptItem parse_bracketed(const std::string& inside, std::size_t at) {
  const auto fail = [&](const std::string& why) -> ScriptItem {
    throw ScriptError("key script: malformed item " + quote_value("<" + inside + ">") +
                      " at character " +
                      std::to_string(at + 1) + ": " + why);
  };
  if (inside == "snap") return ScriptSnap{};
  const auto space = inside.find(' ');
  if (space != std::string::npos) {
    const std::string word = inside.substr(0, space);
    const std::string number = inside.substr(space + 1);
    if (word == "wait") {
      if (auto n = parse_number(number, 1'000'000'000)) return ScriptWait{*n};
      return fail("a wait takes a whole number of ticks");
    }
    if (word == "scan" || word == "byte") {
      const auto n = parse_number(number, 255);
      if (!n) return fail("a code must be a whole number from 0 to 255");
      const auto code = static_cast<unsigned char>(*n);
      return ScriptKey{word == "scan" ? extended_key(code) : Key(1, static_cast<char>(code))};
    }
    return fail("unknown item");
  }
  const auto& keys = named_keys();
  const auto it = keys.find(lower(inside));
  if (it == keys.end()) return fail("unknown key name");
  return ScriptKey{it->second};
}

}  // namespace

void KeyScriptParser::feed(std::string_view text) {
  // What has been read goes once it is at least half of what is held, so that the text
  // is moved a bounded number of times per character.
  if (position_ > 0 && 2 * position_ >= pending_.size()) {
    pending_.erase(0, position_);
    offset_ += position_;
    position_ = 0;
  }
  pending_.append(text);
}

std::optional<ScriptItem> KeyScriptParser::next() {
  std::size_t i = position_;
  std::optional<ScriptItem> item;
  while (!item) {
    if (i >= pending_.size()) break;
    const char c = pending_[i];
    if (c == '\n') { ++i; continue; }
    if (c == '\r') {
      // CR LF is a line end and no key; a CR alone is the key 13. What follows a CR at
      // the end of the text is not known until more arrives or the text has ended.
      if (i + 1 >= pending_.size() && !ended_) break;
      if (i + 1 < pending_.size() && pending_[i + 1] == '\n') {
        i += 2;
        continue;
      }
      item = ScriptKey{Key(1, '\r')};
      ++i;
      break;
    }
    if (c == '<') {
      if (i + 1 >= pending_.size()) break;
      if (pending_[i + 1] == '<') {
        item = ScriptKey{Key(1, '<')};
        i += 2;
        break;
      }
      // An item ends at ">"; another "<" or a line end before it means the ">" is missing.
      // No item is longer than longest_script_item: only that far is looked, so that an
      // item that never ends costs no more than a short one, however much text follows.
      const std::string_view ahead =
          std::string_view(pending_).substr(i + 1, longest_script_item + 1);
      const auto end_in_ahead = ahead.find_first_of("<>\r\n");
      if (end_in_ahead == std::string_view::npos) {
        if (ahead.size() > longest_script_item)
          throw ScriptError("key script: the item at character " + std::to_string(offset_ + i + 1) +
                            " is longer than " + std::to_string(longest_script_item) +
                            " characters (a \">\" is missing?)");
        break;  // the rest of the item has not arrived yet
      }
      const std::size_t close = i + 1 + end_in_ahead;
      if (pending_[close] != '>')
        throw ScriptError("key script: \"<\" without \">\" at character " +
                          std::to_string(offset_ + i + 1) + " (write << for the key <)");
      item = parse_bracketed(pending_.substr(i + 1, close - i - 1), offset_ + i);
      i = close + 1;
      break;
    }
    // A character in UTF-8: wait until all its bytes are here.
    const auto lead = static_cast<unsigned char>(c);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0              ? 3
                               : (lead & 0xF8) == 0xF0              ? 4
                                                                    : 1;
    if (i + length > pending_.size()) break;
    std::size_t j = i;
    const char32_t character = decode_utf8(pending_, j);
    const auto code = unicode_to_cp437(character);
    if (character == 0xFFFD || !code)
      throw ScriptError("key script: character at " + std::to_string(offset_ + i + 1) +
                        " is not in code page 437");
    item = ScriptKey{Key(1, static_cast<char>(*code))};
    i = j;
  }
  position_ = i;
  return item;
}

void KeyScriptParser::finish() {
  ended_ = true;
  const std::string_view rest = std::string_view(pending_).substr(position_);
  if (!rest.empty() && rest != "\r")
    throw ScriptError("key script: unfinished item at its end: " + quote_value(rest));
}

std::vector<ScriptItem> parse_key_script(std::string_view text) {
  KeyScriptParser parser;
  parser.feed(text);
  std::vector<ScriptItem> items;
  while (auto item = parser.next()) items.push_back(std::move(*item));
  parser.finish();
  if (auto last = parser.next()) items.push_back(std::move(*last));  // a CR at the very end
  return items;
}

}  // namespace pccon
