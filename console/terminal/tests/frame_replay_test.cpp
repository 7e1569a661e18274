// The diff writer's bytes replayed in a terminal emulator (libvterm): whatever the order,
// the moves and the runs it picks, the terminal must end up showing exactly the frame.
#include <vterm.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "terminal/frame.h"

namespace pccon::terminal {
namespace {

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

class Emulator {
 public:
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    feed("\x1b[?7l");  // autowrap off, as the display sets it
  }
  void feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }

  // Empty when the terminal shows `frame`; else where and what differs.
  std::string difference(const Frame& frame) const {
    for (int r = 0; r < frame.rows; ++r) {
      const VTermLineInfo* info = vterm_state_get_lineinfo(vterm_obtain_state(vt_.get()), r);
      if ((info && info->doublewidth) != frame.double_row(r))
        return "row " + std::to_string(r) + ": of the wrong width";
      for (int c = 0; c < frame.row_width(r); ++c) {
        VTermScreenCell shown{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &shown);
        const TermCell& want = frame.at(r, c);
        const char32_t glyph = shown.chars[0] ? shown.chars[0] : U' ';
        const bool same = glyph == want.glyph && same_colour(shown.bg, want.bg) &&
                          (want.glyph == U' ' || same_colour(shown.fg, want.fg));
        if (!same)
          return "row " + std::to_string(r) + " column " + std::to_string(c) + ": shows U+" +
                 std::to_string(static_cast<unsigned>(glyph)) + ", wanted U+" +
                 std::to_string(static_cast<unsigned>(want.glyph));
      }
    }
    return {};
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos;
  }

 private:
  bool same_colour(VTermColor colour, Colour want) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    const Rgb rgb = want.rgb();
    return colour.rgb.red == red(rgb) && colour.rgb.green == green(rgb) && colour.rgb.blue == blue(rgb);
  }
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
};

// Random changes of the kinds the programs make: single cells, runs along a row (rules,
// text), runs down a column (frame edges), a whole rectangle in one colour, the cursor.
void change(Frame& frame, std::mt19937& random, bool double_rows) {
  constexpr std::array<char32_t, 6> glyphs = {U' ', U'x', U'▀', U'▌', U'▐', U'ä'};
  constexpr std::array<std::uint8_t, 4> colours = {0, 11, 13, 15};
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const auto cell = [&] {
    return TermCell{glyphs[static_cast<std::size_t>(pick(6))], Colour{colours[static_cast<std::size_t>(pick(4))]},
                    Colour{colours[static_cast<std::size_t>(pick(4))]}};
  };
  if (pick(6) == 0) {
    // Rows moving up inside a band, as a text scrolls, with a new row at the band's foot.
    const int top = pick(frame.rows / 2), bottom = top + 3 + pick(frame.rows - top - 3), by = pick(3) + 1;
    for (int y = top; y + by <= bottom; ++y)
      for (int x = 0; x < frame.columns; ++x) frame.at(y, x) = frame.at(y + by, x);
    for (int y = bottom - by + 1; y <= bottom; ++y)
      for (int x = 0; x < frame.columns; ++x) frame.at(y, x) = cell();
  }
  if (double_rows && pick(4) == 0) {
    // A row of double width, or back to single.
    const auto r = static_cast<std::size_t>(pick(frame.rows));
    frame.double_width[r] = !frame.double_width[r];
  }
  const int kinds = pick(4) + 1;
  for (int k = 0; k < kinds; ++k) {
    const int r = pick(frame.rows), c = pick(frame.columns);
    const TermCell fill = cell();
    switch (pick(4)) {
      case 0:
        frame.at(r, c) = fill;
        break;
      case 1:
        for (int x = c; x < frame.columns && x < c + pick(40) + 1; ++x) frame.at(r, x) = fill;
        break;
      case 2:
        for (int y = r; y < frame.rows && y < r + pick(10) + 1; ++y) {
          frame.at(y, c) = fill;
          frame.at(y, frame.columns - 1 - c) = fill;
        }
        break;
      default:
        for (int y = r; y < frame.rows && y < r + 3; ++y)
          for (int x = c; x < frame.columns && x < c + 10; ++x) frame.at(y, x) = fill;
    }
  }
  frame.cursor_visible = pick(2) == 0;
  frame.cursor_row = pick(frame.rows);
  frame.cursor_column = pick(frame.row_width(frame.cursor_row));
}

