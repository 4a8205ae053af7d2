// The page as it stands on the tower, through the developer tools: fbshot
// --upright writes the booted sample's page the right way up, and touch
// --upright presses the control that the upright picture shows at a point.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hostrun.h"
#include "support/pngread.h"

namespace {

using testsupport::ColourDistance;
using testsupport::HostRun;
using testsupport::peer;
using testsupport::rgbimage;

// The upright page of the sample's 1024 x 768 panel.
constexpr uint32_t kPageW = 768, kPageH = 1024;

bool UprightShot(HostRun& run, rgbimage* page) {
  const std::string png = run.Path("/upright.png");
  return run.ScreenPng(png, true) && testsupport::ReadPngRgb(png, page) && page->width == kPageW &&
         page->height == kPageH;
}

// A title band across the top of the upright picture: one colour from its
// left end to its right, unlike the background above it and the body below
// (the home page's background runs from green at the left to blue at the
// right, so it never passes).
bool TitleBandAtTop(const rgbimage& p) {
  const uint32_t left = p.At(50, 100), right = p.At(718, 100);
  return ColourDistance(left, right) < 8 && ColourDistance(left, p.At(384, 30)) > 40 &&
         ColourDistance(left, p.At(384, 400)) > 40;
}

bool UprightTouch(HostRun& run, const char* verb, int x, int y) {
  return run.Touch({"--upright", verb, std::to_string(x), std::to_string(y)});
}

TEST(UprightTools, ShotStandsUprightAndTouchesPressWhatItShows) {
  HostRun run;
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n")) << run.Output();
  ASSERT_TRUE(run.WaitForPeerLine(peer::board, " delays seq=", 30000)) << run.PeerLog(peer::board);
  rgbimage home;
  ASSERT_TRUE(UprightShot(run, &home));
  EXPECT_FALSE(TitleBandAtTop(home));
  // Points of the upright home page and what pressing there shows: the
  // overlay buttons at the bottom open their overlays (each with its title
  // band at the top; Back sits where the button was); a brand, then the
  // pour button below the brands, pours.
  struct row {
    const char* control;
    int x, y;
    bool overlay;
  } rows[] = {{"nutrition", 280, 946, true}, {"planet", 486, 946, true}, {"brand, then pour", 146, 522, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.control);
    rgbimage page;
    if (r.overlay) {
      ASSERT_TRUE(UprightTouch(run, "tap", r.x, r.y));
      EXPECT_TRUE(testsupport::WaitUntil([&] { return UprightShot(run, &page) && TitleBandAtTop(page); }, 20000));
      // Back, at the same point.
      ASSERT_TRUE(UprightTouch(run, "tap", r.x, r.y));
      EXPECT_TRUE(testsupport::WaitUntil([&] { return UprightShot(run, &page) && !TitleBandAtTop(page); }, 20000));
      continue;
    }
    std::vector<uint32_t> before;
    ASSERT_TRUE(run.Screen(&before));
    ASSERT_TRUE(UprightTouch(run, "press", r.x, r.y));
    EXPECT_TRUE(run.WaitForScreen([&](const std::vector<uint32_t>& px) { return px != before; }, 5000));
    ASSERT_TRUE(run.Release());
    ASSERT_TRUE(UprightTouch(run, "press", 384, 759));
    EXPECT_TRUE(run.WaitForPeerLine(peer::board, " dispense seq=")) << run.PeerLog(peer::board);
    ASSERT_TRUE(run.Release());
  }
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

}  // namespace
