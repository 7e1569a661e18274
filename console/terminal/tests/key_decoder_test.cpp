// The key decoder against what real terminals send.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pccon::terminal {
namespace {

using Kind = TerminalInput::Kind;
using Clock = std::chrono::steady_clock;

Key ext(int scan) { return Key{'\0', static_cast<char>(scan)}; }
Key ch(int code) { return Key(1, static_cast<char>(code)); }

std::vector<Key> keys_of(const std::vector<TerminalInput>& inputs) {
  std::vector<Key> keys;
  for (const auto& in : inputs)
    if (in.kind == Kind::key) keys.push_back(in.key);
  return keys;
}

// Feeds `bytes` in pieces of `piece` bytes (0: all at once), then lets any pending
// sequence time out.
std::vector<TerminalInput> decode(const std::string& bytes, std::size_t piece = 0,
                                  bool let_time_pass = true) {
  KeyDecoder d;
  const auto start = Clock::now();
  if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
  for (std::size_t i = 0; i < bytes.size(); i += piece) d.feed(bytes.substr(i, piece), start);
  if (let_time_pass) d.expire(start + KeyDecoder::escape_timeout);
  return d.take();
}

struct KeyCase {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

const std::vector<KeyCase> key_cases = {
    // Plain characters and the control keys.
    {"letters", "aZ7 ", {ch('a'), ch('Z'), ch('7'), ch(' ')}},
    {"Enter", "\r", {ch(13)}},
    {"Tab", "\t", {ch(9)}},
    {"Backspace as DEL", "\x7f", {ch(8)}},
    {"Backspace as BS", "\x08", {ch(8)}},
    {"Ctrl+A", "\x01", {ch(1)}},
    // Cursor keys: normal mode (xterm, VTE, PuTTY, tmux), application mode (SS3).
    {"Up CSI", "\x1b[A", {ext(72)}},
    {"Down CSI", "\x1b[B", {ext(80)}},
    {"Right CSI", "\x1b[C", {ext(77)}},
    {"Left CSI", "\x1b[D", {ext(75)}},
    {"Up SS3", "\x1bOA", {ext(72)}},
    {"Down SS3", "\x1bOB", {ext(80)}},
    {"Right SS3", "\x1bOC", {ext(77)}},
    {"Left SS3", "\x1bOD", {ext(75)}},
    // Home and End: xterm and VTE (CSI H/F, SS3 H/F), Linux console, screen, tmux and
    // PuTTY (CSI 1~ 4~), rxvt (CSI 7~ 8~).
    {"Home CSI H", "\x1b[H", {ext(71)}},
    {"End CSI F", "\x1b[F", {ext(79)}},
    {"Home SS3 H", "\x1bOH", {ext(71)}},
    {"End SS3 F", "\x1bOF", {ext(79)}},
    {"Home 1~", "\x1b[1~", {ext(71)}},
    {"End 4~", "\x1b[4~", {ext(79)}},
    {"Home rxvt 7~", "\x1b[7~", {ext(71)}},
    {"End rxvt 8~", "\x1b[8~", {ext(79)}},
    {"Insert", "\x1b[2~", {ext(82)}},
    {"Delete", "\x1b[3~", {ext(83)}},
    {"PgUp", "\x1b[5~", {ext(73)}},
    {"PgDn", "\x1b[6~", {ext(81)}},
    // F1..F4: SS3 P..S (xterm, VTE, tmux), CSI 11~..14~ (rxvt, PuTTY), CSI [A..[D
    // (Linux console), CSI P..S (kitty).
    {"F1 SS3", "\x1bOP", {ext(59)}},
    {"F2 SS3", "\x1bOQ", {ext(60)}},
    {"F3 SS3", "\x1bOR", {ext(61)}},
    {"F4 SS3", "\x1bOS", {ext(62)}},
    {"F1 rxvt", "\x1b[11~", {ext(59)}},
    {"F2 rxvt", "\x1b[12~", {ext(60)}},
    {"F3 rxvt", "\x1b[13~", {ext(61)}},
    {"F4 rxvt", "\x1b[14~", {ext(62)}},
    {"F1 Linux", "\x1b[[A", {ext(59)}},
    {"F2 Linux", "\x1b[[B", {ext(60)}},
    {"F3 Linux", "\x1b[[C", {ext(61)}},
    {"F4 Linux", "\x1b[[D", {ext(62)}},
    {"F5 Linux", "\x1b[[E", {ext(63)}},
    {"F1 kitty", "\x1b[P", {ext(59)}},
    {"F3 kitty", "\x1b[13~", {ext(61)}},
    {"F5", "\x1b[15~", {ext(63)}},
    {"F6", "\x1b[17~", {ext(64)}},
    {"F7", "\x1b[18~", {ext(65)}},
    {"F8", "\x1b[19~", {ext(66)}},
    {"F9", "\x1b[20~", {ext(67)}},
    {"F10", "\x1b[21~", {ext(68)}},
    {"F11", "\x1b[23~", {ext(133)}},
    {"F12", "\x1b[24~", {ext(134)}},
    // Modifiers where the PC has codes for them.
    {"Ctrl+Left xterm", "\x1b[1;5D", {ext(115)}},
    {"Ctrl+Right xterm", "\x1b[1;5C", {ext(116)}},
    {"Shift+Up is Up", "\x1b[1;2A", {ext(72)}},
    {"Ctrl+Home", "\x1b[1;5H", {ext(119)}},
    {"Ctrl+PgDn", "\x1b[6;5~", {ext(118)}},
    {"Shift+F1", "\x1b[1;2P", {ext(84)}},
    {"Ctrl+F10", "\x1b[21;5~", {ext(103)}},
    {"Alt+F4", "\x1b[1;3S", {ext(107)}},
    {"Shift+F12", "\x1b[24;2~", {ext(136)}},
    {"rxvt Ctrl+Left", "\x1bOd", {ext(115)}},
    {"rxvt Shift+Up", "\x1b[a", {ext(72)}},
    {"rxvt Ctrl+Home", "\x1b[7^", {ext(119)}},
    {"Shift+Tab", "\x1b[Z", {ext(15)}},
    {"keypad Enter", "\x1bOM", {ch(13)}},
    {"keypad 5 in application mode", "\x1bOu", {ch('5')}},
    // Alt+X in each form: ESC prefix, meta bit, kitty, xterm's modifyOtherKeys.
    {"Alt+X as ESC x", "\x1bx", {ext(45)}},
    {"Alt+X as ESC X", "\x1bX", {ext(45)}},
    {"Alt+X as meta byte", "\xf8", {ext(45)}},
    // The meta byte as UTF-8 (xterm's default with UTF-8): "ø", which code page 437
    // lacks, is Alt+X; "ä", which it has, stays a letter.
    {"Alt+X as meta character", "\xc3\xb8", {ext(45)}},
    {"ô is in the code page: a letter", "\xc3\xb4", {ch(147)}},
    {"Alt+U as meta character", "\xc3\xb5", {ext(22)}},
    {"ä too", "\xc3\xa4", {ch(132)}},
    {"Alt+X kitty", "\x1b[120;3u", {ext(45)}},
    {"Alt+X modifyOtherKeys", "\x1b[27;3;120~", {ext(45)}},
    {"Alt+A as ESC a", "\x1b" "a", {ext(30)}},
    {"Alt+1", "\x1b" "1", {ext(120)}},
    {"Alt+P as ESC P, no answer string", "\x1bP", {ext(25)}},
    // Alt before the control bytes of Enter, Backspace and Ctrl with a letter (Alt counts
    // before Ctrl).
    {"Alt+Enter as ESC CR", "\x1b\r", {ext(28)}},
    {"Alt+Backspace as ESC DEL", "\x1b\x7f", {ext(14)}},
    {"Ctrl+Alt+X as ESC Ctrl+X", "\x1b\x18", {ext(45)}},
    // The kitty keyboard protocol's forms of the keys it disambiguates.
    {"kitty Escape", "\x1b[27u", {ch(27)}},
    {"kitty Enter with Shift", "\x1b[13;2u", {ch(13)}},
    {"kitty Backspace with Ctrl", "\x1b[127;5u", {ch(127)}},
    {"kitty Ctrl+A", "\x1b[97;5u", {ch(1)}},
    {"kitty key release ignored", "\x1b[97;1:3u", {}},
    {"kitty keypad 7", "\x1b[57406u", {ch('7')}},
    // Text in UTF-8 becomes its code-page-437 key; what the page lacks is dropped.
    {"umlauts", "äöüÄÖÜß", {ch(132), ch(148), ch(129), ch(142), ch(153), ch(154), ch(225)}},
    {"e acute and pound", "é£", {ch(130), ch(156)}},
    {"unmapped dropped", "a€b✓c", {ch('a'), ch('b'), ch('c')}},
    {"a control picture is no control key", "←", {}},
    {"lone continuation byte dropped", "\x80z", {ch('z')}},
    // Bracketed paste arrives as typed keys; line ends become Enter once.
    {"paste", "\x1b[200~ab\r\ncd\ne\x1b[201~", {ch('a'), ch('b'), ch(13), ch('c'), ch('d'), ch(13), ch('e')}},
    {"paste keeps text that looks like keys", "\x1b[200~\x1b[A\x03x\x1b[201~", {ch('['), ch('A'), ch('x')}},
    {"paste with umlaut", "\x1b[200~\xc3\xa4\x1b[201~", {ch(132)}},
    // Answers and reports that are no keys.
    {"focus report", "\x1b[I", {}},
    {"cursor report", "\x1b[12;40R", {}},
    {"mouse report", "\x1b[<0;3;4M", {}},
    {"OSC answer", "\x1b]11;rgb:0000/0000/0000\x1b\\", {}},
    {"unknown CSI dropped", "\x1b[99;99x" "q", {ch('q')}},
    // Escape itself.
    {"lone Escape", "\x1b", {ch(27)}},
    {"Escape twice", "\x1b\x1b", {ch(27), ch(27)}},
    {"Escape before a sequence", "\x1b\x1b[A", {ch(27), ext(72)}},
    {"Escape then a character without Alt code", "\x1b!", {ch(27), ch('!')}},
};

TEST(TerminalKeyDecoder, DecodesEverySequenceWhole) {
  for (const auto& c : key_cases) EXPECT_EQ(keys_of(decode(c.bytes)), c.keys) << c.what;
}

TEST(TerminalKeyDecoder, DecodesEverySequenceSplitByteByByte) {
  // Over a slow link a sequence may come in pieces: the result must be the same as long
  // as the pieces come within the Escape time.
  for (const auto& c : key_cases) EXPECT_EQ(keys_of(decode(c.bytes, 1)), c.keys) << c.what;
}

TEST(TerminalKeyDecoder, DecodesRunsOfKeysInOneRead) {
  std::string all;
  std::vector<Key> expected;
  for (const auto& c : key_cases) {
    // What only its time decides would become the prefix of what follows.
    const std::string what = c.what;
    if (what.find("Escape") != std::string::npos || what.find("no answer") != std::string::npos) continue;
    all += c.bytes;
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
  }
  EXPECT_EQ(keys_of(decode(all)), expected);
  EXPECT_EQ(keys_of(decode(all, 3)), expected);
}

TEST(TerminalKeyDecoder, LoneEscapeWaitsForItsTimeThenCounts) {
  KeyDecoder d;
  const auto t0 = Clock::now();
  d.feed("\x1b", t0);
  EXPECT_TRUE(d.take().empty());
  ASSERT_TRUE(d.pending_deadline());
  EXPECT_EQ(*d.pending_deadline(), t0 + KeyDecoder::escape_timeout);
  d.expire(t0 + KeyDecoder::escape_timeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(d.take().empty());
  d.expire(t0 + KeyDecoder::escape_timeout);
  EXPECT_EQ(keys_of(d.take()), std::vector<Key>{ch(27)});
  EXPECT_FALSE(d.pending_deadline());
}

TEST(TerminalKeyDecoder, SequenceCompletedInTimeIsNoEscape) {
  KeyDecoder d;
  const auto t0 = Clock::now();
  d.feed("\x1b[", t0);
  d.feed("1;5", t0 + std::chrono::milliseconds(5));
  EXPECT_TRUE(d.take().empty());
  d.feed("D", t0 + std::chrono::milliseconds(10));
  EXPECT_EQ(keys_of(d.take()), std::vector<Key>{ext(115)});
  EXPECT_FALSE(d.pending_deadline());
}

TEST(TerminalKeyDecoder, MetaLeadByteWaitsLikeEscape) {
  // 0xE1 is both Alt+A with the meta bit and the start of a three-byte character.
  EXPECT_EQ(keys_of(decode("\xe1", 0, true)), std::vector<Key>{ext(30)});
  EXPECT_EQ(keys_of(decode("\xe1\x83", 0, true)), std::vector<Key>{ext(30)});
  EXPECT_TRUE(keys_of(decode("\xe1", 0, false)).empty());
}

TEST(TerminalKeyDecoder, BreakSuspendAndQuitInEveryForm) {
  struct Case {
    std::string bytes;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"\x03", Kind::interrupt},       {"\x1b[99;5u", Kind::interrupt},
      {"\x1a", Kind::suspend},         {"\x1b[122;5u", Kind::suspend},
      {"\x1c", Kind::quit},            {"\x1b[92;5u", Kind::quit},
  };
  for (const auto& c : cases) {
    const auto out = decode(c.bytes);
    ASSERT_EQ(out.size(), 1u) << c.bytes.size();
    EXPECT_EQ(out[0].kind, c.kind);
  }
  // After an Escape, Ctrl+C and Ctrl+Z are still the break and the suspend key.
  for (const auto& c : {cases[0], cases[2]}) {
    const auto out = decode("\x1b" + c.bytes);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].key, ch(27));
    EXPECT_EQ(out[1].kind, c.kind);
  }
}

