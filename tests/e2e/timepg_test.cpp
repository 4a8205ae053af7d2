// Time & Delays in the real program, with the clock not synchronised (the NTP
// peer answers with leap indicator 3) and TZ=UTC given to ui: a date and time
// typed on the numeric keypad and Set reach the system manager as that
// instant; Change shows the peer's zones by region, and a zone chosen with
// Accept reaches it by name and brings the time page back; a delay typed,
// saved with the menu and shown again after a restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;
using testsupport::screenpoint;

// Places read off the turned screen (fbshot pictures of the running program).
const screenpoint kTimeRow = {734, 220};  // "Time & Delays" on the menu page
const screenpoint kDate = {792, 165};
const screenpoint kTime = {792, 327};
const screenpoint kSet = {791, 641};
const screenpoint kChange = {684, 641};
const screenpoint kBrandNumber = {524, 300};
const screenpoint kMenuCrumb = {35, 120};
const screenpoint kSave = {108, 623};
const screenpoint kFirstZone = {825, 150};  // the westernmost zone of the region shown
const screenpoint kAccept = {95, 384};
// The numeric keypad docked at the logical bottom.
const screenpoint kDigit[10] = {{120, 392}, {228, 338}, {228, 446}, {228, 554}, {336, 338},
                                {336, 446}, {336, 554}, {444, 338}, {444, 446}, {444, 554}};
const screenpoint kEnter = {174, 662};
const screenpoint kClear = {390, 662};

struct area {
  int x, y, w, h;
};
const area kDateField = {768, 91, 50, 148};
const area kTimeField = {768, 266, 50, 123};
const area kBrandField = {502, 265, 44, 73};
const area kZoneTable = {137, 50, 750, 660};

class TimeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    m_bHadTz = tz != nullptr;
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    run = std::make_unique<HostRun>();
    run->SetNtpScript("reply leap 3\n");
  }
  void TearDown() override {
    run.reset();
    if (m_bHadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
  }

  std::vector<uint32_t> Pixels(const area& a) {
    std::vector<uint32_t> all, out;
    if (!run->Screen(&all)) return out;
    for (int y = a.y; y < a.y + a.h; ++y)
      for (int x = a.x; x < a.x + a.w; ++x) out.push_back(all[size_t(y) * HostRun::kScreenW + size_t(x)] & 0xFFFFFF);
    return out;
  }
  // A tap, then the wait until the area shows something else.
  bool TapChanging(screenpoint p, const area& watch) {
    const std::vector<uint32_t> before = Pixels(watch);
    if (before.empty() || !run->Tap(p.x, p.y)) return false;
    return testsupport::WaitUntil([&] { return Pixels(watch) != before; }, 20000);
  }
  // Keys on the keypad into the field, each once the field showed the last.
  bool Type(const std::string& keys, const area& field) {
    for (char k : keys) {
      const screenpoint p = k == 'C' ? kClear : k == 'E' ? kEnter : kDigit[k - '0'];
      if (!TapChanging(p, field)) {
        ADD_FAILURE() << "key " << k << " not shown";
        return false;
      }
    }
    return true;
  }
  size_t PeerCount(peer who, const std::string& start) {
    size_t n = 0;
    for (const std::string& l : run->PeerLines(who)) n += l.compare(0, start.size(), start) == 0;
    return n;
  }
  bool WaitForPeerCount(peer who, const std::string& start, size_t n) {
    return testsupport::WaitUntil([&] { return PeerCount(who, start) >= n; }, 20000);
  }
  // The menu, then the time page once it asked for the zone list.
  void OpenTimePage() {
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why;
    const size_t asked = PeerCount(peer::sysman, "83 1");
    ASSERT_TRUE(run->Tap(kTimeRow.x, kTimeRow.y));
    ASSERT_TRUE(WaitForPeerCount(peer::sysman, "83 1", asked + 1)) << "no time page";
  }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("time_e2e_" + name + ".png")); }
  std::string Settings() { return run->Box().ReadFile("/var/zerbix/settings.xml"); }

  std::unique_ptr<HostRun> run;
  bool m_bHadTz = false;
  std::string m_oldTz;
};

TEST_F(TimeEndToEnd, SetTimeAndChangeZone) {
  ASSERT_TRUE(run->Start());
  OpenTimePage();
  if (HasFatalFailure()) return;
  Shot("page");

  // 2024-02-29 13:14:15, Enter moving from the date to the time.
  ASSERT_TRUE(TapChanging(kDate, kDateField)) << "the date did not take the focus";
  ASSERT_TRUE(Type("C20240229", kDateField));
  ASSERT_TRUE(TapChanging(kEnter, kTimeField)) << "Enter did not move to the time";
  ASSERT_TRUE(Type("C131415E", kTimeField));
  Shot("typed");
  ASSERT_TRUE(run->Tap(kSet.x, kSet.y));
  // 1709212455 seconds, eight bytes least significant first.
  EXPECT_TRUE(run->WaitForPeerLine(peer::sysman, "80 1 2783e06500000000", 20000)) << run->PeerLog(peer::sysman);

  // Change: the zones of the current zone's region, Berlin's row selected.
  const std::vector<uint32_t> timePage = Pixels(kZoneTable);
  ASSERT_TRUE(run->Tap(kChange.x, kChange.y));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Pixels(kZoneTable) != timePage; }, 20000));
  Shot("zones");
  const size_t asked = PeerCount(peer::sysman, "83 1");
  ASSERT_TRUE(TapChanging(kFirstZone, kZoneTable));
  ASSERT_TRUE(run->Tap(kAccept.x, kAccept.y));
  // "Europe/Lisbon" by name, then the time page again, which asks anew.
  EXPECT_TRUE(run->WaitForPeerLine(
      peer::sysman, "82 1 4500000075000000720000006f00000070000000650000002f0000004c00000069000000", 20000))
      << run->PeerLog(peer::sysman);
  EXPECT_TRUE(WaitForPeerCount(peer::sysman, "83 1", asked + 1)) << "the time page did not come back";
  Shot("back");
}

TEST_F(TimeEndToEnd, DelayKeptAfterARestart) {
  ASSERT_TRUE(run->Start());
  OpenTimePage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TapChanging(kBrandNumber, kBrandField));
  ASSERT_TRUE(Type("C45E", kBrandField));
  const std::vector<uint32_t> shown = Pixels(kBrandField);
  // Back to the menu (the delays are stored on the way), Save and Exit.
  ASSERT_TRUE(testsupport::TapAndWait(*run, kMenuCrumb));
  ASSERT_TRUE(testsupport::WaitForPixel(*run, testsupport::kMenuFree, testsupport::MenuBackdrop()));
  ASSERT_TRUE(run->Tap(kSave.x, kSave.y));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Settings().find("<brandto>45000</brandto>") != std::string::npos; },
                                     20000))
      << Settings();

  testsupport::PullStick(*run);
  run->Stop();
  ASSERT_TRUE(run->Start());
  OpenTimePage();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Pixels(kBrandField) == shown; }, 20000))
      << "the brand time-out does not show 45 seconds again";
  Shot("restarted");
}

}  // namespace
