// The kinetic motion model: parameter checks, coasting, springs and hard
// limits at the bounds, and coming to rest on snap targets.
#include "controls/cphys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

cphysparams Free(float decel = 100) { return {0, 0, 0, 0, 0, 0, 0, 0, decel}; }

// Lower bound 0 with its hard limit at -10, upper bound 100 with its at 110.
cphysparams Bounded(uint32_t extra) {
  cphysparams s = Free();
  s.uFlags = CPHYS_LOWER | CPHYS_UPPER | extra;
  s.fLowerBound = 0, s.fLowerLimit = -10, s.fUpperBound = 100, s.fUpperLimit = 110;
  return s;
}

// A grid every 100 from 0 with an approach distance of 30.
cphysparams Grid(uint32_t extra = 0) {
  cphysparams s = Free();
  s.uFlags = CPHYS_GRID | extra;
  s.fGridStep = 100, s.fApproach = 30;
  return s;
}

// Steps of ms until the body rests; the number of steps, or -1.
struct trace {
  int steps = -1;
  float lowest = 1e9f, highest = -1e9f;
};
trace RunToRest(const cphysparams& s, float* x, float* v, uint32_t ms = 10, int maxSteps = 10000) {
  trace t;
  for (int i = 1; i <= maxSteps; ++i) {
    const uint32_t rested = CPhysStep(s, x, v, ms);
    t.lowest = std::fmin(t.lowest, *x);
    t.highest = std::fmax(t.highest, *x);
    if (rested) {
      t.steps = i;
      return t;
    }
  }
  return t;
}

TEST(CPhys, Validation) {
  struct row {
    const char* name;
    cphysparams s;
    uint32_t code;
  };
  cphysparams inverted = Bounded(0);
  inverted.fLowerBound = 10, inverted.fUpperBound = 5;
  cphysparams lowLimit = Bounded(0);
  lowLimit.fLowerLimit = 1;
  cphysparams highLimit = Bounded(0);
  highLimit.fUpperLimit = 99;
  cphysparams noStep = Grid();
  noStep.fGridStep = 0;
  cphysparams noApproach = Grid();
  noApproach.fApproach = 0;
  cphysparams noApproachFlag = noApproach;
  noApproachFlag.uFlags |= CPHYS_NO_APPROACH;
  const row rows[] = {
      {"free", Free(), 0},
      {"lower snap without the lower bound", {CPHYS_LOWER_SNAP, 0, 0, 0, 0, 0, 0, 5, 100}, 1},
      {"upper rest without the upper bound", {CPHYS_UPPER_REST, 0, 0, 0, 0, 0, 0, 5, 100}, 1},
      {"bounds 10 and 5", inverted, 1},
      {"lower limit above the bound", lowLimit, 3},
      {"upper limit below the bound", highLimit, 5},
      {"grid step 0", noStep, 7},
      {"snapping without approach distance", noApproach, 8},
      {"snapping with no approach distance flagged", noApproachFlag, 0},
      {"deceleration 0", Free(0), 9},
      {"bounded", Bounded(CPHYS_LOWER_BOUNCE | CPHYS_UPPER_REST), 0},
  };
  for (const row& r : rows) EXPECT_EQ(CPhysValidate(r.s), r.code) << r.name;
}

TEST(CPhys, CoastsToTheFrictionRestPoint) {
  const cphysparams s = Free();
  float x = 0, v = 100;
  EXPECT_EQ(CPhysStep(s, &x, &v, 400), 0u);
  EXPECT_NEAR(x, 100 * 0.4 - 50 * 0.16, 1e-3);
  EXPECT_NEAR(v, 60, 1e-3);
  x = 0, v = 100;
  EXPECT_EQ(CPhysStep(s, &x, &v, 1000), 1u);
  EXPECT_NEAR(x, 50, 1e-4);
  EXPECT_EQ(v, 0);
  // Backwards alike.
  x = 0, v = -100;
  EXPECT_EQ(CPhysStep(s, &x, &v, 2000), 1u);
  EXPECT_NEAR(x, -50, 1e-4);
  // Less than half a millisecond changes nothing.
  const cphysparams b = Bounded(0);
  x = 20, v = 30;
  EXPECT_EQ(CPhysStep(b, &x, &v, 0), 0u);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(v, 30);
}

