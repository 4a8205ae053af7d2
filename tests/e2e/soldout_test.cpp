// The Sold Out page in the real program: the technician sets B1 to "Out"
// through its drop-down, leaves the menu with Save and Exit, and the home
// page shows cola sold out, also after a restart; the settings file keeps
// the override.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/rectrgn.h"
#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::screenpoint;

const screenpoint kSoldOutRow = {824, 220};
const screenpoint kTileFace = {850, 80};  // the first tile's dark panel, clear of picture and name
const screenpoint kB1Drop = {748, 143};
const screenpoint kOutOption = {646, 143};  // the third option of the open list
const screenpoint kCrumb = {35, 120};
const screenpoint kSave = {108, 623};
constexpr uint32_t kTileFill = 0x606060;
// The brand buttons on the home page: cola and cola zero.
const rect kCola = {400, 40, 210, 210};
const rect kColaZero = {400, 280, 210, 210};

bool ColaSoldOut(HostRun& run, const std::vector<uint32_t>& awake) {
  return run.WaitForScreen(
      [&](const std::vector<uint32_t>& px) { return testsupport::Differing(px, awake, kCola) > 0.1 && testsupport::Differing(px, awake, kColaZero) < 0.01; },
      20000);
}

TEST(SoldOutEndToEnd, OutOnB1IsSavedAndTheHomePageShowsItSoldOut) {
  HostRun run;
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n", 20000)) << run.Output();
  std::vector<uint32_t> awake;
  std::vector<uint32_t> last;
  // The awake page once its pictures are in: two screens a while apart alike.
  ASSERT_TRUE(run.WaitForScreen([&](const std::vector<uint32_t>& px) {
    bool same = !last.empty() && px == last;
    last = px;
    if (!same) testsupport::WaitUntil([] { return false; }, 300);
    return same;
  }, 20000));
  awake = last;

  std::string why;
  ASSERT_TRUE(testsupport::OpenServiceMenu(run, "0583", &why)) << why;
  ASSERT_TRUE(run.Tap(kSoldOutRow.x, kSoldOutRow.y));
  ASSERT_TRUE(testsupport::WaitForPixel(run, kTileFace, kTileFill)) << "no Sold Out page";
  EXPECT_TRUE(run.ScreenPng("soldout_e2e_page.png"));
  ASSERT_TRUE(testsupport::TapAndWait(run, kB1Drop));
  EXPECT_TRUE(run.ScreenPng("soldout_e2e_open.png"));
  ASSERT_TRUE(testsupport::TapAndWait(run, kOutOption));
  ASSERT_TRUE(testsupport::TapAndWait(run, kCrumb));
  ASSERT_TRUE(testsupport::WaitForPixel(run, testsupport::kMenuFree, testsupport::MenuBackdrop()));
  ASSERT_TRUE(run.Tap(kSave.x, kSave.y));
  EXPECT_TRUE(ColaSoldOut(run, awake)) << "cola not shown sold out";
  EXPECT_TRUE(run.ScreenPng("soldout_e2e_home.png"));
  auto saved = [&] {
    const std::string s = run.Box().ReadFile("/var/zerbix/settings.xml");
    const size_t b1 = s.find("<physical>B1</physical>");
    const size_t end = s.find("</valve>", b1);
    return b1 != std::string::npos && s.substr(b1, end - b1).find("<managerso>out</managerso>") != std::string::npos;
  };
  EXPECT_TRUE(testsupport::WaitUntil(saved, 20000)) << run.Box().ReadFile("/var/zerbix/settings.xml");

  // After a restart: still sold out, the file unchanged.
  testsupport::PullStick(run);
  EXPECT_EQ(run.Stop(), 0) << run.Log();
  ASSERT_TRUE(run.Start()) << run.Log();
  EXPECT_TRUE(ColaSoldOut(run, awake)) << "cola not sold out after the restart";
  EXPECT_TRUE(saved());
}

}  // namespace
