// The host-run fixture itself: the program and its peers come up as the
// README's run command starts them, the screen and logs read back, touches
// go in, and everything stops cleanly.
#include "support/hostrun.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

TEST(HostRun, StartsTouchesReadsBackAndStops) {
  testsupport::HostRun run;
  ASSERT_TRUE(run.Start()) << run.Log();
  // The boards answered the program, the video player got its start-up state.
  EXPECT_TRUE(run.WaitForPeerLine(testsupport::peer::board, "status")) << run.PeerLog(testsupport::peer::board);
  EXPECT_TRUE(run.WaitForPeerLine(testsupport::peer::video, "49 1")) << run.PeerLog(testsupport::peer::video);
  std::vector<uint32_t> px;
  ASSERT_TRUE(run.Screen(&px));
  EXPECT_EQ(px.size(), size_t(testsupport::HostRun::kScreenW) * testsupport::HostRun::kScreenH);
  EXPECT_NE(run.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(run.Pixel(1024, 0), 0xFF000000u);  // outside the screen
  std::string png = run.Path("/shot.png");
  EXPECT_TRUE(run.ScreenPng(png));
  EXPECT_TRUE(run.Box().Exists("/shot.png"));
  EXPECT_TRUE(run.Tap(512, 384));
  EXPECT_TRUE(run.Drag(100, 100, 300, 100, 4));
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
  EXPECT_EQ(run.Ui(), nullptr);
}

// Standard output goes to a file here, and still every line arrives as it
// is printed, not when a stdio buffer fills: the hardware button's line
// (Button1, active low) pressed prints the key state's change, a short line
// that nothing flushes.
TEST(HostRun, StandardOutputArrivesLineByLine) {
  testsupport::HostRun run;
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForOutput("Keystroke 1=>2\n")) << run.Output();
  run.Box().WriteFile("/sys/class/gpio/gpio121/value", "0");
  EXPECT_TRUE(run.WaitForOutput("Keystroke 2=>")) << run.Output();
  run.Box().WriteFile("/sys/class/gpio/gpio121/value", "1");
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

}  // namespace
