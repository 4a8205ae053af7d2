// The idle main loop: the cost of one pass (the tick and the watchdog rule)
// with the sample dispenser set up and the boards silent, the same with the
// whole program set up as it runs and every peer present and answering, and
// the wake-up of the loop's select by a byte arriving on the serial pty.
// Baselines from the same run: an empty select with a zero time-out, and the
// same byte through a pipe. One evaluation of the screen-saver schedule is
// timed against the idle pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "base/syscfgsystem.h"
#include "baseline.h"
#include "cfgload.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "dloglink.h"
#include "images.h"
#include "linux/app.h"
#include "linux/linuxgfx.h"
#include "linux/linuxserial.h"
#include "linux/mainloop.h"
#include "ssman.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/peerproc.h"
#include "support/pty.h"
#include "support/sandbox.h"
#include "sysman/requests.h"
#include "sysman/sysmanlink.h"
#include "texttable.h"
#include "videolink.h"
#include "wholeprogram.h"

namespace {

void SelectNow(int fd) {
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(fd, &rd);
  struct timeval tv = {0, 0};
  select(fd + 1, &rd, nullptr, nullptr, &tv);
}

void BM_EmptySelectBaseline(benchmark::State& state) {
  int p[2];
  if (pipe(p) != 0) abort();
  for (auto _ : state) SelectNow(p[0]);
  close(p[0]);
  close(p[1]);
}
BENCHMARK(BM_EmptySelectBaseline);

struct idlesetup {
  testsupport::SandboxRoot box;
  testsupport::PtyPair pty;
  idlesetup() {
    std::string cmd = std::string("bash ") + UI_SOURCE_DIR + "/scripts/layout-sample.sh " + box.Root() + " >/dev/null";
    if (system(cmd.c_str()) != 0) abort();
    if (symlink(pty.SlavePath().c_str(), box.Path("/dev/ttydispctl").c_str()) != 0) abort();
    syscfgsystem::Load();
    if (!linuxserial::Open(linuxserial::BAUD_115200, "/dev/ttydispctl", 0)) abort();
    serialif port;
    linuxserial::GetInterface(0, &port);
    comm::Init(port);
    ctl::Init();
    vTextTable.SetBuiltin(vTextLanguages);
    images::Init();
    cfgload::Load();
  }
};

idlesetup& Idle() {
  static idlesetup setup;
  return setup;
}

void IdlePass() {
  app::Tick();
  mainloop::FeedWatchdog();
  Idle().pty.ReadMaster(0);  // the controller's greetings are dropped: the boards stay silent
}

void BM_IdlePass(benchmark::State& state) {
  Idle();
  for (auto _ : state) IdlePass();
  state.counters["passes_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdlePass);

// One evaluation of the screen-saver schedule over the sample's playlists
// with the "time" feature known (it runs on every tick while the slot it
// chose excludes now); "ratio" is its median over the median idle pass,
// timed in turns.
void BM_ScheduleEvaluation(benchmark::State& state) {
  Idle();
  testsupport::StdoutCapture quiet;  // the "SSMan:" lines
  ssman::Init();
  ssman::LoadPlaylists();
  syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01000000, L"time");
  ssman::Poll();
  if (ssman::GetPlaylistCount() == 0) {
    state.SkipWithError("the sample has no playlists");
    return;
  }
  for (auto _ : state) ssman::Schedule();
  const benchbase::turns t = benchbase::InTurns([] { ssman::Schedule(); }, IdlePass, 10001);
  state.counters["ratio"] = t.work / t.baseline;
}
BENCHMARK(BM_ScheduleEvaluation);

// The whole program as it runs: the set-up of the process entry and of the
// application run, with two boards on the serial line greeting and answering
// the heartbeat and the system-manager, video-player and data-log peers
// connected. The passes run where the application run would start its loop:
// the quit flag is set first, so the loop ends at once, and the passes run at
// the first tear-down, while everything is still set up.
benchmark::State* vPeersState = nullptr;

bool PeersAnswering() {
  return sysmanlink::IsConnected() && videolink::IsConnected() && dloglink::IsConnected() && ctl::IsRunning();
}

bool MeasureAtFirstTearDown(const char*, bool setup) {
  if (setup || !vPeersState) return true;
  benchmark::State& state = *vPeersState;
  vPeersState = nullptr;
  for (int i = 0; i < 20 && !PeersAnswering(); ++i) wholeprogram::Passes(1000);
  if (!PeersAnswering()) {
    state.SkipWithError("the peers did not answer");
    return true;
  }
  wholeprogram::Passes(2000);  // the start-up exchanges settle
  for (auto _ : state) {
    app::Tick();
    mainloop::FeedWatchdog();
  }
  if (!PeersAnswering()) state.SkipWithError("a peer went away during the passes");
  state.counters["passes_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  return true;
}

void BM_IdlePassPeersAnswering(benchmark::State& state) {
  vPeersState = &state;
  wholeprogram::Run(state, {"--boards", "2"}, MeasureAtFirstTearDown);
}
// One set-up per run: a fixed count of passes (a few seconds of them).
BENCHMARK(BM_IdlePassPeersAnswering)->Iterations(400000);

void Wakeup(benchmark::State& state, int writeFd, int readFd) {
  char c = 'x';
  for (auto _ : state) {
    if (write(writeFd, &c, 1) != 1) abort();
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(readFd, &rd);
    struct timeval tv = {0, 1000};
    select(readFd + 1, &rd, nullptr, nullptr, &tv);
    if (read(readFd, &c, 1) != 1) state.SkipWithError("byte did not arrive within the pass");
  }
}

void BM_PipeWakeupBaseline(benchmark::State& state) {
  int p[2];
  if (pipe(p) != 0) abort();
  Wakeup(state, p[1], p[0]);
  close(p[0]);
  close(p[1]);
}
BENCHMARK(BM_PipeWakeupBaseline);

void BM_PtyWakeup(benchmark::State& state) {
  testsupport::PtyPair pty;
  int slave = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (slave < 0) abort();
  struct termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  Wakeup(state, pty.Master(), slave);
  close(slave);
}
BENCHMARK(BM_PtyWakeup);

}  // namespace
