/*
 * Runs a program on a pseudo-terminal and feeds what it writes to libvterm, so that a test can
 * examine the resulting screen. Output moves on only while a waiting method runs: pump(),
 * wait_until() and wait_exit() all read through read_once(), and the cell and cursor queries show
 * the state after the last read. read_once() keeps the raw bytes, follows the kitty protocol's
 * stack in them and then hands them to the parser. The parser's callbacks record bells, modes and
 * resize requests in Impl and send the terminal's replies back to the program.
 */
#include "testkit/vterm_harness.h"

#include "core/cp437.h"
#include "testkit/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pccon::testing {

// 0xAA5500 gives r = 0xAA, g = 0x55 (0xAA55 cut to its low byte) and b = 0. The index stays -1,
// which does no harm in comparisons because CellColour's == looks at the three channels only.
CellColour rgb(std::uint32_t hex) {
  CellColour c;
  c.r = static_cast<std::uint8_t>(hex >> 16);
  c.g = static_cast<std::uint8_t>(hex >> 8);
  c.b = static_cast<std::uint8_t>(hex);
  return c;
}

// libvterm's callbacks get a raw pointer to this object as their user data, so it must stay at one
// address as long as the emulator lives; TerminalRun holds it by unique_ptr.
struct TerminalRun::Impl {
  TerminalRunOptions options;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::unique_ptr<PtyChild> child;  // the slave end is kept: the terminal outlives the program
  int master = -1;
  int slave = -1;
  // Empty until the program has ended and reap() has collected it.
  std::optional<int> status;
  termios before{};
  std::string output;
  std::string errors;
  bool cursor_visible = true;
  bool alternate = false;
  bool title = false;
  int bells = 0;
  // The last element holds the flags in force; an empty stack counts as flags 0.
  std::vector<int> kitty_stack;
  std::vector<std::string> resize_requests;
  std::size_t scanned = 0;  // how far output was searched for the kitty protocol's push and pop

  // libvterm drops CSI < u unseen, so the kitty protocol's stack is followed in the bytes.
  void follow_kitty_stack() {
    for (;;) {
      const std::size_t at = output.find("\x1b[", scanned);
      if (at == std::string::npos) {
        // An escape character may be the last byte so far, with its bracket still to come, so the
        // last two bytes are searched again. Nothing is counted twice, because no sequence start
        // was found in them.
        scanned = output.size() > 2 ? output.size() - 2 : 0;
        return;
      }
      std::size_t end = at + 2;
      // Bytes from 0x20 to 0x3F are parameters and intermediates; the first byte outside that
      // range ends the sequence. In ESC [ > 1 u, with at = 0, end stops at 4.
      while (end < output.size() && static_cast<unsigned char>(output[end]) >= 0x20 &&
             static_cast<unsigned char>(output[end]) < 0x40)
        ++end;
      if (end >= output.size()) {
        scanned = at;  // incomplete: look again when more has come
        return;
      }
      scanned = end + 1;
      // Requiring a byte between the bracket and the u skips a plain CSI u. It also guarantees
      // that the lead exists and that the length end - at - 3 below cannot drop under zero.
      if (output[end] != 'u' || end == at + 2 || !options.offer_kitty) continue;
      const char lead = output[at + 2];
      const std::string number = output.substr(at + 3, end - at - 3);
      // A missing number becomes -1, which then means flags 0 for a push and one entry for a pop.
      // CSI > 1 u pushes 1, CSI < u pops one entry and CSI < 2 u pops two; popping stops quietly
      // at an empty stack.
      const long n = number.empty() ? -1 : std::strtol(number.c_str(), nullptr, 10);
      if (lead == '>') kitty_stack.push_back(static_cast<int>(n < 0 ? 0 : n));
      if (lead == '<')
        for (long k = n < 0 ? 1 : n; k > 0 && !kitty_stack.empty(); --k) kitty_stack.pop_back();
    }
  }

