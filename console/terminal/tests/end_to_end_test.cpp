// The terminal display end to end: the console's demo program under a pseudo-terminal
// with libvterm as the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "run/outputs.h"
#include "sound/audio_presence.h"
#include "testkit/headless_run.h"
#include "testkit/vterm_harness.h"

namespace pccon::testing {
namespace {

const CellColour black = rgb(0x000000), blue = rgb(0x0000AA), grey = rgb(0xAAAAAA),
                 light_red = rgb(0xFF5555), yellow = rgb(0xFFFF55), white = rgb(0xFFFFFF),
                 cyan = rgb(0x00AAAA), light_cyan = rgb(0x55FFFF);

TerminalRunOptions demo(std::vector<std::string> args) {
  TerminalRunOptions o;
  o.args = std::move(args);
  return o;
}

// The terminal is as it was before the program: its modes, the normal screen, the cursor.
void expect_restored(const TerminalRun& run) {
  EXPECT_TRUE(same_modes(run.modes_now(), run.modes_before()));
  EXPECT_FALSE(run.alternate_screen());
  EXPECT_TRUE(run.cursor_visible());
  EXPECT_EQ(run.kitty_flags(), 0);
  // Autowrap, bracketed paste and colours are put back as well.
  const std::string& out = run.output();
  EXPECT_NE(out.rfind("\x1b[?7h"), std::string::npos);
  EXPECT_GT(out.rfind("\x1b[?2004l"), out.rfind("\x1b[?2004h"));
  EXPECT_GT(out.rfind("\x1b[?1036;1039r"), out.rfind("\x1b[?1036;1039h"));
}

TEST(TerminalEndToEnd, TextModeShowsGlyphsColoursAndCursor) {
  TerminalRun run("pccon_demo", demo({"text"}));
  ASSERT_TRUE(run.wait_for_text("Eine Taste beendet.")) << run.screen_text();
  EXPECT_TRUE(run.alternate_screen());
  // Title: put_text centred (column 20 for 43 characters), 14 on 1.
  EXPECT_EQ(run.row_text(0), "                    Textmodus: 16 Farben auf 8 Hintergründen");
  EXPECT_EQ(run.cell(0, 20).glyph, U'T');
  EXPECT_EQ(run.cell(0, 20).fg, yellow);
  EXPECT_EQ(run.cell(0, 20).bg, blue);
  // The colour table: row 3 is background 0, colour 12 at column 8 + 12 * 4.
  EXPECT_EQ(run.cell(2, 56).glyph, U'1');
  EXPECT_EQ(run.cell(2, 56).fg, light_red);
  EXPECT_EQ(run.cell(2, 56).bg, black);
  EXPECT_EQ(run.cell(9, 56).bg, grey);  // background 7
  // Control codes and the high half as their glyphs.
  EXPECT_EQ(run.cell(13, 7).glyph, U'☺');
  EXPECT_EQ(run.cell(13, 33).glyph, U'←');
  EXPECT_EQ(run.cell(14, 7).glyph, U'░');
  EXPECT_EQ(run.cell(15, 7).glyph, U'Ç');
  // A frame from box characters, white on cyan, with the umlauts inside.
  EXPECT_EQ(run.cell(17, 19).glyph, U'╔');
  EXPECT_EQ(run.cell(17, 19).fg, white);
  EXPECT_EQ(run.cell(17, 19).bg, cyan);
  EXPECT_NE(run.screen_text().find("Umlaute: äöü ÄÖÜ ß"), std::string::npos);
  // Never bold for bright colours, never the terminal's own blink.
  EXPECT_FALSE(run.cell(0, 20).bold);
  EXPECT_FALSE(run.cell(11, 32).blink);
  // The cursor stands where the program's cursor is: after the last text.
  EXPECT_TRUE(run.cursor_visible());
  EXPECT_EQ(run.cursor_row(), 23);
  EXPECT_EQ(run.cursor_column(), 50);

  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
  expect_restored(run);
}

TEST(TerminalEndToEnd, BlinkingIsDoneByTheDisplay) {
  TerminalRun run("pccon_demo", demo({"text"}));
  ASSERT_TRUE(run.wait_for_text("Eine Taste beendet."));
  const auto blink_text_shown = [&] { return run.row_text(11).find("Blinkender Text") != std::string::npos; };
  ASSERT_TRUE(run.wait_until(blink_text_shown, 2s));
  EXPECT_EQ(run.cell(11, 32).fg, white);
  EXPECT_EQ(run.cell(11, 32).bg, rgb(0xAA0000));
  ASSERT_TRUE(run.wait_until([&] { return !blink_text_shown(); }, 2s));
  // Hidden, the cells keep their background.
  EXPECT_EQ(run.cell(11, 32).bg, rgb(0xAA0000));
  EXPECT_TRUE(run.wait_until(blink_text_shown, 2s));
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, LargerTerminalCentresTheScreenInTheBorderColour) {
  TerminalRunOptions o = demo({"text"});
  o.columns = 100;
  o.rows = 31;
  TerminalRun run("pccon_demo", o);
  ASSERT_TRUE(run.wait_for_text("Eine Taste beendet."));
  EXPECT_EQ(run.cell(3, 30).glyph, U'T');  // 3 rows and 10 columns of border
  EXPECT_EQ(run.cell(0, 0).bg, blue);
  EXPECT_EQ(run.cell(30, 99).bg, blue);
  EXPECT_EQ(run.cell(10, 5).bg, blue);
  EXPECT_EQ(run.cell(10, 95).bg, blue);
  // A resize redraws it at its new place.
  run.resize(80, 25);
  ASSERT_TRUE(run.wait_until([&] { return run.cell(0, 20).glyph == U'T'; }));
  EXPECT_EQ(run.cell(24, 79).bg, black);
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, TooSmallTerminalAsksToGrowAndShowsANoticeMeanwhile) {
  TerminalRunOptions o = demo({"text"});
  o.rows = 19;
  TerminalRun run("pccon_demo", o);
  ASSERT_TRUE(run.wait_for_text("vergrößern")) << run.screen_text();
  EXPECT_TRUE(run.wait_for_text("(jetzt 80 x 19)"));
  EXPECT_EQ(run.resize_requests(), std::vector<std::string>{"25;80"});
  EXPECT_EQ(run.screen_text().find("Textmodus"), std::string::npos);
  // A key typed while nothing of the screen shows is not taken.
  run.send("x");
  run.pump(150ms);
  EXPECT_FALSE(run.wait_exit(100ms).has_value());
  run.resize(80, 25);
  EXPECT_TRUE(run.wait_for_text("Eine Taste beendet."));
  EXPECT_EQ(run.screen_text().find("vergrößern"), std::string::npos);
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, TwentyFourRowsShowAllButARowThatHoldsNothing) {
  TerminalRunOptions o = demo({"text"});
  o.rows = 24;
  TerminalRun run("pccon_demo", o);
  ASSERT_TRUE(run.wait_for_text("Eine Taste beendet.")) << run.screen_text();
  // Row 25 is blank: rows 1 to 24 show as they are, the cursor on its row.
  EXPECT_EQ(run.row_text(0), "                    Textmodus: 16 Farben auf 8 Hintergründen");
  EXPECT_EQ(run.cursor_row(), 23);
  EXPECT_EQ(run.resize_requests(), std::vector<std::string>{"25;80"});  // 25 is better still
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, GraphicsModeShowsTextAndDotsWithoutCursor) {
  TerminalRun run("pccon_demo", demo({"graphics"}));
  ASSERT_TRUE(run.wait_for_text("G r a f i k m o d u s")) << run.screen_text();
  EXPECT_EQ(run.cell(1, 22).glyph, U'G');
  EXPECT_EQ(run.cell(1, 22).fg, white);
  EXPECT_EQ(run.cell(1, 22).bg, black);
  // The outer box's edges in white block characters; the inside of the band of
  // lines in cyan and magenta.
  EXPECT_NE(run.cell(0, 40).glyph, U' ');
  EXPECT_EQ(run.cell(0, 40).fg, white);
  EXPECT_NE(run.cell(12, 0).glyph, U' ');
  EXPECT_EQ(run.cell(12, 0).fg, white);
  EXPECT_EQ(run.cell(24, 60).fg, white);
  // A cell wholly of one colour is a blank in that colour.
  const auto& inside = run.cell(8, 40);
  const CellColour band = inside.glyph == U' ' ? inside.bg : inside.fg;
  EXPECT_TRUE(band == light_cyan || band == rgb(0xFF55FF));
  EXPECT_FALSE(run.cursor_visible());
  run.send("x");
  EXPECT_EQ(run.wait_exit(), 0);
  // The end returns to the text mode, which clears: nothing stays.
  EXPECT_EQ(run.screen_text(), std::string(25, '\n'));
  expect_restored(run);
}

struct KeyCase {
  std::string sent;
  std::string shown;
};

TEST(TerminalEndToEnd, KeysArriveAsPcCodes) {
  TerminalRun run("pccon_demo", demo({"keys"}));
  ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
  const std::vector<KeyCase> cases = {
      {"a", "Taste: 97"},         {"\r", "Taste: 13"},       {"\x7f", "Taste: 8"},
      {"\x1b[A", "Taste: 0 72"},  {"\x1bOB", "Taste: 0 80"}, {"\x1b[1~", "Taste: 0 71"},
      {"\x1b[8~", "Taste: 0 79"}, {"\x1b[3~", "Taste: 0 83"}, {"\x1bOP", "Taste: 0 59"},
      {"\x1b[[E", "Taste: 0 63"}, {"\x1b[24~", "Taste: 0 134"}, {"ä", "Taste: 132"},
      {"ß", "Taste: 225"},        {"\x1b[200~Ü\x1b[201~", "Taste: 154"},
  };
  int line = 1;
  for (const auto& c : cases) {
    run.send(c.sent);
    ASSERT_TRUE(run.wait_until([&] { return run.row_text(line) == c.shown; }))
        << "sent " << c.sent.size() << " bytes; row " << line << ": " << run.row_text(line);
    ++line;
  }
  // A sequence that comes in two pieces is still one key.
  run.send("\x1b[");
  run.pump(10ms);
  run.send("D");
  ASSERT_TRUE(run.wait_until([&] { return run.row_text(line) == "Taste: 0 75"; }));
  ++line;
  // A lone Escape is the Escape key once its short time is up.
  run.send("\x1b");
  ASSERT_TRUE(run.wait_until([&] { return run.row_text(line) == "Taste: 27"; }));
  run.send(keys::alt_x);
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, AltXInEveryForm) {
  // ESC x (what xterm sends once asked by modes 1036 and 1039), the meta byte, and the
  // meta character as UTF-8 ("ø": xterm's default with UTF-8, which reaches programs
  // inside GNU screen, as screen keeps the modes to itself).
  struct Case {
    const char* alt_x;
    const char* sty;  // GNU screen's session variable; empty: none
  };
  for (const Case& c : {Case{"\x1bx", ""}, Case{"\xf8", ""}, Case{"\xc3\xb8", "4242.pts-1.host"}}) {
    const char* alt_x = c.alt_x;
    TerminalRunOptions o = demo({"keys"});
    if (*c.sty) o.env["STY"] = c.sty;
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
    // Asked for, after saving the modes as they were; put back at the end.
    EXPECT_NE(run.output().find("\x1b[?1036;1039s\x1b[?1036;1039h"), std::string::npos);
    run.send(alt_x);
    EXPECT_EQ(run.wait_exit(), 0);
    expect_restored(run);
  }
}

// ø and Ø are keys of Danish and Norwegian keyboards: where the terminal does not say
// that it sends Alt with the high bit (libvterm knows no mode 1036), they are characters,
// which code page 437 lacks: no key, and certainly not Alt+X, which ends the demo.
TEST(TerminalEndToEnd, DanishLettersAreNoAltKeys) {
  TerminalRun run("pccon_demo", demo({"keys"}));
  ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
  EXPECT_NE(run.output().find("\x1b[?1036$p"), std::string::npos) << "the mode is asked about";
  run.send("\xc3\xb8\xc3\x98");  // ø Ø
  run.send("a");
  ASSERT_TRUE(run.wait_until([&] { return run.row_text(1) == "Taste: 97"; })) << run.screen_text();
  EXPECT_FALSE(run.wait_exit(100ms).has_value());
  run.send(keys::alt_x);
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, KittyKeyboardProtocolIsUsedWhereOffered) {
  TerminalRunOptions o = demo({"keys"});
  o.offer_kitty = true;
  TerminalRun run("pccon_demo", o);
  ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
  EXPECT_EQ(run.kitty_flags(), 1);
  run.send("\x1b[27u");
  ASSERT_TRUE(run.wait_until([&] { return run.row_text(1) == "Taste: 27"; }));
  run.send("\x1b[97;5u");  // Ctrl+A
  ASSERT_TRUE(run.wait_until([&] { return run.row_text(2) == "Taste: 1"; }));
  run.send("\x1b[120;3u");
  EXPECT_EQ(run.wait_exit(), 0);
  expect_restored(run);
}

TEST(TerminalEndToEnd, ProbeGivesUpQuicklyWithoutAnswers) {
  TerminalRunOptions o = demo({"keys"});
  o.answer_queries = false;
  TerminalRun run("pccon_demo", o);
  EXPECT_TRUE(run.wait_for_text("Alt+X beendet.", 2s));
  run.send(keys::alt_x);
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST(TerminalEndToEnd, LineReadShowsTheCursorAndLeavesTheScreenStanding) {
  TerminalRun run("pccon_demo", demo({"line"}));
  ASSERT_TRUE(run.wait_for_text("Wie heißt du?"));
  run.send("Jö");
  ASSERT_TRUE(run.wait_for_text("Wie heißt du? Jö"));
  EXPECT_TRUE(run.cursor_visible());
  EXPECT_EQ(run.cursor_row(), 0);
  EXPECT_EQ(run.cursor_column(), 16);
  run.send("x\x7frg\r");
  EXPECT_EQ(run.wait_exit(), 0);
  // The screen stays on the normal screen, with the prompt's line below it.
  EXPECT_FALSE(run.alternate_screen());
  EXPECT_EQ(run.row_text(0), "Wie heißt du? Jörg");
  EXPECT_EQ(run.row_text(1), "Hallo, Jörg!");
  EXPECT_EQ(run.cursor_row(), 2);
  EXPECT_EQ(run.cursor_column(), 0);
  expect_restored(run);
}

TEST(TerminalEndToEnd, ClearedScreenLeavesNothing) {
  TerminalRun run("pccon_demo", demo({"clear"}));
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.screen_text(), std::string(25, '\n'));
  expect_restored(run);
}

TEST(TerminalEndToEnd, ControlBytesOfAFileNeverReachTheTerminal) {
  const std::string folder = make_temporary_folder();
  const std::string file = folder + "/steuer.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << "A\x1b]0;TITEL\x07" "B\x1b[31mC\x1b[?1049l\x9b" "2J\r\n";
    out << "Z\x1b" "c\x0e\x0f\x05\r\n";
  }
  TerminalRun run("pccon_demo", demo({"type", file}));
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_FALSE(run.title_set());
  // Escape shows as its arrow; code 7 is the beep (rung as the bell), 155 is ¢.
  EXPECT_EQ(run.row_text(0), "A←]0;TITELB←[31mC←[?1049l¢2J");
  EXPECT_EQ(run.row_text(1), "Z←c♫☼♣");
  EXPECT_EQ(run.bells(), 1);
  EXPECT_TRUE(run.cell(0, 11).fg.is_default);  // the standing text has no colours of its own
  expect_restored(run);
}

TEST(TerminalEndToEnd, UntrappedFailureLeavesItsReport) {
  TerminalRun run("pccon_demo", demo({"fail"}));
  EXPECT_EQ(run.wait_exit(), 53);
  EXPECT_EQ(run.row_text(0), "Gleich kommt ein Fehler.");
  EXPECT_EQ(run.row_text(1).rfind("Error 53 at pgm-ctr: ", 0), 0u) << run.row_text(1);
  EXPECT_NE(run.error_output().find("Error 53"), std::string::npos);
  expect_restored(run);
}

TEST(TerminalEndToEnd, RefusedKeyRingsTheBell) {
  TerminalRun run("pccon_demo", demo({"beep"}));
  ASSERT_TRUE(run.wait_for_text("J oder N?"));
  run.send("x");
  ASSERT_TRUE(run.wait_until([&] { return run.bells() == 1; }));
  run.send("j");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.row_text(0), "J oder N? Ja");
  EXPECT_EQ(run.bells(), 1);
}

// The PC's keyboard buffer held 15 keys and dropped what came beyond: mashed keys or a
// long paste, each refused with the beep and its pause of 8 ticks, hold the program
// for at most 15 such pauses (6.6 s) before a valid key typed then is taken.
TEST(TerminalEndToEnd, TypeAheadIsFifteenKeysAndTheRestIsDropped) {
  struct Case {
    const char* what;
    std::string typed;
  };
  const std::string paste = "\x1b[200~" + std::string(1 << 20, 'x') + "\x1b[201~";
  const Case cases[] = {
      {"5 refused keys", std::string(5, 'x')},
      {"100 refused keys", std::string(100, 'x')},
      {"10000 refused keys", std::string(10000, 'x')},
      {"a paste of 1 MB", paste},
  };
  const auto pause = std::chrono::duration<double>(8 / 18.2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRunOptions o = demo({"beep"});
    o.env["PCCON_SOUND"] = "off";
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("J oder N?"));
    const auto start = std::chrono::steady_clock::now();
    run.send(c.typed);
    // More than one pause: the program has taken a key since, which leaves room for one.
    run.pump(std::chrono::duration_cast<std::chrono::milliseconds>(pause * 1.5));
    run.send("j");
    const std::size_t refused = std::min<std::size_t>(c.typed.size(), 15);
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(pause * (refused + 2)) + 1500ms;
    ASSERT_TRUE(run.wait_for_text("J oder N? Ja", bound)) << run.screen_text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    EXPECT_EQ(run.wait_exit(), 0);
  }
}

