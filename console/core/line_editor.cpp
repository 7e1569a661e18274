#include "core/line_editor.h"

#include "core/helpers.h"

namespace pccon {

void LineEditor::erase_last() {
  const Echo e = echoes_.back();
  echoes_.pop_back();
  entry_.pop_back();
  // Rows 1..24 scroll and take the echo with them; row 25 never scrolls.
  const int row = e.row == 25 ? 25 : e.row - static_cast<int>(screen_.scroll_count() - e.scrolls);
  if (row < 1) return;  // scrolled off the screen
  screen_.place_cursor(row, e.column);
  screen_.write_character(' ');
  screen_.place_cursor(row, e.column);
}

LineEditor::Outcome LineEditor::take(const Key& key) {
  if (key.empty()) return Outcome::editing;
  const auto first = static_cast<unsigned char>(key[0]);
  if (key.size() == 2) {
    if (static_cast<unsigned char>(key[1]) == scan::left && !entry_.empty()) erase_last();
  } else if (first == 13) {
    screen_.end_line();
    return Outcome::ended;
  } else if (first == 8) {
    if (!entry_.empty()) erase_last();
  } else if (first == 27) {
    while (!entry_.empty()) erase_last();
  } else {
    // Every other character goes into the line, control codes too (a tab, a line feed),
    // so that the reading of the entry sees them; each echoes as its glyph in one cell.
    if (entry_.size() >= longest_line) return Outcome::refused;
    // Behind a held scroll the character lands at the start of row 24, after that scroll.
    const bool held = screen_.scroll_held();
    const Echo e{held ? 24 : screen_.cursor_row(), held ? 1 : screen_.cursor_column(),
                 screen_.scroll_count() + (held ? 1 : 0)};
    screen_.write_glyph(first);
    echoes_.push_back(e);
    entry_ += static_cast<char>(first);
  }
  return Outcome::editing;
}

}  // namespace pccon
