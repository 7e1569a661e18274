// The key script parser on arbitrary text: it either parses or throws ScriptError, and
// text fed in two parts (as a conversation on standard input delivers it) gives the
// same items as the whole text at once; the text it holds unread stays within the bound
// of one item.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "check.h"
#include "headless/key_script.h"

namespace {

struct Parsed {
  std::vector<pccon::ScriptItem> items;
  bool failed = false;
};

Parsed parse_in_parts(std::string_view text, std::size_t split) {
  Parsed result;
  pccon::KeyScriptParser parser;
  // What is held unread after the items are taken is at most an unfinished item (or a
  // character's first bytes, or a CR): never more than the bound of an item.
  const auto held_is_bounded = [&] { FUZZ_CHECK(parser.held() <= pccon::longest_script_item + 1); };
  try {
    parser.feed(text.substr(0, split));
    while (auto item = parser.next()) result.items.push_back(*item);
    held_is_bounded();
    parser.feed(text.substr(split));
    while (auto item = parser.next()) result.items.push_back(*item);
    held_is_bounded();
    parser.finish();
    if (auto item = parser.next()) result.items.push_back(*item);  // a CR at the end
  } catch (const pccon::ScriptError&) {
    result.failed = true;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the text is split.
  const std::size_t split = data[0] % size;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Parsed whole;
  try {
    whole.items = pccon::parse_key_script(text);
  } catch (const pccon::ScriptError&) {
    whole.failed = true;
  }
  const Parsed parts = parse_in_parts(text, split);
  FUZZ_CHECK(whole.failed == parts.failed);
  FUZZ_CHECK(whole.failed || whole.items == parts.items);
  // No item comes from nothing: each key or wait or snap takes at least one character.
  FUZZ_CHECK(whole.items.size() <= text.size());
  for (const auto& item : whole.items) {
    if (const auto* key = std::get_if<pccon::ScriptKey>(&item)) {
      FUZZ_CHECK(key->key.size() == 1 || key->key.size() == 2);
      FUZZ_CHECK(key->key.size() == 1 || key->key[0] == '\0');
    } else if (const auto* wait = std::get_if<pccon::ScriptWait>(&item)) {
      FUZZ_CHECK(wait->ticks >= 0);
    }
  }
  return 0;
}
