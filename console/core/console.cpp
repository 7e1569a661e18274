#include "core/console.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>

#include "core/helpers.h"
#include "core/line_editor.h"
#include "core/numbers.h"

namespace pccon {

namespace {
constexpr Units beep_duration = 144;   // 4.5 ticks
constexpr int beep_pause_ticks = 8;
}  // namespace

int Console::ticks_for_new_seconds(double seconds) {
  if (!(seconds >= 0 && seconds <= 86400)) throw ConsoleError(illegal_function_call);
  last_wait_ticks_ = static_cast<int>(round_half_even(seconds * ticks_per_second));
  last_wait_seconds_ = seconds;
  return last_wait_ticks_;
}

Console::Console(ConsoleSetup setup)
    : clock_(setup.clock),
      display_(setup.display),
      presents_(display_->presents()),
      sounds_(std::move(setup.sounds)),
      printer_(std::move(setup.printer)),
      command_tail_(std::move(setup.command_tail)),
      native_command_tail_(std::move(setup.native_command_tail)),
      files_(setup.text_encoding),
      bell_([this] { queue_tone(beep_hz, beep_duration, true); }) {
  // The interval to the first showing counts from here, as if the cleared screen had just
  // been shown: a program that draws its first screen at once and then waits puts it out
  // in one piece, not the blank screen first; one that computes long shows it after the
  // interval all the same.
  last_present_ = clock_->now();
  if (setup.seed) {
    random_.seed(*setup.seed);
  } else {
    // From the time of day, as the PC seeded its generator.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    random_.seed(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 86400000000LL));
  }
}

Console::~Console() = default;

// ---------------------------------------------------------------- operations

void Console::serve_due_timer_events() {
  timer_.serve(catching_up_at_ ? *catching_up_at_ : clock_->now() / units_per_tick);
}

void Console::present_now() {
  if (presents_ && screen_.change_count() != presented_changes_) present_at(clock_->now());
}

void Console::present_at(Units now) {
  presented_changes_ = screen_.change_count();
  last_present_ = now;
  display_->present(screen_);
}

void Console::wait_until(Units when) {
  for (;;) {
    serve_timer_events();
    const Units now = clock_->now();
    if (now >= when) return;
    Units deadline = when;
    if (const auto due = next_timer_due()) deadline = std::min(deadline, std::max(*due, now));
    // (The clock has not moved since `now`, or hardly: the screen is shown as of then.)
    if (presents_ && screen_.change_count() != presented_changes_) present_at(now);
    display_->idle(screen_, keys_, deadline, false);
  }
}

// ---------------------------------------------------------------- screen

void Console::set_border(int colour) {
  const Operation operation(*this);
  screen_.set_border(colour);
  present_soon();
}

void Console::clear_screen() {
  const Operation operation(*this);
  screen_.clear();
  present_soon();
}

void Console::place_cursor(int row, int column) {
  const Operation operation(*this);
  screen_.place_cursor(row, column);
}

void Console::write_each(std::string_view text, std::initializer_list<Colours> colours) {
  const bool valid = std::all_of(colours.begin(), colours.end(), [](const Colours& c) {
    return c.fg >= 0 && c.fg <= 31 && c.bg >= 0 && c.bg <= 15;
  });
  if (timer_.state() != TimerEvent::State::off || !valid) {
    // A timer event may come before any of the calls, and a refused colour stops at its
    // own: the calls one by one.
    for (const char& character : text) {
      for (const Colours& c : colours) set_colours(c.fg, c.bg);
      write_text(std::string_view(&character, 1));
    }
    return;
  }
  // With the timer event off none comes between the calls (and none of them can turn it
  // on), so nothing sees the colours before the last ones set for a character.
  if (text.empty()) return;
  if (colours.size() > 0) screen_.set_colours(std::data(colours)[colours.size() - 1].fg,
                                               std::data(colours)[colours.size() - 1].bg);
  const std::uint64_t each = colours.size() + 1;
  if (text.size() == 1) {
    // (A blank between two words.)
    operations_ += each;
    screen_.write_character(static_cast<std::uint8_t>(text[0]), bell_);
    present_soon();
    return;
  }
  for (std::string_view rest = text; !rest.empty();) {
    // A bell may wait for room in the tone queue: the operations up to it are counted
    // before it sounds, as its own calls would have counted them.
    const std::size_t bell = rest.find('\a');
    const std::size_t upto = bell == std::string_view::npos ? rest.size() : bell + 1;
    operations_ += each * upto;
    screen_.write_characters(rest.substr(0, upto), bell_);
    rest.remove_prefix(upto);
  }
  present_soon();
}

void Console::end_line() {
  const Operation operation(*this);
  screen_.end_line();
  present_soon();
}

void Console::tab_to(int column) {
  const Operation operation(*this);
  screen_.tab_to(column);
  present_soon();
}

void Console::write_number(double value) { write_text(number_text(value) + " "); }

void Console::write_template(std::string_view pattern, std::initializer_list<double> values) {
  write_text(fill_template(pattern, values));
}

void Console::set_screen_mode(int mode, std::optional<bool> colour_switch) {
  const Operation operation(*this);
  screen_.set_mode(mode, colour_switch);
  present_soon();
}

void Console::set_screen_width(int width) {
  const Operation operation(*this);
  screen_.set_width(width);
  present_soon();
}

void Console::draw_line(int x1, int y1, int x2, int y2, int colour,
                        std::optional<std::uint16_t> pattern) {
  const Operation operation(*this);
  if (!screen_.graphics()) throw ConsoleError(illegal_function_call);
  screen_.draw_line(x1, y1, x2, y2, colour, pattern);
  present_soon();
}

void Console::draw_box(int x1, int y1, int x2, int y2, int colour,
                       std::optional<std::uint16_t> pattern) {
  const Operation operation(*this);
  if (!screen_.graphics()) throw ConsoleError(illegal_function_call);
  screen_.draw_box(x1, y1, x2, y2, colour, pattern);
  present_soon();
}

// ---------------------------------------------------------------- keyboard

Key Console::read_key() {
  const Operation operation(*this);
  printer_job_boundary();
  if (keys_.empty()) display_->gather_keys(screen_, keys_);
  return keys_.pop().value_or(Key{});
}

void Console::wait_for_key_or_event() {
  serve_timer_events();
  if (!keys_.empty()) return;
  skip_quiet_timer_cycles();
  present_now();
  if (replay_repeating_steps()) return;
  display_->idle(screen_, keys_, next_timer_due(), true);
}

Text Console::read_line(std::optional<std::string_view> prompt) {
  const Operation operation(*this);
  timer_.hold();  // timer events wait while a line is read
  struct Release {
    TimerEvent& timer;
    ~Release() { timer.release(); }
  } release{timer_};

  if (prompt) screen_.write(*prompt, bell_);
  LineEditor editor(screen_);
  for (;;) {
    printer_job_boundary();
    if (keys_.empty()) display_->gather_keys(screen_, keys_);
    const auto key = keys_.pop();
    if (!key) {
      present_now();
      display_->idle(screen_, keys_, std::nullopt, true);
      continue;
    }
    switch (editor.take(*key)) {
      case LineEditor::Outcome::ended: present_soon(); return editor.entry();
      case LineEditor::Outcome::refused: queue_tone(beep_hz, beep_duration, true); break;
      case LineEditor::Outcome::editing: break;
    }
    present_soon();
  }
}

// ---------------------------------------------------------------- sound and time

void Console::queue_tone(double frequency, Units duration, bool is_beep) {
  tones_.drop_finished(clock_->now());
  while (tones_.full()) {
    wait_until(tones_.first_end());
    tones_.drop_finished(clock_->now());
  }
  ++sound_changes_;
  const Tone tone = tones_.add(frequency, duration, is_beep, clock_->now());
  for (SoundSink* sink : sounds_) sink->tone(tone);
}

void Console::play_tone(double frequency, double duration_ticks) {
  const Operation operation(*this);
  if (!(duration_ticks >= 0 && duration_ticks <= 65535))
    throw ConsoleError(illegal_function_call);
  if (duration_ticks == 0) {
    tones_.clear();
    ++sound_changes_;
    for (SoundSink* sink : sounds_) sink->stop(clock_->now());
    return;
  }
  if (!(frequency >= 37 && frequency <= 32767)) throw ConsoleError(illegal_function_call);
  const auto units = std::max<Units>(1, static_cast<Units>(round_half_even(duration_ticks * 32)));
  queue_tone(frequency, units, false);
}

void Console::beep() {
  const Operation operation(*this);
  queue_tone(beep_hz, beep_duration, true);
  wait_until((clock_->now() / units_per_tick + beep_pause_ticks) * units_per_tick);
}

void Console::wait_seconds(double seconds) {
  const Operation operation(*this);
  const int ticks = ticks_for_seconds(seconds);
  if (ticks == 0) return;
  wait_until((clock_->now() / units_per_tick + ticks) * units_per_tick);
}

void Console::set_timer_event(double seconds, std::function<void()> handler, int cycle) {
  const Operation operation(*this);
  const int ticks = ticks_for_seconds(seconds);
  if (ticks < 1) throw ConsoleError(illegal_function_call);
  timer_.set(ticks, std::move(handler));
  timer_cycle_ = std::max(cycle, 0);
  quiet_looks_.clear();
  if (!step_looks_.empty()) {
    step_looks_.clear();
    display_->forget_steps();
  }
}

std::uint64_t Console::screen_fingerprint() const {
  // FNV-1a over everything a screen shows.
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(static_cast<std::uint64_t>(screen_.graphics()) << 8 | static_cast<std::uint64_t>(screen_.width()));
  mix(static_cast<std::uint64_t>(screen_.cursor_row()) << 16 |
      static_cast<std::uint64_t>(screen_.cursor_column()) << 8 | static_cast<std::uint64_t>(screen_.border()));
  mix(static_cast<std::uint64_t>(screen_.foreground()) << 8 | static_cast<std::uint64_t>(screen_.background()));
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= screen_.width(); ++c) {
      const Cell& cell = screen_.cell(r, c);
      mix(static_cast<std::uint64_t>(cell.code) << 16 | static_cast<std::uint64_t>(cell.fg) << 8 | cell.bg);
    }
  if (screen_.graphics())
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; x += 8) {
        std::uint64_t eight = 0;
        for (int k = 0; k < 8; ++k) eight = eight << 4 | screen_.pixel(x + k, y);
        mix(eight);
      }
  return h;
}

