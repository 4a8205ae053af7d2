// The receive path of the frame layer fed arbitrary bytes: each exchange must
// end in exactly one outcome, whatever arrives.
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "linux/linuxserial.h"
#include "support/quietstdout.h"

static uint64_t vUs;
static const uint8_t* vpData;
static size_t vLeft, vChunk;
static int vOutcomes;

static void Clock(struct timeval* tv) {
  tv->tv_sec = static_cast<time_t>(vUs / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(vUs % 1000000);
}
static uint16_t Read(uint8_t* p, uint16_t n) {
  uint16_t i = 0;
  for (; i < n && vChunk > 0 && vLeft > 0; ++i, --vChunk, --vLeft) p[i] = *vpData++;
  return i;
}
static uint16_t Write(const uint8_t*, uint16_t n) { return n; }
static void Nothing() {}
static bool True() { return true; }
static void Reply(uint8_t, const uint8_t*) { ++vOutcomes; }
static void Fail() { ++vOutcomes; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The frame layer prints its progress on standard output.
  fuzzsupport::QuietStdout(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const serialif port = {Nothing, Nothing, Read, Write, True, True};
  static const comm::outcome outcome = {Reply, Fail};
  osutil::SetTimeSource(Clock, Clock);
  comm::SetOutcome(&outcome);
  vUs = 0;
  vpData = data;
  vLeft = size;
  comm::Init(port);
  while (vLeft > 0) {
    // Each chunk: a command byte, a count of bytes that arrive per tick, then the bytes.
    uint8_t cmd = *vpData++;
    --vLeft;
    size_t perTick = vLeft > 0 ? (*vpData++ % 64) : 0;
    if (vLeft > 0) --vLeft;
    vOutcomes = 0;
    comm::Send(cmd, 0, nullptr);
    for (int t = 0; t < 3000 && !comm::IsIdle(); ++t) {
      vChunk = perTick;
      comm::DataSM();
      vUs += 1000;
    }
    if (vOutcomes != 1 || !comm::IsIdle()) abort();
  }
  comm::SetOutcome(nullptr);
  return 0;
}