TEST(TerminalEndToEnd, SoundOffSilencesTheBell) {
  TerminalRunOptions o = demo({"beep"});
  o.env["PCCON_SOUND"] = "off";
  TerminalRun run("pccon_demo", o);
  ASSERT_TRUE(run.wait_for_text("J oder N?"));
  run.send("x");
  run.pump(300ms);
  run.send("n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.bells(), 0);
}

// Sound that cannot play is said once, never over the screen, with its real reason: where
// no audio device can be there (this build has none, or no sound server or card is here),
// on standard error before the screen is taken; where one was to be there but did not open
// at the first tone, once the screen is given back; with PCCON_SOUND=off never.
TEST(TerminalEndToEnd, SoundThatCannotPlayIsSaidOnceOutsideTheScreen) {
  const bool built = pccon::audio_output_built();
  const bool no_device_here = pccon::missing_audio_reason(
      {[](const char* v) { return v == std::string_view("SDL_AUDIODRIVER") ? nullptr : std::getenv(v); }, ""}).has_value();
  const char* no_build = "no sound: this build has no audio";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* notice;  // empty: none at all
    bool before_screen;
    bool here;           // whether the case can be had on this machine and build
  } cases[] = {
      {"no device can be there", {}, built ? "no sound: no sound server" : no_build, true,
       no_device_here || !built},
      {"the device does not open", {{"SDL_AUDIODRIVER", "pccon-no-such-driver"}},
       built ? "no sound: \"" : no_build, !built, true},
      {"sound off", {{"PCCON_SOUND", "off"}}, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.here) continue;  // this machine has a sound card or server
    TerminalRunOptions o = demo({"beep"});
    o.stderr_on_terminal = true;
    for (const auto& [k, v] : c.env) o.env[k] = v;
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("J oder N?"));
    run.send("x");
    run.pump(300ms);
    run.send("j");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string& out = run.output();
    const auto notice = out.find("no sound:");
    if (!*c.notice) {
      EXPECT_EQ(notice, std::string::npos) << out;
      continue;
    }
    ASSERT_NE(out.find(c.notice), std::string::npos) << out;
    if (!built) {
      EXPECT_EQ(out.find("sound server"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("no sound:", notice + 1), std::string::npos) << "said more than once";
    // Within the 80 columns of a terminal, unwrapped.
    const auto line_start = out.rfind('\n', notice);
    const std::string line =
        out.substr(line_start == std::string::npos ? 0 : line_start + 1,
                   out.find_first_of("\r\n", notice) - (line_start == std::string::npos ? 0 : line_start + 1));
    EXPECT_LE(line.size(), 80u) << line;
    if (c.before_screen) EXPECT_LT(notice, out.find("\x1b[?1049h"));
    else EXPECT_GT(notice, out.rfind("\x1b[?1049l"));
  }
}

TEST(TerminalEndToEnd, CtrlCEndsAsTheBreakKey) {
  TerminalRun run("pccon_demo", demo({"keys"}));
  ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
  run.send(keys::ctrl_c);
  EXPECT_EQ(run.wait_exit(), 130);
  expect_restored(run);
}

TEST(TerminalEndToEnd, CtrlCInTheKittyProtocolsForm) {
  TerminalRunOptions o = demo({"keys"});
  o.offer_kitty = true;
  TerminalRun run("pccon_demo", o);
  ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
  run.send("\x1b[99;5u");
  EXPECT_EQ(run.wait_exit(), 130);
  expect_restored(run);
}

struct SignalCase {
  const char* mode;
  int sig;  // sent by the test; 0: the program dies by itself
  int status;
};

TEST(TerminalEndToEnd, SignalsRestoreTheTerminal) {
  const SignalCase cases[] = {
      {"keys", SIGTERM, 128 + SIGTERM},
      {"keys", SIGHUP, 128 + SIGHUP},
      {"timer", SIGQUIT, 128 + SIGQUIT},
      {"keys", SIGUSR1, 128 + SIGUSR1},
      {"keys", SIGUSR2, 128 + SIGUSR2},
      {"timer", SIGALRM, 128 + SIGALRM},
      {"keys", SIGXCPU, 128 + SIGXCPU},
      {"timer", SIGVTALRM, 128 + SIGVTALRM},
      {"keys", SIGPROF, 128 + SIGPROF},
      {"keys", SIGPWR, 128 + SIGPWR},
      {"keys", SIGSTKFLT, 128 + SIGSTKFLT},
      {"keys", SIGRTMIN + 3, 128 + SIGRTMIN + 3},
      {"crash", 0, 128 + SIGSEGV},
      {"overflow", 0, 128 + SIGSEGV},
      {"throw", 0, 125},  // reported, not aborted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + std::string(" ") + std::to_string(c.sig));
    TerminalRunOptions o = demo({c.mode});
    o.env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0";
    TerminalRun run("pccon_demo", o);
    if (c.sig) {
      ASSERT_TRUE(run.wait_until([&] {
        return run.alternate_screen() && run.screen_text().find_first_not_of('\n') != std::string::npos;
      }));
      run.pump(200ms);
      run.signal(c.sig);
    }
    EXPECT_EQ(run.wait_exit(), c.status);
    expect_restored(run);
  }
}

// The runner ignores SIGPIPE (a spooler that goes away is a printer error) and SIGXFSZ
// (a file at the size limit is a failed write, reported as such): the program goes on,
// with the terminal as it had it.
TEST(TerminalEndToEnd, BrokenPipeAndFileSizeSignalsAreIgnored) {
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(sig);
    TerminalRun run("pccon_demo", demo({"keys"}));
    ASSERT_TRUE(run.wait_for_text("Alt+X beendet."));
    run.signal(sig);
    run.pump(200ms);
    EXPECT_TRUE(run.alternate_screen());
    run.send("\x1bx");
    EXPECT_EQ(run.wait_exit(), 0);
    expect_restored(run);
  }
}

