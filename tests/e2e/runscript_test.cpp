// The README's run command, started as a user starts it in the background:
// it stops on a signal sent to its own pid, with the program shutting down
// cleanly and nothing of the run left, and it keeps its sandbox between
// runs unless told to lay it out afresh.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hostrun.h"
#include "support/peerproc.h"
#include "support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;

// One start of scripts/run.sh on the programs of this build, in a process
// group of its own, its output into a file.
class RunScript {
 public:
  RunScript(const std::string& sandbox, const std::string& out, const std::vector<std::string>& extra) : m_out(out) {
    std::vector<std::string> args = {"bash",      testsupport::SourceDir() + "/scripts/run.sh",
                                      "--no-view", "--sandbox",
                                      sandbox,     "--build-dir",
                                      UI_BINARY_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = fork();
    if (m_pid == 0) {
      setpgid(0, 0);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execvp("bash", argv.data());
      _exit(127);
    }
    setpgid(m_pid, m_pid);
  }
  ~RunScript() {
    if (m_pid > 0 && m_status == kRunning) {
      kill(-m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  std::string Output() const { return ReadWholeFile(m_out); }
  bool WaitForOutput(const std::string& text, int timeoutMs = 60000) const {
    return testsupport::WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeoutMs);
  }
  // Sends sig to the script alone and waits for its exit status (-2 when
  // it still runs after the time-out).
  int Stop(int sig) {
    kill(m_pid, sig);
    int status = 0;
    if (!testsupport::WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 60000)) return -2;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }
  // Whether any process of the run is still there (the script's process
  // group; the run starts nothing outside it).
  bool AnyLeft() const { return kill(-m_pid, 0) == 0 || errno != ESRCH; }

 private:
  static constexpr int kRunning = 1000;
  std::string m_out;
  pid_t m_pid = -1;
  int m_status = kRunning;
};

TEST(RunScript, StopsOnASignalToItsPidAndKeepsItsSandbox) {
#ifdef UI_TARGET_EMULATOR
  GTEST_SKIP() << "the script starts the build's programs directly";
#endif
  ASSERT_TRUE(testsupport::EnterPrivateNetwork());
  testsupport::SandboxRoot dir;
  const std::string box = dir.Root() + "/box", kept = box + "/var/zerbix/kept-by-the-tower.txt";
  struct start {
    std::vector<std::string> options;
    int signal;
    bool keptThere;  // the file left by the first run is found
  } starts[] = {{{}, SIGTERM, false}, {{}, SIGINT, true}, {{"--fresh"}, SIGTERM, false}};
  int n = 0;
  for (const start& s : starts) {
    SCOPED_TRACE("start " + std::to_string(++n));
    RunScript run(box, dir.Root() + "/run" + std::to_string(n) + ".out", s.options);
    ASSERT_TRUE(run.WaitForOutput("UI: Ready\n")) << run.Output();
    EXPECT_EQ(access(kept.c_str(), F_OK) == 0, s.keptThere) << run.Output();
    if (n == 1) dir.WriteFile("/box/var/zerbix/kept-by-the-tower.txt", "saved\n");
    EXPECT_EQ(run.Stop(s.signal), 0) << run.Output();
    EXPECT_NE(run.Output().find("UI: Clean shutdown"), std::string::npos) << run.Output();
    EXPECT_FALSE(run.AnyLeft());
  }
}

}  // namespace
