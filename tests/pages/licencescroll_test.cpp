// The licence text of the Component Versions page scrolled as a technician
// drags it: a page at a time, a few lines at a time and pixel by pixel. Each
// step runs four frames, so the frame buffer drawn last held the page three
// steps back; the picture on display after them is the reference picture.
#include <gtest/gtest.h>

#include <string>

#include "support/ctlharness.h"
#include "support/licenceview.h"

namespace {

TEST(LicenceScroll, ScrolledFramesMatchTheirPictures) {
  testsupport::LicenceView v;
  ASSERT_TRUE(v.Ok());
  ASSERT_GT(v.Room(), 4 * 600);
  const rect screen{0, 0, 1024, 768};
  struct step {
    int32_t pixels;
    const char* picture;
  } const steps[] = {
      {600, "pages/ref/licence_scroll_600.png"},
      {20, "pages/ref/licence_scroll_20.png"},
      {1, "pages/ref/licence_scroll_1.png"},
  };
  for (const step& s : steps) {
    int32_t pos = v.Room() / 2;
    v.ScrollTo(pos);
    v.Frame(3);
    for (int i = 0; i < 4; ++i) {
      pos += s.pixels;
      v.ScrollTo(pos);
      v.Frame();
    }
    EXPECT_TRUE(testsupport::MatchesReference(v.Shown(), screen, s.picture, 0)) << s.pixels;
  }
}

}  // namespace
