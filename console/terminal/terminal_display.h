// The terminal display: shows the console's screen in the terminal on standard input
// and output and brings in its keys. It changes nothing of what a program does.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "terminal/compose.h"
#include "terminal/fitted_picture.h"
#include "terminal/frame.h"
#include "core/display.h"
#include "terminal/key_decoder.h"
#include "terminal/picture.h"
#include "terminal/probe.h"
#include "core/sound_sink.h"
#include "terminal/terminal_session.h"

namespace pccon::terminal {

// What the display is set up from once the terminal has answered its start-up queries:
// the settings and what the environment and the terminfo entry tell.
struct TerminalChoices {
  ColourChoice colours = ColourChoice::automatic;
  BlockChoice blocks = BlockChoice::automatic;
  GraphicsChoice graphics = GraphicsChoice::automatic;
  std::string colorterm, term;  // COLORTERM, TERM
  bool no_color = false;        // NO_COLOR is set and not empty
  TermInfo info;
  TerminalClues clues;          // without the version, which the answers bring
  Charset charset;              // the locale's
  // When the queries went out (the answers are waited for until the patience after it).
  std::chrono::steady_clock::time_point asked_at;
};

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(const RealClock& clock, std::unique_ptr<TerminalSession> session,
                  const TerminalTraits& traits, KeyDecoder decoder,
                  std::vector<TerminalInput> typed, bool bell);
  // On a session whose start-up queries are on their way: the answers are read, and the
  // display set up by them (traits and pictures), where it is first used (the first
  // screen shown, keys asked for, the end), so that the program starts meanwhile.
  TerminalDisplay(const RealClock& clock, std::unique_ptr<TerminalSession> session,
                  KeyDecoder decoder, TerminalChoices choices, bool bell);
  ~TerminalDisplay() override;

