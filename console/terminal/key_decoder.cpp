#include "terminal/key_decoder.h"

#include <array>
#include <optional>

#include "core/cp437.h"
#include "core/pc_keys.h"

namespace pccon::terminal {

namespace {

constexpr unsigned char escape = 0x1B;

using pc_keys::Keycap;

// Modifier bits as xterm and kitty count them (the parameter is 1 + these bits).
constexpr int shift_bit = 1, alt_bit = 2, ctrl_bit = 4;

int modifier_bits(long parameter) { return parameter > 1 ? static_cast<int>(parameter - 1) : 0; }

// The key's code with these modifiers (empty where the PC has none).
Key pc_key(Keycap keycap, int mods) {
  return pc_keys::key(keycap, pc_keys::shift_state(mods & shift_bit, mods & ctrl_bit, mods & alt_bit));
}

// The cursor key a final letter of CSI or SS3 stands for: A B C D H F, or rxvt's a b c d
// (the arrows with a modifier that depends on the introducer; `rxvt` tells which form).
std::optional<Keycap> cursor_key(char final, bool& rxvt) {
  rxvt = final >= 'a' && final <= 'd';
  switch (final) {
    case 'A': case 'a': return Keycap::up;
    case 'B': case 'b': return Keycap::down;
    case 'C': case 'c': return Keycap::right;
    case 'D': case 'd': return Keycap::left;
    case 'H': return Keycap::home;
    case 'F': return Keycap::end;
    default: return std::nullopt;
  }
}

// F1..F12 (n = 1..12) with Shift, Ctrl or Alt.
Key function_key(int n, int mods) { return pc_key(pc_keys::function_key(n), mods); }

// The key of a byte that follows Escape as Alt with it (or has the meta bit set): a
// character key by what it types, or the control byte of Enter, Tab, Backspace or of Ctrl
// with a letter (Alt counts before Ctrl).
std::optional<Keycap> alt_keycap(unsigned char c) {
  switch (c) {
    case '\r': return Keycap::enter;
    case '\t': return Keycap::tab;
    case 0x7F: case 0x08: return Keycap::backspace;
    default: break;
  }
  // Ctrl+C and Ctrl+Z stay the break and the suspend key after an Escape.
  if (c >= 0x01 && c <= 0x1A && c != 0x03 && c != 0x1A) return pc_keys::letter_key(c - 0x01);
  return pc_keys::character_keycap(c);
}

// The PC's code of Alt with the key of that byte, if it has one.
std::optional<Key> alt_code(unsigned char c) {
  const auto keycap = alt_keycap(c);
  if (!keycap) return std::nullopt;
  const pc_keys::Code code = pc_keys::code(*keycap, pc_keys::alt);
  if (!code.is_key()) return std::nullopt;
  return code.key();
}

// --- the tables of the CSI keys

// CSI with a final letter besides the cursor keys: F1..F4 as xterm sends them with a
// modifier (CSI 1 ; m P), counted only without a first parameter or with 1, since CSI
// row ; column R is a cursor position report; and Shift+Tab (function 0).
struct LetterKey {
  char final;
  int function;
};
constexpr LetterKey letter_keys[] = {{'P', 1}, {'Q', 2}, {'R', 3}, {'S', 4}, {'Z', 0}};

// The finals of CSI number ~ and rxvt's forms of it, which mark Ctrl with ^, Shift with $
// and both with @.
struct NumberFinal {
  char final;
  int mods;
};
constexpr NumberFinal number_finals[] = {
    {'~', 0}, {'^', ctrl_bit}, {'$', shift_bit}, {'@', ctrl_bit | shift_bit}};

// CSI number ~: the editing keys by VT220's numbers (and rxvt's 7 and 8 for Home and
// End), F1..F12 by theirs. 27 (modifyOtherKeys) and 200 (the start of a paste) are no
// key of their own.
struct EditingKey {
  long number;
  Keycap keycap;
};
constexpr EditingKey editing_keys[] = {
    {1, Keycap::home}, {7, Keycap::home}, {2, Keycap::insert}, {3, Keycap::del},
    {4, Keycap::end},  {8, Keycap::end},  {5, Keycap::page_up}, {6, Keycap::page_down},
};
struct NumberedFunction {
  long number;
  int function;
};
constexpr NumberedFunction function_numbers[] = {
    {11, 1}, {12, 2}, {13, 3},  {14, 4},  {15, 5},  {17, 6},
    {18, 7}, {19, 8}, {20, 9},  {21, 10}, {23, 11}, {24, 12},
};

// The kitty protocol's codes (CSI code ; modifiers : event ; text u) of keys that are
// no text: Escape, Enter and keypad Enter, Tab, Backspace either way.
struct KittyKey {
  long code;
  Keycap keycap;
};
constexpr KittyKey kitty_keys[] = {
    {27, Keycap::escape}, {13, Keycap::enter},    {57414, Keycap::enter},
    {9, Keycap::tab},     {127, Keycap::backspace}, {8, Keycap::backspace},
};

// The keypad's private codes: digits and operators as characters, the cursor block
// (characters null) by keypad_cursor_block.
struct KittyRange {
  long first, last;
  const char* characters;
};
constexpr KittyRange kitty_keypad[] = {
    {57399, 57408, "0123456789"}, {57409, 57415, "./*-+\r="}, {57417, 57426, nullptr}};
constexpr Keycap keypad_cursor_block[] = {Keycap::left,    Keycap::right,     Keycap::up,
                                          Keycap::down,    Keycap::page_up,   Keycap::page_down,
                                          Keycap::home,    Keycap::end,       Keycap::insert,
                                          Keycap::del};

// Ctrl with these letters in the kitty form is the break, suspend and quit key.
struct ControlInput {
  long code;
  TerminalInput::Kind kind;
};
constexpr ControlInput control_inputs[] = {{'c', TerminalInput::Kind::interrupt},
                                           {'z', TerminalInput::Kind::suspend},
                                           {'\\', TerminalInput::Kind::quit}};

// The entry of `table` whose `field` is `value`, or null.
template <class Entry, std::size_t size, class Field, class Value>
const Entry* find_in(const Entry (&table)[size], Field Entry::*field, Value value) {
  for (const Entry& entry : table)
    if (entry.*field == value) return &entry;
  return nullptr;
}

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

template <std::size_t size>
const KittyRange* find_range(const KittyRange (&table)[size], long code) {
  for (const KittyRange& range : table)
    if (code >= range.first && code <= range.last) return &range;
  return nullptr;
}

}  // namespace

// A CSI sequence, parsed. One parameter holds its colon-separated parts; -1 where missing.
struct Csi {
  using Parameter = std::vector<long>;
  char leader = 0;  // a private marker: < = > ?
  std::vector<Parameter> params;
  std::string intermediates;
  char final = 0;

