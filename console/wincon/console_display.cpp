#include "wincon/console_display.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "core/errors.h"
#include "core/keys.h"
#include "core/pc_display.h"
#include "core/screen.h"
#include "core/settings.h"
#include "core/stop_request.h"
#include "run/outputs.h"
#include "winsys/stop_event.h"
#include "winsys/win_keys.h"

namespace pccon::wincon {

namespace {

// The alternate screen, no wrap at the last column (the writer needs it), no cursor until
// the writer shows it, the default colours.
constexpr char enter_sequence[] = "\x1B[?1049h\x1B[?7l\x1B[?25l\x1B[0m";
constexpr char leave_sequence[] = "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

HANDLE handle(void* h) { return static_cast<HANDLE>(h); }

}  // namespace

ConsoleDisplay::ConsoleDisplay(const RealClock& clock, void* input, void* output)
    : clock_(clock), input_(input), output_(output) {
  DWORD mode = 0;
  GetConsoleMode(handle(input_), &mode);
  saved_.input_mode = mode;
  GetConsoleMode(handle(output_), &mode);
  saved_.output_mode = mode;
  saved_.input_code_page = GetConsoleCP();
  saved_.output_code_page = GetConsoleOutputCP();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handle(output_), &info)) saved_.attributes = info.wAttributes;
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(handle(output_), &cursor)) {
    saved_.cursor_size = cursor.dwSize;
    saved_.cursor_visible = cursor.bVisible != FALSE;
  }
  if (!SetConsoleMode(handle(output_), ENABLE_PROCESSED_OUTPUT |
                                           ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                           DISABLE_NEWLINE_AUTO_RETURN))
    throw DisplayUnavailable(
        "this console cannot show virtual-terminal sequences (Windows 10 or later is needed)");
  // Keys as records, Ctrl+C among them (the break key); size changes; no quick edit that
  // would hold the program up while text is marked.
  SetConsoleMode(handle(input_), ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // Ctrl+Break and the console's closing come as stop requests.
  take_stop_signals();
  update_size();
  write(enter_sequence);
}

ConsoleDisplay::~ConsoleDisplay() { restore({}); }

void ConsoleDisplay::write(const std::string& bytes) {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle(output_), rest.data(), static_cast<DWORD>(rest.size()), &written,
                   nullptr) ||
        written == 0)
      throw OutputError("the console cannot be written to");
    rest.remove_prefix(written);
  }
}

void ConsoleDisplay::restore(const std::string& text) {
  if (restored_) return;
  restored_ = true;
  std::string out = leave_sequence;
  out += text;
  DWORD written = 0;
  WriteFile(handle(output_), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  SetConsoleMode(handle(input_), saved_.input_mode);
  SetConsoleMode(handle(output_), saved_.output_mode);
  SetConsoleCP(saved_.input_code_page);
  SetConsoleOutputCP(saved_.output_code_page);
  SetConsoleTextAttribute(handle(output_), saved_.attributes);
  CONSOLE_CURSOR_INFO cursor{saved_.cursor_size, saved_.cursor_visible ? TRUE : FALSE};
  SetConsoleCursorInfo(handle(output_), &cursor);
}

void ConsoleDisplay::update_size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handle(output_), &info)) {
    options_.columns = info.srWindow.Right - info.srWindow.Left + 1;
    options_.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
  if (options_.columns <= 0 || options_.rows <= 0) {
    options_.columns = terminal::needed_columns;
    options_.rows = terminal::needed_rows;
  }
}

void ConsoleDisplay::draw(const Screen& screen) {
  const Units now = clock_.now();
  options_.blink_shown = clock_blink_phase(now).characters_on;
  next_blink_ = next_character_blink(now);
  blinking_ = composer_.compose(screen, options_, frame_);
  write(writer_.update(frame_));
}

void ConsoleDisplay::look_at_stop() {
  if (break_requested_) {
    break_requested_ = false;
    throw ProgramEnded{130};
  }
  if (const int sig = stop_requested()) throw ProgramEnded{stop_status(sig)};
}

