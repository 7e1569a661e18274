// The main menu with its dotted highlight box, and the moving frame of the title block.
#include "trainer.h"

namespace zahlwerk {

using pccon::cp437;

// Shows seven entries two text rows apart and moves a dotted box over them until RETURN or ALT+X
// picks one. choose_from_menu writes the texts once; its loop then redraws just the box, whose top
// pixel row in highlight_top is the whole selection state and becomes the entry number at the end.
// clear_menu_area relies on the cursor position the prompt leaves behind. frame_tick is
// independent and advances the title frame by one box per call.
const std::array<std::string_view, 8> menu_texts = {
    "",
    "               ADDITION                 ",
    "             SUBTRAKTION                ",
    "            MULTIPLIKATION              ",
    "               DIVISION                 ",
    "         ADDITION / SUBTRAKTION         ",
    "        MULTIPLIKATION / DIVISION       ",
    "       Feierabend..........(ALT+X)      ",
};

namespace {

constexpr std::string_view menu_prompt = " AUSWAHL: Cursor hoch/runter und RETURN";
// 39 characters leave the cursor in column 40, which clear_menu_area builds on when it places its
// blank rows.
static_assert(menu_prompt.size() == 39);

const Text blank_row(40, ' ');

// Home, cursor up, End, cursor down, RETURN, ALT+X.
const Text menu_keys = pccon::extended_key(pccon::scan::home) +
                       pccon::extended_key(pccon::scan::up) +
                       pccon::extended_key(pccon::scan::end) +
                       pccon::extended_key(pccon::scan::down) + Text(1, pccon::enter_key) +
                       pccon::extended_key(pccon::scan::alt_x);

constexpr Integer first_entry_top = 69;  // 16 * 1 + 53
constexpr Integer last_entry_top = 165;  // 16 * 7 + 53
constexpr Integer entry_spacing = 16;
constexpr std::uint16_t dotted = 0xAAAA;

}  // namespace

Integer Trainer::choose_from_menu(Integer first_entry) {
  console.place_cursor(9, 1);
  for (int index = 1; index <= 7; ++index) {
    // The blank row before each text puts entry k on text row 8 + 2k, e.g. entry 4 on row 16.
    console.write_text(blank_row);
    console.write_text(menu_texts[static_cast<std::size_t>(index)]);
  }
  console.end_line();
  console.write_text(menu_prompt);
  console.draw_line(0, 182, 319, 182, 2);
  highlight_top = static_cast<Integer>(entry_spacing * first_entry + 53);
  for (;;) {
    console.draw_box(30, highlight_top, 289, highlight_top + 12, 1, dotted);
    ui.wait_key(menu_keys);
    // Must come before highlight_top changes, or the old box would stay on the screen; it also
    // leaves no box behind on return.
    console.draw_box(30, highlight_top, 289, highlight_top + 12, 0);
    Text key = ui.last_key;
    if (key == pccon::extended_key(pccon::scan::alt_x)) {
      highlight_top = last_entry_top;
      // ALT+X counts as RETURN on the last entry, so the result is 7. The change is made to the
      // copy; ui.last_key still holds ALT+X.
      key = Text(1, pccon::enter_key);
    } else if (key == pccon::extended_key(pccon::scan::up)) {
      highlight_top = static_cast<Integer>(highlight_top - entry_spacing);
      // Wraps round: 69 - 16 = 53 lies above the first entry, so the box goes to 165.
      if (highlight_top < first_entry_top) highlight_top = last_entry_top;
    } else if (key == pccon::extended_key(pccon::scan::down)) {
      highlight_top = static_cast<Integer>(highlight_top + entry_spacing);
      if (highlight_top > last_entry_top) highlight_top = first_entry_top;
    } else if (key == pccon::extended_key(pccon::scan::home)) {
      highlight_top = first_entry_top;
    } else if (key == pccon::extended_key(pccon::scan::end)) {
      highlight_top = last_entry_top;
    }
    if (key == Text(1, pccon::enter_key)) break;
  }
  // Inverse of the starting formula: entry 4 has its top at 16 * 4 + 53 = 117, and (117 - 69) / 16
  // + 1 = 4.
  return static_cast<Integer>((highlight_top - first_entry_top) / entry_spacing + 1);
}

void Trainer::clear_menu_area() {
  // Called with the cursor behind the menu prompt in the last column, so the first blank
  // row starts on row 10 by the line-fit rule and the fifteen rows end on row 24.
  console.place_cursor(9, console.cursor_column());
  // Row 9 needs no blanking, since the menu itself begins with a blank row there.
  for (int k = 0; k < 15; ++k) console.write_text(blank_row);
}

// The step runs from 0 to 4 and insets the box by as many pixels, so a colour takes five calls to
// spread from the outer edge inwards before 1 and 2 change places.
void Trainer::frame_tick() {
  ++frame_step;
  if (frame_step > 4) {
    frame_step = 0;
    ++frame_colour;
    if (frame_colour > 2) frame_colour = 1;
  }
  console.draw_box(frame_step, frame_step, 319 - frame_step, 63 - frame_step, frame_colour);
}

}  // namespace zahlwerk
