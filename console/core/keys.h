// The keyboard as the programs see it: key codes and the type-ahead queue, which the
// console core owns and the displays fill.
#pragma once

#include <algorithm>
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

// The PC's keyboard buffer held 15 keys; what came beyond was dropped. The real-time
// displays (terminal, window, browser) keep that bound, so that mashed keys and long
// pastes cannot hold the program for minutes; a key script keeps the larger one.
inline constexpr std::size_t pc_type_ahead = 15;

// The keyboard's type-ahead queue: keys beyond its capacity are dropped.
class KeyQueue {
 public:
  static constexpr std::size_t largest_capacity = 4096;
  void set_capacity(std::size_t keys) { capacity_ = keys == 0 ? 1 : std::min(keys, largest_capacity); }
  std::size_t capacity() const { return capacity_; }
  bool full() const { return keys_.size() >= capacity_; }
  // False (and the key dropped) when the queue is full.
  bool push(Key key) {
    if (full()) return false;
    keys_.push_back(std::move(key));
    return true;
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
  std::size_t capacity_ = largest_capacity;
};

}  // namespace pccon