  long at(std::size_t k, std::size_t part = 0, long missing = -1) const {
    if (k >= params.size() || part >= params[k].size() || params[k][part] < 0) return missing;
    return params[k][part];
  }
};

namespace {

Csi parse_csi(std::string_view body, char final) {
  Csi csi;
  csi.final = final;
  std::size_t i = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') csi.leader = body[i++];
  std::string_view params;
  const std::size_t inter = body.find_first_of(" !\"#$%&'()*+,-./", i);
  params = body.substr(i, inter == std::string_view::npos ? std::string_view::npos : inter - i);
  if (inter != std::string_view::npos) csi.intermediates = std::string(body.substr(inter));
  if (params.empty()) return csi;
  Csi::Parameter current{-1};
  for (char ch : params) {
    if (ch >= '0' && ch <= '9') {
      long& v = current.back();
      if (v < 0) v = 0;
      if (v < 100000000) v = v * 10 + (ch - '0');
    } else if (ch == ':') {
      current.push_back(-1);
    } else if (ch == ';') {
      csi.params.push_back(current);
      current = Csi::Parameter{-1};
    }
  }
  csi.params.push_back(current);
  return csi;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

void KeyDecoder::add_key(Key key) { out_.push_back(TerminalInput{TerminalInput::Kind::key, std::move(key), {}, 0}); }

void KeyDecoder::add(TerminalInput::Kind kind, std::string text, int number) {
  out_.push_back(TerminalInput{kind, {}, std::move(text), number});
}

void KeyDecoder::alt_key(unsigned char c) {
  if (auto key = alt_code(c)) add_key(std::move(*key));
}

void KeyDecoder::control_byte(unsigned char b) {
  switch (b) {
    case 0x03: add(TerminalInput::Kind::interrupt); return;
    case 0x1A: add(TerminalInput::Kind::suspend); return;
    case 0x1C: add(TerminalInput::Kind::quit); return;
    case 0x7F: case 0x08: add_key(pc_key(Keycap::backspace, 0)); return;  // either form
    case 0x00: return;                                       // Ctrl+Space: nothing the PC gave as a character
    default: add_key(Key(1, static_cast<char>(b)));          // Enter 13, Tab 9, Ctrl+letters
  }
}

void KeyDecoder::feed(std::string_view bytes, TimePoint now) {
  if (bytes.empty()) return;
  buffer_.append(bytes);
  decode(false);
  if (buffer_.empty()) pending_since_.reset();
  else if (!pending_since_) pending_since_ = now;
}

void KeyDecoder::expire(TimePoint now) {
  if (!pending_since_ || now < *pending_since_ + escape_timeout) return;
  decode(true);
  pending_since_.reset();
}

std::optional<KeyDecoder::TimePoint> KeyDecoder::pending_deadline() const {
  if (!pending_since_) return std::nullopt;
  return *pending_since_ + escape_timeout;
}

std::vector<TerminalInput> KeyDecoder::take() {
  std::vector<TerminalInput> taken;
  taken.swap(out_);
  return taken;
}

void KeyDecoder::decode(bool force) {
  std::size_t i = 0;
  while (i < buffer_.size()) {
    std::size_t used;
    const auto b = static_cast<unsigned char>(buffer_[i]);
    if (in_paste_) used = decode_paste(i, force);
    else if (b == escape) used = decode_escape(i, force);
    else if (b < 0x20 || b == 0x7F) { control_byte(b); used = 1; }
    else if (b < 0x80) { add_key(Key(1, static_cast<char>(b))); used = 1; }
    else used = decode_text(i, force);
    if (used == 0) break;  // incomplete: wait for more
    i += used;
  }
  buffer_.erase(0, i);
}

std::size_t KeyDecoder::decode_escape(std::size_t i, bool force) {
  const std::size_t n = buffer_.size();
  if (i + 1 >= n) {
    if (!force) return 0;
    add_key(Key(1, '\x1B'));  // a lone Escape
    return 1;
  }
  const auto c = static_cast<unsigned char>(buffer_[i + 1]);
  switch (c) {
    case '[': return decode_csi(i, force);
    case 'O': return decode_ss3(i, force);
    case 'P': case ']': case '_': return decode_string(i, force);
    case escape:
      // Escape typed twice, or Escape before a sequence (some terminals' Alt+cursor key).
      add_key(Key(1, '\x1B'));
      return 1;
    default: break;
  }
  if (c >= 0x80) {
    // Alt with a character beyond ASCII: the PC had no code for it.
    if (!charset_.utf8()) return 2;
    const std::size_t used = read_utf8(i + 1, force).used;
    return used == 0 ? 0 : 1 + used;
  }
  if (alt_code(c)) {
    alt_key(c);
    return 2;
  }
  // No Alt code for it: Escape, then the character as typed.
  add_key(Key(1, '\x1B'));
  return 1;
}

std::size_t KeyDecoder::decode_csi(std::size_t i, bool force) {
  const std::size_t n = buffer_.size();
  std::size_t j = i + 2;
  if (j < n && buffer_[j] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. E.
    if (j + 1 >= n) {
      if (!force) return 0;
      return n - i;
    }
    const char f = buffer_[j + 1];
    if (f >= 'A' && f <= 'E') add_key(function_key(f - 'A' + 1, 0));
    return j + 2 - i;
  }
  while (j < n) {
    const auto b = static_cast<unsigned char>(buffer_[j]);
    if (b >= 0x40 && b <= 0x7E) break;
    // rxvt ends its Shift forms of the editing keys with $ (CSI 5 $), which is otherwise
    // an intermediate byte: after a number alone it is the final.
    if (b == '$' && j > i + 2 && is_number(std::string_view(buffer_).substr(i + 2, j - (i + 2)))) break;
    if (b < 0x20 || b > 0x3F) {
      // Not a CSI sequence after all: drop what was read of it.
      return j - i;
    }
    ++j;
  }
  if (j >= n) {
    if (!force) return 0;
    if (j == i + 2) {
      // ESC [ alone: Escape and the bracket, as typed.
      add_key(Key(1, '\x1B'));
      return 1;
    }
    return n - i;  // a cut-off sequence decides nothing
  }
  const Csi csi = parse_csi(std::string_view(buffer_).substr(i + 2, j - (i + 2)), buffer_[j]);
  if (csi.leader == '?') {
    if (csi.final == 'u') add(TerminalInput::Kind::kitty_flags, {}, static_cast<int>(csi.at(0, 0, 0)));
    if (csi.final == 'c') add(TerminalInput::Kind::primary_attributes, buffer_.substr(i + 3, j - (i + 3)));
    if (csi.final == 'y' && csi.intermediates == "$")
      add(TerminalInput::Kind::mode_report, std::to_string(csi.at(1, 0, 0)), static_cast<int>(csi.at(0, 0, 0)));
  } else if (csi.leader == 0 && csi.intermediates.empty() && csi.final == 't') {
    // The sizes in pixels of the text area (4) or of a cell (6): CSI n ; height ; width t.
    const long what = csi.at(0), height = csi.at(1), width = csi.at(2);
    if ((what == 4 || what == 6) && height >= 0 && width >= 0)
      add(TerminalInput::Kind::window_report, std::to_string(height) + ';' + std::to_string(width),
          static_cast<int>(what));
  } else if (csi.leader == 0 && csi.intermediates.empty()) {  // else mouse, DA2, modes: not keys
    csi_key(csi);
  }
  return j + 1 - i;
}

void KeyDecoder::csi_key(const Csi& csi) {
  const long p0 = csi.at(0);
  const int mods = modifier_bits(csi.at(1, 0, 1));
  bool rxvt = false;
  if (const auto cursor = cursor_key(csi.final, rxvt)) {
    // rxvt's lower-case letters after CSI are Shift with the arrows, which the PC lacks.
    add_key(pc_key(*cursor, rxvt ? 0 : mods));
  } else if (const LetterKey* letter = find_in(letter_keys, &LetterKey::final, csi.final)) {
    if (letter->function == 0) add_key(pc_key(Keycap::tab, mods | shift_bit));
    else if (p0 <= 1) add_key(function_key(letter->function, mods));
  } else if (const NumberFinal* number = find_in(number_finals, &NumberFinal::final, csi.final)) {
    numbered_key(csi, mods | number->mods);
  } else if (csi.final == 'u') {
    kitty_key(p0, mods, csi.at(1, 1, 1), csi.at(2, 0, -1));
  }
  // Anything else (focus reports and the like) is no key.
}

void KeyDecoder::numbered_key(const Csi& csi, int mods) {
  const long number = csi.at(0);
  if (const EditingKey* key = find_in(editing_keys, &EditingKey::number, number)) {
    add_key(pc_key(key->keycap, mods));
  } else if (const NumberedFunction* f = find_in(function_numbers, &NumberedFunction::number, number)) {
    add_key(function_key(f->function, mods));
  } else if (number == 27) {
    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
    kitty_key(csi.at(2, 0, 0), modifier_bits(csi.at(1, 0, 1)), 1, -1);
  } else if (number == 200) {
    in_paste_ = true;
    paste_after_cr_ = false;
    add(TerminalInput::Kind::paste_start);
  }
}

void KeyDecoder::kitty_key(long code, int bits, long event, long text) {
  if (event == 3) return;  // a release
  bits &= 0x3F;            // Caps Lock and Num Lock change no code here
  if (const KittyKey* key = find_in(kitty_keys, &KittyKey::code, code)) {
    add_key(pc_key(key->keycap, bits));
    return;
  }
  if (const KittyRange* range = find_range(kitty_keypad, code)) {
    const std::size_t k = static_cast<std::size_t>(code - range->first);
    if (range->characters) add_key(Key(1, range->characters[k]));
    else add_key(pc_key(keypad_cursor_block[k], bits));
    return;
  }
  if (code >= 57344 || code < 32) return;  // other function and modifier keys
  if (bits & (ctrl_bit | alt_bit)) {
    const ControlInput* input = find_in(control_inputs, &ControlInput::code, code);
    if (input && !(bits & alt_bit)) add(input->kind);
    else if (const auto keycap = pc_keys::character_keycap(static_cast<char32_t>(code))) {
      Key key = pc_key(*keycap, bits);
      if (!key.empty()) add_key(std::move(key));
    }
    return;
  }
  char32_t c = static_cast<char32_t>(text > 0 ? text : code);
  if (text <= 0 && (bits & shift_bit) && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  const auto cp = unicode_to_cp437(c);
  if (cp && *cp >= 32 && *cp != 127) add_key(Key(1, static_cast<char>(*cp)));
}

std::size_t KeyDecoder::decode_ss3(std::size_t i, bool force) {
  const std::size_t n = buffer_.size();
  std::size_t j = i + 2;
  // Some terminals put a modifier digit between SS3 and the final.
  while (j < n && buffer_[j] >= '0' && buffer_[j] <= '9') ++j;
  if (j >= n) {
    if (!force) return 0;
    if (j == i + 2) {
      alt_key('O');
      return 2;
    }
    return n - i;
  }
  const int mods = j > i + 2 ? modifier_bits(buffer_[j - 1] - '0') : 0;
  const char f = buffer_[j];
  bool rxvt = false;
  if (const auto cursor = cursor_key(f, rxvt)) {
    // rxvt's lower-case letters after SS3 are Ctrl with the arrows.
    add_key(pc_key(*cursor, rxvt ? ctrl_bit : mods));
    return j + 1 - i;
  }
  switch (f) {
    case 'P': case 'Q': case 'R': case 'S': add_key(function_key(f - 'P' + 1, mods)); break;
    case 'M': add_key(Key(1, '\r')); break;  // keypad Enter
    case 'X': add_key(Key(1, '=')); break;
    default:
      // The keypad in application mode: * + , - . / and the digits.
      if (f >= 'j' && f <= 'y') add_key(Key(1, "*+,-./0123456789"[f - 'j']));
      break;
  }
  return j + 1 - i;
}

std::size_t KeyDecoder::decode_string(std::size_t i, bool force) {
  // DCS, OSC or APC (the forms of the answers), ended by ST (ESC \) or, for OSC, by BEL.
  const std::size_t n = buffer_.size();
  const char kind = buffer_[i + 1];
  std::size_t j = i + 2;
  std::size_t end = std::string::npos, after = 0;
  while (j < n) {
    if (buffer_[j] == '\x07') { end = j; after = j + 1; break; }
    if (buffer_[j] == '\x1B') {
      if (j + 1 >= n) break;
      if (buffer_[j + 1] == '\\') { end = j; after = j + 2; break; }
    }
    ++j;
  }
  if (end == std::string::npos) {
    if (!force) return 0;
    // A long one is an answer that never ended (or came cut short): no keys.
    if (n - i > longest_unended_string) return n - i;
    // Answers come whole; an unended string was Alt with the letter (such as Alt+P).
    if (kind == '_' && !alt_code('_')) {
      // No Alt code for it (Alt+_): Escape, then the character as typed.
      add_key(Key(1, '\x1B'));
      return 1;
    }
    alt_key(static_cast<unsigned char>(kind));
    return 2;
  }
  if (kind == 'P') {
    const std::string_view body = std::string_view(buffer_).substr(i + 2, end - (i + 2));
    if (body.starts_with(">|")) {
      add(TerminalInput::Kind::version, std::string(body.substr(2)));
    } else if (body.size() >= 3 && body.substr(1, 2) == "+r") {
      const std::string_view rest = body.substr(3);
      const std::size_t equals = rest.find('=');
      const std::string name = from_hex(rest.substr(0, equals));
      add(TerminalInput::Kind::capability, name, body[0] == '1' ? 1 : 0);
      if (equals != std::string_view::npos) out_.back().value = from_hex(rest.substr(equals + 1));
    }
  } else if (kind == '_') {
    // The kitty graphics protocol's answer: G, the keys, ';' and the message.
    const std::string_view body = std::string_view(buffer_).substr(i + 2, end - (i + 2));
    const std::size_t semicolon = body.find(';');
    if (body.starts_with("G") && semicolon != std::string_view::npos)
      add(TerminalInput::Kind::graphics, std::string(body.substr(semicolon + 1)));
  }
  return after - i;
}

KeyDecoder::Utf8 KeyDecoder::read_utf8(std::size_t i, bool force) const {
  const std::size_t n = buffer_.size();
  const auto b0 = static_cast<unsigned char>(buffer_[i]);
  const Utf8 malformed{1, std::nullopt, true};
  if (b0 < 0xC2 || b0 > 0xF4) return malformed;
  const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= n) return force ? malformed : Utf8{0, std::nullopt, false};
    if ((static_cast<unsigned char>(buffer_[i + k]) & 0xC0) != 0x80) return malformed;
  }
  std::size_t at = i;
  const char32_t c = pccon::decode_utf8(std::string_view(buffer_), at);
  const auto cp = unicode_to_cp437(c);
  // The control codes' pictures (such as the arrow of code 27) are text, not keys.
  if (cp && *cp >= 32 && *cp != 127) return {length, *cp, false, c};
  return {length, std::nullopt, false, c};
}

std::size_t KeyDecoder::decode_text(std::size_t i, bool force) {
  if (!charset_.utf8()) {
    const auto byte = static_cast<unsigned char>(buffer_[i]);
    const char32_t c = charset_.from_byte(byte);
    const auto cp = c ? unicode_to_cp437(c) : std::nullopt;
    if (cp && *cp >= 32 && *cp != 127) add_key(Key(1, static_cast<char>(*cp)));
    else if (meta_characters_ || !c) alt_key(static_cast<unsigned char>(byte & 0x7F));  // a meta key's byte
    return 1;
  }
  const Utf8 r = read_utf8(i, force);
  if (r.malformed) {
    // A byte no UTF-8 text starts with here: a terminal's meta key sets the high bit.
    alt_key(static_cast<unsigned char>(buffer_[i] & 0x7F));
  } else if (r.code) {
    add_key(Key(1, static_cast<char>(*r.code)));
  } else if (meta_characters_ && r.character >= 0xA0 && r.character <= 0xFF) {
    // A meta key that sets the high bit of a character, sent as UTF-8 (xterm's default:
    // Alt+X arrives as "ø", U+00F8): where the code page has no such character, it is
    // Alt with the character of the low seven bits.
    alt_key(static_cast<unsigned char>(r.character & 0x7F));
  }
  return r.used;
}

std::size_t KeyDecoder::decode_paste(std::size_t i, bool force) {
  static constexpr std::string_view end_marker = "\x1B[201~";
  const std::string_view rest = std::string_view(buffer_).substr(i);
  const auto b = static_cast<unsigned char>(rest[0]);
  if (b == escape) {
    if (rest.starts_with(end_marker)) {
      in_paste_ = false;
      add(TerminalInput::Kind::paste_end);
      return end_marker.size();
    }
    if (end_marker.starts_with(rest) && !force) return 0;
    return 1;  // an Escape inside pasted text is no key
  }
  const bool after_cr = paste_after_cr_;
  paste_after_cr_ = b == '\r';
  if (b == '\r' || (b == '\n' && !after_cr)) { add_key(Key(1, '\r')); return 1; }
  if (b == '\t') { add_key(Key(1, '\t')); return 1; }
  if (b < 0x20 || b == 0x7F) return 1;  // other control bytes are dropped
  if (b < 0x80) { add_key(Key(1, static_cast<char>(b))); return 1; }
  if (!charset_.utf8()) {
    const char32_t c = charset_.from_byte(b);
    const auto cp = c ? unicode_to_cp437(c) : std::nullopt;
    if (cp && *cp >= 32 && *cp != 127) add_key(Key(1, static_cast<char>(*cp)));
    return 1;
  }
  const Utf8 r = read_utf8(i, force);
  if (r.code) add_key(Key(1, static_cast<char>(*r.code)));
  return r.used;
}

}  // namespace pccon::terminal
