// Orientation geometry: one table per operation over the eight flag values,
// and the properties that tie the operations together.
#include "cmnctl/orient.h"

#include <gtest/gtest.h>

#include <string>

#include "winman/control.h"

namespace {

using orient::point;

std::string Str(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}
std::string Str(const point& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

const rect kR{10, 20, 40, 30};  // x 10..49, y 20..49

// Anchors 0 to 8 number a three by three grid: anchor % 3 picks start, middle or end along logical
// x, anchor / 3 the same along logical y. Flag 1 reverses physical x, flag 2 physical y, and flag
// 4 lays logical x along physical y. For anchor 2 under flags 5, logical x ends at the bottom, y
// 49, and logical y starts at the right, x 49, which gives {49, 49}.
TEST(OrientTest, AnchorPointOverAllFlags) {
  struct row {
    uint32_t anchor;
    point expected[8];
  };
  const row rows[] = {
      {0, {{10, 20}, {49, 20}, {10, 49}, {49, 49}, {10, 20}, {49, 20}, {10, 49}, {49, 49}}},
      {2, {{49, 20}, {10, 20}, {49, 49}, {10, 49}, {10, 49}, {49, 49}, {10, 20}, {49, 20}}},
      {5, {{49, 35}, {10, 35}, {49, 35}, {10, 35}, {30, 49}, {30, 49}, {30, 20}, {30, 20}}},
      {4, {{30, 35}, {30, 35}, {30, 35}, {30, 35}, {30, 35}, {30, 35}, {30, 35}, {30, 35}}},
  };
  for (const row& r : rows)
    for (uint32_t f = 0; f < 8; ++f) {
      point p;
      orient::AnchorPoint(&p, f, kR, r.anchor);
      EXPECT_EQ(Str(p), Str(r.expected[f])) << "anchor " << r.anchor << " flags " << f;
    }
  point p;
  // The middle is the start plus the truncated half, 10 + 5 / 2 = 12, and the end anchor is the
  // last pixel inside, 10 + 5 - 1 = 14.
  EXPECT_EQ(Str(*orient::AnchorPoint(&p, 0, {10, 20, 5, 4}, 4)), "(12, 22)");
  EXPECT_EQ(Str(*orient::AnchorPoint(&p, 0, {10, 20, 5, 4}, 8)), "(14, 23)");
  EXPECT_EQ(Str(*orient::AnchorPoint(&p, 5, {0, 0, 30, 100}, 0)), "(29, 0)");
}

// Offsets go from logical to physical and distances back. Under flags 5 the offset (10, 3) becomes
// (-3, 10): logical x adds to physical y, and logical y runs against physical x. For the same
// reason the point (7, 2) is at logical distance 2 in x and -7 in y.
TEST(OrientTest, OffsetAndDistanceOverAllFlags) {
  const point offset[8] = {{10, 3}, {-10, 3}, {10, -3}, {-10, -3}, {3, 10}, {-3, 10}, {3, -10}, {-3, -10}};
  const int32_t distX[8] = {7, -7, 7, -7, 2, 2, -2, -2};
  const int32_t distY[8] = {2, 2, -2, -2, 7, -7, 7, -7};
  for (uint32_t f = 0; f < 8; ++f) {
    point p{0, 0};
    EXPECT_EQ(Str(*orient::OffsetPoint(&p, f, 10, 3)), Str(offset[f])) << "flags " << f;
    EXPECT_EQ(orient::DistanceX({7, 2}, f, {0, 0}), distX[f]) << "flags " << f;
    EXPECT_EQ(orient::DistanceY({7, 2}, f, {0, 0}), distY[f]) << "flags " << f;
    // A logical offset is measured back as the same logical distances.
    const point from{-40, 17};
    point to = from;
    orient::OffsetPoint(&to, f, -13, 29);
    EXPECT_EQ(orient::DistanceX(to, f, from), -13) << "flags " << f;
    EXPECT_EQ(orient::DistanceY(to, f, from), 29) << "flags " << f;
  }
}

// The given size is logical, so 40 by 10 becomes 10 wide and 40 high when rotated. Under flags 5
// anchor 2 is the bottom-right pixel; putting it on (100, 200) gives x 100 - 9 = 91 and y 200 - 39
// = 161.
TEST(OrientTest, RectAtPointOverAllFlags) {
  const rect expected[8] = {{61, 200, 40, 10}, {100, 200, 40, 10}, {61, 191, 40, 10}, {100, 191, 40, 10},
                            {100, 161, 10, 40}, {91, 161, 10, 40}, {100, 200, 10, 40}, {91, 200, 10, 40}};
  for (uint32_t f = 0; f < 8; ++f) {
    rect r;
    EXPECT_EQ(Str(*orient::RectAtPoint(&r, f, {100, 200}, 2, 40, 10)), Str(expected[f])) << "flags " << f;
    // The sized form never swaps: the physical size is the size rect's.
    EXPECT_EQ(orient::RectAtPointSized(&r, f, {100, 200}, 2, {0, 0, 7, 9})->w, 7);
    EXPECT_EQ(r.h, 9);
    // Every anchor of a placed rect lies on the point it was placed at, for
    // odd and even sizes.
    for (uint32_t a = 0; a < 9; ++a)
      for (int32_t w : {1, 4, 5}) {
        point p;
        // Placing must truncate the half the same way AnchorPoint does, or a middle anchor would
        // land one pixel off. Widths 4 and 5 both have their middle 2 pixels from the start.
        orient::RectAtPoint(&r, f, {-3, 11}, a, w, w + 3);
        EXPECT_EQ(Str(*orient::AnchorPoint(&p, f, r, a)), "(-3, 11)") << "flags " << f << " anchor " << a;
      }
  }
}

TEST(OrientTest, AlignInRectOverAllFlags) {
  const rect start[8] = {{0, 0, 5, 10},  {95, 0, 5, 10},  {0, 40, 5, 10}, {95, 40, 5, 10},
                         {0, 0, 10, 5},  {90, 0, 10, 5},  {0, 45, 10, 5}, {90, 45, 10, 5}};
  for (uint32_t f = 0; f < 8; ++f) {
    rect r;
    EXPECT_EQ(Str(*orient::AlignInRect(&r, f, {0, 0, 100, 50}, 0, 5, 10)), Str(start[f])) << "flags " << f;
    // The two halvings truncate separately: 50 - 2 and 25 - 5.
    const rect centre = f & ORIENT_ROTATE ? rect{45, 23, 10, 5} : rect{48, 20, 5, 10};
    EXPECT_EQ(Str(*orient::AlignInRect(&r, f, {0, 0, 100, 50}, 4, 5, 10)), Str(centre)) << "flags " << f;
  }
  rect r;
  // Halving separately gives 5 - 2 = 3, where halving the free space would give (10 - 5) / 2 = 2.
  EXPECT_EQ(orient::AlignInRect(&r, 0, {0, 0, 10, 10}, 1, 5, 1)->x, 3);
}

TEST(OrientTest, SizeRectAndRectFromPoints) {
  rect r;
  for (uint32_t f = 0; f < 8; ++f)
    EXPECT_EQ(Str(*orient::SizeRect(&r, f, 100, 30)), f & ORIENT_ROTATE ? "{0, 0, 30, 100}" : "{0, 0, 100, 30}");
  // Both points belong to the rect and may come in any order: x from 2 to 5 is 4 wide, y from 7 to
  // 9 is 3 high, and two equal points still give one pixel.
  EXPECT_EQ(Str(*orient::RectFromPoints(&r, {5, 7}, {2, 9})), "{2, 7, 4, 3}");
  EXPECT_EQ(Str(*orient::RectFromPoints(&r, {5, 7}, {5, 7})), "{5, 7, 1, 1}");
}

// Side 0 is the logical start, 2 the end and 1 both. Growing by 6 at the start moves x from 10 to
// 4 without flags; with x reversed the start is the right end, so x stays and the width alone
// grows. When rotated, InflateX changes the height and InflateY the width.
TEST(OrientTest, InflateOverAllFlags) {
  const rect x0[8] = {{4, 20, 46, 30},  {10, 20, 46, 30}, {4, 20, 46, 30},  {10, 20, 46, 30},
                      {10, 14, 40, 36}, {10, 14, 40, 36}, {10, 20, 40, 36}, {10, 20, 40, 36}};
  const rect y0[8] = {{10, 14, 40, 36}, {10, 14, 40, 36}, {10, 20, 40, 36}, {10, 20, 40, 36},
                      {4, 20, 46, 30},  {10, 20, 46, 30}, {4, 20, 46, 30},  {10, 20, 46, 30}};
  for (uint32_t f = 0; f < 8; ++f) {
    const bool rot = f & ORIENT_ROTATE;
    rect r;
    EXPECT_EQ(Str(*orient::InflateX(&r, f, kR, 0, 6)), Str(x0[f])) << "flags " << f;
    EXPECT_EQ(Str(*orient::InflateY(&r, f, kR, 0, 6)), Str(y0[f])) << "flags " << f;
    // Both sides: the start moves back by half, whatever the reversal.
    EXPECT_EQ(Str(*orient::InflateX(&r, f, kR, 1, 6)), rot ? "{10, 17, 40, 36}" : "{7, 20, 46, 30}");
    EXPECT_EQ(Str(*orient::InflateY(&r, f, kR, 1, -6)), rot ? "{13, 20, 34, 30}" : "{10, 23, 40, 24}");
    // Side 0 and side 2 are the two ends: together they keep the length.
    rect a, b;
    orient::InflateX(&a, f, kR, 0, 6);
    orient::InflateX(&b, f, a, 2, -6);
    // Just one of width and height changes for a given flag value, so the sum covers both cases:
    // +6 and -6 cancel out and leave a shift.
    EXPECT_EQ(b.w + b.h, kR.w + kR.h) << "flags " << f;
    // The output may be the input.
    r = kR;
    EXPECT_EQ(Str(*orient::InflateX(&r, f, r, 0, 6)), Str(x0[f]));
  }
}

// Edges are logical, 0 top, 1 bottom, 2 left and 3 right, and a negative amount cuts there. Under
// flags 5 the logical top is the physical right side, so cutting 10 at edge 0 leaves {0, 0, 90,
// 50}.
TEST(OrientTest, InflateAtEdgeOverAllFlags) {
  const rect full{0, 0, 100, 50};
  const rect edge0[8] = {{0, 10, 100, 40}, {0, 10, 100, 40}, {0, 0, 100, 40}, {0, 0, 100, 40},
                         {10, 0, 90, 50},  {0, 0, 90, 50},   {10, 0, 90, 50}, {0, 0, 90, 50}};
  const rect edge3[8] = {{0, 0, 90, 50},   {10, 0, 90, 50},  {0, 0, 90, 50},   {10, 0, 90, 50},
                         {0, 0, 100, 40},  {0, 0, 100, 40},  {0, 10, 100, 40}, {0, 10, 100, 40}};
  for (uint32_t f = 0; f < 8; ++f) {
    rect r;
    EXPECT_EQ(Str(*orient::InflateAtEdge(&r, f, full, 0, -10)), Str(edge0[f])) << "flags " << f;
    EXPECT_EQ(Str(*orient::InflateAtEdge(&r, f, full, 3, -10)), Str(edge3[f])) << "flags " << f;
  }
  rect r;
  EXPECT_EQ(Str(*orient::InflateAtEdge(&r, 0, full, 1, -10)), "{0, 0, 100, 40}");
}

// A positive amount takes the strip inside the edge, a negative one the strip just outside it.
// Under flags 5, edge 0 gives x 90 inside and x 100 outside.
TEST(OrientTest, EdgeStripOverAllFlags) {
  const rect full{0, 0, 100, 50};
  const rect inside0[8] = {{0, 0, 100, 10}, {0, 0, 100, 10}, {0, 40, 100, 10}, {0, 40, 100, 10},
                           {0, 0, 10, 50},  {90, 0, 10, 50}, {0, 0, 10, 50},   {90, 0, 10, 50}};
  const rect outside0[8] = {{0, -10, 100, 10}, {0, -10, 100, 10}, {0, 50, 100, 10}, {0, 50, 100, 10},
                            {-10, 0, 10, 50},  {100, 0, 10, 50},  {-10, 0, 10, 50}, {100, 0, 10, 50}};
  for (uint32_t f = 0; f < 8; ++f) {
    rect r;
    EXPECT_EQ(Str(*orient::EdgeStrip(&r, f, full, 0, 10)), Str(inside0[f])) << "flags " << f;
    EXPECT_EQ(Str(*orient::EdgeStrip(&r, f, full, 0, -10)), Str(outside0[f])) << "flags " << f;
  }
  const char* flags0[4][2] = {{"{0, 0, 100, 10}", "{0, -10, 100, 10}"},
                              {"{0, 40, 100, 10}", "{0, 50, 100, 10}"},
                              {"{0, 0, 10, 50}", "{-10, 0, 10, 50}"},
                              {"{90, 0, 10, 50}", "{100, 0, 10, 50}"}};
  for (uint32_t e = 0; e < 4; ++e) {
    rect r;
    EXPECT_EQ(Str(*orient::EdgeStrip(&r, 0, full, e, 10)), flags0[e][0]) << "edge " << e;
    EXPECT_EQ(Str(*orient::EdgeStrip(&r, 0, full, e, -10)), flags0[e][1]) << "edge " << e;
  }
}

// A strip inside an edge is exactly what cutting at that edge removes, and a
// strip outside it what growing there adds, under every flag value.
TEST(OrientTest, EdgeStripMatchesInflateAtEdge) {
  const rect full{3, -7, 61, 38};
  for (uint32_t f = 0; f < 8; ++f)
    for (uint32_t e = 0; e < 4; ++e)
      for (int32_t a : {1, 9}) {
        rect strip, rest, grown, unite;
        orient::EdgeStrip(&strip, f, full, e, a);
        orient::InflateAtEdge(&rest, f, full, e, -a);
        // Unite writes its result into the first argument, so the strip is copied. For edge 0,
        // flags 0 and 9 pixels, the strip {3, -7, 61, 9} and the rest {3, 2, 61, 29} join to the
        // full 61 by 38.
        unite = strip;
        rect::Unite(unite, rest);
        rect overlap = strip;
        EXPECT_EQ(Str(unite), Str(full)) << f << " " << e;
        EXPECT_FALSE(rect::Intersect(overlap, rest)) << f << " " << e;

        orient::EdgeStrip(&strip, f, full, e, -a);
        orient::InflateAtEdge(&grown, f, full, e, a);
        unite = strip;
        rect::Unite(unite, full);
        overlap = strip;
        EXPECT_EQ(Str(unite), Str(grown)) << f << " " << e;
        EXPECT_FALSE(rect::Intersect(overlap, full)) << f << " " << e;
      }
}

// Two index values share each direction and differ in ReversesAlong. FromTextDirection returns the
// one that does not reverse, so 4 gives 5 rather than 7. Bits outside 12 are ignored: 13 gives the
// same index as 12, and 0x8A the same as 8.
TEST(OrientTest, TextDirectionTables) {
  const uint32_t dir[8] = {0, 0, 8, 8, 12, 4, 12, 4};
  const bool reversed[8] = {false, true, true, false, true, false, false, true};
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(orient::TextDirection(i), dir[i]) << i;
    EXPECT_EQ(orient::ReversesAlong(i), reversed[i]) << i;
  }
  const uint32_t from[][2] = {{0, 0}, {4, 5}, {8, 3}, {12, 6}, {13, 6}, {0x8A, 3}};
  for (const auto& c : from) {
    const uint32_t idx = orient::FromTextDirection(c[0]);
    EXPECT_EQ(idx, c[1]) << c[0];
    EXPECT_EQ(orient::TextDirection(idx), c[0] & 12);
    EXPECT_FALSE(orient::ReversesAlong(idx));
  }
  // Index 1 reads left to right with the along alignment reversed.
  EXPECT_EQ(orient::TextCode(1, 0, 32), 32u + 2u);
  EXPECT_EQ(orient::TextCode(3, 0, 16), 8u + 16u);
  // Index 4 reverses the along alignment too, but the middle value 1 is its own mirror and stays
  // 1.
  EXPECT_EQ(orient::TextCode(4, 1, 0), 12u + 1u);
}

// A control that counts the virtual geometry calls it receives.
class counted : public control {
 public:
  explicit counted(control* parent) : control(parent, 1) {}
  void SetRect(const rect& r) override {
    ++m_iSetRects;
    control::SetRect(r);
  }
  void Move(int32_t x, int32_t y) override {
    ++m_iMoves;
    control::Move(x, y);
  }
  int m_iSetRects = 0;
  int m_iMoves = 0;
};

TEST(OrientTest, ControlOperations) {
  controlstack parent(nullptr, controlstack::FLAT, {0, 0, 1024, 768});
  counted c(&parent);
  c.SetRect({0, 0, 50, 150});
  // Discards the setup call, so the total of 6 below is five orient calls and the direct SetRect
  // before SetSizeAtAnchor.
  c.m_iSetRects = 0;

  // Flags 5: the parent's logical start corner is physical (1023, 0); the
  // offset (10, 3) moves it to (1020, 10); the control's own anchor 0 is its
  // physical top-right corner.
  orient::MoveInParent(5, &c, 10, 3, 0);
  EXPECT_EQ(Str(c.GetRect()), "{971, 10, 50, 150}");
  orient::MoveInRect(5, &c, {0, 0, 100, 50}, 0);
  EXPECT_EQ(Str(c.GetRect()), "{50, 0, 50, 150}");
  // Anchor 8 is the last pixel, so the control goes to 100 - 49 = 51 and 100 - 149 = -49; nothing
  // holds it inside the parent.
  orient::MoveToPoint(0, &c, {100, 100}, 8);
  EXPECT_EQ(Str(c.GetRect()), "{51, -49, 50, 150}");
  EXPECT_EQ(c.m_iMoves, 3);

  counted sibling(&parent);
  sibling.SetRect({100, 100, 50, 150});
  // The sibling's anchor 2 under flags 5 is its bottom-right pixel (149, 249). The control turns
  // to 30 by 100 and puts its own anchor 0, the top-right pixel, there, so x is 149 - 29 = 120.
  orient::SetRectBeside(5, &c, 0, 0, 100, 30, 0, &sibling, 2);
  EXPECT_EQ(Str(c.GetRect()), "{120, 249, 30, 100}");
  // The sibling's right middle (149, 175) moved by 5 is (154, 175); the control's left middle goes
  // there, so y is 175 - 50 = 125.
  orient::MoveBeside(0, &c, 5, 0, 3, &sibling, 5);
  EXPECT_EQ(Str(c.GetRect()), "{154, 125, 30, 100}");
  orient::SetRectInParent(0, &c, -10, -20, 40, 30, 8);
  EXPECT_EQ(Str(c.GetRect()), "{974, 718, 40, 30}");
  orient::SetRectAtPoint(4, &c, {10, 10}, 40, 30, 0);
  EXPECT_EQ(Str(c.GetRect()), "{10, 10, 30, 40}");
  c.SetRect({10, 20, 40, 30});
  orient::SetSizeAtAnchor(0, &c, 20, 10, 8);
  EXPECT_EQ(Str(c.GetRect()), "{30, 40, 20, 10}");
  // The middle pixel (40, 45) stays in place while the size becomes 6 by 4: 40 - 3 = 37 and 45 - 2
  // = 43.
  orient::SetSizeAtAnchor(5, &c, 4, 6, 4);
  EXPECT_EQ(Str(c.GetRect()), "{37, 43, 6, 4}");
  EXPECT_EQ(c.m_iSetRects, 6);

  // Without a parent nothing moves.
  counted orphan(nullptr);
  orphan.SetRect({1, 2, 3, 4});
  orient::MoveInParent(5, &orphan, 10, 3, 0);
  orient::SetRectInParent(5, &orphan, 10, 3, 7, 7, 0);
  EXPECT_EQ(Str(orphan.GetRect()), "{1, 2, 3, 4}");
  EXPECT_EQ(orphan.m_iMoves, 0);
  EXPECT_EQ(orphan.m_iSetRects, 1);
}

}  // namespace
