// Latency of a pour on the serial line, in milliseconds of the program clock
// (main-loop ticks): from pour::StartBrandPour to the start-dispense frame
// written on the pty, and from pour::Release to the stop frame, median and
// worst over many pours against the simulated board. The baseline, measured
// in the same run, is the controller's status heartbeat: the interval between
// two status frames while nothing pours.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/osutil.h"
#include "cfgsetting.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "pour.h"
#include "so.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sampletower.h"

namespace {

constexpr uint8_t kCmdStatus = 2;
constexpr uint8_t kCmdDispense = 5;
constexpr uint8_t kCmdStop = 6;

serialif vPort;
bool vWrote = false;
// Program time of the last frame written per command.
uint32_t vLastWrite[256];
uint32_t vWrites[256];

uint16_t NotedWrite(const uint8_t* p, uint16_t n) {
  uint16_t w = vPort.Write(p, n);
  if (w >= 3 && p[0] == 0xB1 && p[1] == 0xFB) {
    vLastWrite[p[2]] = osutil::GetTickMs();
    ++vWrites[p[2]];
  }
  if (w) vWrote = true;
  return w;
}

// One main-loop tick of the pour and the controller link; after a frame went
// out the board gets real time to answer before the clock moves on.
void Tick(testsupport::FakeClock& clock) {
  so::Poll();
  pour::Poll();
  comm::DataSM();
  ctl::Poll();
  clock.Advance(1);
  if (vWrote) {
    vWrote = false;
    struct pollfd p = {linuxserial::GetFd(), POLLIN, 0};
    poll(&p, 1, 200);
  }
}

template <typename F> bool TickUntil(testsupport::FakeClock& clock, F cond, uint32_t maxMs) {
  for (uint32_t i = 0; i < maxMs && !cond(); ++i) Tick(clock);
  return cond();
}

double Median(std::vector<uint32_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void BM_PourFrameLatency(benchmark::State& state) {
  testsupport::StdoutCapture quiet;
  testsupport::FakeClock clock;
  testsupport::SampleTower tower;
  testsupport::BoardSim board;
  std::string slave = board.SlavePath();
  tower.Box().MakeDir(slave.substr(0, slave.rfind('/')));
  if (symlink(slave.c_str(), tower.Box().Path(slave).c_str()) != 0 ||
      !linuxserial::Open(linuxserial::BAUD_115200, slave.c_str(), 0)) {
    state.SkipWithError("serial");
    return;
  }
  linuxserial::GetInterface(0, &vPort);
  serialif noted = vPort;
  noted.Write = NotedWrite;
  comm::Init(noted);
  ctl::Init();
  vCfgSetting.LoadValves();
  so::Init();
  pour::Reset();
  if (!TickUntil(clock, [] { return ctl::IsRunning(); }, 20000)) {
    state.SkipWithError("the board never ran");
    return;
  }
  for (int i = 0; i < 3000; ++i) Tick(clock);  // the upload is over

  // Baseline: the heartbeat while idle.
  std::vector<uint32_t> heartbeat;
  for (int i = 0; i < 20; ++i) {
    uint32_t n = vWrites[kCmdStatus], before = vLastWrite[kCmdStatus];
    TickUntil(clock, [&] { return vWrites[kCmdStatus] > n; }, 1000);
    if (i) heartbeat.push_back(vLastWrite[kCmdStatus] - before);
  }

  std::vector<uint32_t> toStart, toStop;
  for (auto _ : state) {
    uint32_t starts = vWrites[kCmdDispense], stops = vWrites[kCmdStop];
    uint32_t t0 = osutil::GetTickMs();
    if (!pour::StartBrandPour(0, 0, nullptr, 0, false, 0)) {
      state.SkipWithError("pour refused");
      break;
    }
    TickUntil(clock, [&] { return vWrites[kCmdDispense] > starts; }, 2000);
    toStart.push_back(vLastWrite[kCmdDispense] - t0);
    TickUntil(clock, [] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 2000);
    // Release at a varying point of the heartbeat.
    for (uint32_t i = 0; i < 150 + toStart.size() * 7 % 100; ++i) Tick(clock);
    uint32_t t1 = osutil::GetTickMs();
    pour::Release();
    TickUntil(clock, [&] { return vWrites[kCmdStop] > stops; }, 2000);
    toStop.push_back(vLastWrite[kCmdStop] - t1);
    TickUntil(clock, [] { return pour::IsIdle(); }, 5000);
  }
  double beat = Median(heartbeat);
  state.counters["start_median_ms"] = Median(toStart);
  state.counters["start_worst_ms"] = toStart.empty() ? 0 : *std::max_element(toStart.begin(), toStart.end());
  state.counters["stop_median_ms"] = Median(toStop);
  state.counters["stop_worst_ms"] = toStop.empty() ? 0 : *std::max_element(toStop.begin(), toStop.end());
  state.counters["heartbeat_ms"] = beat;
  state.counters["start_median_to_heartbeat"] = beat ? Median(toStart) / beat : 0;
  state.counters["stop_median_to_heartbeat"] = beat ? Median(toStop) / beat : 0;
  linuxserial::Shutdown();
}
BENCHMARK(BM_PourFrameLatency)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
