// The service menu in the real program: a USB stick opens the passcode
// keypad on the home page, the sample's level-6 passcode opens the menu with
// its bars, a row leads one level deeper and its breadcrumb back, a flag
// switches the language, and Save or Discard leaves the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/security.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "support/hostrun.h"
#include "support/menuroute.h"
#include "texttable.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;

using testsupport::screenpoint;
using point = screenpoint;

struct layout {
  point crumb0;
  uint32_t backdrop;  // the service pages' grey, 0xRRGGBB
};

// The menu page's own places (its coordinates are the screen's).
const point kSystemRow = {914, 548};  // the right column's first row
const point kSystemFace = {880, 420};  // a point of its face clear of its text
const point kSave = {108, 623};
const point kDiscard = {108, 145};
const point kGermanFlag = {215, 179};  // the second of eight flags, 82 apart from 97
const point kFree = testsupport::kMenuFree;  // backdrop on the menu page
constexpr uint32_t kRowFace = 0xD4D4D4;  // a menu row

uint32_t At(const std::vector<uint32_t>& px, point p) { return px[size_t(p.y) * 1024 + size_t(p.x)] & 0xFFFFFF; }

class MenuEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    places.backdrop = testsupport::MenuBackdrop();
    places.crumb0 = testsupport::CrumbPlace(0);
    run = std::make_unique<HostRun>();
    run->SetWatchdog(true);
  }

  bool Screen(point p, uint32_t colour, bool equal = true) {
    return testsupport::WaitForPixel(*run, p, colour, equal);
  }
  bool TapAndWait(point p) { return testsupport::TapAndWait(*run, p); }
  bool MenuShown() { return Screen(kFree, places.backdrop); }
  bool HomeShown() { return Screen(kFree, places.backdrop, false); }
  // Into the working folder, for a look at what the test saw.
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("menu_e2e_" + name + ".png")); }
  bool WatchdogHas(char c, size_t from = 0) {
    return testsupport::WaitUntil(
        [&] {
          run->Ui()->Drain();
          return run->Ui()->Watchdog().find(c, from) != std::string::npos;
        },
        10000);
  }

  void OpenMenu() {
    ASSERT_TRUE(run->Start());
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why << "\n" << run->Log();
  }
  // Pulls the stick out, so that plugging it in after a restart is news again.
  void PullStick() { testsupport::PullStick(*run); }
  std::string Settings() { return run->Box().ReadFile("/var/zerbix/settings.xml"); }

  layout places{};
  std::unique_ptr<HostRun> run;
};

TEST_F(MenuEndToEnd, LanguageSavedAndKeptAfterARestart) {
  OpenMenu();
  if (HasFatalFailure()) return;
  Shot("menu");
  EXPECT_TRUE(WatchdogHas('V'));
  const size_t menuAt = run->Ui()->Watchdog().rfind('V');
  EXPECT_TRUE(run->WaitForPeerLine(peer::dlog, "<modename>menu</modename>"));

  // A row one level deeper (a page not built yet: empty), its breadcrumb back.
  ASSERT_TRUE(TapAndWait(kSystemRow));
  ASSERT_TRUE(Screen(kSystemFace, places.backdrop));
  Shot("system");
  ASSERT_TRUE(TapAndWait(places.crumb0));
  ASSERT_TRUE(Screen(kSystemFace, kRowFace));

  // A flag switches the language; Save and Exit goes home.
  std::vector<uint32_t> english;
  ASSERT_TRUE(run->Screen(&english));
  ASSERT_TRUE(TapAndWait(kGermanFlag));
  Shot("german");
  ASSERT_TRUE(run->Tap(kSave.x, kSave.y));
  EXPECT_TRUE(HomeShown());
  EXPECT_TRUE(WatchdogHas('k', menuAt + 1));
  // The data log heard the menu mode, the logout with "save", then the
  // normal mode again.
  std::string dlog;
  size_t menu = std::string::npos, logout = std::string::npos;
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        dlog = run->PeerLog(peer::dlog);
        menu = dlog.find("<modename>menu</modename>");
        logout = dlog.find("<type>logout</type>", menu == std::string::npos ? 0 : menu);
        return logout != std::string::npos && dlog.find("<modename>normal</modename>", logout) != std::string::npos;
      },
      10000))
      << dlog;
  ASSERT_NE(menu, std::string::npos) << dlog;
  ASSERT_NE(logout, std::string::npos) << dlog;
  EXPECT_NE(dlog.find("<details>save</details>", logout), std::string::npos) << dlog;
  EXPECT_NE(Settings().find("<locale>de</locale>"), std::string::npos) << Settings();

  // After a restart the menu opens in that language.
  PullStick();
  run->Stop();
  OpenMenu();
  if (HasFatalFailure()) return;
  std::vector<uint32_t> again;
  ASSERT_TRUE(run->Screen(&again));
  Shot("german_again");
  // The title bar reads as before the save (the flags' glow moved with it).
  size_t same = 0;
  for (int y = 300; y < 470; ++y)
    for (int x = 960; x < 1010; ++x) same += At(again, {x, y}) == At(english, {x, y});
  EXPECT_LT(same, size_t(170) * 50) << "the title did not change language";
}

