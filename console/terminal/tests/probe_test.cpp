// The start-up probe's decisions about pictures, from what terminals answer: a table of
// answers as the bytes arrive, through the key decoder, to the protocol and the cell size.
#include "terminal/probe.h"

#include <gtest/gtest.h>

namespace pccon::terminal {
namespace {

ProbeAnswers answers_from(const std::string& bytes, std::vector<TerminalInput>* keys = nullptr) {
  KeyDecoder decoder;
  decoder.feed(bytes, std::chrono::steady_clock::now());
  decoder.expire(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  ProbeAnswers answers;
  for (const TerminalInput& input : decoder.take())
    if (!take_answer(input, answers) && keys) keys->push_back(input);
  return answers;
}

TEST(TerminalProbe, GraphicsFromTerminalAnswers) {
  struct Case {
    const char* terminal;
    std::string answers;
    int x_pixels, y_pixels;  // what the pty reports for 80 x 25 cells
    GraphicsChoice setting;
    bool multiplexer;
    GraphicsProtocol protocol;
    CellSize cell;
  };
  using G = GraphicsChoice;
  using P = GraphicsProtocol;
  const std::string kitty_ok = "\x1B_Gi=31;OK\x1B\\";
  const std::vector<Case> cases = {
      // xterm as a VT340: sixel in DA1, no size reports (window operations are off), the
      // pty's pixels with xterm's padding of two pixels a side.
      {"xterm -ti vt340", "\x1BP>|XTerm(379)\x1B\\\x1B[?63;1;2;4;6;9;15;16;22;28c", 484, 329, G::automatic,
       false, P::sixel, {6, 13}},
      {"xterm as a VT420", "\x1BP>|XTerm(379)\x1B\\\x1B[?64;1;2;6;9;15;16;17;18;21;22;28c", 484, 329,
       G::automatic, false, P::cells, {6, 13}},
      {"kitty", kitty_ok + "\x1B[6;18;9t\x1B[4;450;720t\x1B[?62;c", 720, 450, G::automatic, false, P::kitty,
       {9, 18}},
      // Both offered (WezTerm, Konsole): kitty first.
      {"both", kitty_ok + "\x1B[6;20;10t\x1B[?62;4;22c", 0, 0, G::automatic, false, P::kitty, {10, 20}},
      {"foot", "\x1B[6;20;10t\x1B[4;500;800t\x1B[?62;4;22c", 0, 0, G::automatic, false, P::sixel, {10, 20}},
      // A terminal that knows the query and refuses it.
      {"kitty refusing", "\x1B_Gi=31;ENOTSUPPORTED:no\x1B\\\x1B[?62;c", 0, 0, G::automatic, false, P::cells,
       {10, 20}},
      // Only the text area in pixels: the cell from it.
      {"area only", "\x1B[4;400;640t\x1B[?62;4c", 0, 0, G::automatic, false, P::sixel, {8, 16}},
      // Answers out of reason count as none.
      {"zero cell", "\x1B[6;0;0t\x1B[?62;4c", 800, 500, G::automatic, false, P::sixel, {10, 20}},
      {"huge cell", "\x1B[6;5000;3000t\x1B[?62;4c", 0, 0, G::automatic, false, P::sixel, {10, 20}},
      // A 4 that is the terminal's class, not an attribute; a VT100.
      {"class 4", "\x1B[?4;6c", 0, 0, G::automatic, false, P::cells, {10, 20}},
      {"vt100", "\x1B[?1;2c", 0, 0, G::automatic, false, P::cells, {10, 20}},
      {"no answer", "", 0, 0, G::automatic, false, P::cells, {10, 20}},
      // Inside tmux or screen: cells, unless the setting asks for pictures.
      {"tmux with sixel", "\x1B[?62;4;22c", 0, 0, G::automatic, true, P::cells, {10, 20}},
      {"tmux, sixel asked for", "\x1B[?62;4;22c", 0, 0, G::sixel, true, P::sixel, {10, 20}},
      {"tmux, kitty asked for", "\x1B[?62;22c", 0, 0, G::kitty, true, P::kitty, {10, 20}},
      // The setting decides whatever the terminal offers.
      {"kitty, cells asked for", kitty_ok + "\x1B[?62;c", 0, 0, G::cells, false, P::cells, {10, 20}},
      {"kitty, sixel asked for", kitty_ok + "\x1B[?62;c", 0, 0, G::sixel, false, P::sixel, {10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    std::vector<TerminalInput> keys;
    const ProbeAnswers answers = answers_from(c.answers, &keys);
    EXPECT_TRUE(keys.empty()) << "an answer taken for a key";
    EXPECT_EQ(choose_graphics(c.setting, c.multiplexer, answers), c.protocol);
    EXPECT_EQ(cell_size(answers, 80, 25, c.x_pixels, c.y_pixels), c.cell);
  }
}

TEST(TerminalProbe, KeysTypedAmongTheAnswersAreKept) {
  std::vector<TerminalInput> keys;
  const ProbeAnswers answers = answers_from("a\x1B_Gi=31;OK\x1B\\b\x1B[6;18;9tc\x1B[?62;4c", &keys);
  EXPECT_TRUE(answers.answered);
  EXPECT_TRUE(answers.kitty_graphics);
  EXPECT_TRUE(answers.sixel);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, "a");
  EXPECT_EQ(keys[1].key, "b");
  EXPECT_EQ(keys[2].key, "c");
  // Escape and an underscore typed are still those two keys.
  keys.clear();
  answers_from("\x1B_", &keys);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, "\x1B");
  EXPECT_EQ(keys[1].key, "_");
}

TEST(TerminalProbe, TheGraphicsQueriesComeBeforeTheFinalDeviceAttributes) {
  const std::string with = probe_queries(true, true);
  const std::string without = probe_queries(true, false);
  EXPECT_NE(with.find("\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\"), std::string::npos);
  EXPECT_NE(with.find("\x1B[16t"), std::string::npos);
  EXPECT_NE(with.find("\x1B[14t"), std::string::npos);
  EXPECT_TRUE(with.ends_with("\x1B[c"));
  EXPECT_EQ(without.find("\x1B_G"), std::string::npos);
  EXPECT_EQ(without.find("t\x1B"), std::string::npos);
}

// Alt as a meta character only where the terminal says it does not send ESC x (mode 1036
// known and reset), or inside GNU screen, which keeps the modes to itself.
TEST(TerminalProbe, MetaCharactersOnlyWhereKnownToBeSent) {
  struct Case {
    const char* what;
    std::string answers;
    std::string term, tmux, sty;
    bool meta;
  };
  const std::vector<Case> cases = {
      {"xterm, mode set as asked", "\x1B[?1036;1$y\x1B[?62c", "xterm-256color", "", "", false},
      {"xterm, mode reset", "\x1B[?1036;2$y\x1B[?62c", "xterm", "", "", true},
      {"mode permanently reset", "\x1B[?1036;4$y\x1B[?62c", "xterm", "", "", true},
      {"mode unknown (VTE, kitty, libvterm)", "\x1B[?1036;0$y\x1B[?62c", "xterm-256color", "", "", false},
      {"no answer", "\x1B[?62c", "xterm-256color", "", "", false},
      {"GNU screen", "\x1B[?62c", "screen.xterm-256color", "", "4242.pts-1.host", true},
      {"TERM screen without STY (su, sudo)", "\x1B[?62c", "screen", "", "", true},
      {"tmux (TERM screen)", "\x1B[?62c", "screen", "/tmp/tmux-0/default,1,0", "", false},
  };
  for (const Case& c : cases) {
    const ProbeAnswers a = answers_from(c.answers);
    const TerminalIdentity identity = identify_terminal(TerminalClues{c.term, c.tmux, c.sty, "", ""});
    EXPECT_EQ(reads_meta_characters(a, identity), c.meta) << c.what;
  }
}

}  // namespace
}  // namespace pccon::terminal
