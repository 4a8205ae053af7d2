/*
 * Checks region arithmetic in two ways: long random sequences of operations are mirrored on a
 * bitmap and compared after each step, and small fixed cases pin exact rectangles, capacities and
 * return values. The random test applies each operation to both the region and the bitmap, then
 * draws the region's rectangles into a fresh bitmap for comparison. Since rectangle order is not
 * part of what is checked, the fixed cases sort before comparing.
 */
#include "gfx/rectrgn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A region checked against a plain bitmap of a small grid.
constexpr int kGrid = 48;
constexpr int kOff = 8;  // rects may reach kOff pixels outside the grid's 0..39 core

// Covers coordinates -8 to 39 on both axes, and at() must stay within them: at(-8, -8) is element
// 0 and at(39, 39) the last. Rectangles may run past 39; Apply ignores that part.
struct bitmap {
  std::vector<char> bits = std::vector<char>(kGrid * kGrid, 0);
  char& at(int x, int y) { return bits[(y + kOff) * kGrid + (x + kOff)]; }
  void Apply(const rect& r, char v, bool onlyKeep = false) {
    for (int y = -kOff; y < kGrid - kOff; ++y)
      for (int x = -kOff; x < kGrid - kOff; ++x) {
        bool in = rect::Contains(r, x, y);
        // In this mode v is unused: pixels outside r are cleared and those inside keep their
        // value, which is an intersection.
        if (onlyKeep) {
          if (!in) at(x, y) = 0;
        } else if (in) {
          at(x, y) = v;
        }
      }
  }
};

// Drawing is a union, so overlapping rectangles would go unnoticed here; ExpectMatches tests for
// them separately.
bitmap Render(const rgn& g) {
  bitmap b;
  for (uint32_t i = 0; i < g.GetCount(); ++i) b.Apply(g.GetRects()[i], 1);
  return b;
}

// Disjoint, non-empty and covering exactly the reference.
void ExpectMatches(const rgn& g, bitmap& ref) {
  // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop at the first bad step.
  const rect* r = g.GetRects();
  for (uint32_t i = 0; i < g.GetCount(); ++i) {
    ASSERT_FALSE(r[i].IsEmpty()) << i;
    for (uint32_t j = i + 1; j < g.GetCount(); ++j) {
      // Intersect overwrites its first argument, so it gets a copy.
      rect c = r[i];
      ASSERT_FALSE(rect::Intersect(c, r[j])) << i << " overlaps " << j;
    }
  }
  ASSERT_EQ(Render(g).bits, ref.bits);
  ASSERT_LE(g.GetCount(), g.GetCapacity());
}

rect RandomRect(std::mt19937& rng) {
  std::uniform_int_distribution<int> pos(-kOff, kGrid - kOff - 1), len(0, 14);
  // Lengths may be 0, so empty operands are tested too. Braces evaluate left to right, which fixes
  // the order of the draws.
  return {pos(rng), pos(rng), len(rng), len(rng)};
}

