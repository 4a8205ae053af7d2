// The home page of the real program, read back through fbshot: the sample's
// brands awake after start, the video window, a sold-out line, and bad
// brand input that is logged while the page goes on working.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/hostrun.h"
#include "support/sampletower.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;

// A PNG as RGBA words (0xAARRGGBB), rows top to bottom.
struct rgba {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

bool ReadRgba(const std::string& path, rgba* out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  out->w = int(image.width);
  out->h = int(image.height);
  out->px.assign(size_t(out->w) * size_t(out->h), 0);
  bool ok = png_image_finish_read(&image, nullptr, out->px.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t a = src >> 24, out = 0;
  for (int s = 0; s < 24; s += 8) {
    uint32_t c = ((src >> s & 0xFF) * a + (dst >> s & 0xFF) * (255 - a) + 127) / 255;
    out |= c << s;
  }
  return out;
}

// The screen as the placeholder pictures make it: pictures drawn upright for
// the turned screen (file point (px, py) at frame-buffer point (1023 - py, px)
// for the background), each centred on its button's frame-buffer position.
class Composer {
 public:
  explicit Composer(HostRun& run) : m_run(run) {
    EXPECT_TRUE(ReadRgba(run.Path(Image("background.png")), &m_background));
  }
  static std::string Image(const char* name) { return std::string("/usr/zerbix/images/Default/") + name; }
  // The expected pixel at frame-buffer (x, y): the background with the
  // pictures given (bottom first, each centred on (cx, cy)) blended over it.
  uint32_t Expect(int x, int y, const std::vector<std::pair<std::string, std::pair<int, int>>>& pictures) {
    uint32_t c = m_background.At(y, 1023 - x) & 0xFFFFFF;
    for (const auto& p : pictures) {
      rgba img;
      EXPECT_TRUE(ReadRgba(m_run.Path(p.first), &img)) << p.first;
      // Held turned: the surface is img.h wide and img.w high.
      int sx = x - (p.second.first - img.h / 2), sy = y - (p.second.second - img.w / 2);
      if (sx < 0 || sy < 0 || sx >= img.h || sy >= img.w) continue;
      c = Over(img.At(sy, img.h - 1 - sx), c);
    }
    return c;
  }

 private:
  HostRun& m_run;
  rgba m_background;
};

// The sample with the first brand (B1, cola) taking extra carbonation and
// the first flavor, so the flavor and water buttons show.
void UseRichSample(HostRun& run) {
  testsupport::settingsvariant v;
  v.extra = {{"B1", std::string(testsupport::kExtraCarb) + testsupport::FlavorValves({"F1"})}};
  run.Box().WriteFile("/var/zerbix/settings.xml", testsupport::SampleSettings(v));
}

// The composer draws the built-in background: the sample's custom one goes.
void UseBuiltinBackground(HostRun& run) { unlink(run.Path("/usr/zerbix/custom/background.tga").c_str()); }

const std::pair<int, int> kBrands[3] = {{501, 146}, {501, 384}, {501, 622}};
const char* const kBrandFiles[3] = {"cola", "cola-zero", "lemon-lime"};

std::string BrandImage(const char* brand, const char* suffix = "") {
  return std::string("/var/zerbix/images/brands/") + brand + suffix + ".png";
}

// Waits until every probe shows its colour (within 3 per channel, blending
// rounds); on a time-out the differences are reported.
::testing::AssertionResult ShowsWithin(HostRun& run, const std::vector<std::pair<std::pair<int, int>, uint32_t>>& probes,
                                       int timeoutMs = 10000) {
  std::vector<uint32_t> last;
  bool ok = run.WaitForScreen(
      [&](const std::vector<uint32_t>& px) {
        last = px;
        for (const auto& p : probes)
          if (testsupport::ColourDistance(px[size_t(p.first.second) * 1024 + size_t(p.first.first)], p.second) > 3)
            return false;
        return true;
      },
      timeoutMs);
  if (ok) return ::testing::AssertionSuccess();
  ::testing::AssertionResult r = ::testing::AssertionFailure();
  for (const auto& p : probes) {
    uint32_t got = last.empty() ? 0 : last[size_t(p.first.second) * 1024 + size_t(p.first.first)] & 0xFFFFFF;
    char line[96];
    snprintf(line, sizeof line, "(%d, %d): %06X, want %06X\n", p.first.first, p.first.second, got, p.second);
    r << line;
  }
  run.ScreenPng(run.Path("/failed.png"));
  return r;
}

TEST(HomePageRun, AwakeAfterStartWithTheVideoWindowSet) {
  HostRun run;
  UseRichSample(run);
  UseBuiltinBackground(run);
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n")) << run.Output();
  Composer c(run);
  std::vector<std::pair<std::pair<int, int>, uint32_t>> probes;
  for (int k = 0; k < 3; ++k) {
    // The middle of each brand picture, over its backing disc.
    std::pair<int, int> at = kBrands[k];
    probes.push_back({at, c.Expect(at.first, at.second,
                                   {{Composer::Image("brand.png"), at}, {BrandImage(kBrandFiles[k]), at}})});
  }
  // Pour button (not ready: its plain face), on its rim.
  probes.push_back({{340, 384}, c.Expect(340, 384, {{Composer::Image("pour.png"), {264, 384}}})});
  // Flavor and water buttons, not available before a brand: their resting pills.
  for (std::pair<int, int> at : {std::pair<int, int>{307, 146}, {227, 146}, {307, 622}, {227, 622}})
    probes.push_back({at, c.Expect(at.first, at.second, {{Composer::Image("additive.png"), at}})});
  // The background where nothing else is drawn.
  probes.push_back({{723, 100}, c.Expect(723, 100, {})});
  EXPECT_TRUE(ShowsWithin(run, probes));
  // The awake page's video window (the page rectangle, display mode 5) and
  // the video hidden.
  EXPECT_TRUE(run.WaitForPeerLine(peer::video, "32 1 00040000 00030000 00000000 00000000 01"))
      << run.PeerLog(peer::video);
  std::vector<std::string> video = run.PeerLines(peer::video);
  ASSERT_FALSE(video.empty());
  EXPECT_TRUE(run.WaitForPeerLine(peer::video, "49 1 02"));
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST(HomePageRun, SoldOutLineShowsTheBrandSoldOutAndBack) {
  HostRun run;
  UseBuiltinBackground(run);
  ASSERT_TRUE(run.Start()) << run.Log();
  Composer c(run);
  const std::pair<int, int> at = kBrands[0];
  uint32_t ready = c.Expect(at.first, at.second, {{Composer::Image("brand.png"), at}, {BrandImage("cola"), at}});
  uint32_t out = c.Expect(at.first, at.second, {{Composer::Image("brand.png"), at}, {BrandImage("cola", "_out"), at}});
  ASSERT_NE(ready, out);
  ASSERT_TRUE(ShowsWithin(run, {{at, ready}}));
  // SO1 (brand valve B1) is active low.
  run.Box().WriteFile("/sys/class/gpio/gpio101/value", "0");
  EXPECT_TRUE(ShowsWithin(run, {{at, out}}, 5000));
  run.Box().WriteFile("/sys/class/gpio/gpio101/value", "1");
  EXPECT_TRUE(ShowsWithin(run, {{at, ready}}, 5000));
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST(HomePageRun, BadBrandInputIsLoggedAndThePageStillWorks) {
  HostRun run;
  // A truncated copy of a container package among the brand lists, and the
  // first brand's picture gone.
  std::string pkg = testsupport::ReadWholeFile(std::string(UI_BINARY_DIR) + "/artwork/packages/brands/ridgecola.brand");
  ASSERT_GT(pkg.size(), 100u);
  run.Box().WriteFile("/var/zerbix/brands/ridgecola.brand", pkg.substr(0, pkg.size() / 2));
  ASSERT_EQ(unlink(run.Path(BrandImage("cola")).c_str()), 0);
  UseBuiltinBackground(run);
  ASSERT_TRUE(run.Start()) << run.Log();
  EXPECT_TRUE(run.WaitForLog("Could not open package ridgecola.brand")) << run.Log();
  EXPECT_TRUE(run.WaitForOutput("Loading /var/zerbix/images/brands/cola.png: ")) << run.Output();
  std::string output = run.Output();
  size_t line = output.find("Loading /var/zerbix/images/brands/cola.png: ");
  ASSERT_NE(line, std::string::npos);
  size_t result = output.find(": ", line) + 2;
  EXPECT_NE(output.compare(result, 4, "Done"), 0) << output.substr(line, 80);  // a failure text instead
  // The first brand shows its backing disc without a picture; the label and
  // the other brands are there.
  Composer c(run);
  std::vector<std::pair<std::pair<int, int>, uint32_t>> probes;
  probes.push_back({kBrands[0], c.Expect(501, 146, {{Composer::Image("brand.png"), kBrands[0]}})});
  probes.push_back({kBrands[1], c.Expect(501, 384, {{Composer::Image("brand.png"), kBrands[1]}, {BrandImage("cola-zero"), kBrands[1]}})});
  EXPECT_TRUE(ShowsWithin(run, probes));
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

}  // namespace
