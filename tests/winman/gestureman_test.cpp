/*
 * Feeds the gesture recogniser scripted touch frames and checks which events a recording button
 * receives, in what order, and in which state the recogniser ends. Each step advances the fake
 * clock, sets the fake touch and calls Step once; events travel through Route into the control
 * set, which dispatches them to the button. A new recogniser reports nothing until it has seen a
 * frame without a touch, so the fixture feeds one before the test body runs.
 */
#include "winman/gestureman.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/fakeclock.h"
#include "support/recorder.h"

namespace {

using testsupport::faketouch;
using testsupport::journal;
using testsupport::NewControl;
using testsupport::reccontrol;
using testsupport::recstack;

// One frame: the clock moves by ms, then the recogniser reads the touch.
struct step {
  uint32_t m_uMs;
  bool m_bDown;
  int32_t m_iX;
  int32_t m_iY;
};

// Types of the events a control received, repeated runs written once with "+".
std::string Types(const std::vector<inputevent>& events) {
  std::string out;
  for (size_t i = 0; i < events.size(); ++i) {
    if (i > 0 && events[i].m_uType == events[i - 1].m_uType) {
      // The plus is added once per run: types 0, 1, 1, 1, 3 give "0,1+,3", while a lone 1 stays
      // "1".
      if (out.back() != '+') out += '+';
      continue;
    }
    if (!out.empty()) out += ',';
    out += std::to_string(events[i].m_uType);
  }
  return out;
}

// The recogniser calls a plain function with a context pointer; the cast holds because the fixture
// gives Create the address of its control set.
uint32_t Route(void* context, inputevent* ev) { return static_cast<controlset*>(context)->DispatchInput(*ev); }

// A button at 0, 0, 100, 100 under a root, fed by a fake touch screen and clock.
class Gestures : public ::testing::Test {
 protected:
  Gestures() : root(&log, "root", nullptr, controlstack::FLAT, rect{0, 0, 400, 300}) {
    button = NewControl(&log, "button", &root, {0, 0, 100, 100});
    set.SetRoot(&root);
    gm.reset(gesturemanreal::Create(&touch, Route, &set));
    Run({{1, false, 0, 0}});  // the recogniser starts waiting for a lift
  }
  ~Gestures() override { delete button; }