bool Console::cycle_repeats(std::vector<QuietLook>& looks, std::int64_t due) const {
  if (!looks.empty() && looks.back().due == due) looks.pop_back();
  if (!looks.empty() && looks.back().due + timer_.interval() != due) looks.clear();
  looks.push_back({due, screen_fingerprint(), operations_, random_draws_, sound_changes_});
  const std::size_t cycle = static_cast<std::size_t>(timer_cycle_);
  if (looks.size() > 2 * cycle + 1) looks.erase(looks.begin());
  if (looks.size() < 2 * cycle + 1) return false;
  // The last cycle left the screen as the one before it did, drew no random numbers,
  // made no sound and took as many operations: the next cycles will do the same.
  const QuietLook& a = looks.front();
  const QuietLook& b = looks[cycle];
  const QuietLook& c = looks.back();
  return c.screen == b.screen && c.randoms == a.randoms && c.sounds == a.sounds &&
         c.operations - b.operations == b.operations - a.operations;
}

void Console::skip_quiet_timer_cycles() {
  const auto due = timer_.next_due();
  const auto quiet = timer_cycle_ > 0 && due ? display_->quiet_until() : std::nullopt;
  if (!quiet) {
    quiet_looks_.clear();
    return;
  }
  if (!cycle_repeats(quiet_looks_, *due)) return;
  const std::size_t cycle = static_cast<std::size_t>(timer_cycle_);
  const QuietLook& b = quiet_looks_[cycle];
  const QuietLook& c = quiet_looks_.back();
  const Units cycle_units = static_cast<Units>(cycle) * timer_.interval() * units_per_tick;
  const Units left = *quiet - c.due * units_per_tick;
  const Units cycles = left / cycle_units - 1;  // the last cycle before the end runs
  if (cycles < 1) return;
  timer_.skip(cycles * static_cast<Units>(cycle));
  operations_ += static_cast<std::uint64_t>(cycles) * (c.operations - b.operations);
  quiet_looks_.clear();
}