  static int on_property(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate = value->boolean;
    if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) self->title = true;
    return 1;
  }
  static int on_bell(void* user) {
    ++static_cast<Impl*>(user)->bells;
    return 1;
  }
  static void on_output(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Impl*>(user);
    // There is no child yet while the constructor feeds shown_before, so replies to queries in
    // that text are dropped here.
    if (self->options.answer_queries && self->child) self->child->send(std::string_view(bytes, length));
  }
  // Sequences libvterm does not know: the kitty keyboard protocol, the resize request.
  static int on_unknown_csi(const char* leader, const long args[], int count, const char*,
                            char command, void* user) {
    auto* self = static_cast<Impl*>(user);
    const std::string lead = leader ? leader : "";
    // Gives parameter k without libvterm's marker bit, or `missing` when it was left out or lies
    // beyond the count.
    const auto arg = [&](int k, long missing) {
      return k < count && !CSI_ARG_IS_MISSING(args[k]) ? CSI_ARG(args[k]) : missing;
    };
    if (command == 'u' && self->options.offer_kitty) {
      if (lead == "?" && self->options.answer_queries) {
        const int flags = self->kitty_stack.empty() ? 0 : self->kitty_stack.back();
        self->child->send("\x1b[?" + std::to_string(flags) + "u");
      }
      return 1;  // push and pop: see follow_kitty_stack()
    }
    if (command == 'q' && lead == ">") {
      // With an empty version the request is swallowed without a reply.
      if (!self->options.version.empty() && self->options.answer_queries)
        self->child->send("\x1bP>|" + self->options.version + "\x1b\\");
      return 1;
    }
    if (command == 't' && lead.empty() && arg(0, 0) == 8) {
      // The request names rows before columns, while resize() takes columns first: CSI 8 ; 43 ; 80
      // t is recorded as "43;80" and, with obey_resize, calls resize(80, 43). A left-out size
      // counts as 0, which is recorded but not obeyed.
      const long rows = arg(1, 0), columns = arg(2, 0);
      self->resize_requests.push_back(std::to_string(rows) + ";" + std::to_string(columns));
      if (self->options.obey_resize && rows > 0 && columns > 0) self->resize(static_cast<int>(columns), static_cast<int>(rows));
      return 1;
    }
    // Zero tells libvterm that the sequence was not handled.
    return 0;
  }

  // The emulator changes size before the program is told, so whatever the program draws in answer
  // to the signal meets a screen of the new size.
  void resize(int columns, int rows) {
    vterm_set_size(vt, rows, columns);
    vterm_screen_flush_damage(screen);
    child->resize(columns, rows);  // the program gets SIGWINCH
  }

  // Reads what is there within `wait_ms`; true when anything came.
  bool read_once(int wait_ms) {
    const int error_pipe = child->error_pipe();
    // Without an error pipe only the first entry is polled.
    pollfd fds[2] = {{master, POLLIN, 0}, {error_pipe, POLLIN, 0}};
    const int ready = ::poll(fds, error_pipe >= 0 ? 2 : 1, wait_ms);
    if (ready <= 0) return false;
    bool got = false;
    char buffer[8192];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
        // The stack must be up to date before the parser sees these bytes, because a query among
        // them is answered from its top.
        follow_kitty_stack();
        if (options.utf8) {
          vterm_input_write(vt, buffer, static_cast<std::size_t>(n));
        } else {
          // A terminal of one byte a character, Latin-1: each byte is its character
          // (libvterm, which reads the bytes from 0xA0 otherwise, is given it in UTF-8).
          std::string text;
          for (ssize_t k = 0; k < n; ++k) {
            const auto byte = static_cast<unsigned char>(buffer[k]);
            // 0xE4 becomes the two bytes C3 A4. Escape sequences lie below 0xA0 and reach the
            // parser unchanged.
            if (byte >= 0xA0) pccon::append_utf8(text, byte);
            else text += static_cast<char>(byte);
          }
          vterm_input_write(vt, text.data(), text.size());
        }
        vterm_screen_flush_damage(screen);
        got = true;
      }
    }
    // A hang-up counts too: what is left in the pipe is read first, then a read without data
    // closes it. Left open, a finished pipe would make each later poll return at once.
    if (error_pipe >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = ::read(error_pipe, buffer, sizeof buffer);
      if (n > 0) {
        errors.append(buffer, static_cast<std::size_t>(n));
        got = true;
      } else {
        child->close_error_pipe();
      }
    }
    return got;
  }

  // Once the status is known it is kept, so a second wait_exit() gives the same answer and the
  // child is not reaped again.
  void reap(bool block) {
    if (status) return;
    if (const auto ended = child->reap(block)) status = ended->status();
  }
};

