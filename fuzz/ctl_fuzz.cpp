// The controller logic fed arbitrary reply payloads: every request written is
// answered with a well-framed reply whose payload comes from the input, and
// input bytes also drive the slot and configuration calls.
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "support/quietstdout.h"

static uint64_t vUs;
static const uint8_t* vpData;
static size_t vLeft;
static std::string vRx;
static size_t vRxPos;

static uint8_t Take() {
  if (vLeft == 0) return 0;
  --vLeft;
  return *vpData++;
}
static void Clock(struct timeval* tv) {
  tv->tv_sec = static_cast<time_t>(vUs / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(vUs % 1000000);
}
static uint16_t Read(uint8_t* p, uint16_t n) {
  uint16_t i = 0;
  while (i < n && vRxPos < vRx.size()) p[i++] = static_cast<uint8_t>(vRx[vRxPos++]);
  return i;
}
static uint16_t Write(const uint8_t* p, uint16_t n) {
  if (n < 8 || vLeft == 0) return n;
  uint8_t len = Take();
  std::string f = "\xB1\xFB";
  f += static_cast<char>(p[2]);
  f += static_cast<char>(len);
  f += static_cast<char>(p[4]);
  f += static_cast<char>(0xB1 + 0xFB + p[2] + len + p[4]);
  for (uint8_t i = 0; i < len; ++i) f += static_cast<char>(Take());
  uint16_t c = comm::Crc(reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
  f += static_cast<char>(c & 0xFF);
  f += static_cast<char>(c >> 8);
  vRx.erase(0, vRxPos);
  vRxPos = 0;
  vRx += f;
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
  static const serialif port = {Nothing, Nothing, Read, Write, True, True};
  osutil::SetTimeSource(Clock, Clock);
  vUs = 0;
  vpData = data;
  vLeft = size;
  vRx.clear();
  vRxPos = 0;
  comm::Init(port);
  ctl::Init();
  const int32_t list[7] = {0, 1, -1, -1, -1, -1, -1};
  for (int t = 0; t < 200000 && vLeft > 0; ++t) {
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
    vUs += 1000;
  }
  osutil::SetTimeSource(nullptr, nullptr);
  return 0;
}
