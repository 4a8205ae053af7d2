/*
 * Feeds scripted button levels through the simulated input lines and a fake clock into the
 * keystroke module, then compares the keys that come out with their exact milliseconds. Keys::Run
 * starts the module, steps the clock one millisecond at a time and, on each tick, applies the due
 * steps before it polls and fetches. The tests cover debouncing, rollover, repeat, flushing and
 * the time of last activity.
 */
#include "keystroke.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linux/gpio.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sampletower.h"

namespace {

// Millisecond and key of every key event.
using events = std::vector<std::pair<uint32_t, uint32_t>>;

struct step {
  uint32_t at;  // milliseconds after Init
  uint32_t mask;
  // When set, the step only calls Flush and its mask is ignored, so the buttons stay as they were.
  bool flush = false;
};

class Keys : public ::testing::Test {
 protected:
  // Drives the button lines so that gpio::GetButtons reads the mask.
  void SetButtons(uint32_t mask) {
    // Entry n is the zero-based button behind mask bit n: bit 1 belongs to "Button4". The check at
    // the end of SetButtons fails if this table and gpio disagree.
    static const int kButtonOfBit[gpio::BUTTON_COUNT] = {0, 3, 5, 2, 4, 1};
    for (int n = 0; n < gpio::BUTTON_COUNT; ++n) {
      std::wstring name = L"Button" + std::to_wstring(kButtonOfBit[n] + 1);
      // The lines are active low, so a pressed button drives its line to 0.
      tower.SetLine(name.c_str(), !(mask >> n & 1u));
    }
    ASSERT_EQ(gpio::GetButtons(), mask);
  }
  // Runs the script one millisecond at a time up to `end`, polling and
  // fetching keys on every tick.
  events Run(const std::vector<step>& script, uint32_t end) {
    testsupport::StdoutCapture out;
    uint32_t start = clock.NowMs();
    keystroke::Init();
    events got;
    size_t next = 0;
    for (uint32_t t = 0; t <= end; ++t) {
      clock.SetMs(start + t);
      // Steps must be sorted by time; one whose time has already passed would block all that
      // follow.
      for (; next < script.size() && script[next].at == t; ++next) {
        if (script[next].flush)
          keystroke::Flush();
        else
          SetButtons(script[next].mask);
      }
      keystroke::Poll();
      if (uint32_t k = keystroke::GetKey()) got.emplace_back(t, k);
    }
    trace = out.Text();
    return got;
  }
  testsupport::FakeClock clock;
  testsupport::SampleTower tower;
  std::string trace;
};

// A key is the mask bit plus one and appears 25 ms after contact: 0b10010 at 100 gives key 2 at
// 125, from bit 1.
TEST_F(Keys, ScriptedPresses) {
  struct row {
    const char* name;
    std::vector<step> script;
    uint32_t end;
    events expected;
  } rows[] = {
      {"a contact under 25 ms is no key", {{100, 1}, {124, 0}}, 300, {}},
      {"a press seen for 25 ms is one key", {{100, 1}, {126, 0}}, 300, {{125, 1}}},
      {"two buttons together report the lower", {{100, 0b10010}}, 400, {{125, 2}}},
      {"another button held past the release is ignored", {{100, 0b100}, {200, 0b101}, {300, 0b001}, {400, 0}},
       500, {{125, 3}}},
      {"a second press after a full release", {{100, 1}, {300, 0}, {400, 0b1000}}, 500, {{125, 1}, {425, 4}}},
      {"a short release keeps the press, the level still rises",
       {{100, 1}, {620, 0}, {630, 1}, {1000, 0}}, 1100, {{125, 1}, {625, 1}, {875, 1}}},
      {"no key until every button is up after a flush",
       {{100, 1}, {300, 0, true}, {1000, 0}, {1010, 1}, {1020, 0}, {1100, 0b100000}}, 1200, {{125, 1}, {1125, 6}}},
      {"held from start-up: nothing until released", {{0, 1}, {700, 0}}, 800, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetButtons(0);
    EXPECT_EQ(Run(r.script, r.end), r.expected);
  }
}

TEST_F(Keys, HoldRepeatsSlowThenFast) {
  // The release at 6125 starts its debounce; the key still repeats on that tick.
  events expected = {{125, 1}};
  // The first repeat comes 500 ms after the key at 125, then every 250 ms. From 5125, 5000 ms
  // after the key, the step is 100 ms.
  for (uint32_t t = 625; t < 5125; t += 250) expected.emplace_back(t, 1);
  for (uint32_t t = 5125; t <= 6125; t += 100) expected.emplace_back(t, 1);
  SetButtons(0);
  EXPECT_EQ(Run({{100, 1}, {6125, 0}}, 6200), expected);
  EXPECT_EQ(trace.find("Keystroke 65535=>0\n"), 0u) << trace;
  EXPECT_NE(trace.find("key down 1\nKeystroke 3=>4\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("key up 1\n"), std::string::npos);
}

TEST_F(Keys, LastActivityFollowsTheClockWhileHeld) {
  SetButtons(0);
  Run({{100, 1}}, 200);
  // Run leaves the clock at its start plus 200, so this recovers the start.
  uint32_t start = clock.NowMs() - 200;
  EXPECT_EQ(keystroke::GetLastActivity(), clock.NowMs());
  clock.Advance(50);
  EXPECT_EQ(keystroke::GetLastActivity(), clock.NowMs());
  keystroke::Flush();
  EXPECT_EQ(keystroke::GetLastActivity(), start + 200 + 50);
  clock.Advance(50);
  // After the flush the button no longer counts as held, so the time stays at 250 while the clock
  // moves on to 300.
  EXPECT_EQ(keystroke::GetLastActivity(), start + 250);
}

}  // namespace
