// The Drink Options page in the real program: the technician allows vanilla
// for cola with a tap on its cell, leaves the menu with Save and Exit, and
// after a restart the settings file still holds the changed flavor set.
#include <gtest/gtest.h>

#include <string>

#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::screenpoint;

const screenpoint kDrinkOptionsRow = {734, 548};
// The cell of brand line 0 (B1, cola) and flavor column 1 (F2, vanilla): the
// square from (781, 281), its picture inset by 4.
const screenpoint kCell = {816, 316};
const screenpoint kCellEdge = {783, 283};  // inside the cell, outside its picture
const screenpoint kSave = {108, 623};
constexpr uint32_t kCellFill = 0xD4D4D4;

// The flavor valves listed in B1's record of the saved settings.
std::string B1Flavors(HostRun& run) {
  const std::string s = run.Box().ReadFile("/var/zerbix/settings.xml");
  const size_t b1 = s.find("<physical>B1</physical>");
  if (b1 == std::string::npos) return "<no B1>";
  const std::string rec = s.substr(b1, s.find("</valve>", b1) - b1);
  std::string out;
  for (size_t at = rec.find("<flavorvalves>"); at != std::string::npos && at < rec.find("</flavorvalves>");) {
    at = rec.find("<physical>", at + 1);
    if (at == std::string::npos || at > rec.find("</flavorvalves>")) break;
    at += 10;
    out += rec.substr(at, rec.find('<', at) - at) + " ";
  }
  return out;
}

TEST(DrinkOptionsEndToEnd, ATappedCellIsSavedAndKeptAfterARestart) {
  HostRun run;
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n", 20000)) << run.Output();
  std::string why;
  ASSERT_TRUE(testsupport::OpenServiceMenu(run, "0583", &why)) << why;
  EXPECT_TRUE(run.ScreenPng("drinkoptions_e2e_menu.png"));
  ASSERT_TRUE(run.Tap(kDrinkOptionsRow.x, kDrinkOptionsRow.y));
  // The page: B1's vanilla cell plain grey, as the sample allows no flavor.
  ASSERT_TRUE(testsupport::WaitForPixel(run, kCellEdge, kCellFill)) << "no Drink Options page";
  ASSERT_TRUE(testsupport::WaitForPixel(run, kCell, kCellFill));
  EXPECT_TRUE(run.ScreenPng("drinkoptions_e2e_page.png"));
  // A tap puts vanilla's picture into the cell.
  ASSERT_TRUE(run.Tap(kCell.x, kCell.y));
  ASSERT_TRUE(testsupport::WaitForPixel(run, kCell, kCellFill, false)) << "the cell did not change";
  EXPECT_TRUE(run.ScreenPng("drinkoptions_e2e_tapped.png"));
  const screenpoint crumb = testsupport::CrumbPlace(0);
  ASSERT_TRUE(testsupport::TapAndWait(run, crumb));
  ASSERT_TRUE(testsupport::WaitForPixel(run, testsupport::kMenuFree, testsupport::MenuBackdrop()));
  ASSERT_TRUE(run.Tap(kSave.x, kSave.y));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return B1Flavors(run) == "F2 "; }, 20000))
      << run.Box().ReadFile("/var/zerbix/settings.xml");

  // After a restart the page reads the set again and the file keeps it.
  testsupport::PullStick(run);
  EXPECT_EQ(run.Stop(), 0) << run.Log();
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n", 20000)) << run.Output();
  ASSERT_TRUE(testsupport::OpenServiceMenu(run, "0583", &why)) << why;
  ASSERT_TRUE(run.Tap(kDrinkOptionsRow.x, kDrinkOptionsRow.y));
  ASSERT_TRUE(testsupport::WaitForPixel(run, kCellEdge, kCellFill)) << "no Drink Options page after the restart";
  EXPECT_TRUE(testsupport::WaitForPixel(run, kCell, kCellFill, false)) << "the cell lost its flavor";
  EXPECT_EQ(B1Flavors(run), "F2 ");
}

}  // namespace
