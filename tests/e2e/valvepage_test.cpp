// The valve page in the real program: Configure on B3 in Valve Configuration,
// another sample brand chosen from the grid (its picture loaded into the
// cell and the preview), Save and Exit: the home page shows the new brand
// at B3's place, and after a restart the settings file still names it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/rectrgn.h"
#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using point = testsupport::screenpoint;

const point kConfigRow = {824, 548};
const point kSave = {108, 623};
const point kTile0 = {850, 75};
constexpr uint32_t kPanel = 0x606060;
// Valve Configuration, task Configure: B3 is tile 2 (column 0, row 2).
const point kB3Button = {724, 465};
// The valve page: the preview, the category radio's next arrow and its
// option, the third cell's picture, the panel's colour behind them.
const point kPreview = {904, 72};  // at the cell centre's place in the picture
const point kCategoryNext = {561, 24};
const point kCategory = {663, 24};
const point kCell2 = {720, 464};
constexpr uint32_t kPanelBack = 0xFFFFC0;
// The home page's buttons of B1 and B3.
const rect kB1Home = {400, 40, 210, 210};
const rect kB3Home = {400, 520, 210, 210};

class ValvePageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    backdrop = testsupport::MenuBackdrop();
    crumb0 = testsupport::CrumbPlace(0);
    run = std::make_unique<HostRun>();
  }
  bool Pixel(point p, uint32_t colour, bool equal = true) { return testsupport::WaitForPixel(*run, p, colour, equal); }
  bool TapAndWait(point p) { return testsupport::TapAndWait(*run, p); }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("valvepage_e2e_" + name + ".png")); }
  std::string Saved(const char* path) { return testsupport::SavedSetting(*run, path); }
  uint32_t At(point p) { return run->Pixel(p.x, p.y) & 0xFFFFFF; }
  // The home page once its pictures are in: two screens a while apart alike.
  bool AwakeHome(std::vector<uint32_t>* out) {
    if (!run->WaitForOutput("Wake(true)\nSetFrame(-1)\n", 20000)) return false;
    std::vector<uint32_t> last;
    const bool ok = run->WaitForScreen(
        [&](const std::vector<uint32_t>& px) {
          const bool same = !last.empty() && px == last;
          last = px;
          if (!same) testsupport::WaitUntil([] { return false; }, 300);
          return same;
        },
        20000);
    *out = last;
    return ok;
  }
  uint32_t backdrop = 0;
  point crumb0{};
  std::unique_ptr<HostRun> run;
};

TEST_F(ValvePageEndToEnd, BrandChosenOnB3IsShownAtHomeAndKept) {
  ASSERT_TRUE(run->Start()) << run->Log();
  std::vector<uint32_t> home;
  ASSERT_TRUE(AwakeHome(&home));
  run->ScreenPng("valvepage_e2e_home_before.png");
  std::string why;
  ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why;
  ASSERT_TRUE(TapAndWait(kConfigRow));
  ASSERT_TRUE(Pixel(kTile0, kPanel));
  ASSERT_TRUE(TapAndWait(kB3Button));
  ASSERT_TRUE(Pixel(kTile0, kPanel, false));
  // The preview shows lemon lime once its picture is in.
  ASSERT_TRUE(Pixel(kPreview, kPanelBack, false));
  const uint32_t lemon = At(kPreview);
  // Next category (Classics), chosen; root beer is its third cell.
  ASSERT_TRUE(TapAndWait(kCategoryNext));
  ASSERT_TRUE(run->Tap(kCategory.x, kCategory.y));
  ASSERT_TRUE(Pixel(kCell2, kPanelBack, false)) << "no picture in the cell";
  const uint32_t cell = At(kCell2);
  ASSERT_TRUE(TapAndWait(kCell2));
  ASSERT_TRUE(Pixel(kPreview, lemon, false));
  ASSERT_TRUE(Pixel(kPreview, cell)) << "the preview does not show the cell's picture";
  Shot("page");
  EXPECT_EQ(Saved("/settings/valves/valve[physical='B3']/brand"), "lemon-lime");  // not saved yet
  ASSERT_TRUE(TapAndWait(crumb0));
  ASSERT_TRUE(Pixel(testsupport::kMenuFree, backdrop));
  ASSERT_TRUE(run->Tap(kSave.x, kSave.y));
  // B3's button changes, B1's does not.
  EXPECT_TRUE(run->WaitForScreen(
      [&](const std::vector<uint32_t>& px) { return testsupport::Differing(px, home, kB3Home) > 0.1 && testsupport::Differing(px, home, kB1Home) < 0.01; },
      20000))
      << "the home page does not show the new brand at B3";
  Shot("home");
  EXPECT_EQ(Saved("/settings/valves/valve[physical='B3']/brand"), "root-beer");

  // After a restart the settings still name it and the home page shows it.
  testsupport::PullStick(*run);
  run->Stop();
  ASSERT_TRUE(run->Start()) << run->Log();
  std::vector<uint32_t> again;
  ASSERT_TRUE(AwakeHome(&again));
  EXPECT_EQ(Saved("/settings/valves/valve[physical='B3']/brand"), "root-beer");
  EXPECT_GT(testsupport::Differing(again, home, kB3Home), 0.1);
}

}  // namespace