// The screen stands a quarter turn from the frame buffer: the page's top is
// the buffer's right edge, so on the upright page a stripe runs along y and
// the top stripe lies at the largest x.
TEST_F(MenuEndToEnd, GermanFlagStandsUprightBlackAboveRedAboveGold) {
  OpenMenu();
  if (HasFatalFailure()) return;
  std::vector<uint32_t> px;
  ASSERT_TRUE(run->Screen(&px));
  Shot("flags");
  struct stripe {
    int x;  // the stripe's middle, across the flag
    uint32_t colour;
    const char* name;
  };
  const stripe kStripes[] = {{kGermanFlag.x + 13, 0x000000, "black"},
                             {kGermanFlag.x, 0xDD0000, "red"},
                             {kGermanFlag.x - 13, 0xFFCE00, "gold"}};
  // Each stripe holds its colour along the whole upright width of the flag.
  for (const stripe& s : kStripes)
    for (int y = kGermanFlag.y - 28; y <= kGermanFlag.y + 28; y += 4)
      EXPECT_LE(testsupport::ColourDistance(At(px, {s.x, y}), s.colour), 8)
          << s.name << " stripe at " << s.x << "," << y << " reads " << std::hex << At(px, {s.x, y});
}

TEST_F(MenuEndToEnd, DiscardLeavesTheSettingsFileAsItWas) {
  OpenMenu();
  if (HasFatalFailure()) return;
  const std::string before = Settings();
  ASSERT_TRUE(TapAndWait(kGermanFlag));
  ASSERT_TRUE(run->Tap(kDiscard.x, kDiscard.y));
  EXPECT_TRUE(HomeShown());
  EXPECT_TRUE(run->WaitForPeerLine(peer::dlog, "<details>discard</details>"));
  EXPECT_EQ(Settings(), before);
}

TEST_F(MenuEndToEnd, FailedSaveStillLeavesTheMenuLoggedOut) {
  run->Box().MakeDir("/var/zerbix/settings.tmp");
  OpenMenu();
  if (HasFatalFailure()) return;
  const std::string before = Settings();
  const size_t menuAt = run->Ui()->Watchdog().rfind('V');
  ASSERT_TRUE(TapAndWait(kGermanFlag));
  ASSERT_TRUE(run->Tap(kSave.x, kSave.y));
  EXPECT_TRUE(HomeShown());
  EXPECT_TRUE(run->WaitForLog("E: Save and Exit: settings.xml was not saved"));
  EXPECT_TRUE(WatchdogHas('k', menuAt + 1));  // logged out
  EXPECT_EQ(Settings(), before);
}

}  // namespace