bool Console::replay_repeating_steps() {
  // (Two cycles of what the display showed are kept: cycles of a few steps.)
  constexpr int longest_cycle = 64;
  const auto due = timer_.next_due();
  if (timer_cycle_ <= 0 || timer_cycle_ > longest_cycle || !due || !display_->replays_steps() ||
      display_->quiet_until()) {
    if (!step_looks_.empty()) {
      step_looks_.clear();
      display_->forget_steps();
    }
    return false;
  }
  const bool repeats = cycle_repeats(step_looks_, *due);
  // A first look (the looks began anew): the display's steps begin anew with it.
  if (step_looks_.size() == 1) display_->forget_steps();
  display_->note_step(*due, timer_cycle_);
  if (!repeats) return false;
  const std::int64_t interval = timer_.interval();
  const std::int64_t shown = display_->replay_steps(*due * units_per_tick, interval * units_per_tick, timer_cycle_);
  if (shown <= 0) return false;
  const std::uint64_t cycle_operations =
      step_looks_.back().operations - step_looks_[static_cast<std::size_t>(timer_cycle_)].operations;
  step_looks_.clear();
  display_->forget_steps();
  // The program catches up on the events that fell due meanwhile, as if each had run at
  // its time: whole cycles change nothing, the rest run (the display shows their end
  // already, or draws the difference at the next present).
  const std::int64_t now_tick = clock_->now() / units_per_tick;
  const std::int64_t events = std::max(shown, now_tick >= *due ? (now_tick - *due) / interval + 1 : 0);
  const std::int64_t cycles = events / timer_cycle_;
  timer_.skip(cycles * timer_cycle_);
  operations_ += static_cast<std::uint64_t>(cycles) * cycle_operations;
  last_present_ = clock_->now();  // the steps between are not drawn one by one
  struct CaughtUp {
    std::optional<std::int64_t>& at;
    ~CaughtUp() { at.reset(); }
  } caught_up{catching_up_at_};
  for (std::int64_t k = cycles * timer_cycle_; k < events; ++k) {
    const auto next = timer_.next_due();
    if (!next) break;
    catching_up_at_ = *next;  // the time it runs at, for the operations it serves in
    timer_.serve(*next);
  }
  return true;
}