TEST(TerminalFrameReplay, TerminalShowsEveryFrame) {
  for (const int variant : {0, 1, 2, 3, 4}) {
    const bool repeat = variant == 1 || variant == 3, scroll = variant >= 2, double_rows = variant == 3;
    // 4: as tmux, REP after ASCII characters only and scrolling without bce.
    const bool ascii_repeat = variant == 4, background_erase = scroll && variant != 4;
    SCOPED_TRACE(variant == 0   ? "plain"
                 : variant == 1 ? "with REP"
                 : variant == 2 ? "with scrolling"
                 : variant == 3 ? "all, with rows of double width"
                                : "REP after ASCII, scrolling without bce");
    std::mt19937 random(static_cast<unsigned>(7 + variant));
    Emulator terminal(25, 80);
    FrameWriter writer(ColourDepth::truecolor, repeat, scroll, background_erase);
    writer.set_repeat_ascii(ascii_repeat);
    Frame frame;
    frame.reset(80, 25, TermCell{U' ', Colour{7}, Colour{0}});
    for (int round = 0; round < 300; ++round) {
      change(frame, random, double_rows);
      terminal.feed(writer.update(frame));
      const std::string difference = terminal.difference(frame);
      ASSERT_EQ(difference, "") << "after update " << round;
      if (frame.cursor_visible) {
        ASSERT_EQ(terminal.cursor().row, frame.cursor_row) << "after update " << round;
        ASSERT_EQ(terminal.cursor().col, frame.cursor_column) << "after update " << round;
      }
    }
  }
}

// A cycle of pictures written once more from the bytes written for it (as the display
// does while a program waits with its timer event repeating): the writer, put back to
// what it knew after the step the replay stopped at, goes on as if it had written
// every step itself, wherever the replay stops.
TEST(TerminalFrameReplay, CycleWrittenAgainFromItsBytes) {
  for (const bool repeat : {false, true}) {
    for (int stop = 1; stop <= 13; ++stop) {
      SCOPED_TRACE((repeat ? "with REP, stopped after " : "stopped after ") + std::to_string(stop));
      std::mt19937 random(static_cast<unsigned>(11 + stop));
      Emulator terminal(25, 80);
      FrameWriter writer(ColourDepth::truecolor, repeat, true, true);
      Frame frame;
      frame.reset(80, 25, TermCell{U' ', Colour{7}, Colour{0}});
      std::vector<Frame> cycle;
      for (int k = 0; k < 5; ++k) {
        change(frame, random, true);
        cycle.push_back(frame);
      }
      // Written until two cycles in a row wrote the same.
      std::vector<std::string> before, bytes(cycle.size());
      std::vector<FrameWriter::Shown> shown(cycle.size());
      for (int round = 0; round < 6 && (before.empty() || before != bytes); ++round) {
        before = bytes;
        for (std::size_t k = 0; k < cycle.size(); ++k) {
          bytes[k] = writer.update(cycle[k]);
          terminal.feed(bytes[k]);
          shown[k] = writer.shown();
        }
      }
      ASSERT_EQ(before, bytes);
      for (int k = 0; k < stop; ++k) terminal.feed(bytes[static_cast<std::size_t>(k) % cycle.size()]);
      const std::size_t last = static_cast<std::size_t>(stop - 1) % cycle.size();
      ASSERT_EQ(terminal.difference(cycle[last]), "");
      writer.restore(shown[last]);
      // The next picture: the cycle's next, changed.
      frame = cycle[(last + 1) % cycle.size()];
      change(frame, random, true);
      terminal.feed(writer.update(frame));
      EXPECT_EQ(terminal.difference(frame), "");
      if (frame.cursor_visible) {
        EXPECT_EQ(terminal.cursor().row, frame.cursor_row);
      }
    }
  }
}

}  // namespace
}  // namespace pccon::terminal
