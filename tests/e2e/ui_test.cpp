// The real executable under a sandbox root: start-up, the watchdog
// characters, clean and failed stops, and the README's run command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gfx/pixelref.h"
#include "pages/bootlogo.h"
#include "support/boardsim.h"
#include "support/hostrun.h"
#include "support/peerproc.h"
#include "support/pngread.h"
#include "support/sandbox.h"
#include "support/target.h"

namespace {

using clk = std::chrono::steady_clock;

using testsupport::UiProcess;

struct UiTest : ::testing::Test {
  testsupport::SandboxRoot box;
  void SetUp() override {
    ASSERT_TRUE(testsupport::EnterPrivateNetwork());
    std::string cmd = std::string("UI_ARTWORK=") + UI_BINARY_DIR + "/artwork bash " + UI_SOURCE_DIR +
                      "/scripts/layout-sample.sh " + box.Root();
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  void LinkBoard(const testsupport::BoardSim& board) {
    ASSERT_EQ(symlink(board.SlavePath().c_str(), box.Path("/dev/ttydispctl").c_str()), 0);
  }
};

TEST_F(UiTest, StopsCleanlyOnSigtermWithTheWatchdogFed) {
  testsupport::BoardSim board;
  LinkBoard(board);
  UiProcess ui(box.Root(), {}, true);
  ASSERT_TRUE(ui.WaitFor("Ready\n")) << ui.Log();
  // The first pass of the loop writes "k" at once.
  for (int i = 0; i < 2000 && ui.Watchdog().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ui.Drain();
  }
  size_t before = ui.Watchdog().size();
  auto start = clk::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ui.Drain();
  double elapsedMs = std::chrono::duration<double, std::milli>(clk::now() - start).count();
  size_t during = ui.Watchdog().size() - before;
  EXPECT_EQ(ui.Stop(SIGTERM), 0);
  EXPECT_NE(ui.Log().find("Startup: Quenmoor 1.39.173 "), std::string::npos);
  EXPECT_NE(ui.Log().find("Clean shutdown\n"), std::string::npos);
  // "k" no more often than every 100 ms.
  EXPECT_GE(before, 1u);
  EXPECT_LE(during, static_cast<size_t>(elapsedMs / 100) + 1);
  ASSERT_FALSE(ui.Watchdog().empty());
  EXPECT_EQ(ui.Watchdog().back(), 'V');
  EXPECT_EQ(ui.Watchdog().find_first_not_of('k'), ui.Watchdog().size() - 1);
  // The boot screen went to the file-backed framebuffer.
  EXPECT_TRUE(box.Exists("/dev/fb0.pan"));
}

// The boot screen read back from the shown framebuffer through fbshot: the
// red field with the logo mask blended in white, centred. (It stays shown
// while no page draws a frame: a locked dispenser shows the locked page,
// which draws nothing yet, instead of the home page.)
TEST_F(UiTest, BootScreenReadsBackThroughFbshot) {
  testsupport::BoardSim board;
  LinkBoard(board);
  box.WriteFile("/var/zerbix/locked", "");
  UiProcess ui(box.Root(), {}, false);
  ASSERT_TRUE(ui.WaitFor("Ready\n")) << ui.Log();
  std::string png = box.Path("/shot.png");
  testsupport::targetrun shot =
      testsupport::RunTarget(std::string(UI_BINARY_DIR) + "/tools/fbshot/fbshot", {box.Path("/dev/fb0"), png});
  EXPECT_EQ(ui.Stop(SIGTERM), 0);
  ASSERT_EQ(shot.status, 0);
  testsupport::rgbimage image;
  ASSERT_TRUE(testsupport::ReadPngRgb(png, &image));
  ASSERT_EQ(image.width, 1024u);
  ASSERT_EQ(image.height, 768u);
  static const uint32_t kAlpha[8] = {0, 64, 128, 192, 255, 255, 255, 255};
  const uint32_t* mask = bootlogo::GetMask();
  const int x0 = (1024 - bootlogo::WIDTH) / 2, y0 = (768 - bootlogo::HEIGHT) / 2;
  size_t wrong = 0, white = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      uint32_t want = 0xFFE31833u;
      int mx = x - x0, my = y - y0;
      if (mx >= 0 && my >= 0 && mx < bootlogo::WIDTH && my < bootlogo::HEIGHT) {
        uint32_t c = (mask[size_t(my) * bootlogo::WORDS_PER_ROW + size_t(mx / 8)] >> (4 * (mx % 8))) & 7;
        if (kAlpha[c]) want = pixelref::Op(3, 0xFFFFFFFFu, want, kAlpha[c]);
        white += c >= 4;
      }
      wrong += image.At(uint32_t(x), uint32_t(y)) != (want & 0xFFFFFF);
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(white, 0u);  // the logo is there at all
}

TEST_F(UiTest, MissingSerialDeviceStopsWithStatus1) {
  UiProcess ui(box.Root(), {}, true);
  EXPECT_EQ(ui.Stop(0), 1);
  EXPECT_NE(ui.Log().find("Error opening serial /dev/ttydispctl\n"), std::string::npos) << ui.Log();
  EXPECT_EQ(ui.Log().find("Ready\n"), std::string::npos);
  ASSERT_FALSE(ui.Watchdog().empty());
  EXPECT_EQ(ui.Watchdog().back(), 'V');
}

TEST_F(UiTest, NonNumericWatchdogArgumentMeansNoWatchdog) {
  testsupport::BoardSim board;
  LinkBoard(board);
  UiProcess ui(box.Root(), {"fd3"}, false);
  ASSERT_TRUE(ui.WaitFor("Ready\n")) << ui.Log();
  EXPECT_EQ(ui.Stop(SIGINT), 0);
  EXPECT_NE(ui.Log().find("E: Invalid watchdog descriptor \"fd3\""), std::string::npos);
}

TEST_F(UiTest, MissingFramebufferExitsWith255) {
  unlink(box.Path("/dev/fb0").c_str());
  UiProcess ui(box.Root(), {}, true);
  EXPECT_EQ(ui.Stop(0), 255);
  EXPECT_NE(ui.Log().find("Error opening framebuffers\n"), std::string::npos);
  EXPECT_TRUE(ui.Watchdog().empty());
}

// The README's run command, for a few seconds, stopped with Ctrl-C (SIGINT to
// its process group).
TEST(RunCommand, StartsAndStopsCleanly) {
  ASSERT_TRUE(testsupport::EnterPrivateNetwork());
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    std::string script = std::string(UI_SOURCE_DIR) + "/scripts/run.sh";
    execl("/bin/bash", "bash", script.c_str(), "--no-view", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string log;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) log.append(buf, static_cast<size_t>(n));
  };
  auto end = clk::now() + std::chrono::seconds(240);
  while (clk::now() < end && log.find("UI: Ready") == std::string::npos) {
    drain();
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(log.find("UI: Ready"), std::string::npos) << log;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(-pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  drain();
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_NE(log.find("UI: Clean shutdown"), std::string::npos) << log;
}

}  // namespace