void Console::timer_on() {
  const Operation operation(*this);
  timer_.turn_on(clock_->now() / units_per_tick);
}

void Console::timer_stop() {
  const Operation operation(*this);
  timer_.stop();
}

void Console::timer_off() {
  ++operations_;  // counted, and an event already due is dropped, not served
  timer_.turn_off();
}

float Console::random_number() {
  ++operations_;  // counted without serving the timer event
  ++random_draws_;
  return static_cast<float>(random_() >> 8) * (1.0f / 16777216.0f);
}

void Console::seed_random(std::uint32_t seed) { random_.seed(seed); }

// ---------------------------------------------------------------- files and printer

void Console::open_for_reading(int number, std::string_view name) {
  const Operation operation(*this);
  files_.open(number, name);
}

void Console::open_native_for_reading(int number, std::string_view native_name) {
  serve_timer_events();
  ++operations_;
  files_.open_native(number, native_name);
}

bool Console::at_end_of_file(int number) {
  const Operation operation(*this);
  return files_.at_end(number);
}

Text Console::read_file_line(int number) {
  const Operation operation(*this);
  return files_.read_line(number);
}

LinePiece Console::read_file_line_piece(int number, std::size_t limit) {
  const Operation operation(*this);
  return files_.read_line_piece(number, limit);
}

void Console::read_file_line_piece(int number, std::size_t limit, LinePiece& piece) {
  const Operation operation(*this);
  files_.read_line_piece(number, limit, piece);
}

void Console::close_file(int number) {
  const Operation operation(*this);
  files_.close(number);
}

PrinterPort& Console::printer() {
  if (!printer_) throw ConsoleError(device_timeout, "no printer");
  return *printer_;
}

void Console::print_text(std::string_view text) {
  const Operation operation(*this);
  PrinterPort& port = printer();
  printer_used_ = true;
  port.send(printer_line_.fit(text));
}

void Console::print_line_end() {
  const Operation operation(*this);
  PrinterPort& port = printer();
  printer_used_ = true;
  port.send(printer_line_.end_line());
}

void Console::printer_job_boundary() {
  if (!printer_used_ || !printer_) return;
  printer_used_ = false;
  printer_->end_of_job();
}

// ---------------------------------------------------------------- the end

void Console::end_program() {
  const Operation operation(*this);
  wait_until(tones_.end(clock_->now()));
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
  timer_.turn_off();
  if (wait_for_tones) {
    try {
      wait_until(tones_.end(clock_->now()));
    } catch (...) {
      // Ending anyway: a display that can no longer wait must not keep the program alive.
    }
  }
  files_.close_all();
  try {
    printer_job_boundary();
  } catch (...) {
  }
  // Every sink finishes, also when one of them fails to write; the first failure is
  // passed on.
  std::exception_ptr failure;
  for (SoundSink* sink : sounds_) {
    try {
      sink->finish(clock_->now());
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

std::string Console::report_failure(const ConsoleError& error) {
  // On a new line: a held scroll is that new line already, and the report's write takes it.
  if (screen_.cursor_column() != 1 && !screen_.scroll_held()) screen_.end_line();
  const std::string report = "Error " + std::to_string(error.code()) +
                             " at pgm-ctr: " + std::to_string(operations_);
  screen_.write(report);
  screen_.end_line();
  present_now();
  return report;
}

}  // namespace pccon