TEST(Rgn, RandomOperationsMatchBitmapReference) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    rgn g;
    bitmap ref;
    for (int step = 0; step < 30; ++step) {
      int op = static_cast<int>(rng() % 10);
      rect r = RandomRect(rng);
      if (op < 5) {
        g.AddRect(r);
        ref.Apply(r, 1);
      } else if (op < 8) {
        g.SubtractRect(r);
        ref.Apply(r, 0);
      } else if (op == 8) {
        // Grown by 10 to the left and top and 20 to the right and bottom, so it is at least 30
        // wide and high and an intersection seldom wipes out the region.
        rect big{r.x - 10, r.y - 10, r.w + 30, r.h + 30};
        g.IntersectRect(big);
        ref.Apply(big, 0, true);
      } else {
        // Region operands: a few random rects.
        rgn o;
        bitmap oref;
        // Runs one to four times, as k counts down through 0.
        for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
          rect q = RandomRect(rng);
          o.AddRect(q);
          oref.Apply(q, 1);
        }
        int which = static_cast<int>(rng() % 3);
        if (which == 0) g.AddRgn(o);
        if (which == 1) g.SubtractRgn(o);
        if (which == 2) g.IntersectRgn(o);
        for (size_t k = 0; k < ref.bits.size(); ++k) {
          if (which == 0) ref.bits[k] |= oref.bits[k];
          // Works as and-not because the bits are only 0 or 1.
          if (which == 1) ref.bits[k] &= !oref.bits[k];
          if (which == 2) ref.bits[k] &= oref.bits[k];
        }
      }
      ASSERT_NO_FATAL_FAILURE(ExpectMatches(g, ref)) << "round " << round << " step " << step << " op " << op;
      rgn copy(g);
      ASSERT_NO_FATAL_FAILURE(ExpectMatches(copy, ref));
      // A region contains exactly the points of its rects.
      int px = static_cast<int>(rng() % kGrid) - kOff, py = static_cast<int>(rng() % kGrid) - kOff;
      ASSERT_EQ(g.Contains(px, py), ref.at(px, py) == 1);
    }
  }
}

