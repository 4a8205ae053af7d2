// The idle main loop: the cost of one pass (the tick and the watchdog rule)
// with the sample dispenser set up and the boards silent, and the wake-up of
// the loop's select by a byte arriving on the serial pty. Baselines from the
// same run: an empty select with a zero time-out, and the same byte through a
// pipe.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/syscfgsystem.h"
#include "cfgload.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "linux/app.h"
#include "linux/linuxserial.h"
#include "linux/mainloop.h"
#include "support/pty.h"
#include "support/sandbox.h"
#include "texttable.h"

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

void BM_IdlePass(benchmark::State& state) {
  static idlesetup setup;
  for (auto _ : state) {
    app::Tick();
    mainloop::FeedWatchdog();
    setup.pty.ReadMaster(0);  // the controller's greetings are dropped: the boards stay silent
  }
  state.counters["passes_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdlePass);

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