// Every way out that can run code finishes the recording: the WAV file holds the refused
// key's beep, and its header counts the samples written.
TEST(TerminalEndToEnd, EndingBySignalKeepsTheRecordingAndTheToneLog) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(sig);
    const std::string folder = make_temporary_folder();
    TerminalRunOptions o = demo({"beep"});
    o.env["PCCON_WAV"] = folder + "/run.wav";
    o.env["PCCON_TONES"] = folder + "/tones.log";
    o.env["ASAN_OPTIONS"] = "handle_abort=0";
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("J oder N?"));
    run.send("x");
    run.pump(500ms);
    run.signal(sig);
    EXPECT_EQ(run.wait_exit(), sig == SIGINT ? 130 : 128 + sig);
    std::ifstream in(folder + "/run.wav", std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(wav.size(), 44u + 1000);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[i])); };
    EXPECT_EQ(byte(40) | byte(41) << 8 | byte(42) << 16 | byte(43) << 24, wav.size() - 44);
    std::ifstream log(folder + "/tones.log");
    const std::string tones((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(parse_tone_log(tones).size(), 1u) << tones;
    expect_restored(run);
  }
}

TEST(TerminalEndToEnd, ColourDepthsFollowTheTerminal) {
  // How the title's bright yellow on blue comes out: by a palette index (-1: direct
  // colour), or without colours (monochrome: bold, highlights reversed, blink kept).
  struct Case {
    std::map<std::string, std::string> env;
    int yellow_index;
    bool monochrome = false;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, -1},
      {{{"TERM", "xterm-256color"}}, 227},
      {{{"TERM", "xterm-direct"}}, -1},
      {{{"TERM", "screen"}}, 11},  // the ANSI number of bright yellow
      {{{"TERM", "xterm-16color"}}, 11},
      {{{"TERM", "xterm-16color"}, {"COLORTERM", "truecolor"}}, -1},  // raised by COLORTERM
      {{{"TERM", "vt100"}, {"COLORTERM", "truecolor"}}, -1, true},    // no colours to raise
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}}, -1, true},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}, {"PCCON_COLOURS", "256"}}, 227},
      {{{"TERM", "vt100"}, {"PCCON_COLOURS", "16"}}, 11},
      {{{"TERM", "xterm-256color"}, {"PCCON_COLOURS", "none"}}, -1, true},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& [k, v] : c.env) what += k + "=" + v + " ";
    TerminalRunOptions o = demo({"text"});
    o.env = c.env;
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("Eine Taste beendet.")) << what;
    const TerminalCell title = run.cell(0, 20);
    if (c.monochrome) {
      EXPECT_TRUE(title.fg.is_default && title.bg.is_default) << what;
      EXPECT_TRUE(title.bold) << what;
      EXPECT_FALSE(title.reverse) << what;
      EXPECT_TRUE(run.cell(9, 56).reverse) << what;  // light red on grey: a highlight
      EXPECT_TRUE(run.cell(11, 32).blink) << what;   // blinking by the terminal
      EXPECT_EQ(run.output().find("\x1b[38"), std::string::npos) << what;
      EXPECT_EQ(run.output().find("\x1b[48"), std::string::npos) << what;
      run.pump(700ms);  // the blinking text is never taken away
      EXPECT_NE(run.row_text(11).find("Blinkender Text"), std::string::npos) << what;
    } else {
      EXPECT_EQ(title.fg.index, c.yellow_index) << what;
      if (c.yellow_index < 0) {
        EXPECT_EQ(title.fg, yellow) << what;
      }
      EXPECT_FALSE(title.bold) << what;
    }
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0) << what;
  }
}

