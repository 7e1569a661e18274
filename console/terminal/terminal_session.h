// Taking the terminal and giving it back: raw input, the alternate screen, autowrap
// off, bracketed paste, the kitty keyboard protocol where offered; one restore that is
// safe to call twice and from signal handlers; suspend and resume; a self-pipe that
// wakes the display when a signal came.
#pragma once

#include <memory>
#include <string_view>

namespace pccon::terminal {

class TerminalSession {
 public:
  // Takes the terminal on the two descriptors. Null when they are no terminal or another
  // session holds it (there is one terminal per process). `questions` go out in the same
  // write as the sequence that takes the terminal, once its input is raw (so that the
  // answers are not echoed): the start-up queries, whose answers are then on their way
  // while the program starts.
  static std::unique_ptr<TerminalSession> open(int in_fd, int out_fd,
                                               std::string_view questions = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Switches the kitty keyboard protocol's disambiguation on (flags 1) until the end.
  void push_kitty_keys();
  // Gives the terminal back for good and removes the signal handlers. Idempotent.
  void close();

  int input() const { return in_fd_; }
  int output() const { return out_fd_; }
  // Readable when a signal has come that the display must look at.
  int wake_descriptor() const;

  struct Signals {
    bool resized = false;    // SIGWINCH
    bool continued = false;  // resumed after a suspend: redraw everything
  };
  // What came since the last call; empties the self-pipe where a signal has written to it
  // (or note_woken() said it is readable).
  Signals take_signals();
  // A wait found the self-pipe readable: the next take_signals() empties it.
  void note_woken();
  // Ctrl+C (SIGINT) or another terminating signal has come: the program is to end, as by
  // the break key or by that signal (ending_signal()).
  bool interrupted() const;
  // The terminating signal other than Ctrl+C that has come, 0 for none.
  int ending_signal() const;
  // After the program has finished its outputs: gives the terminal back and ends the
  // process by the terminating signal that came (nothing when none came).
  void end_by_signal();
  // The same, for a Ctrl+C that came as a key sequence.
  void note_interrupt();

  // Writes all of `bytes` (a frame: one write call where the terminal takes it whole);
  // after close() too, for what is to stay on the normal screen. False when the
  // terminal took them not (it has gone away). A terminal that takes nothing for a while
  // is waited for, with the signals let through, until a stop request comes: then the
  // rest is given up and stopped() is true.
  bool write(std::string_view bytes) const;
  // A stop request came while the terminal took no bytes: nothing more is waited for.
  bool stopped() const;
  // Size in columns and rows; 0 where unknown.
  void size(int& columns, int& rows) const;
  // Size of the text area in pixels as the pty knows it; 0 where unknown.
  void pixel_size(int& width, int& height) const;
  // Bytes to write whenever the terminal is given back, before leaving the alternate
  // screen (such as the deletion of pictures); at most 127 bytes.
  void write_on_leave(std::string_view bytes);

 private:
  TerminalSession(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  static bool ready_to_write(int fd);
  int in_fd_;
  int out_fd_;
  bool closed_ = false;
  mutable bool stalled_ = false;  // the last write found the terminal taking nothing
};

}  // namespace pccon::terminal
