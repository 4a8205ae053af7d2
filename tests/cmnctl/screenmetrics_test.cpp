// The screen metrics records: the fonts they point at and the sizes the
// common controls derive from them.
#include "cmnctl/screenmetrics.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenMetricsTest, FontsOfTheStylesAndLevels) {
  for (const screenmetrics* m : {&vScreenMetrics, &vScreenMetrics480x272}) {
    const int lines[SCREEN_TEXT_STYLES] = {43, 61, 43, 33, 61};
    for (uint32_t i = 0; i < SCREEN_TEXT_STYLES; ++i) {
      ASSERT_NE(m->aStyles[i].pFont, nullptr);
      EXPECT_EQ(m->aStyles[i].pFont->uLineHeight, lines[i]) << "style " << i;
    }
    ASSERT_EQ(m->pLevels, vLevelStyles);
    ASSERT_EQ(m->uLevelCount, 3u);
    const int levelLines[3] = {71, 61, 43};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(m->pLevels[i].pFont->uLineHeight, levelLines[i]) << "level " << i;
  }
  // Text style 0 is the first built-in font.
  EXPECT_EQ(vScreenMetrics.aStyles[0].pFont, vFontDefault);
  // The font the label margins are computed from: line 43, metrics 33 and 23.
  EXPECT_EQ(vFontDefault->aiMetric[0], 33);
  EXPECT_EQ(vFontDefault->aiMetric[2], 23);
}

TEST(ScreenMetricsTest, ScreensAndUnits) {
  EXPECT_EQ(vScreenMetrics.iWidth, 1024);
  EXPECT_EQ(vScreenMetrics.iHeight, 768);
  EXPECT_EQ(vScreenMetrics.uDpiX, 123u);
  EXPECT_EQ(vScreenMetrics480x272.iWidth, 480);
  EXPECT_EQ(vScreenMetrics480x272.iHeight, 272);
  EXPECT_EQ(vScreenMetrics480x272.uDpiY, 128u);
}

}  // namespace
