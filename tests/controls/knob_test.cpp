// The rotary knob and the area control through the real gesture recogniser:
// which division or area a touch selects, the inner-circle step, and what
// the release reports.
#include "controls/knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/areactl.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/sandbox.h"
#include "support/testimages.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kCx = 300, kCy = 300;

// A point at the angle (radians, screen y down) and distance from the centre.
struct at {
  int32_t x, y;
};
at Polar(float angle, float r) {
  return {kCx + static_cast<int32_t>(std::lround(r * std::cos(angle))),
          kCy + static_cast<int32_t>(std::lround(r * std::sin(angle)))};
}

class KnobTest : public ::testing::Test {
 protected:
  // Four divisions ending at pi/2, pi, 3 pi/2 and 2 pi; radii 20 and 100.
  KnobTest() : m_knob(&m_h.Root(), 7, 4) {
    for (uint32_t i = 0; i < 4; ++i) {
      m_knob.SetDivisionAngle(i, 0, kPi / 2 * float(i + 1));
      m_knob.SetDivisionImage(i, 1, 10 + i);
    }
    m_knob.SetRadii(20, 100);
    m_knob.Move(kCx, kCy);
    m_h.Frame();
  }
  // A drag round the circle at radius 80 from one angle to another.
  void DragRound(float from, float to) {
    const at a = Polar(from, 80), b = Polar(to, 80);
    m_h.Down(a.x, a.y);
    m_h.Frame();
    for (int i = 1; i <= 8; ++i) {
      const at p = Polar(from + (to - from) * float(i) / 8, 80);
      m_h.Down(p.x, p.y);
      m_h.Frame();
    }
    m_h.Down(b.x, b.y);
    m_h.Frame();
    m_h.Up();
    m_h.Frame();
  }

  testsupport::ControlHarness m_h;
  knob m_knob;
};

TEST_F(KnobTest, DivisionsSortedByEndAngle) {
  std::vector<uint32_t> order;
  for (const knobdivision& d : m_knob.GetDivisions()) order.push_back(d.uDivision);
  // 2 pi is stored as almost 0, so the last division stands first.
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 0, 1, 2}));
  EXPECT_LT(m_knob.GetDivisions()[0].fEndAngle, 1e-5f);
  const rect& r = m_knob.GetRect();
  EXPECT_EQ(r.w, 201);
  EXPECT_EQ(r.x, kCx - 100);
  // -pi/2 is stored as 3 pi/2 and sorted by it.
  knob k(nullptr, 1, 3);
  k.SetDivisionAngle(1, 0, -kPi / 2);
  k.SetDivisionAngle(2, 0, kPi / 4);
  std::vector<uint32_t> three;
  for (const knobdivision& d : k.GetDivisions()) three.push_back(d.uDivision);
  EXPECT_EQ(three, (std::vector<uint32_t>{0, 2, 1}));  // division 0 is active at angle 0
  EXPECT_NEAR(k.GetDivisions()[2].fEndAngle, 3 * kPi / 2, 1e-5);
}

TEST_F(KnobTest, DraggingSelectsTheDivisionUnderTheFinger) {
  struct row {
    float angle;
    uint32_t division;
  };
  const row rows[] = {{0.2f, 0}, {2.0f, 1}, {3.5f, 2}, {5.0f, 3}};
  for (const row& r : rows) {
    EXPECT_EQ(m_knob.DivisionAt(r.angle), r.division) << r.angle;
    testsupport::noticelog notices;
    const uint32_t before = m_knob.GetDivision();
    DragRound(r.angle - 0.05f, r.angle);
    EXPECT_EQ(m_knob.GetDivision(), r.division) << r.angle;
    EXPECT_EQ(m_knob.GetPicture().GetImageId(), 10 + r.division) << r.angle;
    const std::vector<testsupport::notice> clicks = notices.Of(MSG_CLICK, &m_knob);
    if (before == r.division) {
      EXPECT_TRUE(clicks.empty()) << "a release on the division shown at the press sends nothing " << r.angle;
    } else {
      ASSERT_EQ(clicks.size(), 1u) << r.angle;
      EXPECT_EQ(clicks[0].m_uA, 7u);
      EXPECT_EQ(clicks[0].m_iB, int32_t(r.division | before << 16));
      EXPECT_EQ(clicks[0].m_iMode, MSGMODE_BUBBLE);
    }
  }
  // Beyond the outer radius the knob takes nothing.
  testsupport::noticelog notices;
  const at far = Polar(2.0f, 120);
  m_h.Tap(far.x, far.y);
  EXPECT_EQ(m_knob.GetDivision(), 3u);
  EXPECT_EQ(notices.Count(MSG_CLICK), 0);
}

