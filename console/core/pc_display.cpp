/*
 * Turns a moment into a blink phase and a screen into yes-or-no answers or plain text. Times in
 * seconds or clock units are first reduced to a whole display frame, and both phases and the next
 * change are worked out from that frame number alone. No state is kept between calls, so displays
 * asking about the same moment agree. The screen functions only read cells or dots.
 */
#include "core/pc_display.h"

#include "core/cp437.h"

#include <algorithm>
#include <cmath>

namespace pccon {

namespace {

std::int64_t display_frame(double seconds) {
  // A negative time counts as frame 0.
  return static_cast<std::int64_t>(std::floor(std::max(0.0, seconds) * display_frames_per_second));
}

double seconds_of(Units units) { return static_cast<double>(units) / units_per_second; }

}  // namespace

BlinkPhase blink_phase_at(double seconds) {
  // Frame 20, for example: 20 / 16 = 1 is odd, so characters are off; 20 / 8 = 2 is even, so the
  // cursor is on.
  const std::int64_t f = display_frame(seconds);
  return {(f / character_blink_frames) % 2 == 0, (f / cursor_blink_frames) % 2 == 0};
}

double next_blink_change(double seconds) {
  const std::int64_t f = display_frame(seconds);
  // Character changes fall on multiples of 16, which are also multiples of 8, so stepping by the
  // cursor's period misses neither. Frame 20 gives 24, or 0.4 s.
  return static_cast<double>((f / cursor_blink_frames + 1) * cursor_blink_frames) /
         display_frames_per_second;
}

BlinkPhase clock_blink_phase(Units now) { return blink_phase_at(seconds_of(now)); }

Units next_character_blink(Units now) {
  const std::int64_t frame = display_frame(seconds_of(now));
  const std::int64_t next = (frame / character_blink_frames + 1) * character_blink_frames;
  auto at = static_cast<Units>(
      std::ceil(static_cast<double>(next) / display_frames_per_second * units_per_second));
  // Rounding may put the unit just before the frame: the first unit inside it, so that
  // a display woken then sees the new phase (and never wakes again at once).
  while (display_frame(seconds_of(at)) < next) ++at;
  return std::max(at, now + 1);
}

bool has_blinking_characters(const Screen& screen) {
  if (screen.graphics()) return false;
  for (int row = 1; row <= Screen::rows; ++row)
    for (int column = 1; column <= screen.width(); ++column)
      if (blinks(screen.cell(row, column))) return true;
  return false;
}

bool shows_anything(const Screen& screen) {
  if (screen.graphics()) {
    for (int y = 0; y < Screen::pixel_height; ++y)
      for (int x = 0; x < Screen::pixel_width; ++x)
        if (screen.pixel(x, y) != 0) return true;
    return false;
  }
  for (int row = 1; row <= Screen::rows; ++row)
    for (int column = 1; column <= screen.width(); ++column)
      if (shows_glyph(screen.cell(row, column).code)) return true;
  return false;
}

std::string screen_text(const Screen& screen) {
  std::string out;
  std::size_t kept = 0;  // the length up to the last row with text
  for (int r = 1; r <= Screen::rows; ++r) {
    // Codes 32 and 0 are trimmed at the end of a row, but 255 is kept.
    int last = screen.width();
    while (last >= 1 && (screen.cell(r, last).code == ' ' || screen.cell(r, last).code == 0)) --last;
    for (int c = 1; c <= last; ++c) {
      const std::uint8_t code = screen.cell(r, c).code;
      append_utf8(out, code == 0 ? U' ' : cp437_to_unicode[code]);
    }
    // Empty rows between texts stay as bare line feeds; the final resize drops those after the
    // last text, its own line feed included.
    if (last >= 1) kept = out.size();
    out += '\n';
  }
  out.resize(kept);
  return out;
}

}  // namespace pccon
