// Turns what terminals send for keys into the PC's key codes: one character, or code 0
// and the scan code. Knows the forms of xterm, VTE, kitty (its keyboard protocol too),
// tmux, screen, the Linux console, rxvt and PuTTY, bracketed paste and UTF-8 text, and
// picks out the terminal's answers to the start-up queries.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/charset.h"
#include "core/keys.h"

namespace pccon::terminal {

struct TerminalInput {
  enum class Kind {
    key,                 // `key` holds the PC key code
    interrupt,           // Ctrl+C: the break key
    suspend,             // Ctrl+Z
    quit,                // Ctrl+Backslash
    kitty_flags,         // answer to CSI ? u: `number` holds the flags
    primary_attributes,  // answer to CSI c (DA1): `text` holds its parameters
    capability,          // answer to XTGETTCAP: `text` is the name, `number` 1 when known,
                         // `value` its value
    version,             // answer to XTVERSION: `text` names the terminal
    graphics,            // answer to a kitty graphics command: `text` its message ("OK")
    window_report,       // answer to CSI 14 t / CSI 16 t: `number` 4 or 6, `text` "height;width"
    mode_report,         // answer to DECRQM (CSI ? n $ p): `number` the mode, `text` its state
    paste_start,         // the keys up to paste_end were pasted (bracketed paste)
    paste_end,
  };
  Kind kind = Kind::key;
  Key key;
  std::string text;
  int number = 0;
  std::string value;
  bool operator==(const TerminalInput&) const = default;
};

struct Csi;

class KeyDecoder {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  // How long an Escape byte waits for the rest of a sequence before it counts as the
  // Escape key. Terminals send a whole sequence in one write, so a short time does.
  static constexpr std::chrono::milliseconds escape_timeout{40};
  // An unended DCS, OSC or APC longer than this is an answer cut short (dropped), not
  // Alt with a letter and what was typed after it.
  static constexpr std::size_t longest_unended_string = 64;

  // Takes bytes as they were read; decodes every complete key in them.
  void feed(std::string_view bytes, TimePoint now);
  // Decodes what is left of an incomplete sequence once its time is up.
  void expire(TimePoint now);
  // When the incomplete rest must be decided, if there is one.
  std::optional<TimePoint> pending_deadline() const;
  // The keys and answers decoded so far, in order.
  std::vector<TerminalInput> take();
  bool in_paste() const { return in_paste_; }
  // The locale's character set: in one of a byte a character, the bytes from 0xA0 are
  // its characters (and a character that code page 437 lacks is Alt with its letter,
  // as a meta key sends it).
  void set_charset(const Charset& charset) { charset_ = charset; }
  // Whether such a character is read as Alt with its low seven bits (a terminal whose
  // Alt sets the high bit: xterm where its modes 1036 and 1039 are not honoured) or
  // else as the character it is (ø, Ø on Danish and Norwegian keyboards), which code
  // page 437 lacks and so is dropped.
  void set_meta_characters(bool meta) { meta_characters_ = meta; }
  bool meta_characters() const { return meta_characters_; }

 private:
  // Decodes from the start of buffer_; `force` decides incomplete sequences as they stand.
  void decode(bool force);
  // Each returns the bytes it used, or 0 when the sequence is incomplete.
  std::size_t decode_escape(std::size_t i, bool force);
  std::size_t decode_csi(std::size_t i, bool force);
  // The key of a CSI sequence without private marker: the cursor and function keys by
  // the final, the editing keys by number, and the kitty protocol's codes.
  void csi_key(const Csi& csi);
  void numbered_key(const Csi& csi, int mods);
  void kitty_key(long code, int bits, long event, long text);
  std::size_t decode_ss3(std::size_t i, bool force);
  std::size_t decode_string(std::size_t i, bool force);
  struct Utf8 {
    std::size_t used;                  // 0: incomplete
    std::optional<unsigned char> code; // its code-page-437 key, if it has one
    bool malformed;
    char32_t character = 0;
  };
  Utf8 read_utf8(std::size_t i, bool force) const;
  std::size_t decode_text(std::size_t i, bool force);
  std::size_t decode_paste(std::size_t i, bool force);
  void control_byte(unsigned char b);
  void alt_key(unsigned char c);
  void add_key(Key key);
  void add(TerminalInput::Kind kind, std::string text = {}, int number = 0);

  Charset charset_;
  std::string buffer_;
  std::optional<TimePoint> pending_since_;
  std::vector<TerminalInput> out_;
  bool meta_characters_ = true;
  bool in_paste_ = false;
  bool paste_after_cr_ = false;  // a line feed right after a carriage return ends no second line
};

}  // namespace pccon::terminal
