// Per-tick cost of the controller link (comm::DataSM plus ctl::Poll) while an
// in-memory board answers every request at once. The baseline, measured in the
// same run, is a copy of one receive ring's worth of bytes (264).
#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <string>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "support/dcframe.h"

namespace {

// Runs the link against a fake serial port on simulated time, while steady_clock measures the real
// cost. A request the link sends arrives in Write, which has Answer append a reply frame to vRx,
// and Read hands those bytes out on later calls. The clock is vUs, which moves only when the loops
// in BM_LinkTick add 1 ms per tick, however long a tick really takes.
uint64_t vUs = 0;
void Clock(struct timeval* tv) {
  tv->tv_sec = static_cast<time_t>(vUs / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(vUs % 1000000);
}

std::string vRx;
size_t vRxPos = 0;

void Answer(uint8_t cmd, uint8_t seq) {
  std::string payload;
  // The explicit length keeps the zero bytes; without it the string would end after 0x0F.
  if (cmd == 2) payload = std::string("\x0F\x00\x00\x00", 4);  // ready, accepting everything
  if (cmd == 3 || cmd == 4) payload = std::string(1, '\0');
  if (cmd == 16) payload = std::string(13, '\0');
  if (cmd == 17) payload = std::string(64, '\0');
  std::string f = testsupport::DcFrame(cmd, seq, payload);
  // Storage is reset only once every byte has been read, so an unread reply is never dropped.
  if (vRxPos == vRx.size()) {
    vRx.clear();
    vRxPos = 0;
  }
  vRx += f;
}

// Never waits: returns fewer than n bytes when vRx runs short, and 0 when it is empty.
uint16_t Read(uint8_t* p, uint16_t n) {
  uint16_t i = 0;
  while (i < n && vRxPos < vRx.size()) p[i++] = static_cast<uint8_t>(vRx[vRxPos++]);
  return i;
}
uint16_t Write(const uint8_t* p, uint16_t n) {
  // A request must arrive whole in one call; anything else is accepted without a reply.
  if (n >= 8 && p[0] == 0xB1 && p[1] == 0xFB) Answer(p[2], p[4]);
  return n;
}
void Nothing() {}
bool True() { return true; }

double BaselineNsPerCopy() {
  char src[264], dst[264];
  memset(src, 0x5A, sizeof src);
  const int n = 1000000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    memcpy(dst, src, sizeof dst);
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

void BM_CopyRingBaseline(benchmark::State& state) {
  char src[264], dst[264];
  memset(src, 0x5A, sizeof src);
  for (auto _ : state) {
    memcpy(dst, src, sizeof dst);
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyRingBaseline);

void BM_LinkTick(benchmark::State& state) {
  static const serialif port = {Nothing, Nothing, Read, Write, True, True};
  osutil::SetTimeSource(Clock, Clock);
  vRx.clear();
  vRxPos = 0;
  comm::Init(port);
  ctl::Init();
  // Greeting and upload first, so the loop measures the running heartbeat.
  for (int i = 0; i < 20000 || !ctl::IsRunning(); ++i) {
    // At least 20,000 ticks, 20 s on vUs, then on until ctl reports running.
    comm::DataSM();
    ctl::Poll();
    vUs += 1000;
  }
  double base = BaselineNsPerCopy();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    comm::DataSM();
    ctl::Poll();
    vUs += 1000;
  }
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
              static_cast<double>(state.iterations());
  state.counters["ratio_to_copy"] = ns / base;
  state.counters["running"] = ctl::IsRunning() ? 1 : 0;
  osutil::SetTimeSource(nullptr, nullptr);
}
BENCHMARK(BM_LinkTick);

}  // namespace