TerminalRun::TerminalRun(const std::string& program, const TerminalRunOptions& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  m.vt = vterm_new(options.rows, options.columns);
  // UTF-8 is on even for a Latin-1 terminal, since read_once() converts the bytes beforehand.
  vterm_set_utf8(m.vt, 1);
  m.screen = vterm_obtain_screen(m.vt);
  vterm_screen_enable_altscreen(m.screen, 1);
  // libvterm keeps the pointer to this table, so it must outlive the constructor. Callbacks left
  // null are skipped.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Impl::on_property;
    c.bell = &Impl::on_bell;
    return c;
  }();
  vterm_screen_set_callbacks(m.screen, &callbacks, &m);
  static const VTermParserCallbacks fallbacks = [] {
    VTermParserCallbacks c{};
    c.csi = &Impl::on_unknown_csi;
    return c;
  }();
  vterm_screen_set_unrecognised_fallbacks(m.screen, &fallbacks, &m);
  vterm_output_set_callback(m.vt, &Impl::on_output, &m);
  vterm_screen_reset(m.screen, 1);
  if (!options.shown_before.empty()) {
    // This text goes to the emulator alone: neither output() nor the kitty stack sees it.
    vterm_input_write(m.vt, options.shown_before.data(), options.shown_before.size());
    vterm_screen_flush_damage(m.screen);
  }

  PtyOptions pty;
  pty.args = options.args;
  pty.directory = options.directory;
  pty.columns = options.columns;
  pty.rows = options.rows;
  pty.errors = options.stderr_on_terminal ? PtyOptions::Errors::terminal : PtyOptions::Errors::pipe;
  // modes_now() needs the slave end after the program is gone.
  pty.keep_slave = true;
  pty.env = inherited({"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"});
  pty.env["LANG"] = "C.UTF-8";
  // The test's settings come last, so they can replace LANG or an inherited variable.
  for (const auto& [k, v] : options.env) pty.env[k] = v;
  m.child = std::make_unique<PtyChild>(program, pty);
  m.master = m.child->master();
  m.slave = m.child->slave();
  m.before = m.child->initial_modes();
  ::fcntl(m.master, F_SETFL, ::fcntl(m.master, F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
  Impl& m = *impl_;
  m.child.reset();  // kills and reaps a program still running
  // Frees the screen as well, which belongs to the emulator.
  vterm_free(m.vt);
}

void TerminalRun::send(std::string_view bytes) { impl_->child->send(bytes); }

void TerminalRun::pump(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // The clock can pass `until` after the loop's test, and poll takes a negative time as a wait
    // without end; hence at least 1 ms.
    if (!impl_->read_once(static_cast<int>(std::max<long>(1, left.count())))) break;
  }
}

// The condition is tested before anything is read, and at least once even with a timeout of zero.
// It may be called many times, so it must bear repetition.
bool TerminalRun::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) {
      // A frame may come in several reads: look again once the rest of it is in.
      while (impl_->read_once(15)) {
      }
      // A text that the rest of the frame has overwritten does not count, and the waiting goes on.
      if (condition()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    // The short wait lets conditions that do not depend on output, such as the program's end, be
    // tested again even when nothing arrives.
    impl_->read_once(20);
  }
}

// Only a text within one row is found, as rows are joined by line feeds. Blanks at the end of a
// row are cut off, so a text ending in a blank needs something after it.
bool TerminalRun::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
  return wait_until([&] { return screen_text().find(utf8) != std::string::npos; }, timeout);
}

