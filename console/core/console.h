// The console core: one object holding all state and rules of the PC the programs were
// written for — screen, keyboard queue, tone queue, tick clock, periodic timer event,
// random numbers, files, printer and failures. Displays only present it and feed keys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/cp437.h"
#include "core/display.h"
#include "core/errors.h"
#include "core/printer.h"
#include "core/screen.h"
#include "core/sound_sink.h"
#include "core/text_files.h"
#include "core/timer_event.h"
#include "core/tone_queue.h"

namespace pccon {

struct ConsoleSetup {
  Clock* clock = nullptr;            // required
  Display* display = nullptr;        // required
  std::vector<SoundSink*> sounds;    // may be empty
  std::unique_ptr<PrinterPort> printer;  // none: printing fails with error 24
  std::optional<std::uint32_t> seed; // none: from the time of day
  Text command_tail;                 // already joined and stripped, as code page 437
  std::string native_command_tail;   // the same with the system's bytes unchanged
  TextEncoding text_encoding = TextEncoding::automatic;  // how text files are read
};

class Console {
 public:
  explicit Console(ConsoleSetup setup);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // ---- Screen and keyboard ----
  void set_colours(int fg, int bg) {
    const Operation operation(*this);
    screen_.set_colours(fg, bg);
  }
  void set_border(int colour);
  void clear_screen();
  void place_cursor(int row, int column);
  void write_text(std::string_view text) {  // no line end
    const Operation operation(*this);
    screen_.write(text, bell_);
    present_soon();
  }
  struct Colours {
    int fg, bg;
  };
  // For a program that writes a text a character at a time, each after setting its
  // colours: the same as, for each character of `text`, set_colours with each of `colours`
  // in turn and then write_text of the character alone (the same screen, operations and
  // timer events), with one look at the clock for showing the screen, after the last one.
  void write_each(std::string_view text, std::initializer_list<Colours> colours);
  void end_line();
  void write_line(std::string_view text) { write_text(text); end_line(); }
  void tab_to(int column);
  void write_number(double value);  // with its sign place and a trailing blank
  void write_template(std::string_view pattern, std::initializer_list<double> values);
  // Read a key without waiting: empty, one character, or code 0 and the scan code.
  Key read_key();
  // Reads a typed line: echo, Backspace or Left deletes the last character, Escape all,
  // Enter ends (with a line end); at most 255 characters. Timer events wait meanwhile.
  Text read_line(std::optional<std::string_view> prompt = std::nullopt);
  void set_screen_mode(int mode, std::optional<bool> colour_switch = std::nullopt);
  void set_screen_width(int width);
  void draw_line(int x1, int y1, int x2, int y2, int colour,
                 std::optional<std::uint16_t> pattern = std::nullopt);
  void draw_box(int x1, int y1, int x2, int y2, int colour,
                std::optional<std::uint16_t> pattern = std::nullopt);
  int cursor_row() const { return screen_.cursor_row(); }
  int cursor_column() const { return screen_.cursor_column(); }

  // ---- Sound, time, random ----
  // Queues a tone (frequency 37 Hz or more; duration in ticks, 0 stops the sound).
  // Returns at once unless the queue of 32 is full, then waits for room.
  void play_tone(double frequency, double duration_ticks);
  // The beep: 1193182/1492 Hz for 4.5 ticks, then a pause of 8 ticks.
  void beep();
  // Waits until round(seconds * tick rate) tick changes have passed.
  void wait_seconds(double seconds);
  // The periodic timer event: every round(seconds * tick rate) ticks.
  // `cycle`, where not 0: after this many runs the handler's effects repeat when nothing
  // else happens (its own state is back where it was and it draws what it drew), so a
  // long wait in which nothing else can happen may skip whole cycles of it, exactly.
  void set_timer_event(double seconds, std::function<void()> handler, int cycle = 0);
  void timer_on();
  void timer_stop();
  void timer_off();
  float random_number();  // in [0, 1)
  void seed_random(std::uint32_t seed);

  // ---- Program, files, printer ----
  const Text& command_tail() const { return command_tail_; }
  // The command tail with the bytes the system gave, for opening what it names.
  const std::string& native_command_tail() const { return native_command_tail_; }
  int free_file_number() const { return files_.free_number(); }
  void open_for_reading(int number, std::string_view name);
  // Opens a file named as the system spells it (bytes unchanged), such as the command tail.
  void open_native_for_reading(int number, std::string_view native_name);
  bool at_end_of_file(int number);
  Text read_file_line(int number);
  // Reads at most `limit` characters of the current line: for lines of any length.
  LinePiece read_file_line_piece(int number, std::size_t limit);
  // The same into `piece`, whose text keeps its room from line to line.
  void read_file_line_piece(int number, std::size_t limit, LinePiece& piece);
  void close_file(int number);
  void print_text(std::string_view text);
  void print_line_end();
  // Ends the program: waits for the tone queue, closes files, restores the start-up
  // screen mode if it was left (clearing the screen), and leaves with status 0.
  [[noreturn]] void end_program();