TEST(CPhys, HardLimitsBounceOrStop) {
  for (uint32_t bounce : {0u, CPHYS_LOWER_BOUNCE}) {
    const cphysparams s = Bounded(bounce);
    float x = 50, v = -2000;  // far past the hard limit
    trace t = RunToRest(s, &x, &v, 1);
    ASSERT_GT(t.steps, 0) << bounce;
    EXPECT_GE(t.lowest, -10 - 1e-4) << "never passes the limit " << bounce;
    EXPECT_LT(t.lowest, -9.5) << "reaches it " << bounce;
    EXPECT_GE(x, 0) << bounce;
    EXPECT_LE(x, 100) << bounce;
  }
  // Stopping at the limit then springing back leaves the bound slower than
  // bouncing: the body comes to rest nearer the bound.
  float stopX = 50, stopV = -2000, bounceX = 50, bounceV = -2000;
  RunToRest(Bounded(0), &stopX, &stopV, 1);
  RunToRest(Bounded(CPHYS_LOWER_BOUNCE), &bounceX, &bounceV, 1);
  EXPECT_LT(stopX, bounceX);
  // A start beyond a hard limit is put on it.
  float x = -50, v = 0;
  CPhysStep(Bounded(0), &x, &v, 1);
  EXPECT_GE(x, -10);
  x = 200, v = 0;
  CPhysStep(Bounded(0), &x, &v, 1);
  EXPECT_LE(x, 110);
}

TEST(CPhys, SpringsBackToTheBound) {
  // Past the upper bound at rest: pulled back. With the rest flag the body
  // stops exactly on the bound; without it, it leaves the bound inwards and
  // coasts to rest inside.
  float x = 105, v = 0;
  trace t = RunToRest(Bounded(CPHYS_UPPER_REST), &x, &v);
  ASSERT_GT(t.steps, 0);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(v, 0);
  // A quarter period of sqrt(10) per second: about 497 ms.
  EXPECT_NEAR(t.steps * 10, 497, 10);

  x = 105, v = 0;
  t = RunToRest(Bounded(0), &x, &v);
  ASSERT_GT(t.steps, 0);
  // Speed at the bound 5 sqrt(10); coasting from there at 100 per s^2.
  EXPECT_NEAR(x, 100 - 250.0f / 200, 1e-2);
  EXPECT_LE(t.highest, 105 + 1e-4);
  // Resting on the bound with the rest flag is at rest at once.
  x = 0, v = 0;
  EXPECT_EQ(CPhysStep(Bounded(CPHYS_LOWER_REST), &x, &v, 100), 1u);
  EXPECT_EQ(x, 0);
}

TEST(CPhys, OnABoundMovingOutwardTheStepEnds) {
  for (uint32_t flags : {0u, CPHYS_UPPER_REST, CPHYS_UPPER_BOUNCE, CPHYS_UPPER_SNAP}) {
    cphysparams s = Bounded(flags);
    s.fApproach = 5;
    float x = 100, v = 50;
    trace t = RunToRest(s, &x, &v, 250);
    ASSERT_GT(t.steps, 0) << flags;
    EXPECT_LE(t.highest, 110) << flags;
    EXPECT_LE(x, 100 + 1e-4) << flags;
    EXPECT_GE(x, 87.5 - 1e-3) << flags;  // at most the speed it came with
    if (flags & (CPHYS_UPPER_REST | CPHYS_UPPER_SNAP)) {
      EXPECT_NEAR(x, 100, 1e-3) << flags;
    }
  }
}

