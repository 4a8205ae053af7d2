// The controller logic fed arbitrary reply payloads: every request written is
// answered with a well-framed reply whose payload comes from the input, and
// input bytes also drive the slot and configuration calls.
#include <cstdint>
#include <string>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "support/dcframe.h"
#include "support/fakeline.h"
#include "support/quietstdout.h"

using fakeline::Take;

static uint16_t Write(const uint8_t* p, uint16_t n) {
  if (n < 8 || fakeline::Left() == 0) return n;
  std::string payload;
  for (uint8_t len = Take(); len > 0; --len) payload += static_cast<char>(Take());
  fakeline::Queue(testsupport::DcFrame(p[2], p[4], payload));
  return n;
}
static void Nothing() {}
static bool True() { return true; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The frame layer prints its progress on standard output.
  fuzzsupport::QuietStdout(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const serialif port = {Nothing, Nothing, fakeline::Read, Write, True, True};
  osutil::SetTimeSource(fakeline::Clock, fakeline::Clock);
  fakeline::Reset(data, size);
  comm::Init(port);
  ctl::Init();
  const int32_t list[7] = {0, 1, -1, -1, -1, -1, -1};
  for (int t = 0; t < 200000 && fakeline::Left() > 0; ++t) {
    if (t % 97 == 0) {
      uint8_t op = Take(), slot = op & 3;
      switch (op >> 4) {
        case 0: ctl::StartDispense(slot, list, Take(), 1.0f, 1.0f); break;
        case 1: ctl::StopSlot(slot); break;
        case 2: ctl::StartMonitor(slot, Take(), (slot + 1) & 3, Take(), 1, Take() % 6, 1, 2, 3, 4, 5); break;
        case 3: ctl::StartCalDispense(slot, Take(), Take(), 6.0f, 0.0f); break;
        case 4: ctl::RequestFaultProbe(); break;
        case 5: {
          ctlmodule m = {static_cast<MODTYPE>(Take() % 6), Take(), Take(), {1.0f, 2.0f, 3.0f}, 0};
          ctl::SetModule(Take() & 63, m);
          break;
        }
        default: ctl::GetSlotState(slot); break;
      }
    }
    comm::DataSM();
    ctl::Poll();
    fakeline::Tick();
  }
  osutil::SetTimeSource(nullptr, nullptr);
  return 0;
}
