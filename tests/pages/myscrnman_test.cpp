// The screen managers and the boot screen.
#include "pages/myscrnman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "linux/linuxgfx.h"
#include "pages/bootlogo.h"

namespace {

TEST(BootScreen, RedFieldWithTheWhiteLogoCentredAndBlackFillLeft) {
  gfxdc dc;
  dc.Create(1024, 768);
  myscrnman::DrawBootScreen(dc);
  for (auto [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 767}, {1023, 767}}) EXPECT_EQ(dc.GetPixel(x, y), 0xFFE31833u);
  // Every full-coverage pixel of the mask is white at (418, 47) + its place;
  // the logo starts exactly there.
  const uint32_t* mask = bootlogo::GetMask();
  size_t full = 0, wrong = 0;
  int32_t minX = 1024, minY = 768;
  for (int32_t my = 0; my < bootlogo::HEIGHT; ++my)
    for (int32_t mx = 0; mx < bootlogo::WIDTH; ++mx) {
      uint32_t c = (mask[size_t(my) * bootlogo::WORDS_PER_ROW + size_t(mx / 8)] >> (4 * (mx % 8))) & 15;
      if (c) {
        minX = std::min(minX, 418 + mx);
        minY = std::min(minY, 47 + my);
      }
      if (c < 4) continue;
      ++full;
      wrong += dc.GetPixel(418 + mx, 47 + my) != 0xFFFFFFFFu;
    }
  EXPECT_GT(full, 0u);
  EXPECT_EQ(wrong, 0u);
  EXPECT_GE(minX, 418);
  EXPECT_GE(minY, 47);
  EXPECT_EQ(dc.GetPixel(417, 47 + bootlogo::HEIGHT / 2), 0xFFE31833u);
  EXPECT_EQ(dc.GetFillColor(), 0xFF000000u);
}

}  // namespace
