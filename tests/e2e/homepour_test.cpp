// The consumer's road through the real program: the page going idle behind
// the saver video, the intro on a touch, a drink chosen and poured through
// the simulated boards and recorded by the data-log peer, a sold-out line
// and a refusing board during a pour, and the USB stick opening the
// passcode keypad.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/homeroute.h"
#include "support/hostrun.h"
#include "support/sampletower.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;

// Brand 0 (B1, cola) with extra carbonation and flavor F1; the screen saver
// after 10 s, the shortest delay the settings take.
void UseSettings(HostRun& run, const char* ss = "10000") {
  testsupport::settingsvariant v;
  v.extra = {{"B1", std::string(testsupport::kExtraCarb) + testsupport::FlavorValves({"F1"})}};
  std::string s = testsupport::SampleSettings(v);
  const std::string from = "<ss>120000</ss>";
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) s.replace(at, from.size(), std::string("<ss>") + ss + "</ss>");
  run.Box().WriteFile("/var/zerbix/settings.xml", s);
}


std::string Nozzle(HostRun& run) { return run.Box().ReadFile("/sys/class/pwm/pwmchip0/pwm1/duty_cycle"); }

// The share of pixels that differ between two screens.
double Differs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (testsupport::ColourDistance(a[i], b[i]) > 3) ++n;
  return a.empty() ? 1.0 : double(n) / double(a.size());
}

bool Hold(HostRun& run, int x, int y) { return run.Press(x, y); }

using testsupport::kPour;

// The awake page once its pictures are in: two screens a while apart alike.
std::vector<uint32_t> Settled(HostRun& run) {
  std::vector<uint32_t> last;
  bool ok = run.WaitForScreen([&](const std::vector<uint32_t>& px) {
    bool same = !last.empty() && Differs(px, last) == 0;
    last = px;
    if (!same) testsupport::WaitUntil([] { return false; }, 300);
    return same;
  });
  if (!ok) last.clear();
  return last;
}

// Brand 0's button with its SOLD OUT look: the two red bands across a face
// that is no longer the brand's red (points read off fbshot pictures).
bool IsRed(uint32_t p) { return ((p >> 16) & 255) > 140 && ((p >> 8) & 255) < 90 && (p & 255) < 90; }
bool BrandSoldOut(HostRun& run) {
  return IsRed(run.Pixel(473, 145)) && IsRed(run.Pixel(527, 145)) && !IsRed(run.Pixel(430, 145)) &&
         !IsRed(run.Pixel(570, 145));
}
// A point of the pour button's face beside its lettering.
const int kPourFace[2] = {220, 384};

// The boards have every module's settings: dispenses can start.
bool BoardsReady(HostRun& run) { return run.WaitForPeerLine(peer::board, " delays seq=", 30000); }