// A locale whose set is not UTF-8: nothing goes out that it cannot show. Latin-1 has
// the umlauts; lines and corners come from the terminal's line-drawing set; the rest is
// the nearest ASCII. (The Latin-1 locale need not be installed here: its name says it.)
TEST(TerminalEndToEnd, LocaleWithoutUtf8GetsOnlyItsOwnBytes) {
  struct Case {
    const char* lang;
    bool latin1;
  };
  for (const Case c : {Case{"de_DE.ISO-8859-1", true}, Case{"C", false}, Case{"POSIX", false}}) {
    TerminalRunOptions o = demo({"text"});
    o.env["LANG"] = c.lang;
    o.utf8 = false;
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("Eine Taste beendet.")) << c.lang << "\n" << run.screen_text();
    const std::string& out = run.output();
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      // No UTF-8, no C1 control codes; beyond ASCII only Latin-1's own characters.
      ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << c.lang << " at " << i;
      ASSERT_TRUE(byte < 0x80 || c.latin1) << c.lang << " at " << i;
    }
    const std::string screen = run.screen_text();
    EXPECT_NE(screen.find(c.latin1 ? "Umlaute: äöü ÄÖÜ ß" : "Umlaute: aou AOU s"), std::string::npos)
        << c.lang << "\n" << screen;
    EXPECT_NE(screen.find(c.latin1 ? "Hintergründen" : "Hintergrunden"), std::string::npos) << c.lang;
    // The frame from the line-drawing set, double lines drawn single.
    EXPECT_EQ(run.cell(17, 19).glyph, U'┌') << c.lang;
    EXPECT_EQ(run.cell(17, 20).glyph, U'─') << c.lang;
    EXPECT_EQ(run.cell(18, 19).glyph, U'│') << c.lang;
    EXPECT_EQ(run.cell(17, 19).fg, white);
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0) << c.lang;
  }
}