std::optional<int> TerminalRun::wait_exit(std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  const bool ended = wait_until(
      [&] {
        // Without blocking, so that output is still read meanwhile; a program stuck on a full
        // terminal buffer could otherwise never end.
        m.reap(false);
        return m.status.has_value();
      },
      timeout);
  if (!ended) return std::nullopt;
  // The last output may still be waiting after the program has ended; it is read so that the
  // screen and output() are complete.
  while (m.read_once(20)) {
  }
  return m.status;
}

void TerminalRun::signal(int sig) { ::kill(impl_->child->pid(), sig); }

void TerminalRun::resize(int columns, int rows) { impl_->resize(columns, rows); }

std::string TerminalRun::row_text(int row) const {
  std::string text;
  for (int c = 0; c < columns(); ++c) pccon::append_utf8(text, static_cast<char32_t>(cell(row, c).glyph));
  // For "  ab   " the last non-blank is at 3 and "  ab" is returned; a row of blanks gives an
  // empty string.
  const auto last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string TerminalRun::screen_text() const {
  std::string text;
  // Empty rows keep their line feed, so line n of the text is row n of the screen.
  for (int r = 0; r < rows(); ++r) text += row_text(r) + "\n";
  return text;
}

TerminalCell TerminalRun::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &c);
  TerminalCell out;
  out.glyph = c.chars[0] ? c.chars[0] : U' ';
  out.blink = c.attrs.blink;
  out.bold = c.attrs.bold;
  out.reverse = c.attrs.reverse;
  const auto colour = [this](VTermColor v, bool default_flag) {
    CellColour cc;
    cc.is_default = default_flag;
    // The index has to be read before the conversion, which overwrites v with plain RGB. v is a
    // copy, so the cell's own colour keeps its default flag.
    if (VTERM_COLOR_IS_INDEXED(&v)) cc.index = v.indexed.idx;
    vterm_screen_convert_color_to_rgb(impl_->screen, &v);
    cc.r = v.rgb.red;
    cc.g = v.rgb.green;
    cc.b = v.rgb.blue;
    return cc;
  };
  out.fg = colour(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
  out.bg = colour(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
  return out;
}

int TerminalRun::columns() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  return cols;
}

int TerminalRun::rows() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  return rows;
}

int TerminalRun::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row;
}

int TerminalRun::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col;
}

bool TerminalRun::cursor_visible() const { return impl_->cursor_visible; }
bool TerminalRun::alternate_screen() const { return impl_->alternate; }
bool TerminalRun::double_width(int row) const {
  const VTermLineInfo* info = vterm_state_get_lineinfo(vterm_obtain_state(impl_->vt), row);
  return info && info->doublewidth;
}
int TerminalRun::bells() const { return impl_->bells; }
bool TerminalRun::title_set() const { return impl_->title; }
int TerminalRun::kitty_flags() const {
  return impl_->kitty_stack.empty() ? 0 : impl_->kitty_stack.back();
}
std::vector<std::string> TerminalRun::resize_requests() const { return impl_->resize_requests; }

// Asks the slave end kept open here, so it works after the program has ended too.
termios TerminalRun::modes_now() const {
  termios t{};
  ::tcgetattr(impl_->slave, &t);
  return t;
}

const termios& TerminalRun::modes_before() const { return impl_->before; }
const std::string& TerminalRun::output() const { return impl_->output; }
const std::string& TerminalRun::error_output() const { return impl_->errors; }
pid_t TerminalRun::pid() const { return impl_->child->pid(); }

// Of the control characters only VMIN and VTIME are compared; a change to another one, or to the
// line speed, goes unnoticed.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

std::string spaced(std::string_view utf8_text) {
  std::string out;
  for (std::size_t i = 0; i < utf8_text.size();) {
    const std::size_t start = i;
    // Moves i past one character, however many bytes it has: "aä" is cut at 1 and 3 and becomes "a
    // ä".
    pccon::decode_utf8(utf8_text, i);
    if (!out.empty()) out += ' ';
    out.append(utf8_text.substr(start, i - start));
  }
  return out;
}

}  // namespace pccon::testing