TEST(HomePourRun, IdleWakeAndAPouredDrink) {
  HostRun run;
  UseSettings(run);
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n")) << run.Output();
  std::vector<uint32_t> awake = Settled(run);
  ASSERT_FALSE(awake.empty());
  // Ten seconds untouched: idle, the saver video shown.
  ASSERT_TRUE(run.WaitForOutput("Idle()\n", 30000)) << run.Output();
  EXPECT_TRUE(run.WaitForPeerLine(peer::video, "49 1 01")) << run.PeerLog(peer::video);
  run.ScreenPng("/tmp/i27shots/asleep.png");

  // A touch starts the intro; halfway it differs from the awake page.
  ASSERT_TRUE(run.Tap(723, 100));
  auto woke = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.WaitForOutput("Wake(false)\n")) << run.Output();
  ASSERT_TRUE(run.WaitForOutput("SetFrame(5")) << run.Output();
  std::vector<uint32_t> intro;
  ASSERT_TRUE(run.Screen(&intro));
  run.ScreenPng("/tmp/i27shots/intro.png");
  EXPECT_GT(Differs(intro, awake), 0.2);
  // The intro ends awake again (a slow machine skips frames, so no fixed
  // last frame is waited for).
  const size_t introAt = run.Output().rfind("Wake(false)\n");
  ASSERT_NE(introAt, std::string::npos);
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return run.Output().find("Wake(true)\nSetFrame(-1)\n", introAt) != std::string::npos; }, 30000))
      << run.Output();
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - woke).count(),
            3500);
  EXPECT_TRUE(run.WaitForScreen([&](const std::vector<uint32_t>& px) { return Differs(px, awake) < 0.01; }, 5000));

  // A drink: brand, flavor, sparkling, then the pour button held.
  testsupport::ChooseBrandFlavorAndWater(run);
  run.ScreenPng("/tmp/i27shots/chosen.png");
  EXPECT_EQ(Nozzle(run), "20");
  ASSERT_TRUE(Hold(run, kPour[0], kPour[1]));
  EXPECT_TRUE(run.WaitForOutput("Pour brand\n")) << run.Output();
  EXPECT_TRUE(run.WaitForPeerLine(peer::board, " dispense seq=")) << run.PeerLog(peer::board);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Nozzle(run) == "100"; }, 10000)) << Nozzle(run);
  run.ScreenPng("/tmp/i27shots/pouring.png");
  ASSERT_TRUE(run.Release());
  EXPECT_TRUE(run.WaitForPeerLine(peer::board, " stop seq=")) << run.PeerLog(peer::board);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Nozzle(run) == "20"; }, 10000)) << Nozzle(run);
  EXPECT_TRUE(run.WaitForPeerLine(peer::dlog, "dispense")) << run.PeerLog(peer::dlog);
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST(HomePourRun, SoldOutLineEndsThePour) {
  HostRun run;
  UseSettings(run, "60000");
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n")) << run.Output();
  ASSERT_FALSE(Settled(run).empty());
  ASSERT_TRUE(BoardsReady(run)) << run.Output();
  testsupport::ChooseBrandFlavorAndWater(run);
  ASSERT_TRUE(Hold(run, kPour[0], kPour[1]));
  ASSERT_TRUE(run.WaitForPeerLine(peer::board, " dispense seq=")) << run.PeerLog(peer::board);
  EXPECT_FALSE(BrandSoldOut(run));
  const uint32_t pouring = run.Pixel(kPourFace[0], kPourFace[1]);
  // SO1 (brand valve B1) is active low; the finger stays on the button.
  run.Box().WriteFile("/sys/class/gpio/gpio101/value", "0");
  EXPECT_TRUE(run.WaitForPeerLine(peer::board, " stop seq=")) << run.PeerLog(peer::board);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Nozzle(run) == "20"; }, 10000)) << Nozzle(run);
  EXPECT_TRUE(run.WaitForPeerLine(peer::dlog, "dispense")) << run.PeerLog(peer::dlog);
  // The pour ended as sold out (outcome 1; the record itself carries no
  // outcome): it stopped while the finger still holds the button, the brand
  // shows the SOLD OUT band over its greyed face, and the choice is gone, so
  // the held pour button no longer has its pouring look.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return BrandSoldOut(run); }, 10000));
  EXPECT_NE(run.Pixel(kPourFace[0], kPourFace[1]), pouring);
  run.ScreenPng("/tmp/i27shots/soldout.png");
  ASSERT_TRUE(run.Release());
  // No new pour starts on the sold-out brand.
  EXPECT_EQ(run.CountPeerLines(peer::board, " dispense seq="), 1) << run.PeerLog(peer::board);
  EXPECT_EQ(run.CountPeerLines(peer::dlog, "dispense"), 1) << run.PeerLog(peer::dlog);
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST(HomePourRun, RefusedDispenseRecordsNothingAndThePourButtonIsReadyAgain) {
  HostRun run;
  UseSettings(run, "60000");
  std::string fifo = run.MakeBoardControl();
  ASSERT_TRUE(run.Start({"--control", fifo})) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n")) << run.Output();
  ASSERT_FALSE(Settled(run).empty());
  ASSERT_TRUE(BoardsReady(run)) << run.Output();
  run.BoardControl("refuse 3");
  testsupport::ChooseBrandFlavorAndWater(run);
  const uint32_t ready = run.Pixel(340, 384);
  ASSERT_TRUE(Hold(run, kPour[0], kPour[1]));
  EXPECT_TRUE(run.WaitForPeerLine(peer::board, "(refused 3)")) << run.PeerLog(peer::board);
  EXPECT_TRUE(run.WaitForLog("Dispense failed by the controller")) << run.Log();
  ASSERT_TRUE(run.Release());
  // The pour button ready again.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return run.Pixel(340, 384) == ready; }, 10000));
  // Poured again: only this one is recorded.
  ASSERT_TRUE(Hold(run, kPour[0], kPour[1]));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return run.CountPeerLines(peer::board, " dispense seq=") == 2; }, 10000))
      << run.PeerLog(peer::board);
  ASSERT_TRUE(run.Release());
  EXPECT_TRUE(run.WaitForPeerLine(peer::dlog, "dispense")) << run.PeerLog(peer::dlog);
  EXPECT_TRUE(run.WaitForPeerLine(peer::board, " stop seq=")) << run.PeerLog(peer::board);
  EXPECT_EQ(run.CountPeerLines(peer::dlog, "dispense"), 1) << run.PeerLog(peer::dlog);
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

TEST(HomePourRun, StickOpensThePasscodeKeypad) {
  HostRun run;
  UseSettings(run, "60000");
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n")) << run.Output();
  std::vector<uint32_t> awake = Settled(run);
  ASSERT_FALSE(awake.empty());
  // The program ignores a stick reported in its first 3 s; then it goes in.
  ASSERT_EQ(mkdir(run.Path("/dev/sda1.stick").c_str(), 0755), 0);
  testsupport::WaitUntil([] { return false; }, 3500);
  run.Box().WriteFile("/dev/sda1", "");
  EXPECT_TRUE(run.WaitForOutput("DevAdd(x,storage,USB,/dev/sda1,0,x)\n")) << run.Output();
  EXPECT_TRUE(run.WaitForScreen([&](const std::vector<uint32_t>& px) { return Differs(px, awake) > 0.05; }));
  run.ScreenPng("/tmp/i27shots/keypad.png");
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

}  // namespace