TEST(TerminalKeyDecoder, PicksOutTheProbesAnswers) {
  const auto out = decode(
      "\x1b[?1u"                      // kitty flags
      "\x1bP>|kitty(0.26.5)\x1b\\"    // XTVERSION
      "\x1bP1+r524742=38\x1b\\"       // XTGETTCAP RGB known
      "\x1bP0+r5463\x1b\\"            // XTGETTCAP Tc unknown
      "\x1bP1+r636f6c6f7273=323536\x1b\\"  // XTGETTCAP colors: 256
      "j"                             // typed meanwhile
      "\x1b[?62;22c");                // DA1
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], (TerminalInput{Kind::kitty_flags, {}, {}, 1}));
  EXPECT_EQ(out[1], (TerminalInput{Kind::version, {}, "kitty(0.26.5)", 0}));
  EXPECT_EQ(out[2], (TerminalInput{Kind::capability, {}, "RGB", 1, "8"}));
  EXPECT_EQ(out[3], (TerminalInput{Kind::capability, {}, "Tc", 0}));
  EXPECT_EQ(out[4], (TerminalInput{Kind::capability, {}, "colors", 1, "256"}));
  EXPECT_EQ(out[5], (TerminalInput{Kind::key, ch('j'), {}, 0}));
  EXPECT_EQ(out[6], (TerminalInput{Kind::primary_attributes, {}, "62;22", 0}));
}

