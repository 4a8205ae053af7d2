// The whole program as it runs, for the benchmarks that measure it in one
// process: the sample dispenser laid out under a sandbox root, the simulated
// board on the serial line, the system-manager, video-player and data-log
// peers connected, the process entry's set-up, then the application run with
// a step hook (the benchmarks measure inside it, while everything is set up).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/select.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "dloglink.h"
#include "linux/app.h"
#include "linux/linuxgfx.h"
#include "linux/linuxserial.h"
#include "linux/mainloop.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/peerproc.h"
#include "support/sandbox.h"
#include "sysman/requests.h"
#include "sysman/sysmanlink.h"

namespace wholeprogram {

// One main-loop pass and its wait, as the loop runs them: up to 1 ms, cut
// short by bytes on the serial line.
inline void Pass() {
  app::Tick();
  mainloop::FeedWatchdog();
  fd_set rd;
  FD_ZERO(&rd);
  int fd = linuxserial::GetFd();
  FD_SET(fd, &rd);
  struct timeval tv = {0, 1000};
  select(fd + 1, &rd, nullptr, nullptr, &tv);
}

// Passes until cond holds (true) or maxPasses passed (false).
template <typename F>
bool PassUntil(F cond, int maxPasses) {
  for (int i = 0; i < maxPasses && !cond(); ++i) Pass();
  return cond();
}

inline void Passes(int count) {
  PassUntil([] { return false; }, count);
}

// Runs the program with the board started with boardOptions and hook as the
// step hook; the benchmark is skipped with an error when a part cannot start.
inline void Run(benchmark::State& state, const std::vector<std::string>& boardOptions, app::stephook hook) {
  if (!testsupport::EnterPrivateNetwork()) {
    state.SkipWithError("needs a network namespace of its own (root)");
    return;
  }
  testsupport::SandboxRoot box;
  std::string cmd = std::string("bash ") + UI_SOURCE_DIR + "/scripts/layout-sample.sh " + box.Root() + " >/dev/null";
  if (system(cmd.c_str()) != 0) abort();
  testsupport::BoardSim board(boardOptions);
  if (symlink(board.SlavePath().c_str(), box.Path("/dev/ttydispctl").c_str()) != 0) abort();
  testsupport::PeerProcess sysmanPeer(testsupport::SimProgram("sysmanpeer"), "serve\n", {"--quiet"});
  testsupport::PeerProcess videoPeer(testsupport::SimProgram("videopeer"), "serve\n", {"--quiet"});
  testsupport::PeerProcess dlogPeer(testsupport::SimProgram("dlogpeer"), "", {"--quiet"});
  if (!sysmanPeer.IsReady() || !videoPeer.IsReady() || !dlogPeer.IsReady()) {
    state.SkipWithError("a peer did not start");
    return;
  }
  testsupport::StdoutCapture quiet;  // the program's progress lines stay out of the table
  sysmanlink::Init();
  sysman::InitRequests();
  syscfgsystem::Load();
  dloglink::Init();
  mainloop::SetWatchdog(-1);
  if (!vScreen.Open()) abort();
  mainloop::OnQuitSignal(SIGTERM);
  app::SetStepHook(hook);
  app::Run("/dev/ttydispctl");
  app::SetStepHook(nullptr);
  dloglink::Close();
  vScreen.Close();
  sysman::ShutdownRequests();
  sysmanlink::Close();
  syscfgsystem::Unload();
}

}  // namespace wholeprogram