  void present(const Screen& screen) override;
  void gather_keys(const Screen& screen, KeyQueue& keys) override;
  void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
            bool wake_on_key) override;
  void finish(const Screen& screen, int status) override;
  bool replays_steps() const override;
  void note_step(std::int64_t due, int cycle) override;
  void forget_steps() override;
  std::int64_t replay_steps(Units first, Units interval, int cycle) override;

  // Rings the terminal's bell for the beep, and once for each other tone sequence
  // (twice for a low one) of a tick or longer: the sound where no audio device plays.
  SoundSink* bell() { return &bell_; }

  // Shows the graphics mode as a picture by `protocol` (cells: block characters), a cell
  // being `cell` pixels until the terminal tells another size; `tmux`: through tmux.
  // `sixel_by_pixel`: the terminal layers a sixel's pixels (TerminalIdentity), so a
  // sixel need not cover the cells it touches whole.
  // `sixel_background`: where a sixel leaves pixels unset the terminal shows the cells'
  // background (TerminalIdentity), so the border's pixels need not be sent where the
  // cells beneath show that colour exactly.
  void use_pictures(GraphicsProtocol protocol, CellSize cell, bool tmux, bool sixel_by_pixel = false,
                    bool sixel_background = false);

 private:
  class Bell final : public SoundSink {
   public:
    Bell(TerminalDisplay& display, bool enabled) : display_(display), enabled_(enabled) {}
    void tone(const Tone& tone) override;
    void stop(Units at) override;
    void finish(Units at) override;

   private:
    TerminalDisplay& display_;
    bool enabled_;
    // The tone sequence sounding (tones one after the other without a gap): it rings
    // once, a low one (starting below the beep's pitch: the trainer's "wrong") twice.
    bool in_sequence_ = false;
    Units sequence_start_ = 0, sequence_end_ = 0;
    bool low_ = false, first_rung_ = false, second_rung_ = false;
  };

  // Sets the display up from what it was told at the start.
  void configure(const TerminalTraits& traits, std::vector<TerminalInput> typed);
  // Reads the answers to the start-up queries, where they are awaited, and sets the
  // display up by them.
  void settle();
  void draw(const Screen& screen);
  // Takes the signals that came: after a resize or a resume everything is drawn anew
  // (true: the caller draws the screen). Ends the program after Ctrl+C.
  bool look_at_signals();
  void read_input();
  void take_inputs(std::vector<TerminalInput> inputs);
  void deliver_keys(KeyQueue& keys);
  void ring_due_bells();
  void update_size();
  // The screen shows (in cells, or as a picture): keys typed are taken.
  bool shows_screen() const;
  // Where the picture goes now; scale 0 when the cells show the graphics mode.
  PictureLayout picture_layout(const Screen& screen) const;
  // Where the whole screen goes as a picture scaled to fit: where the cells cannot hold
  // the screen, or the graphics mode's whole-scale picture would be small. Invalid: not.
  FittedLayout fitted_layout(const Screen& screen) const;
  int whole_scale_width(const Screen& screen) const;
  [[noreturn]] void end_by_break();
  // The terminal has gone away (end of input, or output that fails): end as a hang-up.
  [[noreturn]] void hang_up();

  const RealClock& clock_;
  std::unique_ptr<TerminalSession> session_;
  std::optional<TerminalChoices> unsettled_;  // the answers are awaited
  KeyDecoder decoder_;
  FrameWriter writer_;
  Frame frame_;
  ComposeOptions options_;
  Composer composer_;              // which rows fewer than 25 leave out
  // Decoded, not yet in the key queue: keys and the bounds of pastes.
  std::deque<TerminalInput> keys_;
  bool in_paste_ = false;          // delivering the keys of a paste
  bool dropping_paste_ = false;    // the queue was full in it: the rest is dropped
  bool blinking_ = false;          // blinking characters are on the screen
  // What frame_ was composed from last, so that the next composition can take only the
  // cells changed since.
  struct Composed {
    bool valid = false;
    std::uint64_t changes = 0;
    ScreenMode mode;
    int border = -1;
    int columns = 0, rows = 0;
    bool blink_shown = true;
  } composed_;
  // The blank cells beneath a picture, as frame_ holds them and the terminal shows them.
  struct Blank {
    bool valid = false;
    int border = -1;
    int columns = 0, rows = 0;
  } blank_;
  Units next_blink_ = 0;           // when their phase changes next
  std::vector<Units> bells_;       // when the bell is to ring
  bool input_gone_ = false;        // the terminal hung up
  // When the last wait found no input (then read_input does not ask again at once).
  std::optional<std::chrono::steady_clock::time_point> input_quiet_at_;
  bool finished_ = false;
  Bell bell_;
  std::optional<PictureWriter> picture_;  // the graphics mode as a picture
  std::optional<FittedPictureWriter> fitted_;  // the whole screen as a picture
  CellSize cell_;
  ColourDepth depth_ = ColourDepth::ansi16;
  bool sixel_background_ = false;  // see use_pictures
  std::string pending_;  // bytes to go out before the next frame
  // The steps of a repeating cycle (see Display::note_step): what was written for each,
  // and what the terminal showed after it.
  struct Step {
    std::int64_t due = 0;
    std::string bytes;
    FrameWriter::Shown shown;
  };
  std::deque<Step> steps_;
  bool noting_steps_ = false;
  std::string step_bytes_;  // written since the last step noted
  // Writes to the terminal (noted for the step); hangs up where it has gone.
  void write_out(const std::string& bytes);
  // The size the terminal had before the display asked it to grow, to be given back
  // at the end where it grew as asked; 0: nothing to give back.
  int grown_from_columns_ = 0, grown_from_rows_ = 0;
  bool grown_ = false;         // the terminal has the size asked for
  std::string leave_pictures_;  // what the pictures need on every way out
  void ask_to_grow();
  void set_leave_bytes();
};

}  // namespace pccon::terminal