  // ---- For the key helpers: the wait between two key polls ----
  // Sleeps until a key may have arrived or the next timer event is due, serving events.
  void wait_for_key_or_event();

  // ---- For displays, the runner and tests ----
  const Screen& screen() const { return screen_; }
  KeyQueue& keys() { return keys_; }
  Units now() const { return clock_->now(); }
  std::int64_t tick() const { return now() / units_per_tick; }
  // Finishes the run: waits for tones unless `abrupt`, closes files and the printer job,
  // tells the sound sinks. The runner calls it on every way out.
  // A sink that fails to write throws OutputError (after the others have finished).
  void shut_down(bool wait_for_tones);
  // Writes the report of an untrapped failure on a new line of the screen; returns it.
  std::string report_failure(const ConsoleError& error);
  // Shows the screen now if it changed (the console does so before it waits; a program
  // may to show a step at once, as the demo does).
  void present_now();

 private:
  // One operation of a program: the timer event due before it is served, then it is
  // counted (the count is the position a failure report gives).
  class Operation {
   public:
    explicit Operation(Console& console) {
      console.serve_timer_events();
      ++console.operations_;
    }
  };

  void serve_timer_events() {
    // (An event that is off has nothing to serve: the clock need not be read.)
    if (timer_.state() != TimerEvent::State::off) serve_due_timer_events();
  }
  void serve_due_timer_events();
  // Whole ticks in `seconds` (0 to a day, or illegal function call).
  int ticks_for_seconds(double seconds) {
    // A program waits the same time over and over (a pause a character): the last answer
    // is kept.
    return seconds == last_wait_seconds_ ? last_wait_ticks_ : ticks_for_new_seconds(seconds);
  }
  int ticks_for_new_seconds(double seconds);
  std::optional<Units> next_timer_due() const {
    const auto due = timer_.next_due();
    if (!due) return std::nullopt;
    return *due * units_per_tick;
  }
  // Before a key wait: skips whole cycles of the timer event where the display tells that
  // nothing can come for long and the last cycles have left everything as it was.
  void skip_quiet_timer_cycles();
  // At a key wait of a display that replays steps: notes the step, and where the last
  // cycles repeat, lets the display show the next ones until something comes, then runs
  // what fell due meanwhile (whole cycles skipped). True when the display showed steps.
  bool replay_repeating_steps();
  std::uint64_t screen_fingerprint() const;
  void wait_until(Units when);
  void present_soon() {
    if (!presents_ || screen_.change_count() == presented_changes_) return;  // nothing to show
    const Units now = clock_->now();
    if (now - last_present_ >= present_interval) present_at(now);
  }
  // Under 10 ms: a write shows by then at the latest.
  static constexpr Units present_interval = 5;
  // Shows the screen, changed since it was last shown, at `now`.
  void present_at(Units now);
  void queue_tone(double frequency, Units duration, bool is_beep);
  void printer_job_boundary();
  PrinterPort& printer();

  Clock* clock_;
  Display* display_;
  bool presents_;  // whether the display shows anything at present()
  std::vector<SoundSink*> sounds_;
  std::unique_ptr<PrinterPort> printer_;
  Text command_tail_;
  std::string native_command_tail_;
  Screen screen_;
  KeyQueue keys_;
  ToneQueue tones_;
  TimerEvent timer_;
  std::mt19937 random_;
  TextFiles files_;
  PrinterLine printer_line_;
  bool printer_used_ = false;
  std::uint64_t operations_ = 0;
  // For skipping quiet timer cycles: what each key wait found, one per timer event.
  struct QuietLook {
    std::int64_t due;  // the timer's next event, in ticks
    std::uint64_t screen, operations, randoms, sounds;
  };
  // Notes a look at the key wait before the event due at `due` in `looks` (a look at the
  // same event again replaces the last; one not after the last one starts them anew)
  // and keeps the last two cycles' worth. True when the last cycle repeated the one
  // before it: the same screen, no random numbers drawn, no sound, as many operations.
  bool cycle_repeats(std::vector<QuietLook>& looks, std::int64_t due) const;
  int timer_cycle_ = 0;
  std::vector<QuietLook> quiet_looks_;
  std::vector<QuietLook> step_looks_;  // the same, for a display that replays steps
  // While the events a display's replay let fall due run: the tick of the one running.
  std::optional<std::int64_t> catching_up_at_;
  std::uint64_t random_draws_ = 0;
  std::uint64_t sound_changes_ = 0;
  std::uint64_t presented_changes_ = ~std::uint64_t{0};
  Units last_present_ = 0;
  double last_wait_seconds_ = -1;
  int last_wait_ticks_ = 0;
  const std::function<void()> bell_;
  bool shut_ = false;
};

}  // namespace pccon
