// A text written a character at a time in one call (Console::write_each) against the same
// calls one by one: the screen with its change marks, the operations counted, timer events,
// tones and the time.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "testkit/test_console.h"

namespace pccon {
namespace {

using testing::TestConsole;

struct Outcome {
  std::vector<Cell> cells;
  std::vector<std::uint64_t> marks;
  std::uint64_t changes;
  int row, column, fg, bg;
  Units now;
  std::vector<std::pair<Units, double>> tones;  // start, frequency
  std::vector<std::int64_t> timer_runs;          // ticks
  int status;                                     // of the writes: 0, or the failure's code
  std::string report;                             // its operation count, by the failure report
  bool operator==(const Outcome&) const = default;
};

struct Case {
  const char* what;
  std::string text;
  std::vector<Console::Colours> colours;
  bool timer;      // a timer event every 2 ticks that writes a star in colours of its own
  bool stopped;    // ... held (timer_stop) rather than on
  bool full_tones; // the tone queue full, so that a bell waits for room
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

Outcome run(const Case& c, bool in_one_call) {
  TestConsole t;
  Console& console = t.console();
  Outcome out{};
  if (c.timer) {
    console.set_timer_event(0.11, [&] {
      out.timer_runs.push_back(console.tick());
      console.set_colours(5, 2);
      console.write_text("*");
    });
    console.timer_on();
    if (c.stopped) console.timer_stop();
  }
  if (c.full_tones)
    for (int k = 0; k < 32; ++k) console.play_tone(200 + k, 1);
  console.place_cursor(23, 70);
  out.status = t.run([&](Console& con) {
    if (in_one_call) {
      // (An initializer list is what a program gives; the case holds a vector.)
      switch (c.colours.size()) {
        case 0: con.write_each(c.text, {}); break;
        case 1: con.write_each(c.text, {c.colours[0]}); break;
        default: con.write_each(c.text, {c.colours[0], c.colours[1]}); break;
      }
    } else {
      for (const char& ch : c.text) {
        for (const Console::Colours& colours : c.colours) con.set_colours(colours.fg, colours.bg);
        con.write_text(std::string_view(&ch, 1));
      }
    }
  });
  const Screen& s = t.screen();
  for (int row = 1; row <= Screen::rows; ++row)
    for (int column = 1; column <= s.width(); ++column) {
      out.cells.push_back(s.cell(row, column));
      out.marks.push_back(s.cell_changed_at(row, column));
    }
  out.changes = s.change_count();
  out.row = s.cursor_row();
  out.column = s.cursor_column();
  out.fg = s.foreground();
  out.bg = s.background();
  out.now = console.now();
  for (const Tone& tone : t.tones()) out.tones.emplace_back(tone.start, tone.frequency);
  out.report = console.report_failure(ConsoleError(5));
  return out;
}

class WriteEach : public ::testing::TestWithParam<Case> {};

TEST_P(WriteEach, AsTheCallsOneByOne) {
  const Case& c = GetParam();
  const Outcome one_by_one = run(c, false);
  const Outcome in_one_call = run(c, true);
  EXPECT_EQ(one_by_one.status, in_one_call.status);
  EXPECT_EQ(one_by_one.report, in_one_call.report);
  EXPECT_EQ(one_by_one.now, in_one_call.now);
  EXPECT_EQ(one_by_one.tones, in_one_call.tones);
  EXPECT_EQ(one_by_one.timer_runs, in_one_call.timer_runs);
  EXPECT_TRUE(one_by_one == in_one_call) << "the screen differs";
}

const std::string mixed = std::string("ab\xb0\xb1 \x01\x00\xff", 8) + "\t\xdb\r\nxy\a" +
                          std::string(100, '\xb2') + "\a\x1c\x1d\x1e\x1f" + std::string(90, 'z') + "\a\a";

INSTANTIATE_TEST_SUITE_P(
    Table, WriteEach,
    ::testing::Values(
        Case{"nothing", "", {{3, 1}, {11, 1}}, false, false, false},
        Case{"glyphs in one colour pair", std::string(170, '\xb0'), {{3, 1}}, false, false, false},
        Case{"glyphs after two colour pairs", mixed, {{3, 1}, {11, 1}}, false, false, false},
        Case{"no colours set", mixed, {}, false, false, false},
        Case{"bells that wait for room", mixed, {{3, 1}, {11, 1}}, false, false, true},
        Case{"a timer event on", mixed, {{3, 1}, {11, 1}}, true, false, true},
        Case{"a timer event held", mixed, {{3, 1}}, true, true, true},
        Case{"a refused colour", mixed, {{3, 1}, {40, 1}}, false, false, false},
        Case{"a clear and home", "abc\x0c" "de\x0b" "f" + std::string(200, 'g'), {{14, 0}}, false,
             false, false}),
    [](const auto& test) {
      std::string name;
      for (const char ch : std::string(test.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace pccon
