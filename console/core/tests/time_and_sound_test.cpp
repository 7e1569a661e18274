// The tick clock, the tone queue and the periodic timer event in virtual time.
#include <gtest/gtest.h>

#include "core/helpers.h"
#include "testkit/test_console.h"

namespace pccon {
namespace {

using testing::TestConsole;

TEST(WaitSeconds, CountsTickChanges) {
  struct Case {
    double seconds;
    std::int64_t ticks;
  };
  for (const Case c : {Case{0.028, 1}, Case{0.14, 3}, Case{1.0, 18}, Case{0.0, 0}, Case{0.02, 0}}) {
    TestConsole t;
    t->wait_seconds(c.seconds);
    EXPECT_EQ(t->now(), c.ticks * units_per_tick) << c.seconds;
  }
}

TEST(WaitSeconds, EndsAtATickChangeFromWithinATick) {
  TestConsole t;
  t.clock().advance_to(40);  // 1.25 ticks
  t->wait_seconds(0.028);
  EXPECT_EQ(t->now(), 64);
}

TEST(ToneQueue, SweepOf51TonesReturnsAfterTheFirst19HavePlayed) {
  TestConsole t;
  for (int f = 1000; f <= 1500; f += 10) t->play_tone(f, 0.2);
  ASSERT_EQ(t.tones().size(), 51u);
  // Each tone lasts 6/32 tick; the queue of 32 holds the sounding one too.
  EXPECT_EQ(t.tones()[0].duration, 6);
  EXPECT_EQ(t->now(), 19 * 6);
  for (std::size_t i = 1; i < t.tones().size(); ++i)
    EXPECT_EQ(t.tones()[i].start, t.tones()[i - 1].start + 6) << "no gaps";
}

TEST(ToneQueue, DurationIsRoundedThirtySecondsAndAtLeastOne) {
  TestConsole t;
  t->play_tone(150, 0.1);     // 3.2 -> 3
  t->play_tone(440, 0.001);   // at least 1
  t->play_tone(440, 1.0 / 64);  // 0.5 -> 0 (halves to even) -> at least 1
  t->play_tone(440, 2);       // 64
  ASSERT_EQ(t.tones().size(), 4u);
  EXPECT_EQ(t.tones()[0].duration, 3);
  EXPECT_EQ(t.tones()[1].duration, 1);
  EXPECT_EQ(t.tones()[2].duration, 1);
  EXPECT_EQ(t.tones()[3].duration, 64);
}

TEST(ToneQueue, DurationZeroStopsTheSound) {
  TestConsole t;
  t->play_tone(440, 10);
  t->play_tone(440, 10);
  t->play_tone(440, 0);
  t->play_tone(880, 1);  // the queue is empty again: the new tone starts at once
  EXPECT_EQ(t.tones().back().start, t->now());
}

TEST(ToneQueue, FrequencyBelow37IsRefused) {
  TestConsole t;
  EXPECT_THROW(t->play_tone(36, 1), ConsoleError);
  EXPECT_NO_THROW(t->play_tone(37, 1));
}

TEST(ToneQueue, EndWaitsForTheQueue) {
  TestConsole t;
  t->play_tone(440, 3);
  EXPECT_EQ(t.run([](Console& c) { c.end_program(); }), 0);
  EXPECT_EQ(t->now(), 96);
}

TEST(Beep, TonesForFourAndAHalfTicksThenPausesEight) {
  TestConsole t;
  t->beep();
  ASSERT_EQ(t.tones().size(), 1u);
  EXPECT_EQ(t.tones()[0].duration, 144);
  EXPECT_NEAR(t.tones()[0].frequency, 1193182.0 / 1492, 1e-9);
  EXPECT_TRUE(t.tones()[0].beep);
  EXPECT_EQ(t->tick(), 8);
}

class TimerEvent : public ::testing::Test {
 protected:
  TestConsole t;
  std::vector<std::int64_t> ticks;  // when the handler ran
  void SetUp() override {
    t->set_timer_event(0.14, [this] { ticks.push_back(t->tick()); });
  }
};

TEST_F(TimerEvent, RunsEveryThreeTicksAtItsOwnTickDuringWaits) {
  t->timer_on();
  t->wait_seconds(0.55);  // 10 ticks
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{3, 6, 9}));
}

