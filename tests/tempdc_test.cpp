/*
 * Lends out both temporary surfaces by handle, gives one back and borrows it again to see which of
 * its state survives, then checks a handle out of range and one borrower too many.
 */
#include "tempdc.h"

#include <gtest/gtest.h>

#include "linux/linuxgfx.h"
#include "support/target.h"

namespace {

TEST(Tempdc, LendsTwoSurfacesByHandleWithFreshOriginAndClip) {
  uint32_t a = 9, b = 9, c = 9;
  EXPECT_EQ(tempdc::Acquire(&a), &a);
  EXPECT_EQ(tempdc::Acquire(&b), &b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  gfxdc* s = tempdc::Get(&a);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetView(), (rect{0, 0, 1024, 768}));
  s->SetOrigin(5, 6);
  rect small{1, 1, 2, 2};
  s->SetClipRect(small);
  s->SetFillColor(0x12345678);
  s->PutPixel(3, 3, 0xCAFEBABE);
  // b still holds surface 1, so c can only be given surface 0 again.
  tempdc::Release(&a);
  EXPECT_EQ(tempdc::Acquire(&c), &c);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(tempdc::Get(&c), s);
  // Origin and clip are reset; colours and pixels are as they were left.
  EXPECT_EQ(s->GetOriginX(), 0);
  EXPECT_EQ(s->GetOriginY(), 0);
  rect bounds;
  s->GetClip().GetBounds(&bounds);
  EXPECT_EQ(bounds, (rect{0, 0, 1024, 768}));
  EXPECT_EQ(s->GetFillColor(), 0x12345678u);
  EXPECT_EQ(s->GetPixel(3, 3), 0xCAFEBABEu);
  uint32_t bad = 2;
  EXPECT_EQ(tempdc::Get(&bad), nullptr);

  // A third borrower ends the program.
  testsupport::UseThreadSafeDeathTests();
  uint32_t d = 0;
  // The failing Acquire runs in a child process, so b and c stay lent here and still need
  // releasing.
  EXPECT_EXIT(tempdc::Acquire(&d), ::testing::ExitedWithCode(255), "");
  tempdc::Release(&b);
  tempdc::Release(&c);
}

}  // namespace
