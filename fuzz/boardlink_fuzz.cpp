// The frame layer and the controller logic together over one byte stream: the
// input decides how each request written is answered (a good reply with input
// payload, a wrong echo, a cut reply, junk, silence for a while, or junk that
// goes on), so the greeting, the running states and the recovery states are
// all reached. No exchange may stay open past its deadline, and the
// controller must always come back to running once the line is good again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "support/dcframe.h"
#include "support/fakeline.h"
#include "support/quietstdout.h"

using fakeline::NowMs;
using fakeline::Take;

static uint32_t vSilentUntilMs;  // no answers before this time
static uint32_t vNoiseUntilMs;   // one junk byte a tick before this time
static uint8_t vNoise;

// A whole request written: the input says how the line answers it. Once the
// input is used up every request gets a good, ready status-like reply, so the
// controller can always find its way back.
static uint16_t Write(const uint8_t* p, uint16_t n) {
  if (n < 8 || NowMs() < vSilentUntilMs) return n;
  const uint8_t cmd = p[2], seq = p[4];
  const std::string ready("\x0F\x00\x00\x00", 4);
  if (fakeline::Left() == 0) {
    fakeline::Queue(testsupport::DcFrame(cmd, seq, ready));
    return n;
  }
  const uint8_t how = Take();
  switch (how & 7) {
    case 0:
    case 1:
    case 2: {
      // A good reply; its payload from the input (a ready status word first
      // half of the time).
      std::string payload = how & 8 ? ready : std::string();
      for (uint8_t len = Take() % 80; len > 0; --len) payload += static_cast<char>(Take());
      fakeline::Queue(testsupport::DcFrame(cmd, seq, payload));
      break;
    }
    case 3:
      fakeline::Queue(
          testsupport::DcFrame(cmd, static_cast<uint8_t>(seq - 1), std::string(1, static_cast<char>(Take()))));
      break;
    case 4: {
      // Cut: the first part of a good reply, then nothing.
      std::string f = testsupport::DcFrame(cmd, seq, ready);
      fakeline::Queue(f.substr(0, Take() % f.size()));
      break;
    }
    case 5: {
      std::string junk;
      for (uint8_t k = Take() % 40; k > 0; --k) junk += static_cast<char>(Take());
      fakeline::Queue(junk);
      break;
    }
    case 6:
      vSilentUntilMs = NowMs() + 50u * Take();
      break;
    case 7:
      vNoise = Take();
      vNoiseUntilMs = NowMs() + 20u * Take();
      break;
  }
  return n;
}
static void Nothing() {}
static bool True() { return true; }

// The outcomes go on to the controller; counting them tells where one
// exchange ends and the next begins, even within one tick.
static uint32_t vOutcomes;
static void Reply(uint8_t uLen, const uint8_t* p) {
  ++vOutcomes;
  ctl::OnReply(uLen, p);
}
static void Fail() {
  ++vOutcomes;
  ctl::OnFail();
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The frame layer and the controller print their progress on standard output.
  fuzzsupport::QuietStdout(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const serialif port = {Nothing, Nothing, fakeline::Read, Write, True, True};
  static const comm::outcome outcome = {Reply, Fail};
  osutil::SetTimeSource(fakeline::Clock, fakeline::Clock);
  fakeline::Reset(data, size);
  vSilentUntilMs = vNoiseUntilMs = 0;
  comm::SetOutcome(&outcome);
  comm::Init(port);
  ctl::Init();
  const int32_t list[7] = {0, 1, -1, -1, -1, -1, -1};
  uint32_t busySinceMs = 0, goodSinceMs = 0, seen = vOutcomes = 0;
  bool wasIdle = true;
  // The input drives the line; afterwards the line stays good, and the
  // controller must be running again within a few recovery rounds.
  for (int t = 0; t < 400000; ++t) {
    const uint32_t now = NowMs();
    if (fakeline::Left() > 0 && t % 211 == 0) {
      uint8_t op = Take(), slot = op & 3;
      switch (op >> 5) {
        case 0: ctl::StartDispense(slot, list, Take(), 1.0f, 1.0f); break;
        case 1: ctl::StopSlot(slot); break;
        case 2: ctl::AbandonSlot(slot); break;
        case 3: ctl::RequestFaultProbe(); break;
        case 4: ctl::TakeGivenUpAmount(slot, nullptr); break;
        default: ctl::GetSlotState(slot); break;
      }
    }
    if (now < vNoiseUntilMs) {
      fakeline::Queue(std::string(1, static_cast<char>(vNoise)));
      vNoise = static_cast<uint8_t>(vNoise * 73 + 41);
    }
    comm::DataSM();
    ctl::Poll();
    const bool idle = comm::IsIdle();
    if (!idle && (wasIdle || vOutcomes != seen)) busySinceMs = now;
    seen = vOutcomes;
    // Every exchange ends by its deadline, whatever the line carries.
    if (!idle && now - busySinceMs > comm::EXCHANGE_DEADLINE_MS + 2) abort();
    wasIdle = idle;
    if (fakeline::Left() > 0 || now < vSilentUntilMs || now < vNoiseUntilMs) {
      goodSinceMs = now;
    } else if (ctl::IsRunning()) {
      break;
    } else if (now - goodSinceMs > 20000) {
      abort();  // a good line and still not running again
    }
    fakeline::Tick();
  }
  comm::SetOutcome(nullptr);
  osutil::SetTimeSource(nullptr, nullptr);
  return 0;
}