TEST_F(TimerEvent, StopHoldsEventsAndRunsOneAfterTheNextOn) {
  t->timer_on();
  t->timer_stop();
  t->wait_seconds(0.55);  // three intervals pass while stopped
  EXPECT_TRUE(ticks.empty());
  t->timer_on();
  t->clear_screen();  // the next operation serves the held event once
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{10}));
}

TEST_F(TimerEvent, OffDropsADueEvent) {
  t->timer_on();
  t.clock().advance_to(5 * units_per_tick);
  t->timer_off();
  t->wait_seconds(1);
  EXPECT_TRUE(ticks.empty());
}

TEST_F(TimerEvent, NeverReenteredAndNeverInsideAnOperation) {
  int depth = 0, deepest = 0;
  t->set_timer_event(0.14, [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    t->wait_seconds(0.5);  // a handler that waits sees no event of its own meanwhile
    --depth;
  });
  t->timer_on();
  t->wait_seconds(2);
  EXPECT_EQ(deepest, 1);
}

TEST_F(TimerEvent, HeldWhileALineIsReadAndServedOnceAfter) {
  TestConsole typed("<wait 20>42<Enter>");
  std::vector<std::int64_t> runs;
  typed->set_timer_event(0.14, [&] { runs.push_back(typed->tick()); });
  typed->timer_on();
  const Text line = typed->read_line();
  EXPECT_EQ(line, "42");
  EXPECT_TRUE(runs.empty());
  typed->clear_screen();
  EXPECT_EQ(runs, (std::vector<std::int64_t>{20}));
}

TEST_F(TimerEvent, ServedBetweenKeyPollsWhileWaiting) {
  TestConsole typed("<wait 7>k");
  std::vector<std::int64_t> runs;
  typed->set_timer_event(0.14, [&] { runs.push_back(typed->tick()); });
  typed->timer_on();
  Key key;
  while ((key = typed->read_key()).empty()) typed->wait_for_key_or_event();
  EXPECT_EQ(key, "k");
  EXPECT_EQ(runs, (std::vector<std::int64_t>{3, 6}));
  EXPECT_EQ(typed->tick(), 7);
}

TEST(Random, InUnitIntervalAndRepeatableBySeed) {
  TestConsole a, b;
  for (int i = 0; i < 1000; ++i) {
    const float r = a->random_number();
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
    EXPECT_EQ(r, b->random_number());
  }
}

// A long wait of the key script costs no time in proportion to its ticks where the
// timer event's effects repeat: whole cycles are skipped, and what the run shows at the
// end (screen, tick, operation count) is exactly what running every event gives.
TEST(QuietTimerCycles, SkippingWholeCyclesChangesNothingButTheCost) {
  struct End {
    std::string row;
    std::int64_t tick;
    std::string report;  // its program counter counts the operations
    int calls;
    Key key;
  };
  const auto run = [](const std::string& script, int cycle) {
    TestConsole t(script);
    int step = 0, calls = 0;
    t->set_timer_event(0.14, [&] {
      ++calls;
      step = (step + 1) % 6;  // six states, each drawn over the last
      t->place_cursor(3, 1 + step);
      t->write_text(step % 2 ? "*" : "-");
    }, cycle);
    t->timer_on();
    Helpers ui(t.console());
    std::string report;
    t.run([&](Console& c) {
      ui.wait_key_without_click("");
      report = c.report_failure(ConsoleError(illegal_function_call));
    });
    return End{t.row_text(3).substr(0, 12), t->tick(), report, calls, ui.last_key};
  };
  for (const char* script : {"<wait 997>x", "<wait 1000>x", "<wait 20000>x", "<wait 37>x"}) {
    SCOPED_TRACE(script);
    const End every = run(script, 0), skipping = run(script, 6);
    EXPECT_EQ(skipping.row, every.row);
    EXPECT_EQ(skipping.tick, every.tick);
    EXPECT_EQ(skipping.report, every.report);
    EXPECT_EQ(skipping.key, "x");
    EXPECT_LE(skipping.calls, 40);
    EXPECT_GE(every.calls, every.tick / 3 - 1);  // one event every three ticks
  }
  // A thousand million ticks: as quick as a short wait.
  EXPECT_LE(run("<wait 1000000000>x", 6).calls, 40);
}