// Refused too: terminals that place the cursor with sequences other than the ANSI ones
// the display writes (a VT52, an HP terminal).
TEST(TerminalEndToEnd, TerminalWithoutCursorAddressingIsRefused) {
  for (const char* term : {"dumb", "la120", "vt52", "hp"}) {
    TerminalRunOptions o = demo({"text"});
    o.env = {{"TERM", term}};
    TerminalRun run("pccon_demo", o);
    EXPECT_EQ(run.wait_exit(), 1) << term;
    EXPECT_NE(run.error_output().find("needs a full-screen terminal"), std::string::npos)
        << run.error_output();
    EXPECT_EQ(run.output(), "") << term;  // the terminal was never taken
    EXPECT_TRUE(same_modes(run.modes_now(), run.modes_before()));
    // The refusal is all that is said: no word of sound for a program that never ran.
    EXPECT_EQ(run.error_output().find("no sound"), std::string::npos) << run.error_output();
  }
}

// A terminal that grows to 25 rows when asked (mlterm, urxvt) is given its size back at
// the end; one that the user resized meanwhile keeps the user's size.
TEST(TerminalEndToEnd, TheSizeAskedForIsGivenBack) {
  for (const bool user_resizes : {false, true}) {
    SCOPED_TRACE(user_resizes ? "resized by the user" : "as asked");
    TerminalRunOptions o = demo({"text"});
    o.rows = 24;
    o.obey_resize = true;
    TerminalRun run("pccon_demo", o);
    ASSERT_TRUE(run.wait_for_text("Eine Taste beendet."));
    ASSERT_TRUE(run.wait_until([&] { return run.rows() == 25; }));
    if (user_resizes) {
      run.resize(90, 30);
      ASSERT_TRUE(run.wait_until([&] { return run.row_text(2).find("Textmodus") != std::string::npos; }))
          << run.screen_text();
    }
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
    run.pump(100ms);
    const std::vector<std::string> expected =
        user_resizes ? std::vector<std::string>{"25;80"} : std::vector<std::string>{"25;80", "24;80"};
    EXPECT_EQ(run.resize_requests(), expected);
    EXPECT_EQ(run.rows(), user_resizes ? 30 : 24);
  }
}

// Where the alternate screen is missing (GNU screen by default, tmux with
// `alternate-screen off`) the program draws on the normal screen: the way out erases it
// (colours reset first) before leaving the alternate screen, so nothing of the last
// picture stays but what the program leaves standing on purpose.
TEST(TerminalEndToEnd, TheWayOutErasesWhatWasDrawn) {
  TerminalRun run("pccon_demo", demo({"graphics"}));
  ASSERT_TRUE(run.wait_until([&] { return run.output().find("\x1b[?25l") != std::string::npos; }));
  run.pump(300ms);
  run.send("x");
  run.wait_exit();
  const std::string& out = run.output();
  const auto leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  const auto erase = out.rfind("\x1b[0m\x1b[H\x1b[2J", leave);
  ASSERT_NE(erase, std::string::npos);
  EXPECT_GT(erase, out.rfind("\x1b[?2004l", leave));
}

}  // namespace
}  // namespace pccon::testing