void ConsoleDisplay::read_input(const Screen& screen) {
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(handle(input_), &waiting) || waiting == 0) return;
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputW(handle(input_), records, 64, &count) || count == 0) return;
    for (DWORD i = 0; i < count; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        update_size();
        writer_.invalidate();
        draw(screen);
        continue;
      }
      if (r.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      const DWORD state = k.dwControlKeyState;
      const bool left_alt = state & LEFT_ALT_PRESSED, right_alt = state & RIGHT_ALT_PRESSED;
      const bool control = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
      // A character typed by its code with Alt held comes with Alt's release.
      const bool alt_code = !k.bKeyDown && k.wVirtualKeyCode == VK_MENU && k.uChar.UnicodeChar;
      if (!k.bKeyDown && !alt_code) continue;
      if (k.bKeyDown && control && !left_alt && !right_alt &&
          (k.wVirtualKeyCode == 'C' || k.wVirtualKeyCode == VK_CANCEL)) {
        break_requested_ = true;  // Ctrl+C: the break key
        continue;
      }
      WindowsKey key;
      key.scan = k.wVirtualScanCode;
      key.extended = state & ENHANCED_KEY;
      key.character = k.uChar.UnicodeChar;
      key.shift = state & SHIFT_PRESSED;
      // AltGr comes as the right Alt with the left Ctrl: its characters are no commands.
      const bool altgr = right_alt && (state & LEFT_CTRL_PRESSED) && key.character != 0;
      key.alt = !alt_code && (left_alt || (right_alt && !altgr));
      key.control = control && !altgr;
      if (alt_code) key.scan = 0;
      if (auto code = pc_key(key)) {
        for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) keys_.push_back(*code);
      }
    }
  }
}

void ConsoleDisplay::present(const Screen& screen) {
  if (finished_) return;
  draw(screen);
}

void ConsoleDisplay::gather_keys(const Screen& screen, KeyQueue& keys) {
  if (finished_) return;
  read_input(screen);
  look_at_stop();
  while (!keys_.empty()) {
    if (terminal::usable_size(options_.columns, options_.rows)) keys.push(keys_.front());
    keys_.pop_front();
  }
}

void ConsoleDisplay::idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
                          bool wake_on_key) {
  if (finished_) return;
  for (;;) {
    gather_keys(screen, keys);
    if (wake_on_key && !keys.empty()) return;
    const Units now = clock_.now();
    if (deadline && now >= *deadline) return;
    if (blinking_ && now >= next_blink_) {
      draw(screen);
      continue;
    }
    // Sleeps until input, a stop request or the earliest moment something is due.
    std::optional<std::chrono::steady_clock::time_point> wake;
    if (deadline) wake = clock_.time_of(*deadline);
    if (blinking_ && (!wake || clock_.time_of(next_blink_) < *wake))
      wake = clock_.time_of(next_blink_);
    DWORD timeout = INFINITE;
    if (wake) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *wake - std::chrono::steady_clock::now());
      timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 1 << 30));
    }
    const HANDLE waits[2] = {handle(input_), static_cast<HANDLE>(stop_request_event())};
    WaitForMultipleObjects(2, waits, FALSE, timeout);
  }
}

void ConsoleDisplay::finish(const Screen& screen, int status) {
  (void)status;
  if (finished_) return;
  finished_ = true;
  // What the program left on its screen stays on the console's own screen, as after any
  // command, with the prompt where the program's cursor was.
  // The earlier output moves up by line feeds on the last row; the text goes from the top.
  const std::string text = terminal::standing_text(screen);
  std::string out;
  if (!text.empty()) {
    out = "\x1B[" + std::to_string(options_.rows) + "H";
    out.append(static_cast<std::size_t>(options_.rows), '\n');
    out += "\x1B[H";
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
  }
  restore(out);
}

}  // namespace pccon::wincon

namespace pccon {

// Every Windows 10 console takes the virtual-terminal sequences; an older one says so when
// the display opens.
void check_terminal_usable() {}

OpenedDisplay make_terminal_display(const RealClock& clock, const Settings&) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode) || !GetConsoleMode(output, &mode)) return {};
  return {std::make_unique<wincon::ConsoleDisplay>(clock, input, output), nullptr};
}

}  // namespace pccon