// A display that shows the steps of a repeating cycle again by itself (as the terminal
// does from the bytes it wrote), on a virtual clock, with one key coming at `key_at`.
class ReplayingDisplay final : public Display {
 public:
  ReplayingDisplay(VirtualClock& clock, Units key_at, bool can_replay)
      : clock_(clock), key_at_(key_at), replays_(can_replay) {}
  void present(const Screen&) override {}
  void gather_keys(const Screen&, KeyQueue& keys) override { deliver(keys); }
  void idle(const Screen&, KeyQueue& keys, std::optional<Units> deadline, bool wake_on_key) override {
    Units until = deadline.value_or(key_at_);
    if (wake_on_key) until = std::min(until, key_at_);
    clock_.advance_to(until);
    deliver(keys);
  }
  bool replays_steps() const override { return replays_; }
  void note_step(std::int64_t, int) override { ++noted; }
  void forget_steps() override { noted = 0; }
  std::int64_t replay_steps(Units first, Units interval, int cycle) override {
    EXPECT_EQ(noted, 2 * cycle + 1);  // the two cycles it shows again, and the look before
    ++replays;
    // The steps until the key, the key itself left for gather_keys.
    clock_.advance_to(key_at_);
    return clock_.now() >= first ? (clock_.now() - first) / interval + 1 : 0;
  }
  int noted = 0, replays = 0;

 private:
  void deliver(KeyQueue& keys) {
    if (!delivered_ && clock_.now() >= key_at_) {
      delivered_ = true;
      keys.push(Key{"x"});
    }
  }
  VirtualClock& clock_;
  Units key_at_;
  bool replays_;
  bool delivered_ = false;
};

// Replayed steps change nothing the program can see but the cost: after the key the
// screen and the time are those of a run that served every event, wherever in its
// cycle the key comes, and the events go on from there at their times.
TEST(ReplayedTimerCycles, TheProgramCatchesUpOnEveryEventShown) {
  struct End {
    std::string row;
    Units now;
    int calls;
    int replays;
    std::string after;  // the screen three events after the key
  };
  const auto run = [](Units key_at, bool replays) {
    VirtualClock clock;
    ReplayingDisplay display(clock, key_at, replays);
    ConsoleSetup setup;
    setup.clock = &clock;
    setup.display = &display;
    Console console(std::move(setup));
    int step = 0, calls = 0;
    const auto row = [&] {
      std::string out;
      for (int c = 1; c <= 12; ++c) out += static_cast<char>(console.screen().cell(3, c).code);
      return out;
    };
    console.set_timer_event(0.14, [&] {
      ++calls;
      step = (step + 1) % 6;  // six states, the phase shown
      console.place_cursor(3, 1);
      console.write_text(std::to_string(step));
    }, 6);
    console.timer_on();
    Helpers ui(console);
    ui.wait_key_without_click("");
    EXPECT_EQ(ui.last_key, "x");
    End end{row(), clock.now(), calls, display.replays, ""};
    console.wait_seconds(0.42);  // three events more
    end.after = row();
    return end;
  };
  // Keys early and late, on an event's tick and between, and one in each phase of the
  // cycle (an event every 96 units, six to a cycle).
  std::vector<Units> keys = {1260, 1300, 1344, 64000, 1000000};
  for (Units k = 0; k < 6; ++k) keys.push_back(4000 + 96 * k + 40);
  for (const Units key_at : keys) {
    SCOPED_TRACE(key_at);
    const End every = run(key_at, false), replayed = run(key_at, true);
    EXPECT_EQ(every.replays, 0);
    EXPECT_EQ(replayed.replays, 1);
    EXPECT_EQ(replayed.row, every.row);
    EXPECT_EQ(replayed.now, every.now);
    EXPECT_EQ(replayed.after, every.after);
    EXPECT_LE(replayed.calls, 2 * 6 + 1 + 6);  // two cycles seen, at most one more run
  }
}

}  // namespace
}  // namespace pccon
