// The periodic timer event: when it runs, when it waits and when it is dropped.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/timer_event.h"

namespace pccon {
namespace {

// A script of actions, one word each: "set N" (interval), "on T", "stop", "off", "hold",
// "release", "serve T".
struct Action {
  std::string what;
  // The interval for "set", the current tick for "on" and "serve"; the other actions leave it at 0
  // and don't read it.
  std::int64_t tick = 0;
};

struct Case {
  const char* name;
  std::vector<Action> actions;
  std::vector<std::int64_t> runs;  // the ticks of the serves at which the handler ran
};

TEST(TimerEvent, RunsAsItsStateAllows) {
  // Due ticks form a grid of interval steps from the tick of "on". With interval 3 from 0, a serve
  // at 10 runs once for the events at 3, 6 and 9, and the next is due at 12, so 11 runs nothing.
  // Changing the interval leaves the tick already due: after the run at 2 the next stays 4, and
  // only then does 5 count, giving 9.
  const std::vector<Case> cases = {
      {"every interval while on",
       {{"set", 3}, {"on", 0}, {"serve", 1}, {"serve", 2}, {"serve", 3}, {"serve", 5}, {"serve", 6}},
       {3, 6}},
      {"off: never", {{"set", 3}, {"serve", 3}, {"serve", 6}}, {}},
      {"many intervals passed: once, then on its own grid",
       {{"set", 3}, {"on", 0}, {"serve", 10}, {"serve", 11}, {"serve", 12}}, {10, 12}},
      {"stopped: marked, run when on again",
       {{"set", 3}, {"on", 0}, {"stop"}, {"serve", 4}, {"serve", 5}, {"on", 5}, {"serve", 5}, {"serve", 6}},
       {5, 6}},
      {"off drops what was due, on starts a new interval",
       {{"set", 3}, {"on", 0}, {"stop"}, {"serve", 4}, {"off"}, {"on", 4}, {"serve", 5}, {"serve", 7}},
       {7}},
      {"on while on keeps the interval", {{"set", 4}, {"on", 0}, {"on", 2}, {"serve", 4}}, {4}},
      {"held: waits, runs once released",
       {{"set", 2}, {"on", 0}, {"hold"}, {"serve", 2}, {"serve", 4}, {"release"}, {"serve", 4}, {"serve", 5}},
       {4}},
      {"nested holds: waits for the last release",
       {{"set", 2}, {"on", 0}, {"hold"}, {"hold"}, {"serve", 2}, {"release"}, {"serve", 3}, {"release"}, {"serve", 3}},
       {3}},
      {"a new interval applies from the next event",
       {{"set", 2}, {"on", 0}, {"serve", 2}, {"set", 5}, {"serve", 4}, {"serve", 9}}, {2, 4, 9}},
  };
  for (const auto& c : cases) {
    TimerEvent t;
    std::vector<std::int64_t> runs;
    // The handler takes no argument, so it reads the tick being served from here.
    std::int64_t serving = 0;
    for (const auto& a : c.actions) {
      if (a.what == "set") t.set(a.tick, [&] { runs.push_back(serving); });
      else if (a.what == "on") t.turn_on(a.tick);
      else if (a.what == "stop") t.stop();
      else if (a.what == "off") t.turn_off();
      else if (a.what == "hold") t.hold();
      else if (a.what == "release") t.release();
      else if (a.what == "serve") t.serve(serving = a.tick);
      else FAIL() << a.what;
    }
    EXPECT_EQ(runs, c.runs) << c.name;
  }
}

TEST(TimerEvent, NextDueOnlyWhereItCanRun) {
  TimerEvent t;
  EXPECT_FALSE(t.next_due()) << "no handler";
  t.set(3, [] {});
  EXPECT_FALSE(t.next_due()) << "off";
  t.turn_on(10);
  // Turned on at 10 with interval 3: 10 + 3.
  EXPECT_EQ(t.next_due(), 13);
  t.hold();
  EXPECT_FALSE(t.next_due()) << "held";
  // Released before stop(), so that the empty result below can come only from the stopped state.
  t.release();
  t.stop();
  EXPECT_FALSE(t.next_due()) << "stopped";
  EXPECT_EQ(t.state(), TimerEvent::State::stopped);
}

TEST(TimerEvent, TheHandlerIsNeverEnteredTwiceAndMayThrow) {
  TimerEvent t;
  int runs = 0;
  bool fail = false;
  t.set(1, [&] {
    ++runs;
    t.serve(100);  // due meanwhile: waits until this run has ended
    if (fail) throw std::runtime_error("handler");
  });
  t.turn_on(0);
  t.serve(1);
  EXPECT_EQ(runs, 1);
  // Tick 1 is long past on the grid; this run comes from the mark left by the nested serve(100).
  t.serve(1);
  EXPECT_EQ(runs, 2) << "the event marked during the run runs next";
  // The count goes up before the throw, so the failing run at 200 is the third and the one at 201
  // the fourth.
  fail = true;
  EXPECT_THROW(t.serve(200), std::runtime_error);
  fail = false;
  t.serve(201);
  EXPECT_EQ(runs, 4) << "a handler that threw can run again";
}

}  // namespace
}  // namespace pccon
