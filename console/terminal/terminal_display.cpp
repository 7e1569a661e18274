#include "terminal/terminal_display.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "run/outputs.h"
#include "core/errors.h"
#include "core/pc_display.h"

namespace pccon::terminal {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long input that a wait found empty is taken to stay empty.
constexpr auto quiet_input_window = std::chrono::milliseconds(2);
// The largest area handled.
constexpr int largest_columns = 640;
constexpr int largest_rows = 320;

// From now until `t` (nothing where it has passed), for ppoll.
timespec time_left(SteadyClock::time_point t) {
  const auto left = std::max(SteadyClock::duration::zero(), t - SteadyClock::now());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

TerminalDisplay::TerminalDisplay(const RealClock& clock, std::unique_ptr<TerminalSession> session,
                                 const TerminalTraits& traits, KeyDecoder decoder,
                                 std::vector<TerminalInput> typed, bool bell)
    : clock_(clock),
      session_(std::move(session)),
      decoder_(std::move(decoder)),
      writer_(traits.depth, traits.repeat, traits.scroll_region, traits.background_erase),
      bell_(*this, bell) {
  configure(traits, std::move(typed));
}

TerminalDisplay::TerminalDisplay(const RealClock& clock, std::unique_ptr<TerminalSession> session,
                                 KeyDecoder decoder, TerminalChoices choices, bool bell)
    : clock_(clock),
      session_(std::move(session)),
      unsettled_(std::move(choices)),
      decoder_(std::move(decoder)),
      writer_(ColourDepth::ansi16),
      bell_(*this, bell) {}

void TerminalDisplay::configure(const TerminalTraits& traits, std::vector<TerminalInput> typed) {
  writer_ = FrameWriter(traits.depth, traits.repeat, traits.scroll_region, traits.background_erase);
  depth_ = traits.depth;
  writer_.set_charset(traits.charset);
  writer_.set_repeat_ascii(traits.repeat_ascii);
  options_.blocks = traits.blocks;
  options_.blink_attribute = traits.depth == ColourDepth::monochrome;
  options_.double_width_lines = traits.double_width_lines;
  if (traits.kitty_keys) session_->push_kitty_keys();
  update_size();
  ask_to_grow();
  take_inputs(std::move(typed));
}

void TerminalDisplay::settle() {
  if (!unsettled_) return;
  TerminalChoices c = std::move(*unsettled_);
  unsettled_.reset();
  std::vector<TerminalInput> typed;
  const ProbeAnswers answers = await_answers(*session_, decoder_, typed, c.asked_at + probe_patience);
  c.clues.version = answers.version;
  const TerminalIdentity identity = identify_terminal(c.clues);
  decoder_.set_meta_characters(reads_meta_characters(answers, identity));
  TerminalTraits traits = choose_traits(c.colours, c.blocks, c.colorterm, c.term, identity,
                                        answers, c.info, c.no_color);
  traits.charset = c.charset;
  const GraphicsProtocol protocol =
      choose_graphics(c.graphics, identity.inside_multiplexer(), answers);
  int columns = 0, rows = 0, width = 0, height = 0;
  session_->size(columns, rows);
  session_->pixel_size(width, height);
  const CellSize cell = cell_size(answers, columns, rows, width, height);
  configure(traits, std::move(typed));
  use_pictures(protocol, cell, identity.tmux_session && protocol == GraphicsProtocol::kitty,
               identity.layers_sixel_pixels(), identity.shows_cell_background_under_sixels());
}

void TerminalDisplay::ask_to_grow() {
  if (options_.columns >= needed_columns && options_.rows >= needed_rows) return;
  int columns = 0, rows = 0;
  session_->size(columns, rows);
  if (columns <= 0 || rows <= 0) return;
  // Asks the window to grow (an xterm window operation; ignored where unknown), and
  // gives the size back at the end where it grew so.
  grown_from_columns_ = columns;
  grown_from_rows_ = rows;
  session_->write("\x1B[8;" + std::to_string(std::max(rows, needed_rows)) + ';' +
                  std::to_string(std::max(columns, needed_columns)) + 't');
}

void TerminalDisplay::set_leave_bytes() {
  std::string bytes = leave_pictures_;
  if (grown_)
    bytes += "\x1B[8;" + std::to_string(grown_from_rows_) + ';' + std::to_string(grown_from_columns_) + 't';
  session_->write_on_leave(bytes);
}

TerminalDisplay::~TerminalDisplay() {
  if (!session_) return;
  // The answers are taken in before the terminal goes back: none reaches the shell.
  if (unsettled_) {
    std::vector<TerminalInput> typed;
    await_answers(*session_, decoder_, typed, unsettled_->asked_at + probe_patience);
  }
  session_->close();
  session_->end_by_signal();
}

void TerminalDisplay::update_size() {
  int columns = 0, rows = 0;
  session_->size(columns, rows);
  // A terminal that does not tell its size is taken to be as large as needed. One that
  // tells a huge size (a pty set to 10000 x 10000) is handled up to a bound: the screen
  // is 80 x 25, and what lies beyond the bound is left as the terminal has it, not drawn
  // cell by cell as border.
  options_.columns = columns > 0 ? std::min(columns, largest_columns) : needed_columns;
  options_.rows = rows > 0 ? std::min(rows, largest_rows) : needed_rows;
  // Grown as asked: the size is given back at the end; resized otherwise by the user
  // since: the user's size stays.
  if (grown_from_rows_ > 0) {
    const bool grown = columns == std::max(grown_from_columns_, needed_columns) &&
                       rows == std::max(grown_from_rows_, needed_rows);
    if (grown != grown_) {
      grown_ = grown;
      if (!grown) grown_from_rows_ = grown_from_columns_ = 0;
      set_leave_bytes();
    }
  }
  if (picture_ && columns > 0 && rows > 0) {
    // The font may have changed with the size; the pty tells where it knows.
    int width = 0, height = 0;
    session_->pixel_size(width, height);
    const CellSize from_pty{width / columns, height / rows};
    if (from_pty.width >= 2 && from_pty.width <= 256 && from_pty.height >= 2 && from_pty.height <= 256)
      cell_ = from_pty;
  }
}

bool TerminalDisplay::shows_screen() const {
  if (usable_size(options_.columns, options_.rows)) return true;
  return picture_ && fit_picture(cell_, options_.columns, options_.rows,
                                 picture_->protocol() == GraphicsProtocol::sixel)
                         .valid();
}

FittedLayout TerminalDisplay::fitted_layout(const Screen& screen) const {
  if (!picture_) return {};
  const bool sixel = picture_->protocol() == GraphicsProtocol::sixel;
  const bool cells_hold_it = options_.columns >= needed_columns && options_.rows >= needed_rows;
  if (cells_hold_it) {
    // The graphics mode at a whole scale where that fills most of the area; text as
    // characters.
    if (!screen.graphics()) return {};
    const PictureLayout whole = picture_layout(screen);
    if (whole.scale > 0 && 4 * whole.scale * Screen::pixel_width >= 3 * needed_columns * cell_.width)
      return {};
  }
  // A sixel that reaches the last row scrolls the screen.
  const FittedLayout l = fit_picture(cell_, options_.columns, options_.rows, sixel);
  if (!l.valid()) return {};
  // Where the cells hold the screen, a picture smaller than them is no gain.
  if (cells_hold_it && l.width < whole_scale_width(screen)) return {};
  return l;
}

int TerminalDisplay::whole_scale_width(const Screen& screen) const {
  return picture_layout(screen).scale * Screen::pixel_width;
}

void TerminalDisplay::use_pictures(GraphicsProtocol protocol, CellSize cell, bool tmux,
                                   bool sixel_by_pixel, bool sixel_background) {
  leave_pictures_.clear();
  sixel_background_ = sixel_background && !sixel_by_pixel;
  if (protocol == GraphicsProtocol::cells) {
    picture_.reset();
    fitted_.reset();
    set_leave_bytes();
    return;
  }
  picture_.emplace(protocol, tmux, sixel_by_pixel);
  fitted_.emplace(protocol, tmux, sixel_by_pixel);
  cell_ = cell;
  // The kitty picture goes on every way out (the alternate screen takes sixels with it).
  if (protocol == GraphicsProtocol::kitty) leave_pictures_ = kitty_delete(tmux);
  set_leave_bytes();
}

PictureLayout TerminalDisplay::picture_layout(const Screen& screen) const {
  if (!picture_ || !screen.graphics() || options_.columns < needed_columns ||
      options_.rows < needed_rows)
    return {};
  // A sixel reaching the terminal's last row scrolls the screen.
  const bool area_at_bottom = (options_.rows - needed_rows) / 2 + needed_rows == options_.rows;
  return layout_picture(cell_, picture_->protocol() == GraphicsProtocol::sixel && area_at_bottom);
}

void TerminalDisplay::end_by_break() {
  // A terminating signal other than Ctrl+C ends the program by that signal once its
  // outputs are finished (see finish()).
  const int sig = session_->ending_signal();
  throw ProgramEnded{sig ? 128 + sig : 130};
}

void TerminalDisplay::hang_up() {
  input_gone_ = true;
  ::raise(SIGHUP);  // the session's handler gives back what it can and ends the program
  throw ProgramEnded{128 + SIGHUP};
}

void TerminalDisplay::draw(const Screen& screen) {
  const Units now = clock_.now();
  options_.blink_shown = clock_blink_phase(now).characters_on;
  next_blink_ = next_character_blink(now);
  std::string bytes = std::move(pending_);
  pending_.clear();
  const FittedLayout fitted = fitted_layout(screen);
  const PictureLayout layout = fitted.valid() ? PictureLayout{} : picture_layout(screen);
  const bool any_picture = fitted.valid() || layout.scale > 0;
  // The picture of the other kind goes first.
  if (fitted.valid() && picture_->shown()) {
    bytes += picture_->remove();
    if (picture_->protocol() == GraphicsProtocol::sixel) writer_.invalidate(), blank_.valid = false;
  }
  if (!fitted.valid() && fitted_ && fitted_->shown()) {
    bytes += fitted_->remove();
    if (picture_->protocol() == GraphicsProtocol::sixel) writer_.invalidate(), blank_.valid = false;
  }
  const int top = (options_.rows - needed_rows) / 2;
  const int left = (options_.columns - needed_columns) / 2;
  // The blank cells beneath the picture, as written last: nothing to write again.
  const bool blank_written = any_picture && blank_.valid && blank_.border == screen.border() &&
                             blank_.columns == options_.columns && blank_.rows == options_.rows;
  if (any_picture) {
    // Every cell is a blank in the border colour, the picture over the area's.
    blinking_ = false;
    if (!blank_written)
      frame_.reset(options_.columns, options_.rows,
                   TermCell{U' ', Colour{7}, Colour{static_cast<std::uint8_t>(screen.border() & 15)}});
    composed_.valid = false;
  } else {
    blank_.valid = false;
    // Only the cells changed since the last picture, where it was of the same kind.
    options_.unchanged_since.reset();
    if (composed_.valid && composed_.mode == screen.screen_mode() &&
        composed_.border == screen.border() && composed_.columns == options_.columns &&
        composed_.rows == options_.rows &&
        (composed_.blink_shown == options_.blink_shown || !blinking_))
      options_.unchanged_since = composed_.changes;
    blinking_ = composer_.compose(screen, options_, frame_);
    composed_ = {usable_size(options_.columns, options_.rows), screen.change_count(),
                 screen.screen_mode(), screen.border(), options_.columns, options_.rows,
                 options_.blink_shown};
    if (picture_ && picture_->shown()) {
      bytes += picture_->remove();
      if (picture_->protocol() == GraphicsProtocol::sixel) writer_.invalidate();
    }
  }
  if (!blank_written) bytes += writer_.update(frame_);
  if (any_picture) {
    // The blanks beneath show the border colour; where it is the very colour of the
    // picture's border pixels, those need not be sent.
    const Colour border{border_number(screen)};
    const bool unset = sixel_background_ && shown_colour(border, depth_) == sixel_colour(border.rgb());
    picture_->leave_border_unset(unset);
    fitted_->leave_border_unset(unset);
  }
  if (fitted.valid()) {
    blank_ = {true, screen.border(), options_.columns, options_.rows};
    const std::string picture = fitted_->update(screen, clock_blink_phase(now), fitted);
    blinking_ = fitted_->blinking();
    if (!picture.empty()) {
      bytes += picture;
      writer_.forget_cursor();
    }
  }
  if (layout.scale > 0) {
    blank_ = {true, screen.border(), options_.columns, options_.rows};
    const std::string picture = picture_->update(screen, layout, left, top);
    if (!picture.empty()) {
      bytes += picture;
      writer_.forget_cursor();
    }
  }
  if (!bytes.empty()) write_out(bytes);
  if (session_->stopped()) end_by_break();  // asked to stop while the terminal took nothing
}

void TerminalDisplay::write_out(const std::string& bytes) {
  if (noting_steps_) step_bytes_ += bytes;
  if (!session_->write(bytes)) hang_up();
}

// (Not before the display is set up by the terminal's answers: it may show pictures.)
bool TerminalDisplay::replays_steps() const {
  return !unsettled_ && !finished_ && !picture_ && !input_gone_;
}

void TerminalDisplay::note_step(std::int64_t due, int cycle) {
  if (!noting_steps_) {
    noting_steps_ = true;
    step_bytes_.clear();
  }
  if (!steps_.empty() && steps_.back().due == due) {
    steps_.back().bytes += step_bytes_;
    steps_.back().shown = writer_.shown();
  } else {
    steps_.push_back({due, std::move(step_bytes_), writer_.shown()});
  }
  step_bytes_.clear();
  while (cycle > 0 && steps_.size() > 2 * static_cast<std::size_t>(cycle) + 1) steps_.pop_front();
}

void TerminalDisplay::forget_steps() {
  steps_.clear();
  step_bytes_.clear();
  noting_steps_ = false;
}

std::int64_t TerminalDisplay::replay_steps(Units first, Units interval, int cycle) {
  const auto n = static_cast<std::size_t>(cycle);
  if (!replays_steps() || cycle <= 0 || interval <= 0 || steps_.size() != 2 * n + 1) return 0;
  // Nothing else may be due: no blinking, no bell, no keys or input half read, and the
  // terminal shows the screen in cells.
  if (blinking_ || !bells_.empty() || !pending_.empty() || !keys_.empty() || in_paste_ ||
      decoder_.pending_deadline() || !usable_size(options_.columns, options_.rows))
    return 0;
  // The last cycle wrote what the one before it wrote and left the terminal as that one
  // did: its steps can follow themselves.
  for (std::size_t k = 1; k <= n; ++k)
    if (steps_[k].bytes != steps_[k + n].bytes) return 0;
  if (!(steps_[n].shown == steps_[2 * n].shown)) return 0;
  const auto step = [&](std::int64_t k) -> const Step& {
    return steps_[n + 1 + static_cast<std::size_t>(k % cycle)];
  };
  std::int64_t done = 0;
  // The steps whose time has come, in order.
  const auto write_due = [&] {
    for (const Units now = clock_.now(); first + done * interval <= now; ++done) {
      if (step(done).bytes.empty()) continue;
      if (!session_->write(step(done).bytes)) hang_up();
      if (session_->stopped()) end_by_break();
    }
  };
  for (;;) {
    write_due();
    // Asleep until the next step that writes something, or anything else.
    std::optional<Units> next;
    for (std::int64_t k = done; k < done + cycle && !next; ++k)
      if (!step(k).bytes.empty()) next = first + k * interval;
    pollfd fds[2] = {{session_->wake_descriptor(), POLLIN, 0}, {session_->input(), POLLIN, 0}};
    const timespec timeout = next ? time_left(clock_.time_of(*next)) : timespec{};
    const int ready = ::ppoll(fds, 2, next ? &timeout : nullptr, nullptr);
    if (ready > 0 && fds[0].revents) session_->note_woken();
    if (ready != 0) break;  // input, a signal or a stop request: for idle() to take
  }
  write_due();
  if (done > 0) {
    // The terminal shows the last step written; the next picture is composed whole and
    // written where it differs.
    writer_.restore(step(done - 1).shown);
    composed_.valid = false;
  }
  return done;
}

bool TerminalDisplay::look_at_signals() {
  const TerminalSession::Signals s = session_->take_signals();
  const bool redraw = s.resized || s.continued;
  if (redraw) {
    update_size();
    // Given back on the suspend: asked for again.
    if (s.continued) ask_to_grow();
    if (picture_) {
      pending_ += picture_->remove();
      picture_->invalidate();
      pending_ += fitted_->remove();
      fitted_->invalidate();
    }
    writer_.invalidate();
    composed_.valid = false;
    blank_.valid = false;
  }
  if (session_->interrupted()) end_by_break();
  return redraw;
}

void TerminalDisplay::take_inputs(std::vector<TerminalInput> inputs) {
  for (TerminalInput& input : inputs) {
    switch (input.kind) {
      case TerminalInput::Kind::key:
        // More than any queue takes is dropped here already (a paste of megabytes).
        if (keys_.size() < KeyQueue::largest_capacity) keys_.push_back(std::move(input));
        break;
      case TerminalInput::Kind::paste_start:
      case TerminalInput::Kind::paste_end: keys_.push_back(std::move(input)); break;
      case TerminalInput::Kind::interrupt: session_->note_interrupt(); break;
      case TerminalInput::Kind::suspend: ::kill(0, SIGTSTP); break;
      case TerminalInput::Kind::quit: ::raise(SIGQUIT); break;
      default: break;  // a late answer to the start-up queries
    }
  }
}

void TerminalDisplay::read_input() {
  if (input_gone_) return;
  // A wait has just found no input: the terminal is not asked again so soon (what comes
  // meanwhile wakes the next wait at once).
  const bool just_quiet = input_quiet_at_ && SteadyClock::now() - *input_quiet_at_ < quiet_input_window;
  for (; !just_quiet;) {
    pollfd p{session_->input(), POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      if (!(p.revents & POLLIN)) hang_up();  // the terminal has hung up
    }
    char buffer[4096];
    const ssize_t n = ::read(session_->input(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Nothing to read although the terminal reported a hang-up, or a failing read: the
    // terminal has gone away. (A zero read alone is normal: reads do not wait.)
    if (n == 0 && (p.revents & (POLLHUP | POLLERR))) hang_up();
    if (n < 0 && errno == EIO) hang_up();
    if (n <= 0) break;
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), SteadyClock::now());
    take_inputs(decoder_.take());
    if (static_cast<std::size_t>(n) < sizeof buffer) break;
  }
  decoder_.expire(SteadyClock::now());
  take_inputs(decoder_.take());
}

void TerminalDisplay::deliver_keys(KeyQueue& keys) {
  // While only the notice shows, typed keys would act unseen: they are not taken.
  if (!shows_screen()) keys_.clear();
  // Keys beyond what the queue holds are dropped (the PC's 15 keys of type-ahead), and
  // a paste that does not fit is dropped from there to its end.
  for (; !keys_.empty(); keys_.pop_front()) {
    TerminalInput& input = keys_.front();
    if (input.kind == TerminalInput::Kind::paste_start) {
      in_paste_ = true;
      dropping_paste_ = false;
    } else if (input.kind == TerminalInput::Kind::paste_end) {
      in_paste_ = dropping_paste_ = false;
    } else if (!dropping_paste_ && !keys.push(std::move(input.key)) && in_paste_) {
      dropping_paste_ = true;
    }
  }
}

void TerminalDisplay::ring_due_bells() {
  if (bells_.empty()) return;
  const Units now = clock_.now();
  const auto due = std::remove_if(bells_.begin(), bells_.end(), [now](Units t) { return t <= now; });
  if (due == bells_.end()) return;
  bells_.erase(due, bells_.end());
  write_out("\a");
  if (session_->stopped()) end_by_break();
}

void TerminalDisplay::present(const Screen& screen) {
  if (finished_) return;
  settle();
  // After a resize too the one picture below is all that is drawn.
  look_at_signals();
  ring_due_bells();
  draw(screen);
}

void TerminalDisplay::gather_keys(const Screen& screen, KeyQueue& keys) {
  if (finished_) return;
  settle();
  if (look_at_signals()) draw(screen);
  read_input();
  if (session_->interrupted()) end_by_break();
  deliver_keys(keys);
}

void TerminalDisplay::idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
                           bool wake_on_key) {
  if (finished_) return;
  settle();
  for (;;) {
    if (look_at_signals()) draw(screen);
    read_input();
    if (session_->interrupted()) end_by_break();
    deliver_keys(keys);
    if (wake_on_key && !keys.empty()) return;
    ring_due_bells();
    const Units now = clock_.now();
    if (deadline && now >= *deadline) return;
    if (blinking_ && now >= next_blink_) {
      draw(screen);
      continue;
    }

    // Sleep in the OS until input, a signal, or the earliest moment something is due.
    std::optional<SteadyClock::time_point> wake;
    const auto consider = [&wake](SteadyClock::time_point t) {
      if (!wake || t < *wake) wake = t;
    };
    if (deadline) consider(clock_.time_of(*deadline));
    if (blinking_) consider(clock_.time_of(next_blink_));
    if (const auto pending = decoder_.pending_deadline()) consider(*pending);
    for (Units t : bells_) consider(clock_.time_of(t));

    pollfd fds[2] = {{session_->wake_descriptor(), POLLIN, 0}, {session_->input(), POLLIN, 0}};
    const nfds_t count = input_gone_ ? 1 : 2;
    const timespec timeout = wake ? time_left(*wake) : timespec{};
    const int ready = ::ppoll(fds, count, wake ? &timeout : nullptr, nullptr);
    if (ready > 0 && fds[0].revents) session_->note_woken();
    // Input seen empty by this wait (not after an interruption by a signal).
    input_quiet_at_.reset();
    if (ready >= 0 && count == 2 && fds[1].revents == 0) input_quiet_at_ = SteadyClock::now();
  }
}

void TerminalDisplay::finish(const Screen& screen, int status) {
  (void)status;
  if (finished_) return;
  settle();
  finished_ = true;
  // The size the terminal had goes back after the text that stays (so that it stands
  // from the top row as on the screen).
  std::string size_back;
  if (grown_) {
    size_back = "\x1B[8;" + std::to_string(grown_from_rows_) + ';' + std::to_string(grown_from_columns_) + 't';
    grown_ = false;
    set_leave_bytes();
  }
  session_->close();
  // What the program left on its screen stays on the normal screen, like the output of
  // any command (plain line feeds: the terminal has its output processing back), as it
  // stood on the PC: from the top row, the earlier output moved up into the terminal's
  // scrollback by line feeds on its last row, and the shell's prompt where the
  // program's cursor was.
  const std::string text = standing_text(screen, writer_.charset());
  if (!text.empty()) {
    std::string out = "\x1B[" + std::to_string(options_.rows) + "H";
    out.append(static_cast<std::size_t>(options_.rows), '\n');
    out += "\x1B[H";
    session_->write(out + text);
  }
  if (!size_back.empty()) session_->write(size_back);
  session_->end_by_signal();
}

namespace {

// The second bell of a low tone sequence comes this long after the first.
constexpr Units second_bell_after = static_cast<Units>(units_per_second / 4);
// A sequence shorter than this (the click of an accepted key) rings nothing.
constexpr Units shortest_rung = units_per_tick;

// Tones beyond hearing are the programs' pauses.
bool audible(const Tone& tone) { return tone.frequency >= 20 && tone.frequency <= 20000; }

}  // namespace

void TerminalDisplay::Bell::tone(const Tone& tone) {
  if (!enabled_) return;
  display_.settle();
  if (tone.beep) {
    display_.bells_.push_back(tone.start);
    in_sequence_ = false;
  } else if (audible(tone)) {
    // Without audio each tone sequence is heard as the bell: once as it starts, a low
    // one a second time a quarter second on, where it lasts so long.
    if (!in_sequence_ || tone.start > sequence_end_) {
      in_sequence_ = true;
      sequence_start_ = tone.start;
      low_ = tone.frequency < beep_hz;
      first_rung_ = second_rung_ = false;
    }
    sequence_end_ = tone.start + tone.duration;
    if (!first_rung_ && sequence_end_ >= sequence_start_ + shortest_rung) {
      first_rung_ = true;
      display_.bells_.push_back(sequence_start_);
    }
    if (low_ && !second_rung_ && sequence_end_ > sequence_start_ + second_bell_after) {
      second_rung_ = true;
      display_.bells_.push_back(sequence_start_ + second_bell_after);
    }
  }
  display_.ring_due_bells();
}

void TerminalDisplay::Bell::stop(Units at) {
  std::erase_if(display_.bells_, std::bind_front(std::less_equal<>{}, at));  // at <= t
  if (in_sequence_ && sequence_end_ > at) sequence_end_ = at;
}

void TerminalDisplay::Bell::finish(Units at) { stop(at); }

}  // namespace pccon::terminal

