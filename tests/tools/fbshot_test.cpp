// fbshot on a file-backed framebuffer whose every pixel tells its own panel
// place: as it lies, and upright, where the upright page's (x, y) is the
// panel's (1023 - y, x).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fbfile.h"
#include "support/pngread.h"
#include "support/sandbox.h"
#include "support/target.h"
#include "upright.h"

namespace {

const std::string kTool = UI_BINARY_DIR "/tools/fbshot/fbshot";

// 0xRRGGBB naming panel pixel (x, y): the low bytes of x and y, then their high bits.
uint32_t Place(uint32_t x, uint32_t y) { return (x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) << 4 | (y >> 8); }

TEST(FbShot, WritesTheShownBufferAsItLiesOrUpright) {
  testsupport::SandboxRoot box;
  // The second buffer is shown; the others hold zeros.
  const uint32_t shown = fbfile::HEIGHT;
  std::string fb(fbfile::BYTES, '\0');
  for (uint32_t y = 0; y < fbfile::HEIGHT; ++y)
    for (uint32_t x = 0; x < fbfile::WIDTH; ++x) {
      const uint32_t p = Place(x, y);
      char* at = &fb[(size_t(shown + y) * fbfile::WIDTH + x) * 4];
      at[0] = char(p & 0xFF);
      at[1] = char(p >> 8 & 0xFF);
      at[2] = char(p >> 16);
    }
  box.WriteFile("/fb0", fb);
  box.WriteFile("/fb0.pan", std::to_string(shown));
  struct row {
    bool upright;
    uint32_t w, h;
  } rows[] = {{false, 1024, 768}, {true, 768, 1024}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.upright ? "upright" : "as it lies");
    std::vector<std::string> args = {box.Path("/fb0"), box.Path("/shot.png")};
    if (r.upright) args.insert(args.begin(), "--upright");
    ASSERT_EQ(testsupport::RunTarget(kTool, args).status, 0);
    testsupport::rgbimage png;
    ASSERT_TRUE(testsupport::ReadPngRgb(box.Path("/shot.png"), &png));
    ASSERT_EQ(png.width, r.w);
    ASSERT_EQ(png.height, r.h);
    size_t wrong = 0;
    for (uint32_t y = 0; y < r.h; ++y)
      for (uint32_t x = 0; x < r.w; ++x)
        wrong += png.At(x, y) != (r.upright ? Place(1023 - y, x) : Place(x, y));
    EXPECT_EQ(wrong, 0u);
  }
  EXPECT_EQ(testsupport::RunTarget(kTool, {"--sideways", box.Path("/fb0"), box.Path("/shot.png")}).status, 2);
}

// The upright picture of every orientation (the pixel layer's transforms and
// the two transposed ones it has none for) is the panel read through the
// turn's own point map.
TEST(FbShot, UprightPictureOfEveryOrientationFollowsItsPointMap) {
  const int32_t w = 37, h = 21;
  const size_t stride = 40;
  std::vector<uint32_t> panel(stride * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) panel[size_t(y) * stride + size_t(x)] = Place(uint32_t(x), uint32_t(y));
  for (uint32_t flags = 0; flags < 8; ++flags) {
    const upright::turn t = upright::For(flags, w, h);
    std::vector<uint32_t> page(size_t(t.width) * size_t(t.height));
    upright::Apply(t, panel.data(), stride, page.data());
    size_t wrong = 0;
    for (int32_t y = 0; y < t.height; ++y)
      for (int32_t x = 0; x < t.width; ++x) {
        const orient::point p = t.ToPanel(x, y);
        wrong += page[size_t(y) * size_t(t.width) + size_t(x)] != Place(uint32_t(p.x), uint32_t(p.y));
      }
    EXPECT_EQ(wrong, 0u) << "flags " << flags;
  }
}

}  // namespace