TEST_F(KnobTest, InnerCircleTapStepsPastSkipDivisions) {
  m_knob.SetDivisionAngle(1, 1, kPi);  // division 1 cannot be chosen
  testsupport::noticelog notices;
  const uint32_t expected[] = {2, 3, 0, 2};  // from 0: 1 is skipped; 3 wraps to 0
  for (uint32_t want : expected) {
    m_h.Tap(kCx + 5, kCy);
    EXPECT_EQ(m_knob.GetDivision(), want);
  }
  EXPECT_EQ(notices.Count(MSG_CLICK), 4);
  // A press on the skip division outside the inner circle is not taken.
  notices.Clear();
  const at onSkip = Polar(2.0f, 80);
  m_h.Tap(onSkip.x, onSkip.y);
  EXPECT_EQ(m_knob.GetDivision(), 2u);
  EXPECT_EQ(notices.Count(MSG_CLICK), 0);
  // With the default inner radius 0 no tap steps: one near the centre picks
  // the division under its angle (2, where a step would give 3).
  m_knob.SetRadii(0, 100);
  const at nearCentre = Polar(3.5f, 6);
  m_h.Tap(nearCentre.x, nearCentre.y);
  EXPECT_EQ(m_knob.GetDivision(), 2u);
  EXPECT_EQ(notices.Count(MSG_CLICK), 0);
  // An outer radius not above the inner one becomes inner + 1.
  m_knob.SetRadii(30, 10);
  EXPECT_EQ(m_knob.GetRect().w, 2 * 31 + 1);
}

class AreaTest : public ::testing::Test {
 protected:
  AreaTest() : m_images(m_box), m_area(&m_h.Root(), 9, 3) {}
  testsupport::ControlHarness m_h;
  testsupport::SandboxRoot m_box;
  testsupport::TestImages m_images;
  areactl m_area;
};

TEST_F(AreaTest, SizeIsOddAndHoldsEveryPictureAndMask) {
  const uint32_t cat = testsupport::TestImages::CATEGORY;
  m_images.Put(1, 100, 60, 0xFF0000FFu);
  m_area.Move(200, 200);
  m_area.SetScale(0.5f);
  m_area.SetArea(0, cat, 1, 0, 0);
  EXPECT_EQ(m_area.GetRect().w, 51);
  EXPECT_EQ(m_area.GetRect().h, 31);
  EXPECT_EQ(m_area.GetRect().x + m_area.GetRect().w / 2, 200);
  m_images.Put(2, 40, 90, 0xFFFFFFFFu);
  m_area.SetArea(1, 0, 0, cat, 2);
  EXPECT_EQ(m_area.GetRect().w, 51);
  EXPECT_EQ(m_area.GetRect().h, 45);
}

TEST_F(AreaTest, MasksDecideTheAreaTheLowerIndexWinning) {
  const uint32_t cat = testsupport::TestImages::CATEGORY;
  // Area 0: the left half of its mask opaque; the column at x 30 just below
  // the hit level. Area 1: all of its mask opaque, overlapping area 0.
  m_images.Put(1, 41, 41, [](int32_t x, int32_t) -> uint32_t {
    if (x < 20) return 0xFF000000u;
    if (x >= 28 && x <= 32) return 0xDFFFFFFFu;
    return 0;
  });
  m_images.Put(2, 41, 41, 0xE0000000u);
  m_images.Put(3, 41, 41, 0xFF00FF00u);
  m_area.SetArea(0, cat, 3, cat, 1);
  m_area.SetArea(1, cat, 3, cat, 2);
  m_area.Move(200, 200);
  m_h.Frame();
  const int32_t left = 200 - 15, right = 200 + 9;  // mask columns 6 and 30
  EXPECT_EQ(m_area.HitTest(float(left), 200), 0);
  EXPECT_EQ(m_area.HitTest(float(right), 200), 1) << "alpha 0xDF misses area 0; 0xE0 hits area 1";
  EXPECT_EQ(m_area.HitTest(400, 200), -1);

  testsupport::noticelog notices;
  m_h.Tap(right, 200);
  EXPECT_EQ(m_area.GetSelected(), 1u);
  m_h.Tap(left, 200);
  EXPECT_EQ(m_area.GetSelected(), 0u);
  m_h.Tap(left, 205);  // the same area again: nothing to report
  const std::vector<testsupport::notice> clicks = notices.Of(MSG_CLICK, &m_area);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].m_uA, 9u);
  EXPECT_EQ(clicks[0].m_iB, int32_t(1 | 0 << 16));
  EXPECT_EQ(clicks[1].m_iB, int32_t(0 | 1 << 16));
  // A touch outside every mask is not taken.
  m_h.Tap(400, 200);
  EXPECT_EQ(notices.Of(MSG_CLICK, &m_area).size(), 2u);
}

}  // namespace
