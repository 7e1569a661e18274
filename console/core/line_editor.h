// The line editor of the console's line input: echoes typed characters on the screen
// (control codes as their glyphs), Backspace or Left erases the last one, Escape all of
// them, Enter ends the line. It follows its echo when the screen scrolls, so an erase
// blanks the right cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/keys.h"
#include "core/screen.h"

namespace pccon {

class LineEditor {
 public:
  static constexpr std::size_t longest_line = 255;

  enum class Outcome {
    editing,  // the key was taken (or ignored)
    ended,    // Enter: the line is complete, the cursor on a new line
    refused,  // a character beyond the longest line: the caller beeps
  };

  explicit LineEditor(Screen& screen) : screen_(screen) {}
  Outcome take(const Key& key);
  const Text& entry() const { return entry_; }

 private:
  // Where a character was echoed, and how often the screen had scrolled by then.
  struct Echo {
    int row, column;
    std::uint64_t scrolls;
  };
  void erase_last();

  Screen& screen_;
  Text entry_;
  std::vector<Echo> echoes_;
};

}  // namespace pccon
