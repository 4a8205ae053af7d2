#include "linux/assertion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "linux/version.h"
#include "support/capture.h"

namespace {

// Runs fn in a child whose standard error goes to a pipe; returns the exit
// status and what the child wrote. A child forked from a process that runs
// threads can, rarely, hang in the runtime's own locks before fn runs (seen
// under the sanitizers); such a child is ended by its alarm and run again.
std::pair<int, std::string> RunChildOnce(void (*fn)(), bool* hung) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    dup2(p[1], 2);
    close(p[0]);
    testsupport::OpenTestLog();
    fn();
    _exit(0);
  }
  close(p[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM && out.empty();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::pair<int, std::string> RunChild(void (*fn)()) {
  bool hung = false;
  std::pair<int, std::string> r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = RunChildOnce(fn, &hung);
    if (!hung) break;
  }
  return r;
}

TEST(Assertion, FailLogsAndExits255) {
  auto r = RunChild([] { UI_ASSERT(1 + 1 == 3, "gfx/rectrgn"); });
  EXPECT_EQ(r.first, 255);
  EXPECT_NE(r.second.find("gfx/rectrgn:"), std::string::npos) << r.second;
  EXPECT_NE(r.second.find(" Assertion failure 1 + 1 == 3\n"), std::string::npos) << r.second;
  auto direct = RunChild([] { assertion::Fail("uExp<19", "price", 77); });
  EXPECT_NE(direct.second.find("price:77 Assertion failure uExp<19\n"), std::string::npos) << direct.second;
}

TEST(Assertion, FailFromAnotherThreadEndsTheProcess) {
  auto r = RunChild([] {
    std::thread([] { assertion::Fail("iIdx>=0", "linux/gpio", 5); }).join();
  });
  EXPECT_EQ(r.first, 255);
  EXPECT_NE(r.second.find("linux/gpio:5 Assertion failure iIdx>=0"), std::string::npos);
}

TEST(Version, Is1_39_173) {
  EXPECT_EQ(version::GetMajor(), 1u);
  EXPECT_EQ(version::GetMinor(), 39u);
  EXPECT_EQ(version::GetBuild(), 173u);
  EXPECT_STREQ(version::GetName(), "???");
}

}  // namespace