TEST(TerminalKeyDecoder, UnfinishedPasteEndMarkerWaitsThenCountsAsText) {
  KeyDecoder d;
  const auto t0 = Clock::now();
  d.feed("\x1b[200~x\x1b[20", t0);
  EXPECT_EQ(keys_of(d.take()), std::vector<Key>{ch('x')});
  EXPECT_TRUE(d.in_paste());
  d.feed("1~y", t0);
  EXPECT_FALSE(d.in_paste());
  EXPECT_EQ(keys_of(d.take()), std::vector<Key>{ch('y')});
}

// Where the terminal is not known to set the high bit for Alt, a character of Latin-1
// that code page 437 lacks is that character (ø, Ø on Danish and Norwegian keyboards):
// no key. A raw meta byte, which is no text, stays Alt.
TEST(TerminalKeyDecoder, MetaCharactersOnlyWhereTheTerminalSendsThem) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
    bool meta;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"ø, meta", "\xc3\xb8", true, true, {ext(45)}},
      {"ø, no meta", "\xc3\xb8x", true, false, {ch('x')}},
      {"Ø, no meta", "\xc3\x98", true, false, {}},
      {"ä, no meta", "\xc3\xa4", true, false, {ch(132)}},
      {"a meta byte is no text", "\xf8", true, false, {ext(45)}},
      {"Latin-1 ø, meta", "\xf8", false, true, {ext(45)}},
      {"Latin-1 ø, no meta", "\xf8", false, false, {}},
      {"Latin-1 ä, no meta", "\xe4", false, false, {ch(132)}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    if (!c.utf8) d.set_charset(Charset("ISO-8859-1", ""));
    d.set_meta_characters(c.meta);
    const auto t0 = Clock::now();
    d.feed(c.bytes, t0);
    d.expire(t0 + KeyDecoder::escape_timeout);
    EXPECT_EQ(keys_of(d.take()), c.keys) << c.what;
  }
}

