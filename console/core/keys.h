// The keyboard as the programs see it: key codes and the type-ahead queue, which the
// console core owns and the displays fill.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "core/cp437.h"

namespace pccon {

// A key code: one character, or code 0 followed by the scan code.
using Key = Text;

// The key code of an extended key: code 0 followed by the scan code.
inline Key extended_key(unsigned char scan) { return Key{'\0', static_cast<char>(scan)}; }

// The keyboard's type-ahead queue.
class KeyQueue {
 public:
  static constexpr std::size_t capacity = 4096;
  void push(Key key) {
    if (keys_.size() < capacity) keys_.push_back(std::move(key));
  }
  std::optional<Key> pop() {
    if (keys_.empty()) return std::nullopt;
    Key k = std::move(keys_.front());
    keys_.pop_front();
    return k;
  }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  void clear() { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace pccon
