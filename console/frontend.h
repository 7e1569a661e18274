// What a display (headless, terminal, window) is to the console core: it shows the
// state, brings in keys and sleeps. It changes no program behaviour.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "clock.h"
#include "cp437.h"

namespace pccon {

class Console;
class Screen;

// A key code: one character, or code 0 followed by the scan code.
using Key = Text;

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

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Show the console's state now. Called before every wait and soon after writes.
  virtual void present(const Console& console) = 0;
  // The program asks for a key and none is queued: bring in what input there is,
  // without waiting, into console.keys().
  virtual void gather_keys(Console& console) = 0;
  // Sleep until the clock reaches `deadline` (none: no deadline) or, when `wake_on_key`,
  // until a key has been queued. May return early; the caller checks again.
  virtual void idle(Console& console, std::optional<Units> deadline, bool wake_on_key) = 0;
  // The program has ended with `status`; the screen is as the end left it.
  virtual void finish(const Console& console, int status) {
    (void)console;
    (void)status;
  }
  // Where the report of an untrapped failure should also go once the screen is left.
  virtual bool shows_screen() const { return true; }
};

}  // namespace pccon
