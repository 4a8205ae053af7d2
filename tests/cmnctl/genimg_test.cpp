// The generated-image cache: arrow sizes per field unit, the order in which
// derived images are made, shared pixels, and release per metrics record.
#include "cmnctl/genimg.h"

#include <gtest/gtest.h>

#include <vector>

#include "linux/linuxgfx.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/target.h"

namespace {

class GenImgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    genimg::Clear();
    m_a = vScreenMetrics;
    m_b = vScreenMetrics;
  }
  void TearDown() override { genimg::Clear(); }

  std::vector<uint32_t> Ids(const screenmetrics* record) {
    std::vector<uint32_t> ids;
    uint32_t set, id;
    const screenmetrics* r;
    for (uint32_t i = 0; genimg::GetEntry(i, &set, &id, &r); ++i)
      if (r == record) ids.push_back(id);
    return ids;
  }

  screenmetrics m_a;
  screenmetrics m_b;
};

TEST_F(GenImgTest, ArrowSizesFollowTheFieldUnit) {
  const int32_t sizes[8][2] = {{25, 21}, {25, 21}, {25, 21}, {25, 21}, {21, 25}, {21, 25}, {21, 25}, {21, 25}};
  for (uint32_t id = 0; id < 8; ++id) {
    gfxdc& img = genimg::Get(0, id, &m_a);
    EXPECT_EQ(img.GetWidth(), sizes[id][0]) << "id " << id;
    EXPECT_EQ(img.GetHeight(), sizes[id][1]) << "id " << id;
  }
  m_b.iUnitX = 48;
  m_b.iUnitY = 48;
  EXPECT_EQ(genimg::Get(0, 0, &m_b).GetWidth(), 23);   // 24 is even: 23
  EXPECT_EQ(genimg::Get(0, 4, &m_b).GetHeight(), 23);
  EXPECT_EQ(genimg::Get(0, 0, &m_b).GetHeight(), 19);  // 48 x 214 x 23 / (48 x 128) + 1 = 39, halved
  // Only the unit across the base is exchanged under rotation.
  m_b.iUnitY = 60;
  genimg::Release(&m_b);
  EXPECT_EQ(genimg::Get(0, 0, &m_b).GetWidth(), 23);
  EXPECT_EQ(genimg::Get(0, 4, &m_b).GetHeight(), 29);
}

TEST_F(GenImgTest, DerivedImagesAreMadeAfterTheirBaseAndShareItsPixels) {
  gfxdc& seven = genimg::Get(0, 7, &m_a);
  EXPECT_EQ(Ids(&m_a), (std::vector<uint32_t>{4, 5, 7}));
  EXPECT_EQ(seven.GetPixels(), genimg::Get(0, 5, &m_a).GetPixels());
  EXPECT_NE(seven.GetPixels(), genimg::Get(0, 4, &m_a).GetPixels());  // mirrored: its own pixels
  EXPECT_EQ(genimg::Get(0, 6, &m_a).GetPixels(), genimg::Get(0, 4, &m_a).GetPixels());
  genimg::Get(0, 3, &m_a);
  EXPECT_EQ(Ids(&m_a), (std::vector<uint32_t>{4, 5, 7, 6, 0, 2, 3}));
  EXPECT_EQ(genimg::Get(0, 3, &m_a).GetPixels(), genimg::Get(0, 2, &m_a).GetPixels());
  EXPECT_EQ(genimg::Get(0, 1, &m_a).GetPixels(), genimg::Get(0, 0, &m_a).GetPixels());
  // A second request is the cached image itself.
  EXPECT_EQ(&genimg::Get(0, 7, &m_a), &seven);
  EXPECT_EQ(genimg::GetCount(), 8u);
}

