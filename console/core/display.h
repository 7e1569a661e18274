// What a display (headless, terminal, window) is to the console core: it shows a screen,
// fills the key queue and sleeps. It is given only those and changes no program behaviour.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/errors.h"
#include "core/keys.h"

namespace pccon {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // Shows `screen` now. Called before every wait and soon after writes.
  virtual void present(const Screen& screen) = 0;
  // False for a display whose present() does nothing (the headless one writes its
  // snapshots when a script asks): it is then not called for it at all.
  virtual bool presents() const { return true; }
  // The program asks for a key and none is queued: brings in what input there is,
  // without waiting, into `keys`. `screen` is what the program shows meanwhile.
  virtual void gather_keys(const Screen& screen, KeyQueue& keys) = 0;
  // Sleeps until the clock reaches `deadline` (none: no deadline) or, when `wake_on_key`,
  // until a key has been queued in `keys`. May return early; the caller checks again.
  virtual void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
                    bool wake_on_key) = 0;
  // The moment before which no key and no other input can come, where the display knows
  // one (a running wait of a key script); none where it cannot tell.
  virtual std::optional<Units> quiet_until() { return std::nullopt; }
  // A program that waits for a key while its timer event goes through the same cycle of
  // `cycle` steps over and over (see Console): a display that can show such steps again
  // by itself, from what it showed for them (the terminal: the bytes it wrote), spares
  // the program every step until something else comes.
  virtual bool replays_steps() const { return false; }
  // A step has been shown; `due` is the tick of the timer's next event. The display
  // keeps what it showed for the last two cycles of steps noted one after the other.
  virtual void note_step(std::int64_t due, int cycle) {
    (void)due;
    (void)cycle;
  }
  // The steps noted so far are no cycle to show again.
  virtual void forget_steps() {}
  // The last two cycles of `cycle` steps noted have left everything as it was, as far as
  // the program goes: the display shows the next steps as it showed those of the last
  // cycle, the first at `first` and one every `interval`, until anything else comes (a
  // key, a signal, a stop request: left for gather_keys() and idle() to take). Returns
  // how many steps it has shown by then, counting those that showed nothing new; 0
  // where it cannot show them (it then has shown nothing).
  virtual std::int64_t replay_steps(Units first, Units interval, int cycle) {
    (void)first;
    (void)interval;
    (void)cycle;
    return 0;
  }
  // Why the program failed, in words, before finish() (the report on the screen gives
  // only the error's number): a display whose standard error nobody may see (a window
  // started from a desktop menu) shows it as well.
  virtual void explain_failure(const std::string& reason) { (void)reason; }
  // The program has ended with `status`; `screen` is as the end left it.
  virtual void finish(const Screen& screen, int status) {
    (void)screen;
    (void)status;
  }
};

// For displays that gather typed keys on their own (the window, the browser): moves them to
// the queue in order; a break typed meanwhile (Ctrl+Break, the window closed) then ends the
// program with status 130.
inline void deliver_typed(std::deque<Key>& typed, bool& break_requested, KeyQueue& keys) {
  while (!typed.empty()) {
    keys.push(std::move(typed.front()));
    typed.pop_front();
  }
  if (break_requested) {
    break_requested = false;
    throw ProgramEnded{130};
  }
}

}  // namespace pccon
