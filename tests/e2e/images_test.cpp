// The executable reads its built-in images from the resource archive appended
// to its own file at build time, and the placeholder artwork of the sample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/boardsim.h"
#include "support/peerproc.h"
#include "support/sandbox.h"
#include "support/target.h"

namespace {

// ui under the sample root until it is ready, then stopped with SIGTERM;
// standard output (the image loader's lines) and standard error together.
std::string RunUntilReady(const std::string& root, int* status) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("UI_ROOT", root.c_str(), 1);
    dup2(out[1], 1);
    dup2(out[1], 2);
    testsupport::ExecTarget(std::string(UI_BINARY_DIR) + "/ui");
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
  // A guard against a hang, not a measurement.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  *status = -2;
  bool signalled = false;
  while (std::chrono::steady_clock::now() < end) {
    drain();
    if (!signalled && log.find("UI: Ready") != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (*status == -2) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  drain();
  close(out[0]);
  return log;
}

TEST(UiImages, BuiltinsComeFromTheOwnArchive) {
  ASSERT_TRUE(testsupport::EnterPrivateNetwork());
  testsupport::SandboxRoot box;
  ASSERT_EQ(system(("bash " + std::string(UI_SOURCE_DIR) + "/scripts/layout-sample.sh " + box.Root()).c_str()), 0);
  testsupport::BoardSim board;
  ASSERT_EQ(symlink(board.SlavePath().c_str(), box.Path("/dev/ttydispctl").c_str()), 0);
  int status = 0;
  std::string log = RunUntilReady(box.Root(), &status);
  EXPECT_EQ(status, 0) << log;
  // Slot 0 from the archive behind the executable, in language 0's sub-folder.
  EXPECT_NE(log.find("/ui/Default/menu/up.png: Done"), std::string::npos) << log;
  // The sample's placeholder artwork: a folder built-in, the background and
  // the built-in brand package.
  EXPECT_NE(log.find("/usr/zerbix/images/Default/size_s.png: Done"), std::string::npos) << log;
  EXPECT_NE(log.find("/usr/zerbix/custom/background.tga: Done"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not open package water.brand"), std::string::npos) << log;
}

}  // namespace
