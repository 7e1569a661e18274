/*
 * Carries out a program's console operations: screen, keyboard, tones, one timer event, files and
 * printer, with time in units of 1/32 tick. A typical operation first serves a timer event that is
 * due, then counts itself in operations_, then acts, so an error report's count includes the
 * operation that failed. Screen changes collect in screen_ and reach the display through
 * present_soon, at a limited rate, or present_now. Timed waits go through wait_until, which keeps
 * timer events running; line input holds them back.
 */
#include "console.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "helpers.h"
#include "numbers.h"
#include "printer.h"

namespace pccon {

namespace {
constexpr std::size_t tone_queue_capacity = 32;
constexpr std::size_t longest_line = 255;
constexpr Units present_interval = 5;  // under 10 ms: a write shows by then at the latest
constexpr Units beep_duration = 144;   // 4.5 ticks
constexpr int beep_pause_ticks = 8;

int ticks_for_seconds(double seconds) {
  if (!(seconds >= 0 && seconds <= 86400)) throw ConsoleError(illegal_function_call);
  return static_cast<int>(round_half_even(seconds * ticks_per_second));
}
}  // namespace

struct Console::TimerEvent {
  enum class State { off, on, stopped };
  // Starts at 1, since serve_timer_events divides by it even when timer_on came without
  // set_timer_event.
  std::int64_t interval = 1;  // in ticks
  std::function<void()> handler;
  State state = State::off;
  std::int64_t next_due = 0;  // tick
  bool pending = false;       // fell due while it could not run
  bool running = false;
};

Console::Console(ConsoleSetup setup)
    : clock_(setup.clock),
      display_(setup.display),
      sounds_(std::move(setup.sounds)),
      printer_(std::move(setup.printer)),
      command_tail_(std::move(setup.command_tail)),
      native_command_tail_(std::move(setup.native_command_tail)),
      files_(setup.text_encoding),
      bell_([this] { queue_tone(beep_hz, beep_duration, true); }) {
  if (setup.seed) {
    random_.seed(*setup.seed);
  } else {
    // From the time of day, as the PC seeded its generator.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    random_.seed(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 86400000000LL));
  }
}

// Defined here because TimerEvent must be complete where timer_ is destroyed.
Console::~Console() = default;

// ---------------------------------------------------------------- operations

void Console::serve_timer_events() {
  if (!timer_ || timer_->state == TimerEvent::State::off) return;
  TimerEvent& t = *timer_;
  const std::int64_t tick_now = clock_->now() / units_per_tick;
  if (tick_now >= t.next_due) {
    // However many intervals passed, the event is served once: it marks, it does not count.
    t.pending = true;
    // Moves to the first due tick after now without leaving the interval's grid: interval 18, due
    // 100, now 140 gives 100 + 18 * (40 / 18 + 1) = 154.
    t.next_due += t.interval * ((tick_now - t.next_due) / t.interval + 1);
  }
  if (t.pending && timer_can_run()) {
    t.pending = false;
    t.running = true;
    try {
      t.handler();
    } catch (...) {
      t.running = false;
      throw;
    }
    t.running = false;
  }
}

// An event that falls due while stopped, inside its own handler or during read_line stays pending,
// and is served by an operation after that.
bool Console::timer_can_run() const {
  return timer_ && timer_->state == TimerEvent::State::on && !timer_->running &&
         line_reading_ == 0 && timer_->handler;
}

std::optional<Units> Console::next_timer_due() const {
  if (!timer_can_run()) return std::nullopt;
  return timer_->next_due * units_per_tick;
}

void Console::present_now() {
  if (screen_.change_count() == presented_changes_) return;
  presented_changes_ = screen_.change_count();
  last_present_ = clock_->now();
  display_->present(screen_);
}

// A change that comes too early stays in screen_ until a later call finds 5 units passed or a wait
// calls present_now.
void Console::present_soon() {
  if (clock_->now() - last_present_ >= present_interval) present_now();
}

// Events are served before the time check, so one due right at `when` still runs before the
// return. The deadline is the earlier of `when` and the next event, and the loop then waits on.
void Console::wait_until(Units when) {
  for (;;) {
    serve_timer_events();
    const Units now = clock_->now();
    if (now >= when) return;
    Units deadline = when;
    if (const auto due = next_timer_due()) deadline = std::min(deadline, std::max(*due, now));
    present_now();
    display_->idle(screen_, keys_, deadline, false);
  }
}

// ---------------------------------------------------------------- screen

void Console::set_colours(int fg, int bg) {
  serve_timer_events();
  ++operations_;
  screen_.set_colours(fg, bg);
}

void Console::set_border(int colour) {
  serve_timer_events();
  ++operations_;
  screen_.set_border(colour);
  present_soon();
}

void Console::clear_screen() {
  serve_timer_events();
  ++operations_;
  screen_.clear();
  present_soon();
}

void Console::place_cursor(int row, int column) {
  serve_timer_events();
  ++operations_;
  screen_.place_cursor(row, column);
}

void Console::write_text(std::string_view text) {
  serve_timer_events();
  ++operations_;
  screen_.write(text, bell_);
  present_soon();
}

void Console::end_line() {
  serve_timer_events();
  ++operations_;
  screen_.end_line();
  present_soon();
}

void Console::tab_to(int column) {
  serve_timer_events();
  ++operations_;
  screen_.tab_to(column);
  present_soon();
}

// Counts as one operation, in write_text; counting here too would shift the number report_failure
// gives.
void Console::write_number(double value) { write_text(number_text(value) + " "); }

void Console::write_template(std::string_view pattern, std::initializer_list<double> values) {
  write_text(fill_template(pattern, values));
}

void Console::set_screen_mode(int mode, std::optional<bool> colour_switch) {
  serve_timer_events();
  ++operations_;
  screen_.set_mode(mode, colour_switch);
  present_soon();
}

void Console::set_screen_width(int width) {
  serve_timer_events();
  ++operations_;
  screen_.set_width(width);
  present_soon();
}

void Console::draw_line(int x1, int y1, int x2, int y2, int colour,
                        std::optional<std::uint16_t> pattern) {
  serve_timer_events();
  ++operations_;
  if (!screen_.graphics()) throw ConsoleError(illegal_function_call);
  screen_.draw_line(x1, y1, x2, y2, colour, pattern);
  present_soon();
}

void Console::draw_box(int x1, int y1, int x2, int y2, int colour,
                       std::optional<std::uint16_t> pattern) {
  serve_timer_events();
  ++operations_;
  if (!screen_.graphics()) throw ConsoleError(illegal_function_call);
  screen_.draw_box(x1, y1, x2, y2, colour, pattern);
  present_soon();
}

// ---------------------------------------------------------------- keyboard

Key Console::read_key() {
  serve_timer_events();
  ++operations_;
  printer_job_boundary();
  if (keys_.empty()) display_->gather_keys(screen_, keys_);
  return keys_.pop().value_or(Key{});
}

// Serves events only on entry, so one that falls due during the wait runs with the next operation.
void Console::wait_for_key_or_event() {
  serve_timer_events();
  if (!keys_.empty()) return;
  present_now();
  display_->idle(screen_, keys_, next_timer_due(), true);
}

Text Console::read_line(std::optional<std::string_view> prompt) {
  serve_timer_events();
  ++operations_;
  ++line_reading_;
  // Restores the depth on each way out, exceptions included; otherwise timer events would stay
  // blocked.
  struct Release {
    int& depth;
    ~Release() { --depth; }
  } release{line_reading_};

  if (prompt) screen_.write(*prompt, bell_);
  struct Echo {
    int row, column;
    std::uint64_t scrolls;
  };
  Text entry;
  std::vector<Echo> echoes;
  const auto erase_last = [&] {
    const Echo e = echoes.back();
    echoes.pop_back();
    entry.pop_back();
    // Each scroll since the echo moved the character up a row: echoed in row 24 at count 3, it is
    // in row 22 at count 5.
    const int row = e.row - static_cast<int>(screen_.scroll_count() - e.scrolls);
    if (row < 1) return;  // scrolled off the screen
    screen_.place_cursor(row, e.column);
    screen_.write_character(' ');
    screen_.place_cursor(row, e.column);
  };

  for (;;) {
    printer_job_boundary();
    if (keys_.empty()) display_->gather_keys(screen_, keys_);
    const auto key = keys_.pop();
    if (!key) {
      present_now();
      display_->idle(screen_, keys_, std::nullopt, true);
      continue;
    }
    // Unsigned, so that codes 128 to 255 pass the >= 32 test below even where char is signed.
    const auto first = static_cast<unsigned char>((*key)[0]);
    if (key->size() == 2) {
      if (static_cast<unsigned char>((*key)[1]) == scan::left && !entry.empty()) erase_last();
    } else if (first == 13) {
      screen_.end_line();
      present_soon();
      return entry;
    } else if (first == 8) {
      if (!entry.empty()) erase_last();
    } else if (first == 27) {
      while (!entry.empty()) erase_last();
    } else if (first >= 32) {
      if (entry.size() >= longest_line) {
        queue_tone(beep_hz, beep_duration, true);
      } else {
        // Taken before the write moves the cursor. With a scroll held back, the character first
        // scrolls the screen and lands in row 24, column 1, so at count 5 it is recorded with 6.
        const bool held = screen_.scroll_held();
        const Echo e{held ? 24 : screen_.cursor_row(), held ? 1 : screen_.cursor_column(),
                     screen_.scroll_count() + (held ? 1 : 0)};
        screen_.write_character(first);
        echoes.push_back(e);
        entry += static_cast<char>(first);
      }
    }
    present_soon();
  }
}

// ---------------------------------------------------------------- sound and time

void Console::drop_finished_tones() {
  // Tones are queued end to end, so the finished ones are at the front.
  const Units now = clock_->now();
  while (!tones_.empty() && tones_.front().start + tones_.front().duration <= now)
    tones_.erase(tones_.begin());
}

Units Console::tone_queue_end() const {
  return tones_.empty() ? clock_->now() : tones_.back().start + tones_.back().duration;
}

void Console::queue_tone(double frequency, Units duration, bool is_beep) {
  drop_finished_tones();
  // A full queue makes the caller wait for the oldest tone's end. A timer handler run in that wait
  // may queue tones of its own, so the size is tested again.
  while (tones_.size() >= tone_queue_capacity) {
    wait_until(tones_.front().start + tones_.front().duration);
    drop_finished_tones();
  }
  const Units now = clock_->now();
  // Starts where the queue ends: at unit 100 with the last tone ending at 244, it starts at 244;
  // with an empty queue, now. The last field keeps the time of queueing.
  const Tone tone{std::max(now, tone_queue_end()), frequency, duration, is_beep, now};
  tones_.push_back(tone);
  for (SoundSink* sink : sounds_) sink->tone(tone);
}

void Console::play_tone(double frequency, double duration_ticks) {
  serve_timer_events();
  ++operations_;
  if (!(duration_ticks >= 0 && duration_ticks <= 65535))
    throw ConsoleError(illegal_function_call);
  if (duration_ticks == 0) {
    tones_.clear();
    for (SoundSink* sink : sounds_) sink->stop(clock_->now());
    return;
  }
  if (!(frequency >= 37 && frequency <= 32767)) throw ConsoleError(illegal_function_call);
  // 2.5 ticks give 80 units; 0.01 ticks would round to 0, so the shortest tone is 1 unit.
  const auto units = std::max<Units>(1, static_cast<Units>(round_half_even(duration_ticks * 32)));
  queue_tone(frequency, units, false);
}

void Console::beep() {
  serve_timer_events();
  ++operations_;
  queue_tone(beep_hz, beep_duration, true);
  // Counts from the start of the current tick: at unit 100 (tick 3) it waits until tick 11, unit
  // 352, so the pause is over 7 and at most 8 ticks.
  wait_until((clock_->now() / units_per_tick + beep_pause_ticks) * units_per_tick);
}

void Console::wait_seconds(double seconds) {
  serve_timer_events();
  ++operations_;
  const int ticks = ticks_for_seconds(seconds);
  if (ticks == 0) return;
  wait_until((clock_->now() / units_per_tick + ticks) * units_per_tick);
}

void Console::set_timer_event(double seconds, std::function<void()> handler) {
  serve_timer_events();
  ++operations_;
  const int ticks = ticks_for_seconds(seconds);
  if (ticks < 1) throw ConsoleError(illegal_function_call);
  if (!timer_) timer_ = std::make_unique<TimerEvent>();
  // An event that is on keeps its next due tick, and the new interval counts from there. A new
  // event stays off until timer_on.
  timer_->interval = ticks;
  timer_->handler = std::move(handler);
}

void Console::timer_on() {
  serve_timer_events();
  ++operations_;
  if (!timer_) timer_ = std::make_unique<TimerEvent>();
  // From stopped, the old due tick and a pending mark are kept, so an event that fell due
  // meanwhile runs at the next operation.
  if (timer_->state == TimerEvent::State::off)
    timer_->next_due = clock_->now() / units_per_tick + timer_->interval;
  timer_->state = TimerEvent::State::on;
}

void Console::timer_stop() {
  serve_timer_events();
  ++operations_;
  if (timer_ && timer_->state == TimerEvent::State::on) timer_->state = TimerEvent::State::stopped;
}

// Does not serve events first, unlike timer_stop, or a due event would still run.
void Console::timer_off() {
  ++operations_;
  // An event already due is dropped.
  if (!timer_) return;
  timer_->state = TimerEvent::State::off;
  timer_->pending = false;
}

float Console::random_number() {
  ++operations_;
  // Shifting a 32-bit draw by 8 leaves 24 bits, which a float holds exactly. The largest result is
  // 16777215 / 16777216, so 1 is not reached.
  return static_cast<float>(random_() >> 8) * (1.0f / 16777216.0f);
}

void Console::seed_random(std::uint32_t seed) { random_.seed(seed); }

// ---------------------------------------------------------------- files and printer

void Console::open_for_reading(int number, std::string_view name) {
  serve_timer_events();
  ++operations_;
  files_.open(number, name);
}

void Console::open_native_for_reading(int number, std::string_view native_name) {
  serve_timer_events();
  ++operations_;
  files_.open_native(number, native_name);
}

bool Console::at_end_of_file(int number) {
  serve_timer_events();
  ++operations_;
  return files_.at_end(number);
}

Text Console::read_file_line(int number) {
  serve_timer_events();
  ++operations_;
  return files_.read_line(number);
}

LinePiece Console::read_file_line_piece(int number, std::size_t limit) {
  serve_timer_events();
  ++operations_;
  return files_.read_line_piece(number, limit);
}

void Console::close_file(int number) {
  serve_timer_events();
  ++operations_;
  files_.close(number);
}

PrinterPort& Console::printer() {
  if (!printer_) throw ConsoleError(device_timeout, "no printer");
  return *printer_;
}

void Console::print_text(std::string_view text) {
  serve_timer_events();
  ++operations_;
  PrinterPort& port = printer();
  printer_used_ = true;
  // A text that does not fit in the rest of the line but fits in one line starts a new line;
  // a line that reaches 80 characters is ended.
  std::string bytes;
  // At column 70, 15 characters exceed the 10 left and move to a new line; 90 characters would not
  // fit there either, so they run on and break at 80.
  if (text.size() > static_cast<std::size_t>(80 - printer_column_) && text.size() <= 80 &&
      printer_column_ > 0) {
    bytes += "\r\n";
    printer_column_ = 0;
  }
  for (char ch : text) {
    bytes += ch;
    if (++printer_column_ == 80) {
      bytes += "\r\n";
      printer_column_ = 0;
    }
  }
  port.send(bytes);
}

void Console::print_line_end() {
  serve_timer_events();
  ++operations_;
  PrinterPort& port = printer();
  printer_used_ = true;
  printer_column_ = 0;
  port.send("\r\n");
}

// Called where the program turns to the keyboard or ends. The flag is cleared first, so repeated
// calls in read_line's loop do nothing and a failing end_of_job is not tried again.
void Console::printer_job_boundary() {
  if (!printer_used_ || !printer_) return;
  printer_used_ = false;
  printer_->end_of_job();
}

// ---------------------------------------------------------------- the end

void Console::end_program() {
  serve_timer_events();
  ++operations_;
  wait_until(tone_queue_end());
  files_.close_all();
  printer_job_boundary();
  const ScreenMode start_mode{};
  if (screen_.screen_mode() != start_mode) {
    screen_.set_mode(0, true);
    screen_.set_width(80);
  }
  throw ProgramEnded{0};
}

void Console::shut_down(bool wait_for_tones) {
  if (shut_) return;
  shut_ = true;
  // Off before the wait below, so no handler runs during the shutdown.
  if (timer_) timer_->state = TimerEvent::State::off;
  if (wait_for_tones) {
    try {
      wait_until(tone_queue_end());
    } catch (...) {
      // Ending anyway: a display that can no longer wait must not keep the program alive.
    }
  }
  files_.close_all();
  try {
    printer_job_boundary();
  } catch (...) {
  }
  for (SoundSink* sink : sounds_) sink->finish(clock_->now());
}

// Writes to screen_ directly rather than through write_text, which could run a timer handler and
// would raise the count being reported.
std::string Console::report_failure(const ConsoleError& error) {
  if (screen_.cursor_column() != 1 || screen_.scroll_held()) screen_.end_line();
  const std::string report = "Error " + std::to_string(error.code()) +
                             " at pgm-ctr: " + std::to_string(operations_);
  screen_.write(report);
  screen_.end_line();
  present_now();
  return report;
}

}  // namespace pccon