// Disjoint, non-empty rectangles never share a top left corner, so this order has no ties.
std::vector<rect> Sorted(const rgn& g) {
  std::vector<rect> v(g.GetRects(), g.GetRects() + g.GetCount());
  std::sort(v.begin(), v.end(), [](const rect& a, const rect& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return v;
}

TEST(Rgn, JoinsAndSplitsIntoFewRects) {
  // The overlapping pair shows the split into horizontal bands: rows 0 to 4 are 10 wide, rows 5 to
  // 9 span both rectangles and are 15 wide, and rows 10 to 14 are 10 wide from x = 5.
  const struct {
    std::vector<rect> add;
    std::vector<rect> want;  // sorted by top, then left
  } cases[] = {
      {{{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
      {{{0, 0, 10, 10}, {0, 10, 10, 10}}, {{0, 0, 10, 20}}},
      {{{0, 10, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 20}}},
      {{{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 10, 5}, {0, 5, 15, 5}, {5, 10, 10, 5}}},
      {{{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
      {{{0, 0, 10, 10}, {0, 0, 0, 5}, {3, 3, 5, 0}}, {{0, 0, 10, 10}}},
  };
  for (const auto& c : cases) {
    rgn g;
    for (const rect& r : c.add) g.AddRect(r);
    EXPECT_EQ(Sorted(g), c.want) << c.add.size();
  }
}

TEST(Rgn, SubtractLeavesFrameOrNothingWhenTouching) {
  rgn g;
  g.AddRect({0, 0, 10, 10});
  g.SubtractRect({10, 0, 5, 5});
  g.SubtractRect({0, 10, 10, 5});
  g.SubtractRect({3, 3, 0, 4});
  EXPECT_EQ(Sorted(g), (std::vector<rect>{{0, 0, 10, 10}}));
  g.SubtractRect({2, 2, 6, 6});
  // The strips above and below the hole take the full width, and the side pieces only its height.
  EXPECT_EQ(Sorted(g), (std::vector<rect>{{0, 0, 10, 2}, {0, 2, 2, 6}, {8, 2, 2, 6}, {0, 8, 10, 2}}));
}

TEST(Rgn, QueriesAndEmptyCases) {
  rgn g;
  rect out{1, 2, 3, 4};
  g.GetBounds(&out);
  // For an empty region just the width is set to 0; the other fields keep what the caller had.
  EXPECT_EQ(out, (rect{1, 2, 0, 4}));

  g.AddRect({0, 0, 10, 10});
  EXPECT_FALSE(g.Intersects({10, 0, 5, 5}));
  EXPECT_TRUE(g.Intersects({9, 9, 5, 5}));
  EXPECT_FALSE(g.Intersects({5, 5, 0, 5}));
  g.AddRect({20, 30, 5, 5});
  rgn::GetBounds(&out, g);
  EXPECT_EQ(out, (rect{0, 0, 25, 35}));

  g.IntersectRect({0, 0, 0, 0});
  EXPECT_EQ(g.GetCount(), 0u);

  // Unlike AddRect, Set stores an empty rectangle as it is, so the count is 1.
  g.Set({4, 4, 0, 7});
  ASSERT_EQ(g.GetCount(), 1u);
  EXPECT_EQ(g.GetRects()[0], (rect{4, 4, 0, 7}));

  // With itself as the operand, a region is read while it is being changed, and the result must
  // still be right.
  rgn self;
  self.AddRect({0, 0, 4, 4});
  self.AddRgn(self);
  self.IntersectRgn(self);
  EXPECT_EQ(Sorted(self), (std::vector<rect>{{0, 0, 4, 4}}));
  self = self;
  EXPECT_EQ(self.GetCount(), 1u);
  self.SubtractRgn(self);
  EXPECT_EQ(self.GetCount(), 0u);
}

TEST(Rgn, CapacityDoublesAndAssignKeepsRects) {
  rgn g;
  EXPECT_EQ(g.GetCapacity(), 10u);
  // One-pixel rectangles three apart on the diagonal never touch, so none are joined and the count
  // reaches 10 exactly.
  for (int i = 0; i < 10; ++i) g.AddRect({i * 3, i * 3, 1, 1});
  EXPECT_EQ(g.GetCapacity(), 10u);
  g.AddRect({40, 40, 1, 1});
  EXPECT_EQ(g.GetCount(), 11u);
  EXPECT_EQ(g.GetCapacity(), 20u);

  rgn copy(g);
  // A copy sizes itself from the 11 rectangles held, not from the source's capacity of 20.
  EXPECT_EQ(copy.GetCapacity(), 12u);
  rgn small;
  small = g;
  EXPECT_EQ(small.GetCapacity(), 12u);
  EXPECT_EQ(Sorted(small), Sorted(g));

  rgniter it(&g);
  rect r;
  uint32_t n = 0;
  while (it.Next(&r)) EXPECT_EQ(r, g.GetRects()[n++]);
  EXPECT_EQ(n, 11u);
  rgniter none(nullptr);
  EXPECT_FALSE(none.Next(&r));
}

TEST(Rect, IntersectUniteContains) {
  // Intersect returns false when nothing is shared but still changes its first argument, leaving a
  // width of 0. Unite returns whether the first argument changed, so it is false for a contained
  // or empty second one.
  const struct {
    rect a, b, inter;
    bool interOk;
    rect unite;
    bool uniteOk;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true, {0, 0, 15, 15}, true},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}, true, {0, 0, 10, 10}, false},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 0}, false, {0, 0, 15, 10}, true},
      {{0, 0, 10, 10}, {3, 3, 0, 5}, {0, 0, 0, 10}, false, {0, 0, 10, 10}, false},
      {{1, 1, 0, 4}, {3, 3, 2, 2}, {1, 1, 0, 4}, false, {3, 3, 2, 2}, true},
  };
  for (const auto& c : cases) {
    rect a = c.a;
    EXPECT_EQ(rect::Intersect(a, c.b), c.interOk);
    EXPECT_EQ(a, c.inter);
    a = c.a;
    EXPECT_EQ(rect::Unite(a, c.b), c.uniteOk);
    EXPECT_EQ(a, c.unite);
  }
  // Left and top edges belong to a rectangle, right and bottom edges do not.
  EXPECT_TRUE(rect::Contains({0, 0, 2, 2}, 0, 1));
  EXPECT_FALSE(rect::Contains({0, 0, 2, 2}, 2, 1));
  EXPECT_FALSE(rect::Contains({0, 0, 2, 2}, 1, -1));
}

}  // namespace
