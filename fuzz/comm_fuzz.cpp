// The receive path of the frame layer fed arbitrary bytes: each exchange must
// end in exactly one outcome, whatever arrives, and by its deadline.
#include <cstdint>
#include <cstdlib>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "linux/linuxserial.h"
#include "support/fakeline.h"
#include "support/quietstdout.h"

static size_t vChunk;
static int vOutcomes;

// The input itself arrives, at most vChunk bytes a tick.
static uint16_t Read(uint8_t* p, uint16_t n) {
  uint16_t i = 0;
  for (; i < n && vChunk > 0 && fakeline::Left() > 0; ++i, --vChunk) p[i] = fakeline::Take();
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
  osutil::SetTimeSource(fakeline::Clock, fakeline::Clock);
  comm::SetOutcome(&outcome);
  fakeline::Reset(data, size);
  comm::Init(port);
  while (fakeline::Left() > 0) {
    // Each chunk: a command byte, a count of bytes that arrive per tick, then the bytes.
    uint8_t cmd = fakeline::Take();
    size_t perTick = fakeline::Take() % 64;
    vOutcomes = 0;
    comm::Send(cmd, 0, nullptr);
    for (int t = 0; t < 3000 && !comm::IsIdle(); ++t) {
      vChunk = perTick;
      comm::DataSM();
      fakeline::Tick();
    }
    if (vOutcomes != 1 || !comm::IsIdle()) abort();
  }
  comm::SetOutcome(nullptr);
  osutil::SetTimeSource(nullptr, nullptr);
  return 0;
}