TEST(CPhys, SnapTargetsAroundTheRestPoint) {
  struct row {
    const char* name;
    cphysparams s;
    float x, v;
    float below, above;
    bool hasBelow, hasAbove;
    uint32_t state;
  };
  cphysparams clipped = Grid(CPHYS_LOWER | CPHYS_UPPER);
  clipped.fLowerBound = 50, clipped.fLowerLimit = 40, clipped.fUpperBound = 250, clipped.fUpperLimit = 260;
  cphysparams clippedSnap = clipped;
  clippedSnap.uFlags |= CPHYS_UPPER_SNAP;
  cphysparams boundsOnly = Bounded(CPHYS_LOWER_SNAP);
  boundsOnly.fApproach = 30;
  const row rows[] = {
      // Rest 50: targets 0 and 100, the one ahead 50 away: approach.
      {"grid, rest between points", Grid(), 0, 100, 0, 100, true, true, CPHYS_APPROACH},
      {"grid, rest on a point", Grid(), 0, 200, 200, 200, true, true, CPHYS_SETTLE},
      {"grid, rest 20 short of a point", Grid(), 0, 189.73666f, 100, 200, true, true, CPHYS_SETTLE},
      {"grid, no approach distance", Grid(CPHYS_NO_APPROACH), 0, 100, 0, 100, true, true, CPHYS_SETTLE},
      {"grid, moving down", Grid(), 0, -100, -100, 0, true, true, CPHYS_APPROACH},
      {"grid, at rest off the grid", Grid(), 40, 0, 0, 100, true, true, CPHYS_APPROACH},
      {"grid, at rest on a point", Grid(), 100, 0, 100, 100, true, true, CPHYS_SETTLE},
      // Rest 225: 300 lies beyond the upper bound; 200 behind the rest point
      // within the approach distance and ahead of the body.
      {"grid clipped to the bounds", clipped, 100, 158.11388f, 200, 0, true, false, CPHYS_SETTLE},
      {"upper bound as a snap point", clippedSnap, 100, 158.11388f, 200, 250, true, true, CPHYS_SETTLE},
      // 0 lies below the lower bound: the only target is 100, behind the body.
      {"only target behind", clipped, 80, -10, 0, 100, false, true, CPHYS_APPROACH},
      {"only target passed under friction", clipped, 120, -100, 0, 100, false, true, CPHYS_SETTLE},
      {"rest beyond a bound coasts", clipped, 100, 300, 0, 0, false, false, CPHYS_COAST},
      {"lower bound snaps, nothing above", boundsOnly, 50, 50, 0, 0, true, false, CPHYS_APPROACH},
      {"no snapping coasts", Bounded(0), 50, 10, 0, 0, false, false, CPHYS_COAST},
  };
  for (const row& r : rows) {
    cphystargets t;
    CPhysRestTargets(r.s, r.x, r.v, &t);
    EXPECT_EQ(t.uHasBelow != 0, r.hasBelow) << r.name;
    EXPECT_EQ(t.uHasAbove != 0, r.hasAbove) << r.name;
    if (r.hasBelow) {
      EXPECT_NEAR(t.fBelow, r.below, 1e-3) << r.name;
    }
    if (r.hasAbove) {
      EXPECT_NEAR(t.fAbove, r.above, 1e-3) << r.name;
    }
    EXPECT_EQ(CPhysClassifyMoving(r.s, r.x, r.v), r.state) << r.name;
  }
  EXPECT_EQ(CPhysClassify(Grid(), 100), CPHYS_SETTLE);
  EXPECT_EQ(CPhysClassify(Grid(), 140), CPHYS_APPROACH);
}

TEST(CPhys, ComesToRestOnTheTarget) {
  struct row {
    const char* name;
    cphysparams s;
    float x, v;
    float rest;
  };
  cphysparams clipped = Grid(CPHYS_LOWER | CPHYS_UPPER);
  clipped.fLowerBound = 50, clipped.fLowerLimit = 40, clipped.fUpperBound = 250, clipped.fUpperLimit = 260;
  const row rows[] = {
      {"approached ahead", Grid(), 0, 100, 100},
      {"settled short of the rest point", Grid(), 0, 189.73666f, 200},
      // Rest 220.5: 200 lies behind it; the point on the side of motion is
      // 300, beyond the approach distance: approached.
      {"on past a point behind the rest point", Grid(), 0, 210, 300},
      {"from rest to the nearest point", Grid(), 40, 0, 0},
      {"from rest upwards", Grid(), 70, 0, 100},
      {"against its motion", clipped, 100, 158.11388f, 200},
      {"no approach distance", Grid(CPHYS_NO_APPROACH), 0, 100, 100},
      {"moving down", Grid(), 0, -100, -100},
      {"back to the only target", clipped, 80, -10, 100},
      {"braking onto the only target", clipped, 120, -100, 100},
  };
  for (const row& r : rows) {
    for (uint32_t ms : {1u, 16u, 100u}) {
      float x = r.x, v = r.v;
      trace t = RunToRest(r.s, &x, &v, ms);
      ASSERT_GT(t.steps, 0) << r.name << " in steps of " << ms;
      EXPECT_NEAR(x, r.rest, 1e-3) << r.name << " in steps of " << ms;
      EXPECT_EQ(v, 0) << r.name;
      EXPECT_LE(t.steps * int(ms), 3000) << r.name << ": no creeping in steps of " << ms;
    }
  }
}

}  // namespace