namespace pccon {

namespace {

// The entry read for the check before the display is chosen, kept for the display: it
// is read once.
std::optional<std::pair<std::string, terminal::TermInfo>> checked_entry;

terminal::TermInfo usable_terminfo(const std::string& term) {
  if (!checked_entry || checked_entry->first != term) checked_entry.emplace(term, terminal::read_terminfo(term));
  const terminal::TermInfo& info = checked_entry->second;
  if (term == "dumb" || !info.cursor_addressing)
    throw DisplayUnavailable("the terminal (TERM=" + (term.empty() ? std::string("unset") : term) +
                             ") cannot place the cursor; the program needs a full-screen terminal "
                             "such as xterm");
  if (!info.ansi_sequences)
    throw DisplayUnavailable("the terminal (TERM=" + term +
                             ") does not take ANSI sequences; the program needs a full-screen "
                             "terminal such as xterm");
  return info;
}

}  // namespace

void check_terminal_usable() { usable_terminfo(terminal::environment("TERM")); }

OpenedDisplay make_terminal_display(const RealClock& clock, const Settings& settings) {
  using namespace terminal;
  TerminalChoices choices;
  choices.colours = settings.colours;
  choices.blocks = settings.blocks;
  choices.graphics = settings.graphics;
  choices.term = environment("TERM");
  choices.colorterm = environment("COLORTERM");
  choices.no_color = !environment("NO_COLOR").empty();
  choices.info = usable_terminfo(choices.term);
  choices.clues = {choices.term, environment("TMUX"), environment("STY"), environment("MLTERM"), ""};
  // What the environment tells of the terminal decides what it is asked; its answer to
  // XTVERSION then completes its identity.
  const TerminalIdentity told = identify_terminal(choices.clues);
  const bool with_capabilities = !told.shows_unknown_strings();
  // The pictures' questions where a picture may be shown.
  const bool with_graphics =
      with_capabilities && settings.graphics != GraphicsChoice::cells &&
      !(settings.graphics == GraphicsChoice::automatic && told.inside_multiplexer());
  errno = 0;
  auto session = TerminalSession::open(STDIN_FILENO, STDOUT_FILENO,
                                       probe_queries(with_capabilities, with_graphics));
  if (!session)
    throw DisplayUnavailable(std::string("the terminal display could not be opened: ") +
                             (errno ? std::strerror(errno) : "it is in use"));
  choices.asked_at = std::chrono::steady_clock::now();
  // While the answers are on their way: the locale's character set, what the terminal
  // shows and sends.
  choices.charset = Charset(Charset::locale_codeset(), choices.info.line_drawing);
  KeyDecoder decoder;
  decoder.set_charset(choices.charset);
  // Until the terminal has told how it sends Alt, a meta character is a character.
  decoder.set_meta_characters(false);
  auto display = std::make_unique<TerminalDisplay>(clock, std::move(session), std::move(decoder),
                                                   std::move(choices), settings.sound);
  SoundSink* bell = display->bell();
  return {std::move(display), bell};
}

}  // namespace pccon
