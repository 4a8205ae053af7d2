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

// The boot screen is shown from start-up until the first page draws: a
// locked dispenser (without a touch screen here) shows its locked page with
// the passcode keypad in its place, read back through fbshot. (The boot
// screen's own pixels are read back through fbshot by the screen tests.)
TEST_F(UiTest, LockedPageReplacesTheBootScreen) {
  testsupport::BoardSim board;
  LinkBoard(board);
  box.WriteFile("/var/zerbix/locked", "");
  UiProcess ui(box.Root(), {}, false);
  ASSERT_TRUE(ui.WaitFor("Ready\n")) << ui.Log();
  std::string png = box.Path("/shot.png");
  const uint32_t kBootRed = 0xE31833u;
  size_t red = 0;
  bool replaced = testsupport::WaitUntil(
      [&] {
        testsupport::targetrun shot = testsupport::RunTarget(std::string(UI_BINARY_DIR) + "/tools/fbshot/fbshot",
                                                             {box.Path("/dev/fb0"), png});
        testsupport::rgbimage image;
        if (shot.status != 0 || !testsupport::ReadPngRgb(png, &image) || image.width != 1024u) return false;
        red = 0;
        for (uint32_t y = 0; y < 768; y += 4)
          for (uint32_t x = 0; x < 1024; x += 4) red += image.At(x, y) == kBootRed;
        return red == 0;
      },
      30000);
  EXPECT_TRUE(replaced) << red << " pixels of the boot screen's red are left";
  EXPECT_EQ(ui.Stop(SIGTERM), 0);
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