  void Run(const std::vector<step>& steps) {
    for (const step& s : steps) {
      clock.Advance(s.m_uMs);
      touch.m_bDown = s.m_bDown;
      touch.m_iX = s.m_iX;
      touch.m_iY = s.m_iY;
      gm->Step();
    }
  }
  // Frames 10 ms apart, held at x, y, until ms have passed.
  static std::vector<step> Hold(uint32_t ms, int32_t x, int32_t y) {
    std::vector<step> out;
    // Hold(250, x, y) gives 25 frames, and a remainder below 10 ms is dropped. The press frame is
    // not included, so callers join one in front where the time must count from the press.
    for (uint32_t t = 10; t <= ms; t += 10) out.push_back({10, true, x, y});
    return out;
  }
  static std::vector<step> Join(std::initializer_list<std::vector<step>> parts) {
    std::vector<step> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  testsupport::FakeClock clock;
  journal log;
  faketouch touch;
  recstack root;
  reccontrol* button;
  controlset set;
  // Declared last, so it is destroyed first, before the touch source and control set whose
  // addresses it was given.
  std::unique_ptr<gesturemanreal> gm;
};

const std::vector<step> kLift = {{10, false, 0, 0}};

TEST_F(Gestures, SequencesByWantedBitsTimeAndDistance) {
  struct gesturecase {
    const char* name;
    uint32_t accept;
    uint32_t want;
    std::vector<step> steps;
    const char* expected;
  };
  const uint32_t tap = inputevent::WANT_TAP, drag = inputevent::WANT_DRAG;
  // In the expected strings 0 is the press, 10 the tap, 11 the drag start, 2 a drag move and 3 the
  // release. The distance limit counts per axis: from 50, 50 to 70, 30 is 20 px on each axis,
  // about 28 px in a straight line, and still a tap. Reaching 71 loses the tap for good, although
  // the finger returns to 50. A lost tap without a wanted drag gets no release either.
  const gesturecase cases[] = {
      {"tap lifted at 150 ms", 1, tap, Join({{{10, true, 50, 50}}, Hold(150, 50, 50), kLift}), "0,1+,10,3"},
      {"tap held 250 ms", 1, tap, Join({{{10, true, 50, 50}}, Hold(250, 50, 50), Hold(50, 50, 50), kLift}), "0,1+"},
      {"tap and drag held 250 ms", 1, tap | drag, Join({{{10, true, 50, 50}}, Hold(250, 50, 50), kLift}),
       "0,1+,11,2+,3"},
      {"drag only", 1, drag, Join({{{10, true, 50, 50}, {1, true, 50, 50}, {1, true, 51, 50}}, kLift}), "0,1,11,2,3"},
      {"moved 20 px keeps the tap", 1, tap,
       Join({{{10, true, 50, 50}, {10, true, 60, 50}, {10, true, 70, 30}}, kLift}), "0,1+,10,3"},
      {"moved 21 px on x", 1, tap, Join({{{10, true, 50, 50}, {10, true, 71, 50}, {10, true, 50, 50}}, kLift}),
       "0,1"},
      {"moved 21 px on y", 1, tap, Join({{{10, true, 50, 50}, {10, true, 50, 29}}, kLift}), "0,1"},
      {"refused press", 0, tap, Join({{{10, true, 50, 50}}, Hold(100, 50, 50), kLift}), "0"},
      {"accepted wanting nothing", 1, 0, Join({{{10, true, 50, 50}}, Hold(100, 50, 50), kLift}), "0"},
  };
  for (const gesturecase& c : cases) {
    button->m_uAccept = c.accept;
    button->m_uWant = c.want;
    button->m_aEvents.clear();
    Run(c.steps);
    EXPECT_EQ(Types(button->m_aEvents), c.expected) << c.name;
    EXPECT_EQ(gm->GetState(), gesturemanreal::IDLE) << c.name;
    // Every event after the press names the target and carries the bits.
    for (size_t i = 1; i < button->m_aEvents.size(); ++i) {
      EXPECT_EQ(button->m_aEvents[i].m_pTarget, button) << c.name;
      // No row that wants both bits ends in a tap: such a tap carries WANT_TAP alone, as the next
      // test shows, and would fail this comparison.
      EXPECT_EQ(button->m_aEvents[i].m_uWanted & inputevent::WANT_DRAG, c.want & inputevent::WANT_DRAG) << c.name;
    }
  }
}

TEST_F(Gestures, TapAndDragStartCarryThePressPointAndTheTapKeepsOnlyItsBit) {
  button->m_uAccept = 1;
  button->m_uWant = inputevent::WANT_TAP | inputevent::WANT_DRAG;
  // The finger drifts 5 and 3 px, within the tap's limit; the tap still reports 40, 30, not the
  // last point or the lift frame's 0, 0.
  Run({{10, true, 40, 30}, {10, true, 45, 33}, {10, false, 0, 0}});
  ASSERT_EQ(Types(button->m_aEvents), "0,1,10,3");
  const inputevent& tapped = button->m_aEvents[2];
  EXPECT_EQ(tapped.m_fX, 40.0f);
  EXPECT_EQ(tapped.m_fY, 30.0f);
  EXPECT_EQ(tapped.m_uWanted, inputevent::WANT_TAP);
  EXPECT_EQ(button->m_aEvents[1].m_fX, 45.0f);
}

TEST_F(Gestures, AControlThatDropsADragMoveGetsOneReleaseAndNothingMore) {
  button->m_uAccept = 1;
  button->m_uWant = inputevent::WANT_DRAG;
  // With m_uKeep cleared at the drag start, one drag move still arrives, then a release while the
  // finger is down; the remaining frames of the hold send nothing.
  button->m_fnInput = [&](inputevent& ev) {
    if (ev.m_uType == inputevent::DRAGSTART) button->m_uKeep = 0;
  };
  Run(Join({{{10, true, 50, 50}}, Hold(100, 60, 60)}));
  EXPECT_EQ(Types(button->m_aEvents), "0,1,11,2,3");
  EXPECT_EQ(gm->GetState(), gesturemanreal::WAIT_LIFT);
  Run(kLift);
  EXPECT_EQ(gm->GetState(), gesturemanreal::IDLE);
}

TEST_F(Gestures, ReleaseCarriesTheSmoothedVelocity) {
  button->m_uAccept = 1;
  button->m_uWant = inputevent::WANT_DRAG;
  // 10 px every 10 ms from the press point: 1000 px/s from the first sample on.
  Run({{10, true, 0, 0}, {10, true, 10, 0}, {10, true, 20, 0}, {10, true, 30, 0}});
  // A second sample in the same millisecond changes nothing, not even the
  // last point; then a still sample weighs 0.25.
  Run({{0, true, 35, 5}, {10, true, 30, 0}, {10, false, 0, 0}});
  // The still sample gives 1000 * 0.75 + 0 * 0.25 = 750. Had the 0 ms sample at 35, 5 become the
  // last point, going back to 30, 0 would measure -500 px/s on both axes and give 625 and -125
  // instead.
  ASSERT_EQ(button->m_aEvents.back().m_uType, inputevent::RELEASE);
  EXPECT_FLOAT_EQ(button->m_aEvents.back().m_fX, 1000.0f * 0.75f + 0.0f);
  EXPECT_FLOAT_EQ(button->m_aEvents.back().m_fY, 0.0f);
}

TEST_F(Gestures, ATouchSourceThatIsNotOpenKeepsWaiting) {
  touch.m_bOpen = false;
  // A fresh recogniser is needed, since the fixture's has already seen its frame without a touch.
  // With the source closed such a frame does not count, so the press after it is ignored.
  gm.reset(gesturemanreal::Create(&touch, Route, &set));
  button->m_uAccept = 1;
  button->m_uWant = inputevent::WANT_TAP;
  Run({{10, false, 0, 0}, {10, true, 50, 50}});
  EXPECT_EQ(gm->GetState(), gesturemanreal::WAIT_LIFT);
  EXPECT_TRUE(button->m_aEvents.empty());
  // Likewise a finger already down when the recogniser was made.
  touch.m_bOpen = true;
  gm.reset(gesturemanreal::Create(&touch, Route, &set));
  Run(Hold(50, 50, 50));
  EXPECT_TRUE(button->m_aEvents.empty());
}

// A control destroyed during its gesture receives nothing further: the tap
// handler deletes it, the release finds no target.
TEST_F(Gestures, AControlDeletedDuringItsGestureGetsNoFurtherEvents) {
  struct deletecase {
    const char* name;
    uint32_t want;
    uint32_t deleteOn;  // event type whose handler deletes the button
    std::vector<step> steps;
    const char* expected;
  };
  const deletecase cases[] = {
      {"own tap handler", inputevent::WANT_TAP, inputevent::TAP, Join({{{10, true, 5, 5}}, kLift}), "0,10"},
      {"own press handler", inputevent::WANT_TAP, inputevent::PRESS, Join({{{10, true, 5, 5}}, Hold(30, 5, 5)}),
       "0"},
      {"mid-drag", inputevent::WANT_DRAG, inputevent::DRAGMOVE, Join({{{10, true, 5, 5}}, Hold(50, 9, 9)}),
       "0,1,11,2"},
  };
  for (const deletecase& c : cases) {
    bool destroyed = false;
    std::vector<inputevent> seen;
    button->m_uAccept = 1;
    button->m_uWant = c.want;
    button->m_pbDestroyed = &destroyed;
    button->m_fnInput = [&, type = c.deleteOn](inputevent& ev) {
      // Copied before the delete, because the event list is destroyed with the button.
      seen = button->m_aEvents;
      if (ev.m_uType == type) {
        delete button;
        button = nullptr;
      }
    };
    Run(c.steps);
    EXPECT_TRUE(destroyed) << c.name;
    EXPECT_EQ(Types(seen), c.expected) << c.name;
    // Ends the gesture where the script left the finger down; without a target the recogniser must
    // still return to IDLE for the next row.
    Run(kLift);
    EXPECT_EQ(gm->GetState(), gesturemanreal::IDLE) << c.name;
    button = NewControl(&log, "button", &root, {0, 0, 100, 100});
  }
}

}  // namespace
