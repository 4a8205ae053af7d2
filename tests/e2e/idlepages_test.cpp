// The locked page, the passcode keypad on it and the sleep overlay of the
// real program, with the sample's settings changed to a screen-saver delay of
// 10 s and auto-sleep after 20 s: the screen read back through fbshot, the
// lights from the PWM and LCD-enable files, the playlists at the video peer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cmnctl/menubtn.h"
#include "controls/security.h"
#include "pages/myscrnman.h"
#include "support/hostrun.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;

// The sample's screen backlight channel and LCD-enable line.
const char* const kBacklight = "/sys/class/pwm/pwmchip0/pwm0/duty_cycle";
const char* const kLcdEnable = "/sys/class/gpio/gpio40/value";

// The sample's settings with the saver after 10 s and auto-sleep after 20 s.
std::string IdleSettings(HostRun& run) {
  std::string s = testsupport::ReadWholeFile(run.Path("/var/zerbix/settings.xml"));
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
  };
  replace("<ss>120000</ss>", "<ss>10000</ss><autosleep>20000</autosleep>");
  replace("<interface>self</interface>", "<interface>self</interface><autosleep/>");
  return s;
}

// The keypad's key centres, laid out as the program lays them out.
struct keypadlayout {
  int x[security::KEY_COUNT], y[security::KEY_COUNT];
  keypadlayout() {
    vTextTable.SetBuiltin(vTextLanguages);
    myscrnman sm(vScreenMetrics, 5);
    security kp(&sm, nullptr);
    kp.Start(security::WAKE);  // lays the keys out
    for (uint32_t i = 0; i < security::KEY_COUNT; ++i) {
      rect r;
      kp.GetKey(i)->GetScreenRect(&r);
      x[i] = r.x + r.w / 2;
      y[i] = r.y + r.h / 2;
    }
  }
};

bool AllBlack(const std::vector<uint32_t>& px) {
  for (uint32_t p : px)
    if (p & 0xFFFFFF) return false;
  return true;
}

class IdleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    run.Box().WriteFile("/var/zerbix/settings.xml", IdleSettings(run));
    run.Box().WriteFile("/var/zerbix/locked", "");
  }
  // Taps a key and waits until its dot shows: the touch feed takes one tap
  // a frame, as a finger gives them.
  void TapKey(uint32_t i) {
    std::vector<uint32_t> before;
    ASSERT_TRUE(run.Screen(&before));
    ASSERT_TRUE(run.Tap(keys.x[i], keys.y[i]));
    ASSERT_TRUE(run.WaitForScreen([&](const std::vector<uint32_t>& px) { return px != before; }));
  }
  // Taps the code's keys and Enter.
  void Enter(const std::wstring& code) {
    for (wchar_t c : code) TapKey(c == L'.' ? security::KEY_POINT : uint32_t(c - L'0'));
    TapKey(security::KEY_ENTER);
  }
  // Backlight level and LCD enable as "level,enable".
  std::string Lights() {
    // The value file holds the NUL the line writes.
    return testsupport::ReadWholeFile(run.Path(kBacklight)) + "," +
           testsupport::ReadWholeFile(run.Path(kLcdEnable)).c_str();
  }
  // The lights of the idle state (on) and of the off state, as written.
  static constexpr const char* kIdleLights = "82,1";
  static constexpr const char* kOffLights = "10,0";
  bool ShowsBlack(int timeoutMs = 20000) { return run.WaitForScreen(AllBlack, timeoutMs); }
  bool ShowsSomething(int timeoutMs = 20000) {
    return run.WaitForScreen([](const std::vector<uint32_t>& px) { return !AllBlack(px); }, timeoutMs);
  }
  // The screen as a PNG in the working folder, to look at.
  void Shot(const char* name) { EXPECT_TRUE(run.ScreenPng(std::string("idlepages_") + name)); }

  HostRun run;
  keypadlayout keys;
};

