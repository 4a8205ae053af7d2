// The touch-error marker over a touch device fed through a FIFO, and the
// frame-rate meter on the fake clock.
#include "controls/errcursor.h"

#include <gtest/gtest.h>

#include <string>

#include "linux/linuxgfx.h"
#include "linux/linuxtouch.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/touchfeed.h"

namespace {

class ErrCursorTest : public testsupport::TouchFeedFixture {
 protected:
  // Frames until the marker's shown state becomes want (or -1 after max).
  static int FramesUntil(errcursor& c, bool want, int max = 10000) {
    for (int i = 1; i <= max; ++i) {
      c.OnFrame();
      if ((c.IsShown() != 0) == want) return i;
    }
    return -1;
  }
  static uint32_t Centre(errcursor& c) {
    gfxdc dc;
    dc.Create(41, 41);
    rect whole{0, 0, 41, 41};
    dc.SetFillColor(0xFF000000u);
    dc.FillRect(whole);
    c.Draw(dc, c.GetRect(), nullptr);
    return dc.GetPixel(20, 20);
  }
};

TEST_F(ErrCursorTest, ShownAfterALongUnbrokenPressHiddenBelowTheLowerLevel) {
  errcursor marker(nullptr);
  EXPECT_EQ(marker.GetRect().w, 41);
  EXPECT_EQ(marker.GetZ(), 0x7FFFFFFF);
  Report(512, 384, true);
  const int shownAfter = FramesUntil(marker, true);
  EXPECT_GT(shownAfter, 3900);
  EXPECT_LT(shownAfter, 4100);
  EXPECT_TRUE(marker.IsPressed());
  // Centred on the touch point, red while pressed.
  int32_t x = 0, y = 0;
  linuxtouch::GetSource(0)->GetTouch(x, y);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(marker.GetRect().x, x - 20);
  EXPECT_EQ(marker.GetRect().y, y - 20);
  EXPECT_EQ(Centre(marker), 0xFFFF0000u);

  Report(512, 384, false);
  marker.OnFrame();
  EXPECT_FALSE(marker.IsPressed());
  EXPECT_TRUE(marker.IsShown());
  EXPECT_EQ(Centre(marker), 0xFF00FF00u);
  // From just above the upper level down to below the lower one: about
  // 4096 x ln(5/3) frames.
  const int hiddenAfter = FramesUntil(marker, false);
  EXPECT_GT(hiddenAfter, 1950);
  EXPECT_LT(hiddenAfter, 2200);
  EXPECT_LT(marker.GetLevel(), errcursor::HIDE_LEVEL);
  EXPECT_EQ(Centre(marker), 0xFF000000u) << "nothing drawn while hidden";
}

TEST_F(ErrCursorTest, ShortPressesNeverShowIt) {
  errcursor marker(nullptr);
  for (int i = 0; i < 40; ++i) {
    Report(25, 25, true);
    for (int f = 0; f < 50; ++f) marker.OnFrame();
    Report(25, 25, false);
    for (int f = 0; f < 100; ++f) marker.OnFrame();
  }
  EXPECT_FALSE(marker.IsShown());
}

TEST(FrameRate, SettlesOnTheFrameRateAndPrintsEveryTenSeconds) {
  testsupport::FakeClock clock;
  testsupport::StdoutCapture out;
  framerate meter(nullptr, 1);
  EXPECT_EQ(meter.GetRate(), -1.0f);
  EXPECT_EQ(meter.GetRect().w, 50);
  EXPECT_EQ(meter.GetZ(), 0x7FFFFFFE);
  clock.Advance(40);
  meter.OnFrame();
  EXPECT_FLOAT_EQ(meter.GetRate(), 25.0f);  // the first frame is taken as it is
  for (int i = 0; i < 3000; ++i) {  // 30 s at 100 frames a second
    clock.Advance(10);
    meter.OnFrame();
  }
  EXPECT_NEAR(meter.GetRate(), 100.0f, 0.05f);
  meter.OnFrame();  // no time: counted as 1000 frames a second
  EXPECT_NEAR(meter.GetRate(), 190.0f, 0.1f);
  const std::string text = out.Text();
  size_t lines = 0;
  for (size_t p = text.find("FR="); p != std::string::npos; p = text.find("FR=", p + 1)) ++lines;
  EXPECT_EQ(lines, 3u) << text;
  EXPECT_NE(text.find("FR=100.0\r\n"), std::string::npos) << text;
}

}  // namespace