// A terminal's answer that never ends (200 KB of it) becomes no keys; a short unended
// one is Alt with its letter, as typed.
TEST(TerminalKeyDecoder, AnUnendedLongAnswerIsNoKeys) {
  EXPECT_TRUE(keys_of(decode("\x1bP" + std::string(200000, 'a'))).empty());
  EXPECT_TRUE(keys_of(decode("\x1b]" + std::string(5000, '1'), 4096)).empty());
  EXPECT_EQ(keys_of(decode("\x1bP")), std::vector<Key>{ext(25)});  // Alt+P
}

TEST(TerminalKeyDecoder, PastesAreBoundedForTheDisplay) {
  const auto out = decode("a\x1b[200~bc\x1b[201~d");
  std::vector<Kind> kinds;
  for (const auto& in : out) kinds.push_back(in.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::key, Kind::paste_start, Kind::key, Kind::key, Kind::paste_end, Kind::key}));
}

// Entries of the decoder's tables that the terminals above reach only rarely: rxvt's Shift
// and Ctrl+Shift finals, the kitty protocol's Shift+Tab, keypad operators and cursor block
// and the gap between them, and a cursor report that looks like F3.
TEST(TerminalKeyDecoder, DecodesTheRarerEntriesOfItsTables) {
  const std::vector<KeyCase> cases = {
      {"rxvt Shift+PgUp", "\x1b[5$", {ext(73)}},
      {"rxvt Shift+Delete, then a key", "\x1b[3$x", {ext(83), ch('x')}},
      {"a $ after more than a number is no final", "\x1b[1;2$x" "q", {ch('q')}},
      {"rxvt Ctrl+Shift+Delete", "\x1b[3@", {ext(147)}},
      {"rxvt Ctrl+F1", "\x1b[11^", {ext(94)}},
      {"kitty Shift+Tab", "\x1b[9;2u", {ext(15)}},
      {"kitty Tab", "\x1b[9u", {ch(9)}},
      {"kitty keypad *", "\x1b[57411u", {ch('*')}},
      {"kitty keypad =", "\x1b[57415u", {ch('=')}},
      {"kitty keypad Ctrl+Up", "\x1b[57419;5u", {ext(141)}},
      {"kitty keypad Delete", "\x1b[57426u", {ext(83)}},
      {"kitty code between keypad ranges", "\x1b[57416u", {}},
      {"Alt+F3 xterm", "\x1b[1;3R", {ext(106)}},
      {"cursor report in row 2", "\x1b[2;3R", {}},
      {"F11 with Alt", "\x1b[23;3~", {ext(139)}},
      {"no key numbered 16", "\x1b[16~", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(decode(c.bytes)), c.keys) << c.what;
}

}  // namespace
}  // namespace pccon::terminal
