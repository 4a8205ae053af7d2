// The security pages in the real program: level 6 gives level 3 a new
// passcode and the "Configure system" permission, saves, and after a
// restart the new passcode opens the menu as level 3 with Maintenance
// usable while the old one is refused. A stale security.tmp linked to a
// file only its owner may read leaves that file as it was at the save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;
using point = testsupport::screenpoint;

// Places on the turned screen, read off the program's own pictures.
const point kSecurityRow = {374, 220};   // menu page, left column's last row
const point kMaintenanceRow = {644, 548};
const point kSave = {108, 623};
const point kPageProbe = {930, 480};     // a row face on the menu, backdrop on the security page
const point kChooser = {866, 373};       // the level chooser's face
const point kOpenedSelection = {692, 373};  // level 6, selected, in the opened list
const point kLevel3Option = {844, 373};
// "Configure system": its two options, and a point of each face clear of its text.
const point kTechOnTap = {367, 640};
const point kTechOff = {350, 425}, kTechOn = {350, 580};
const point kChangePasscode = {645, 240};
const point kFirstEntry = {874, 250};    // a point of each entry's face clear of its dots
const point kSecondEntry = {734, 250};
// The docked keypad's keys and the entries' dots (the k-th dot 36 further down).
const point kDigit2 = {227, 446}, kDigit4 = {335, 338}, kDigit6 = {335, 554}, kDigit8 = {443, 446};
const point kEnter = {173, 662};
constexpr int kDotY = 95, kDotStep = 36;

constexpr uint32_t kRowFace = 0xD4D4D4;
constexpr uint32_t kSelected = 0xFFFFC0;
constexpr uint32_t kWhite = 0xFFFFFF;

class SecurityEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    backdrop = testsupport::MenuBackdrop();
    run = std::make_unique<HostRun>();
  }
  bool Screen(point p, uint32_t colour, bool equal = true) {
    return testsupport::WaitForPixel(*run, p, colour, equal, 20000);
  }
  bool Tap(point p) { return run->Tap(p.x, p.y); }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("security_e2e_" + name + ".png")); }
  // Types 2468 into an entry: each key waits for its dot.
  bool TypeNew(int x) {
    const point keys[] = {kDigit2, kDigit4, kDigit6, kDigit8};
    for (int k = 0; k < 4; ++k) {
      if (!Tap(keys[k]) || !Screen({x, kDotY + k * kDotStep}, 0x000000)) return false;
    }
    return Tap(kEnter);
  }
  std::string Level3(const char* tail) {
    std::unique_ptr<xpathdoc> d(xpathdoc::Load(run->Path("/var/zerbix/security.xml").c_str()));
    widestr out;
    if (!d || !d->GetString((std::string("/security/users/level3/") + tail).c_str(), out)) return "(none)";
    return std::string(utf8str(out).GetText());
  }
  size_t Count(const std::string& text) {
    const std::string log = run->PeerLog(peer::dlog);
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  uint32_t backdrop = 0;
  std::unique_ptr<HostRun> run;
};

TEST_F(SecurityEndToEnd, NewPasscodeAndPermissionForLevel3KeptAfterARestart) {
  ASSERT_TRUE(run->Start());
  std::string why;
  ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why << "\n" << run->Log();
  ASSERT_TRUE(Screen(kPageProbe, kRowFace));

  // Security, Level 3 chosen in the drop-down.
  ASSERT_TRUE(Tap(kSecurityRow));
  ASSERT_TRUE(Screen(kPageProbe, backdrop));
  ASSERT_TRUE(Tap(kChooser));
  ASSERT_TRUE(Screen(kOpenedSelection, kSelected));
  ASSERT_TRUE(Tap(kLevel3Option));
  ASSERT_TRUE(Screen(kTechOff, kSelected));
  Shot("level3");

  // Change passcode: the new one twice.
  ASSERT_TRUE(Tap(kChangePasscode));
  ASSERT_TRUE(Screen(kFirstEntry, kWhite)) << "the focused entry shows its white face";
  ASSERT_TRUE(TypeNew(kFirstEntry.x));
  ASSERT_TRUE(Screen(kSecondEntry, kWhite));
  Shot("passcode");
  ASSERT_TRUE(TypeNew(kSecondEntry.x));
  ASSERT_TRUE(Screen(kPageProbe, backdrop));
  ASSERT_TRUE(Screen(kTechOff, kSelected));
  EXPECT_TRUE(run->WaitForPeerLine(peer::dlog, "<type>chgpwd</type><details>of level3</details>", 20000));

  // "Configure system" on, back to the menu, Save and Exit (with the link in
  // place of the temporary file).
  run->Box().WriteFile("/outside/keys", "keys");
  ASSERT_EQ(chmod(run->Path("/outside/keys").c_str(), 0400), 0);
  ASSERT_EQ(symlink(run->Path("/outside/keys").c_str(), run->Path("/var/zerbix/security.tmp").c_str()), 0);
  ASSERT_TRUE(Tap(kTechOnTap));
  ASSERT_TRUE(Screen(kTechOn, kSelected));
  ASSERT_TRUE(Tap(testsupport::CrumbPlace(0)));
  ASSERT_TRUE(Screen(kPageProbe, kRowFace));
  ASSERT_TRUE(Tap(kSave));
  ASSERT_TRUE(Screen(testsupport::kMenuFree, backdrop, false));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Level3("permissions/tech") == "allow"; }, 20000))
      << run->Box().ReadFile("/var/zerbix/security.xml");
  const std::string digest = Level3("password");
  EXPECT_EQ(digest.size(), 8u) << digest;
  EXPECT_NE(digest, "AE7043FC");  // the sample's digest of 9352
  struct stat keys;
  ASSERT_EQ(stat(run->Path("/outside/keys").c_str(), &keys), 0);
  EXPECT_EQ(keys.st_mode & 07777, 0400u);
  EXPECT_EQ(run->Box().ReadFile("/outside/keys"), "keys");

  // After a restart the old passcode fails once (the keypad locks for 3 s)
  // and the new one opens the menu as level 3, with Maintenance usable.
  testsupport::PullStick(*run);
  run->Stop();
  ASSERT_TRUE(run->Start());
  const size_t failures = Count("<type>loginfail</type>");
  EXPECT_FALSE(testsupport::OpenServiceMenu(*run, "9352", &why));
  EXPECT_EQ(why, "the passcode did not open the menu");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Count("<type>loginfail</type>") == failures + 1; }, 20000));
  testsupport::PullStick(*run);
  ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "2468", &why)) << why << "\n" << run->Log();
  EXPECT_TRUE(run->WaitForPeerLine(peer::dlog, "<type>login</type><details>as level3</details>", 20000));
  Shot("menu_level3");
  ASSERT_TRUE(testsupport::TapAndWait(*run, kMaintenanceRow)) << "Maintenance takes no tap";
}

}  // namespace