TEST_F(IdleRun, LockedPageOpensTheKeypadOnATapAndTheLockPasscodeWakesTheHomePage) {
  ASSERT_TRUE(run.Start()) << run.Log();
  // The keypad opens at start and closes after 10 s without a touch.
  ASSERT_TRUE(ShowsSomething()) << "the keypad opens at start";
  ASSERT_TRUE(ShowsBlack(30000)) << "the locked page is black";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Lights() == kOffLights; }, 10000)) << Lights();
  Shot("locked.png");
  ASSERT_TRUE(run.Tap(500, 40));
  ASSERT_TRUE(ShowsSomething()) << "the keypad opens";
  Shot("keypad.png");
  EXPECT_EQ(Lights(), kIdleLights);
  const size_t before = run.Output().size();
  Enter(L"6.93");  // the sample's lock passcode
  EXPECT_TRUE(run.WaitForPeerLine(peer::dlog, "wake")) << run.PeerLog(peer::dlog);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return run.Output().find("Wake(true)", before) != std::string::npos; }, 20000))
      << run.Output().substr(before);
  Shot("home.png");
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST_F(IdleRun, WithoutATouchDeviceTheLockedPageKeepsTheKeypadOpenWithTheTouchIcon) {
  ASSERT_EQ(unlink(run.Path("/dev/input/touch").c_str()), 0);
  ASSERT_TRUE(run.Start()) << run.Log();
  EXPECT_TRUE(run.WaitForLog("msgcenter: Touch Error ON")) << run.Log();
  // The touch icon at the middle of the left edge, over the keypad's even
  // background: some pixel there differs from that background.
  auto iconShown = [&](const std::vector<uint32_t>& px) {
    if (AllBlack(px)) return false;
    const uint32_t plain = px[size_t(HostRun::kScreenH / 2) * 1024 + 150];
    for (int y = HostRun::kScreenH / 2 - 30; y < HostRun::kScreenH / 2 + 30; ++y)
      for (int x = 0; x < 60; ++x)
        if (px[size_t(y) * 1024 + size_t(x)] != plain) return true;
    return false;
  };
  EXPECT_TRUE(run.WaitForScreen(iconShown, 20000));
  Shot("notouch.png");
  // Past the keypad's idle time it is still open.
  std::this_thread::sleep_for(std::chrono::milliseconds(11000));
  EXPECT_TRUE(run.WaitForScreen(iconShown, 1000));
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST_F(IdleRun, UnlockedTheSaverPlaysAfterTenSecondsSleepAfterTwentyAndTheEdgePressOpensTheKeypad) {
  // Two playlists and a list file that is a FIFO.
  run.Box().WriteFile("/var/zerbix/ss/list.txt", "clip0.mp4\n");
  run.Box().WriteFile("/var/zerbix/ss/list1.txt", ":daypart 0:00 23:59:59\nclip1.mp4\n");
  ASSERT_EQ(mkfifo(run.Path("/var/zerbix/ss/list2.txt").c_str(), 0600), 0);
  ASSERT_TRUE(run.Start()) << run.Log();
  EXPECT_TRUE(run.WaitForLog("E: SSMan: playlist")) << run.Log();
  EXPECT_NE(run.Log().find("list2.txt"), std::string::npos) << run.Log();
  ASSERT_TRUE(ShowsSomething()) << "the keypad opens at start";
  Enter(L"6.93");
  ASSERT_TRUE(run.WaitForPeerLine(peer::dlog, "wake")) << run.PeerLog(peer::dlog);
  const size_t before = run.Output().size();
  // The playlist of the time of day went to the player; 10 s without a
  // touch and the home page goes idle behind the saver video.
  EXPECT_NE(run.Output().find("SSMan: playlist \""), std::string::npos) << run.Output();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return run.Output().find("Idle()", before) != std::string::npos; }, 30000))
      << run.Output().substr(before);
  // 20 s: asleep with the lights off; a touch brings the home page back.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Lights() == kOffLights; }, 30000)) << Lights();
  ASSERT_TRUE(run.Tap(500, 380));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Lights() == kIdleLights; }, 10000)) << Lights();
  EXPECT_TRUE(ShowsSomething());
  // A press of 5 s in the bottom cell of the right edge opens the keypad.
  const size_t events = run.PeerLog(peer::dlog).size();
  ASSERT_TRUE(run.Press(950, 700));
  std::this_thread::sleep_for(std::chrono::milliseconds(5300));
  ASSERT_TRUE(run.Release());
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return run.PeerLog(peer::dlog).find("SIMPLE SLEEP", events) != std::string::npos; }, 10000))
      << run.PeerLog(peer::dlog).substr(events);
  Shot("edgepress.png");
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

}  // namespace