TEST_F(GenImgTest, ReleaseKeepsTheOtherRecordsImages) {
  gfxdc& a5 = genimg::Get(0, 5, &m_a);
  gfxdc& b7 = genimg::Get(0, 7, &m_b);
  gfxdc& a2 = genimg::Get(0, 2, &m_a);
  EXPECT_NE(&a5, &genimg::Get(0, 5, &m_b));  // one image per record
  const uint32_t* bPixels = b7.GetPixels();
  const uint32_t sample = b7.GetPixel(20, 12);

  genimg::Release(&m_a);
  EXPECT_TRUE(Ids(&m_a).empty());
  EXPECT_EQ(Ids(&m_b), (std::vector<uint32_t>{4, 5, 7}));
  EXPECT_EQ(b7.GetPixels(), bPixels);
  EXPECT_EQ(b7.GetPixel(20, 12), sample);

  // Released in any order: the base before the image that shares its pixels.
  genimg::Get(0, 6, &m_b);
  gfxdc* four = &genimg::Get(0, 4, &m_b);
  EXPECT_EQ(genimg::Get(0, 6, &m_b).GetPixels(), four->GetPixels());
  genimg::Release(&m_b);
  EXPECT_EQ(genimg::GetCount(), 0u);
  (void)a2;
}

// The arrow points to logical up: for id 0 the apex is at the physical top and
// the base row is the widest; the flipped id 2 is the same picture upside down,
// and the mirrored id 5 the left-right image of id 4.
TEST_F(GenImgTest, ArrowShapes) {
  gfxdc& up = genimg::Get(0, 0, &m_a);
  auto alphaOf = [](const gfxdc& img, int32_t x, int32_t y) { return img.GetPixel(x, y) >> 24; };
  auto rowCover = [&](const gfxdc& img, int32_t y) {
    uint32_t sum = 0;
    for (int32_t x = 0; x < img.GetWidth(); ++x) sum += alphaOf(img, x, y);
    return sum;
  };
  EXPECT_LT(rowCover(up, 0), rowCover(up, up.GetHeight() - 1));
  EXPECT_EQ(up.GetPixel(12, 10) & 0xFFFFFF, 0u);  // black
  EXPECT_EQ(alphaOf(up, 12, 10), 255u);
  EXPECT_EQ(alphaOf(up, 0, 0), 0u);  // outside the triangle: clear

  gfxdc& down = genimg::Get(0, 2, &m_a);
  gfxdc& left = genimg::Get(0, 4, &m_a);
  gfxdc& right = genimg::Get(0, 5, &m_a);
  for (int32_t y = 0; y < up.GetHeight(); ++y)
    for (int32_t x = 0; x < up.GetWidth(); ++x)
      ASSERT_EQ(down.GetPixel(x, up.GetHeight() - 1 - y), up.GetPixel(x, y)) << x << ", " << y;
  for (int32_t y = 0; y < left.GetHeight(); ++y)
    for (int32_t x = 0; x < left.GetWidth(); ++x) {
      ASSERT_EQ(right.GetPixel(left.GetWidth() - 1 - x, y), left.GetPixel(x, y)) << x << ", " << y;
      // The left-pointing arrow is the upward one laid on its side.
      EXPECT_EQ(alphaOf(left, x, y), alphaOf(up, y, x)) << x << ", " << y;
    }
}

// The eight arrows side by side on white, each in a 30 x 30 cell.
TEST_F(GenImgTest, ArrowsMatchTheReference) {
  gfxdc sheet(8 * 30, 30);
  sheet.SetFillColorMode(0xFFFFFFFF, GFXMOV);
  rect all = sheet.GetView();
  sheet.FillRect(all);
  for (uint32_t id = 0; id < 8; ++id) {
    gfxdc& img = genimg::Get(0, id, &m_a);
    rect src = img.GetView();
    rect dst{static_cast<int32_t>(id) * 30 + 2, 2, src.w, src.h};
    sheet.Blit(GFXBLEND, &img, src, dst, 255);
  }
  EXPECT_TRUE(testsupport::MatchesReference(sheet, sheet.GetView(), "cmnctl/ref/genimg_arrows.png"));
}

TEST(GenImgDeathTest, OnlySetZeroAndEightIds) {
  testsupport::UseThreadSafeDeathTests();
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        genimg::Get(0, 8, &vScreenMetrics);
      },
      ::testing::ExitedWithCode(255), "cmnctl/genimg:[0-9]+ Assertion failure uIdx<8");
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        genimg::Get(1, 0, &vScreenMetrics);
      },
      ::testing::ExitedWithCode(255), "cmnctl/genimg:[0-9]+ Assertion failure uIdx<8");
}

}  // namespace
