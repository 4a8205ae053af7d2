/*
 * Keeps the dispense-controller boards greeted, configured and polled, and carries dispenses,
 * monitors and stops to them slot by slot. The calls that give orders change marks and slot fields
 * in v and send nothing; Poll turns these into requests, one at a time, and reads each outcome in
 * the state it moved to when sending. States 0 to 6 greet the boards, 10 to 29 run, and 50 to 63
 * recover a failed link. While running, a status reply goes through UpdateStatus, which moves the
 * slots on, then through the flow samples and callbacks, and Dispatch picks the next request.
 * RunReset drops what was learned from the boards and marks the configuration to be sent again.
 */
#include "dispctllib/ctl.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "base/osutil.h"
#include "dispctllib/comm.h"
#include "linux/assertion.h"

namespace {

// Commands on the wire.
enum : uint8_t {
  CMD_HELLO = 0,
  CMD_STATUS = 2,
  CMD_DELAYS = 3,
  CMD_MODULE = 4,
  CMD_DISPENSE = 5,
  CMD_STOP = 6,
  CMD_AMOUNT = 7,
  CMD_CALDISPENSE = 8,
  CMD_SLOTPARAMS = 9,
  CMD_MONITOR = 10,
  CMD_BOARDINFO = 16,
  CMD_FAULTTABLE = 17,
  CMD_RESETFAULTS = 18,
  CMD_PROBEFAULTS = 19,
  CMD_GREETED = 20,
  CMD_SYSINFO = 21,
};

// Status word bits.
constexpr uint32_t ST_READY = 0x1;
constexpr uint32_t ST_ACCEPT_DELAYS = 0x2;
constexpr uint32_t ST_ACCEPT_MODULES = 0x4;
constexpr uint32_t ST_ACCEPT_DISPENSE = 0x8;
constexpr uint32_t ST_BUSY_SHIFT = 4;
constexpr uint32_t ST_BUSY_ALL = 0xF0;
constexpr uint32_t ST_PROBING = 0x100;
constexpr uint32_t ST_FAULTS_CHANGED = 0x200;
constexpr uint32_t ST_FAULT_A = 0x400;
constexpr uint32_t ST_FAULT_B = 0x800;
constexpr uint32_t ST_WRONG_BOARD = 0x2000;
constexpr uint32_t ST_METER_SHIFT = 20;

constexpr uint32_t CAP1_SAMPLE_IN_STATUS = 0x2;

enum : uint8_t { REPLY_NONE = 0, REPLY_OK = 1, REPLY_FAIL = 2 };

enum : uint8_t { KIND_NONE = 0, KIND_DISPENSE = 1, KIND_CAL = 2, KIND_MONITOR = 3, KIND_WRAPPED = 4 };

constexpr uint32_t POLL_MS = 100;
constexpr uint32_t SAMPLE_MS = 1000;
constexpr uint32_t RECOVER_MS = 1000;
constexpr uint32_t MAX_INFO = 32;
// Amount replies too short to hold an amount that are asked for again before
// the slot is left without one.
constexpr uint8_t AMOUNT_TRIES = 3;

// One dispense slot. uKind names a start that still has to be accepted, while nState is what
// callers are told: an accepted start leaves uKind at KIND_NONE and nState at SLOT_RUNNING. A stop
// waits for uKind to be KIND_NONE.
struct slot {
  uint8_t uKind;
  int32_t nState;
  // For a dispense, the module per position, negative where there is none. A calibration uses
  // entry 0 alone. A monitor keeps its module in entry 0, the gate kind and count packed in entry
  // 1 and the gate bytes from entry 2 on.
  int32_t aiMod[CTL_MODLIST_LEN];
  uint32_t uFlags;
  float fAmount, fValue2, fRate;
  float fMeasured;
  // bLive copies the meter values of the status into fMeasured, bCheck asks for the final amount,
  // bStop asks for a stop, and bSampling compares meter readings to find out whether liquid flows.
  bool bLive, bCheck, bStop, bSampling, bNoFlow;
  bool bForeign;  // busy on the boards with nothing here behind it; its stop is due
  bool bSent;      // the pending start went out at least once
  bool bIdleAtSend;  // and the boards showed the slot idle when it first did
  bool bBusyAnswer;  // answered busy after that: the next status tells whether it runs
  bool bNoAmount;  // the last dispense ended without a readable amount
  uint8_t uAmountTries;
  int32_t nGivenUp;  // GIVENUP_*: a given-up dispense whose final amount is awaited
  float fGivenUpAmount;
  // Bit w means that the monitor in slot w is to start before this slot's dispense and to be
  // stopped when the dispense ends or fails.
  uint8_t uWrapMask;
  float fThreshold, fLastMeter;
  uint32_t uSampleMs;
  uint32_t auParam[CTL_MODLIST_LEN];
  uint8_t uParamValid;
  bool bParamPending;
  uint8_t uCbMask;
  void* pCbContext;
  ctl::slotcallback pfnCb;
};

struct controller {
  uint16_t uState;
  uint32_t uRequestMs, uPollMs;
  uint8_t uIndex;      // board, slot or module of the outstanding request
  uint8_t uOuterSlot;  // the dispense a wrapped monitor is started for
  uint8_t uReplyStatus;
  uint8_t uReplyLen;
  uint8_t auReply[255];
  // The previous word is kept so that UpdateStatus can see a busy bit fall.
  uint32_t uStatus, uPrevStatus;
  uint32_t uCap1, uCap2;
  uint8_t uSysByte;
  uint8_t uInfoLen;
  uint8_t auInfo[MAX_INFO];
  ctlboard aBoards[CTL_NUM_BOARDS];
  uint16_t uBoardPresent, uBoardConflicted;
  uint8_t auOpen[CTL_NUM_OUTPUTS / 8], auShort[CTL_NUM_OUTPUTS / 8];
  ctlmodule aModules[CTL_NUM_MODULES];
  // Bit m marks module m as not yet taken by the boards in its present form.
  uint64_t uModulesToSend;
  uint16_t auDelays[CTL_NUM_DELAYS];
  bool bDelaysToSend;
  slot aSlots[CTL_NUM_SLOTS];
  // Slots that changed since the last RunCallbacks, one bit each.
  uint8_t uNotify;
  uint8_t uMetersInReply;  // slots whose meter value the last running status carried
  bool bResetSeen, bReadFaults, bResetFaults, bProbe, bResetRequested;
  uint32_t uResets;  // board restarts seen while running
};
controller v;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float LeFloat(const uint8_t* p) {
  uint32_t u = Le32(p);
  float f;
  memcpy(&f, &u, 4);
  return f;
}
void PutLe32(uint8_t* p, uint32_t u) {
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
void PutFloat(uint8_t* p, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  PutLe32(p, u);
}

void Send(uint8_t uCmd, uint8_t uLen = 0, const uint8_t* p = nullptr) { comm::Send(uCmd, uLen, p); }
// Keeps the index in v.uIndex, because the state that reads the reply has no other way to tell
// which slot or board it belongs to.
void SendWithIndex(uint8_t uCmd, uint8_t uIndex) {
  v.uIndex = uIndex;
  Send(uCmd, 1, &uIndex);
}
void SendStatus() { Send(CMD_STATUS); }

bool Replied() { return v.uReplyStatus == REPLY_OK; }
bool Failed() { return v.uReplyStatus == REPLY_FAIL; }
uint8_t Mask(uint32_t s) { return static_cast<uint8_t>(1u << s); }
void Notify(uint32_t s) { v.uNotify = static_cast<uint8_t>(v.uNotify | Mask(s)); }
bool IsBusy(uint32_t s) { return (v.uStatus & (1u << (ST_BUSY_SHIFT + s))) != 0; }

// A wrapped monitor is started through its outer dispense alone, so one still pending would wait
// for ever once that dispense is gone. It becomes a plain monitor, which Dispatch starts and then
// stops, since a stop is held back while a start is pending. The mask is copied first because the
// loop clears bits in it.
void CancelWrappedMonitors(uint32_t s) {
  uint8_t uWrapped = v.aSlots[s].uWrapMask;
  for (uint32_t w = 0; w < CTL_NUM_SLOTS; ++w) {
    if (!(uWrapped & Mask(w))) continue;
    if (v.aSlots[w].uKind == KIND_WRAPPED) v.aSlots[w].uKind = KIND_MONITOR;
    for (slot& o : v.aSlots) o.uWrapMask = static_cast<uint8_t>(o.uWrapMask & ~Mask(w));
    v.aSlots[w].bStop = true;
  }
}

// Forgets what the boards reported and what was pending on the slots, then marks all modules, the
// delays and the fault table for a new transfer. The module and delay settings, slot parameters
// and callbacks stay. The caller must set uState, which is not touched here.
void RunReset() {
  memset(v.aBoards, 0, sizeof v.aBoards);
  v.uBoardPresent = v.uBoardConflicted = 0;
  v.uCap1 = v.uCap2 = 0;
  v.uInfoLen = 0;
  memset(v.auInfo, 0, sizeof v.auInfo);
  memset(v.auOpen, 0, sizeof v.auOpen);
  memset(v.auShort, 0, sizeof v.auShort);
  v.uSysByte = 255;
  v.bResetSeen = v.bResetFaults = v.bProbe = false;
  v.bReadFaults = true;
  for (slot& s : v.aSlots) {
    // A given-up dispense that finished still has its amount on the boards.
    s.bCheck = s.bCheck && s.nGivenUp == ctl::GIVENUP_WAITING;
    s.uKind = KIND_NONE;
    s.bStop = s.bForeign = s.bBusyAnswer = false;
    s.uWrapMask = 0;
    s.bSampling = false;
    s.nState = ctl::SLOT_IDLE;
    s.fMeasured = 0.0f;
  }
  v.uModulesToSend = ~static_cast<uint64_t>(0);
  v.bDelaysToSend = true;
}

// A start answered busy although the slot was idle when it first went out:
// running when the boards show the slot busy now, else refused after all.
void ResolveBusyAnswer(uint32_t s, bool bBusy) {
  slot& sl = v.aSlots[s];
  sl.bBusyAnswer = false;
  Notify(s);
  if (bBusy) {
    printf("Dispense %u already running\r\n", s);
    sl.nState = ctl::SLOT_RUNNING;
    // The meter is taken to start from 0 at this moment, just as for a start accepted at once.
    if (sl.bSampling) {
      sl.fLastMeter = 0.0f;
      sl.uSampleMs = osutil::GetTickMs();
    }
    return;
  }
  sl.nState = ctl::SLOT_REFUSED;
  sl.bLive = false;
  sl.bSampling = false;
  CancelWrappedMonitors(s);
}

// Every status reply of at least 4 bytes.
void UpdateStatus() {
  uint32_t uWord = Le32(v.auReply);
  v.uStatus = uWord;
  // While running this means that the boards restarted, and Dispatch then starts over. During the
  // greeting state 3 clears the mark once the boards are ready.
  if (!(uWord & ST_READY)) v.bResetSeen = true;
  for (uint32_t s = 0; s < CTL_NUM_SLOTS; ++s) {
    slot& sl = v.aSlots[s];
    uint32_t uBusy = 1u << (ST_BUSY_SHIFT + s);
    // Comes first so that the tests below see the settled state. A slot found refused here still
    // becomes finished if the previous status showed it busy, because then it did run.
    if (sl.bBusyAnswer) ResolveBusyAnswer(s, (uWord & uBusy) != 0);
    if (uWord & uBusy) {
      // A dispense nothing here started or follows any more (a pour given up
      // while the link failed, one from before a run reset or a restart of
      // this program): nobody would ever stop it, so it is stopped now.
      if (sl.nState == ctl::SLOT_IDLE && sl.uKind == KIND_NONE) sl.bStop = sl.bForeign = true;
      continue;
    }
    // A slot has finished when its busy bit fell, when it is idle after a stop, or when it counts
    // as running but the boards show it idle and accept dispenses, as after a pour too short for
    // any poll to see. For slot 1 the busy bit is 0x20, so 0x29 followed by 0x09 is a finish.
    // SLOT_FINISHED lasts until TakeAmount has handled the amount.
    if ((v.uPrevStatus & uBusy) || sl.nState == ctl::SLOT_STOPPING ||
        ((uWord & ST_ACCEPT_DISPENSE) && sl.nState == ctl::SLOT_RUNNING)) {
      sl.nState = ctl::SLOT_FINISHED;
      sl.bSampling = false;
      sl.bLive = false;
      sl.bCheck = true;
      sl.uAmountTries = 0;
      Notify(s);
      CancelWrappedMonitors(s);
    } else if (sl.nGivenUp == ctl::GIVENUP_WAITING && sl.nState == ctl::SLOT_IDLE && !sl.bCheck) {
      // Given up, idle on the boards and not seen finishing: nothing more
      // will tell what it poured (never started, or lost in a restart).
      sl.nGivenUp = ctl::GIVENUP_NONE;
    }
  }
  if (uWord & ST_FAULTS_CHANGED) v.bReadFaults = true;
  v.uPrevStatus = uWord;
}

// Less rise since the last reading than fThreshold counts as no flow. Callers are notified when
// that verdict changes, not on every sample.
void TakeSample(uint32_t s, float fValue) {
  slot& sl = v.aSlots[s];
  bool bNoFlow = (fValue - sl.fLastMeter) < sl.fThreshold;
  if (bNoFlow != sl.bNoFlow) Notify(s);
  sl.bNoFlow = bNoFlow;
  sl.fLastMeter = fValue;
  sl.uSampleMs = osutil::GetTickMs();
}

// The first slot after nAfter (or from 0 when negative) that samples its flow,
// whose value the last status did not carry and whose sample is due; -1 if none.
int NextSampleDue(int nAfter) {
  for (int s = nAfter + 1; s < static_cast<int>(CTL_NUM_SLOTS); ++s) {
    const slot& sl = v.aSlots[s];
    if (sl.bSampling && !(v.uMetersInReply & Mask(static_cast<uint32_t>(s))) &&
        osutil::GetElapsedMs(sl.uSampleMs) >= SAMPLE_MS)
      return s;
  }
  return -1;
}

// A slot's mask may cover other slots too, so the callback is handed the bits that changed and not
// just called.
void RunCallbacks() {
  for (const slot& sl : v.aSlots) {
    uint8_t uHit = static_cast<uint8_t>(sl.uCbMask & v.uNotify);
    if (sl.pfnCb && uHit) sl.pfnCb(sl.pCbContext, uHit);
  }
  v.uNotify = 0;
}

// Meter values that follow the status word, one per slot whose meter bit is
// set, taken only as far as the reply goes.
void TakeMeterValues() {
  v.uMetersInReply = 0;
  uint32_t uOff = 4;
  for (uint32_t s = 0; s < CTL_NUM_SLOTS; ++s) {
    // Values are packed without gaps, so a slot without its bit takes no space: with bits 20 and
    // 22 set, slot 0 is read at offset 4 and slot 2 at offset 8.
    if (!(v.uStatus & (1u << (ST_METER_SHIFT + s)))) continue;
    if (uOff + 4 > v.uReplyLen) break;
    float f = LeFloat(v.auReply + uOff);
    uOff += 4;
    v.uMetersInReply = static_cast<uint8_t>(v.uMetersInReply | Mask(s));
    slot& sl = v.aSlots[s];
    if (sl.bLive) {
      sl.fMeasured = f;
      Notify(s);
    }
    if (sl.bSampling && osutil::GetElapsedMs(sl.uSampleMs) >= SAMPLE_MS) TakeSample(s, f);
  }
}

// The start of slot s goes out; the first time, whether the boards showed the
// slot idle then is kept.
void NoteStartSent(uint32_t s) {
  slot& sl = v.aSlots[s];
  if (sl.bSent) return;
  sl.bSent = true;
  sl.bIdleAtSend = !IsBusy(s);
}

// The two low bits carry the slot number, whatever the caller put there: flags 0x13 for slot 2 go
// out as 0x12.
uint8_t WireFlags(uint32_t uFlags, uint32_t s) { return static_cast<uint8_t>((uFlags & ~3u) | s); }

// The gate byte holds the kind in its low half and the count in its high half, so kind 2 with 3
// bytes is 0x32 and the payload is 6 + 3 = 9 bytes long. The count is cut at 5 because the buffer
// ends there.
void SendMonitorStart(uint32_t s) {
  const slot& sl = v.aSlots[s];
  uint8_t uGate = static_cast<uint8_t>(sl.aiMod[1]);
  uint32_t uCount = (uGate >> 4) & 15;
  if (uCount > 5) uCount = 5;
  uint8_t a[11];
  uint32_t uFlags = (sl.uFlags & ~3u) | s;
  a[0] = static_cast<uint8_t>(sl.aiMod[0]);
  a[1] = static_cast<uint8_t>(uFlags);
  a[2] = static_cast<uint8_t>(uFlags >> 8);
  a[3] = 0;
  a[4] = 0;
  a[5] = uGate;
  for (uint32_t i = 0; i < uCount; ++i) a[6 + i] = static_cast<uint8_t>(sl.aiMod[2 + i]);
  v.uIndex = static_cast<uint8_t>(s);
  Send(CMD_MONITOR, static_cast<uint8_t>(6 + uCount), a);
}

// Sends the start of slot s (or first a monitor wrapped around it); false when
// nothing was sent.
bool BuildSlotStart(uint32_t s) {
  slot& sl = v.aSlots[s];
  if (sl.uKind == KIND_DISPENSE || sl.uKind == KIND_CAL) {
    for (uint32_t w = 0; w < CTL_NUM_SLOTS; ++w) {
      if (!(sl.uWrapMask & Mask(w))) continue;
      slot& mon = v.aSlots[w];
      // One wrapped monitor goes out per call. States 28 and 29 take its answer, wait until the
      // boards accept dispenses and call this function again, until no wrapped monitor is pending
      // and the dispense itself goes out. An accepted monitor keeps its bit in the mask, so that
      // it is stopped along with the dispense.
      if (mon.uKind == KIND_WRAPPED) {
        if (mon.uFlags & ctl::DISP_LIVE_AMOUNT) mon.bLive = true;
        NoteStartSent(w);
        v.uOuterSlot = static_cast<uint8_t>(s);
        SendMonitorStart(w);
        v.uState = 28;
        return true;
      }
      // The slot has been given another start of its own since then, which must not be stopped
      // together with this dispense.
      if (mon.uKind != KIND_NONE) sl.uWrapMask = static_cast<uint8_t>(sl.uWrapMask & ~Mask(w));
    }
  }
  v.uIndex = static_cast<uint8_t>(s);
  if (sl.uKind == KIND_DISPENSE || sl.uKind == KIND_CAL || sl.uKind == KIND_MONITOR) NoteStartSent(s);
  switch (sl.uKind) {
    case KIND_DISPENSE: {
      if (sl.uFlags & ctl::DISP_LIVE_AMOUNT) sl.bLive = true;
      int32_t m = sl.aiMod[0];
      if ((sl.uFlags & ctl::DISP_SAMPLE_FLOW) && m >= 0 && m < static_cast<int32_t>(CTL_NUM_MODULES) &&
          v.aModules[m].nType == MODTYPE::VOLWM) {
        sl.bSampling = true;
        // SetModule refuses a VOLWM module whose afCal[0] is not above 0, so the division holds.
        // With 0.5 the threshold is 3.0, and a mixed dispense at rate 4 raises it by 5/4 to 3.75.
        sl.fThreshold = 1.5f / v.aModules[m].afCal[0];
        // A rate of 0 would make the threshold infinite and report no flow always.
        if ((sl.uFlags & ctl::DISP_MIXED) && sl.fRate > 0.0f) sl.fThreshold *= (sl.fRate + 1.0f) / sl.fRate;
      }
      Notify(s);
      printf("Starting dispense %u\r\n", s);
      uint8_t a[20];
      uint8_t uPresent = 0;
      // A missing module goes out as a truncated negative number, so the presence byte tells which
      // positions count: modules in positions 0 and 2 alone give 0x05.
      for (uint32_t i = 0; i < CTL_MODLIST_LEN; ++i) {
        a[i] = static_cast<uint8_t>(sl.aiMod[i]);
        if (sl.aiMod[i] >= 0) uPresent = static_cast<uint8_t>(uPresent | (1u << i));
      }
      a[7] = uPresent;
      uint32_t uFlags = (sl.uFlags & ~3u) | s;
      a[8] = static_cast<uint8_t>(uFlags);
      // Boards without this capability do not get the bit. NextSampleDue picks the slots whose
      // value was not in the status, and these are asked for one by one.
      if (sl.bSampling && (v.uCap1 & CAP1_SAMPLE_IN_STATUS)) a[8] = static_cast<uint8_t>(a[8] | 0x20);
      a[9] = static_cast<uint8_t>(uFlags >> 8);
      a[10] = a[11] = 0;
      PutFloat(a + 12, sl.fRate);
      PutFloat(a + 16, sl.fAmount);
      Send(CMD_DISPENSE, 20, a);
      v.uState = 20;
      return true;
    }
    case KIND_CAL: {
      printf("Starting calibration dispense %u\r\n", s);
      uint8_t a[10];
      a[0] = static_cast<uint8_t>(sl.aiMod[0]);
      a[1] = WireFlags(sl.uFlags, s);
      PutFloat(a + 2, sl.fAmount);
      PutFloat(a + 6, sl.fValue2);
      Send(CMD_CALDISPENSE, 10, a);
      v.uState = 20;
      return true;
    }
    case KIND_MONITOR:
      if (sl.uFlags & ctl::DISP_LIVE_AMOUNT) sl.bLive = true;
      printf("Starting FM monitor %u\r\n", s);
      SendMonitorStart(s);
      v.uState = 20;
      return true;
    default:
      return false;
  }
}

// Applies the start reply code to slot s; true when the start is over (any
// code but "not taken").
void ApplyStartReply(uint32_t s, bool bCancelWrapped) {
  slot& sl = v.aSlots[s];
  if (v.uReplyLen > 0) printf("Response %u\r\n", v.auReply[0]);
  // An empty reply counts as code 1, not taken: uKind stays set, so the start goes out again on a
  // later pass. That pass sets bLive and bSampling anew, which is why they can be cleared here.
  uint8_t uCode = v.uReplyLen > 0 ? v.auReply[0] : 1;
  // Busy, for a start that found the slot idle when it first went out: most
  // likely an earlier copy of this start (its reply lost, cut short or
  // mis-echoed, so it went out again) keeps the slot busy. The start is over;
  // the next status tells whether the slot runs or the start was refused.
  if (uCode == 5 && sl.bIdleAtSend && bCancelWrapped) {
    sl.uKind = KIND_NONE;
    sl.bBusyAnswer = true;
    return;
  }
  if (uCode == 1) {
    sl.bLive = false;
    sl.bSampling = false;
    return;
  }
  if (uCode == 0) {
    sl.uKind = KIND_NONE;
    sl.nState = ctl::SLOT_RUNNING;
    Notify(s);
    if (sl.bSampling) {
      sl.fLastMeter = 0.0f;
      sl.uSampleMs = osutil::GetTickMs();
    }
    return;
  }
  switch (uCode) {
    case 4:
      sl.nState = ctl::SLOT_FAILED_CODE4;
      break;
    case 5:
      sl.nState = ctl::SLOT_REFUSED;
      break;
    case 6:
      sl.nState = ctl::SLOT_FAILED_CODE6;
      break;
    default:
      sl.nState = ctl::SLOT_FAILED;
      break;
  }
  sl.uKind = KIND_NONE;
  sl.bLive = false;
  sl.bSampling = false;
  Notify(s);
  // A dispense that fails takes its wrapped monitors with it. A wrapped monitor that fails just
  // leaves the mask of its dispense, which still goes out.
  if (bCancelWrapped) {
    CancelWrappedMonitors(s);
  } else {
    slot& outer = v.aSlots[v.uOuterSlot];
    outer.uWrapMask = static_cast<uint8_t>(outer.uWrapMask & ~Mask(s));
  }
}

// The type decides which fields follow and so the length: 4 bytes for FCV, 8 for VOLWM, 9 for
// VOLSM with its second output, 16 for LCV with three calibration values. For other types three
// bytes go out, and the output number is left off.
void SendModule(uint32_t m) {
  const ctlmodule& mod = v.aModules[m];
  uint8_t a[16];
  uint8_t uLen;
  a[0] = static_cast<uint8_t>(static_cast<int32_t>(mod.nType));
  a[1] = static_cast<uint8_t>(m);
  a[3] = mod.uOutput;
  switch (mod.nType) {
    case MODTYPE::FCV:
      a[2] = 0x01;
      uLen = 4;
      break;
    case MODTYPE::VOLWM:
      a[2] = 0x11;
      PutFloat(a + 4, mod.afCal[0]);
      uLen = 8;
      break;
    case MODTYPE::VOLSM:
      a[2] = 0x12;
      a[4] = mod.uOutput2;
      PutFloat(a + 5, mod.afCal[0]);
      uLen = 9;
      break;
    case MODTYPE::LCV:
      a[2] = 0x31;
      PutFloat(a + 4, mod.afCal[0]);
      PutFloat(a + 8, mod.afCal[1]);
      PutFloat(a + 12, mod.afCal[2]);
      uLen = 16;
      break;
    default:
      a[2] = 0;
      uLen = 3;
      break;
  }
  v.uIndex = static_cast<uint8_t>(m);
  Send(CMD_MODULE, uLen, a);
}

// Only the marked values are sent, packed together: mask 0x05 puts values 0 and 2 at offsets 4 and
// 8, for a length of 12.
void SendSlotParams(uint32_t s) {
  const slot& sl = v.aSlots[s];
  uint8_t a[4 + 4 * CTL_MODLIST_LEN];
  a[0] = static_cast<uint8_t>(s);
  a[1] = sl.uParamValid;
  a[2] = a[3] = 0;
  uint8_t uLen = 4;
  for (uint32_t i = 0; i < CTL_MODLIST_LEN; ++i) {
    if (!(sl.uParamValid & (1u << i))) continue;
    PutLe32(a + uLen, sl.auParam[i]);
    uLen = static_cast<uint8_t>(uLen + 4);
  }
  v.uIndex = static_cast<uint8_t>(s);
  Send(CMD_SLOTPARAMS, uLen, a);
}

// Each field is taken only if the reply reaches it, and the others keep what RunReset gave them. A
// reply of 20 bytes has 11 info bytes after the first 9; more than 32 are cut.
void StoreSystemInfo() {
  const uint8_t* p = v.auReply;
  uint8_t n = v.uReplyLen;
  if (n >= 4) v.uCap1 = Le32(p);
  if (n >= 8) v.uCap2 = Le32(p + 4);
  if (n >= 9) v.uSysByte = p[8];
  uint32_t uInfo = n > 9 ? n - 9u : 0u;
  v.uInfoLen = static_cast<uint8_t>(uInfo > MAX_INFO ? MAX_INFO : uInfo);
  if (v.uInfoLen > 0) memcpy(v.auInfo, p + 9, v.uInfoLen);
  printf("System %08X", v.uCap2);
  printf("%08X ", v.uCap1);
  for (uint32_t i = 0; i < v.uInfoLen; ++i) printf("%02X", v.auInfo[i]);
  printf("\r");
}

void StoreBoardInfo(uint32_t b) {
  // A short reply leaves the board as RunReset left it, zeroed and not present.
  if (v.uReplyLen < 13) return;
  const uint8_t* p = v.auReply;
  ctlboard& bd = v.aBoards[b];
  bd.uMajor = p[1];
  bd.uMinor = p[2];
  bd.uBuild = static_cast<uint16_t>(p[3] | p[4] << 8);
  bd.uId1 = Le32(p + 5);
  bd.uId2 = Le32(p + 9);
  uint16_t uBit = static_cast<uint16_t>(1u << b);
  if (p[0] & 1) v.uBoardPresent = static_cast<uint16_t>(v.uBoardPresent | uBit);
  if (p[0] & 2) v.uBoardConflicted = static_cast<uint16_t>(v.uBoardConflicted | uBit);
  if (p[0] & 1) {
    printf("Board %u: ", b);
    printf("v%u.", bd.uMajor);
    printf("%02u.", bd.uMinor);
    printf("%03u ", bd.uBuild);
    printf("%08X", bd.uId2);
    printf("%08X", bd.uId1);
    if (p[0] & 2) printf(" Conflicted!");
    printf("\r");
  }
}

// State 12: the first step that applies sends one request.
void Dispatch() {
  // The order matters: stops come before everything but a reset, and configuration and slot
  // parameters come before starts. The marks for the fault table, amounts, modules, delays and
  // parameters are cleared before the request goes out, not after its reply, so that a change made
  // during the exchange marks them again and is not lost. The reply states restore a mark when the
  // request failed.
  if (v.bResetRequested) {
    v.bResetRequested = false;
    printf("Resetting\r");
    RunReset();
    v.uState = 0;
    return;
  }
  if (v.bResetSeen) {
    v.bResetSeen = false;
    printf("System was reset\r");
    ++v.uResets;
    RunReset();
    // State 3 reads the answer to this greeting as a status word; one of fewer than 4 bytes leads
    // to recovery.
    Send(CMD_HELLO);
    v.uState = 3;
    return;
  }
  for (uint32_t s = 0; s < CTL_NUM_SLOTS; ++s) {
    slot& sl = v.aSlots[s];
    // A start still pending must be settled first, since its stop would otherwise go out before
    // it.
    if (!sl.bStop || sl.uKind != KIND_NONE) continue;
    if (IsBusy(s)) {
      if (sl.bForeign || sl.nState == ctl::SLOT_IDLE)
        syslog(LOG_WARNING, "W: Slot %u is dispensing with no dispense of ours behind it; stopping it\n", s);
      sl.bForeign = false;
      sl.nState = ctl::SLOT_STOPPING;
      Notify(s);
      printf("Stopping dispense %u\r\n", s);
      // bStop stays set until state 23 has the reply, so a stop lost on the link is sent again.
      SendWithIndex(CMD_STOP, static_cast<uint8_t>(s));
      v.uState = 23;
      return;
    }
    // The slot is idle, so there is nothing to stop.
    sl.bStop = sl.bForeign = false;
  }
  if (v.bReadFaults) {
    v.bReadFaults = false;
    Send(CMD_FAULTTABLE);
    v.uState = 21;
    return;
  }
  for (uint32_t s = 0; s < CTL_NUM_SLOTS; ++s) {
    if (!v.aSlots[s].bCheck) continue;
    printf("Checking amount for %u\r\n", s);
    v.aSlots[s].bCheck = false;
    SendWithIndex(CMD_AMOUNT, static_cast<uint8_t>(s));
    v.uState = 13;
    return;
  }
  if ((v.uStatus & ST_ACCEPT_MODULES) && v.uModulesToSend) {
    // The lowest marked module goes first: a mask of 0x28 sends module 3 now and module 5 on a
    // later pass.
    uint32_t m = static_cast<uint32_t>(__builtin_ctzll(v.uModulesToSend));
    printf("Sending module %u\r\n", m);
    v.uModulesToSend &= ~(static_cast<uint64_t>(1) << m);
    SendModule(m);
    v.uState = 14;
    return;
  }
  if ((v.uStatus & ST_ACCEPT_DELAYS) && v.bDelaysToSend) {
    printf("Sending delays\r");
    v.bDelaysToSend = false;
    // Low byte first: the value 75 at index 4 fills bytes 8 and 9 with 4B 00.
    uint8_t a[2 * CTL_NUM_DELAYS];
    for (uint32_t i = 0; i < CTL_NUM_DELAYS; ++i) {
      a[2 * i] = static_cast<uint8_t>(v.auDelays[i]);
      a[2 * i + 1] = static_cast<uint8_t>(v.auDelays[i] >> 8);
    }
    Send(CMD_DELAYS, sizeof a, a);
    v.uState = 15;
    return;
  }
  if (v.bResetFaults) {
    printf("Reseting faults\r");
    v.bResetFaults = false;
    Send(CMD_RESETFAULTS);
    v.uState = 16;
    return;
  }
  // Waits until no slot is busy. bProbe is left set here; state 18 clears it when the probe has
  // ended.
  if (!(v.uStatus & ST_BUSY_ALL) && v.bProbe) {
    printf("Probing faults\r");
    Send(CMD_PROBEFAULTS);
    v.uState = 17;
    return;
  }
  if (v.uStatus & ST_ACCEPT_DISPENSE) {
    for (uint32_t s = 0; s < CTL_NUM_SLOTS; ++s) {
      // Parameters of every slot go out before any start does, so a dispense does not begin with
      // its own still waiting.
      if (!v.aSlots[s].bParamPending) continue;
      v.aSlots[s].bParamPending = false;
      printf("Sending mod params for dispense %u\r\n", s);
      SendSlotParams(s);
      v.uState = 26;
      return;
    }
    for (uint32_t s = 0; s < CTL_NUM_SLOTS; ++s) {
      uint8_t k = v.aSlots[s].uKind;
      // KIND_WRAPPED is left out because such a monitor goes out together with its outer dispense.
      if ((k == KIND_DISPENSE || k == KIND_CAL || k == KIND_MONITOR) && BuildSlotStart(s)) return;
    }
  }
  // Reached when nothing else was sent. The other requests lead back to a status by themselves, so
  // the 100 ms period applies to a quiet system.
  if (osutil::GetElapsedMs(v.uPollMs) >= POLL_MS) {
    SendStatus();
    v.uPollMs = osutil::GetTickMs();
    v.uState = 11;
  }
}

// The reply to an amount check: the measured amount, or after the last try a
// slot that ends without one. Either way the slot leaves its waiting state.
void TakeAmount(uint32_t s) {
  slot& sl = v.aSlots[s];
  sl.bNoAmount = v.uReplyLen < 4;
  sl.uAmountTries = 0;
  sl.fMeasured = sl.bNoAmount ? 0.0f : LeFloat(v.auReply);
  if (sl.bNoAmount) printf("No amount for %u\r\n", s);
  // The amount of a given-up dispense is kept apart from fMeasured, which the next start on this
  // slot clears.
  if (sl.nGivenUp == ctl::GIVENUP_WAITING) {
    sl.nGivenUp = sl.bNoAmount ? ctl::GIVENUP_NONE : ctl::GIVENUP_AMOUNT;
    sl.fGivenUpAmount = sl.fMeasured;
  }
  if (sl.nState == ctl::SLOT_FINISHED) sl.nState = ctl::SLOT_IDLE;
  Notify(s);
}

// Starts the one-second pause and moves on to the waiting state, 50 to 51 or 60 to 61.
void Recover(uint16_t uFirst) {
  v.uRequestMs = osutil::GetTickMs();
  v.uState = static_cast<uint16_t>(uFirst + 1);
}

// Clears what the last dispense left on the slot and marks the new start for Dispatch. The callers
// fill in the modules, flags and amounts first. uWrapMask is kept, since a monitor may have been
// wrapped around this slot already.
void StartPending(uint32_t nSlot, uint8_t uKind) {
  slot& sl = v.aSlots[nSlot];
  sl.fMeasured = 0.0f;
  sl.bNoFlow = false;
  sl.bSent = sl.bIdleAtSend = sl.bBusyAnswer = false;
  sl.bNoAmount = false;
  sl.uAmountTries = 0;
  // A given-up dispense's amount read from now on would be this one's.
  sl.nGivenUp = ctl::GIVENUP_NONE;
  sl.uKind = uKind;
  sl.nState = ctl::SLOT_PENDING;
  Notify(nSlot);
}

// Judges by the last status word received. The caller must return at once, so that the orders of
// what runs on the slot stay untouched.
bool RefuseIfBusy(uint32_t nSlot) {
  if (!IsBusy(nSlot)) return false;
  v.aSlots[nSlot].nState = ctl::SLOT_REFUSED;
  Notify(nSlot);
  return true;
}

void SetMonitor(uint32_t nSlot, uint8_t uModule, uint32_t uFlags, uint32_t uGateKind, uint8_t uCount,
                const uint8_t* auGate) {
  slot& sl = v.aSlots[nSlot];
  sl.aiMod[0] = uModule;
  sl.aiMod[1] = static_cast<int32_t>((uGateKind & 15) | static_cast<uint32_t>(uCount) << 4);
  for (uint32_t i = 0; i < 5; ++i) sl.aiMod[2 + i] = auGate[i];
  sl.uFlags = uFlags;
}

}  // namespace

namespace ctl {

// Until SetModule says otherwise, each module is an FCV on the output of the same number. RunReset
// marks this configuration for sending, and state 0 begins the greeting.
void Init() {
  v = controller();
  for (uint32_t m = 0; m < CTL_NUM_MODULES; ++m) {
    v.aModules[m].nType = MODTYPE::FCV;
    v.aModules[m].uOutput = static_cast<uint8_t>(m);
  }
  v.auDelays[2] = 50;
  v.auDelays[4] = 75;
  RunReset();
  v.uState = 0;
}

// Copies the payload, because comm hands over a buffer that is gone after this call. The reply is
// acted on in the next Poll.
void OnReply(uint8_t uLen, const uint8_t* pPayload) {
  v.uReplyStatus = REPLY_OK;
  v.uReplyLen = uLen;
  if (uLen > 0) memcpy(v.auReply, pPayload, uLen);
}

void OnFail() {
  v.uReplyStatus = REPLY_FAIL;
  // With the length at 0, the length checks in the reply states also reject what an earlier reply
  // left in auReply.
  v.uReplyLen = 0;
  printf("Fail\r");
}

void Poll() {
  // While an exchange is open no state may run, as each reads the outcome of the request sent
  // before it.
  if (!comm::IsIdle()) return;
  bool bStatusReply = Replied() && v.uReplyLen >= 4;
  switch (v.uState) {
    // Greeting.
    case 0:
      v.uReplyStatus = REPLY_NONE;
      Send(CMD_HELLO);
      v.uState = 1;
      break;
    case 1:
      if (Replied()) {
        printf("Success!\r");
        Send(CMD_GREETED);
        v.uRequestMs = osutil::GetTickMs();
        v.uState = 2;
      } else {
        v.uState = 0;
      }
      break;
    case 2:
      if (osutil::GetElapsedMs(v.uRequestMs) < POLL_MS) break;
      if (Replied()) {
        SendStatus();
        v.uState = 3;
      } else {
        v.uState = 50;
      }
      break;
    // Repeats through state 4 every 100 ms until the boards report ready. A failed or short status
    // leads to recovery.
    case 3:
      if (!bStatusReply) {
        v.uState = 50;
        break;
      }
      UpdateStatus();
      if (v.uStatus & ST_READY) {
        v.bResetSeen = false;
        printf("System ready\r");
        Send(CMD_SYSINFO);
        v.uState = 5;
      } else {
        if (v.uStatus & ST_WRONG_BOARD) printf("Wrong board\r");
        v.uRequestMs = osutil::GetTickMs();
        v.uState = 4;
      }
      break;
    case 4:
      if (osutil::GetElapsedMs(v.uRequestMs) >= POLL_MS) {
        SendStatus();
        v.uState = 3;
      }
      break;
    case 5:
      if (!Replied()) {
        v.uState = 50;
        break;
      }
      StoreSystemInfo();
      SendWithIndex(CMD_BOARDINFO, 0);
      v.uState = 6;
      break;
    case 6:
      if (!Replied()) {
        v.uState = 50;
        break;
      }
      // uIndex is the board just answered, and the next one is asked for until all CTL_NUM_BOARDS
      // were read.
      StoreBoardInfo(v.uIndex);
      if (v.uIndex + 1u >= CTL_NUM_BOARDS) {
        printf("Information read\r");
        v.uState = 10;
      } else {
        SendWithIndex(CMD_BOARDINFO, static_cast<uint8_t>(v.uIndex + 1));
      }
      break;

    // Running.
    case 10:
      SendStatus();
      v.uPollMs = osutil::GetTickMs();
      v.uState = 11;
      break;
    case 11: {
      if (Failed()) {
        v.uState = 60;
        break;
      }
      if (!bStatusReply) {
        v.uState = 10;
        break;
      }
      UpdateStatus();
      TakeMeterValues();
      v.uState = 12;
      // Flow samples that are due are fetched before Dispatch gets its turn. The callbacks run
      // after that request is out, which is fine because the calls they may make here just set
      // marks.
      int s = NextSampleDue(-1);
      if (s >= 0) {
        SendWithIndex(CMD_AMOUNT, static_cast<uint8_t>(s));
        v.uState = 22;
      }
      RunCallbacks();
      break;
    }
    case 12:
      Dispatch();
      break;
    case 13: {
      slot& sl = v.aSlots[v.uIndex];
      if (Failed()) {
        sl.bCheck = true;
        v.uState = 60;
        break;
      }
      // Two short replies are asked again; the third brings the counter to 3 and goes on to
      // TakeAmount without an amount. A failed exchange is not counted.
      if (v.uReplyLen < 4 && ++sl.uAmountTries < AMOUNT_TRIES) {
        // Too short to hold an amount: asked for again on a later pass.
        sl.bCheck = true;
        v.uState = 10;
        break;
      }
      TakeAmount(v.uIndex);
      v.uState = 10;
      break;
    }
    case 14: {
      ctlmodule& mod = v.aModules[v.uIndex];
      if (Failed()) {
        v.uModulesToSend |= static_cast<uint64_t>(1) << v.uIndex;
        v.uState = 60;
        break;
      }
      // Not taken, so the module is sent again. Any other code is kept as its state, except that
      // 255, set by SetModule for types above 4, is not overwritten.
      if (v.uReplyLen == 0 || v.auReply[0] == 1) {
        v.uModulesToSend |= static_cast<uint64_t>(1) << v.uIndex;
      } else if (mod.nState != 255) {
        mod.nState = v.auReply[0];
      }
      v.uState = 10;
      break;
    }
    case 15:
      if (Failed()) {
        v.bDelaysToSend = true;
        v.uState = 60;
        break;
      }
      if (v.uReplyLen == 0 || v.auReply[0] != 0) v.bDelaysToSend = true;
      v.uState = 10;
      break;
    case 16:
      if (Failed()) {
        v.bResetFaults = true;
        v.uState = 60;
        break;
      }
      v.bReadFaults = true;
      v.uState = 10;
      break;
    case 17:
      // bProbe is still set, so the probe is asked for again after the link has recovered.
      if (Failed()) {
        v.uState = 60;
        break;
      }
      SendStatus();
      v.uRequestMs = osutil::GetTickMs();
      v.uState = 18;
      break;
    case 18:
      if (Failed()) {
        v.uState = 60;
        break;
      }
      if (!bStatusReply) {
        v.uState = 19;
        break;
      }
      UpdateStatus();
      if (v.uStatus & ST_PROBING) {
        v.uState = 19;
      } else {
        // This mark goes up as bProbe goes down, so IsFaultInfoReady does not turn true between
        // the end of the probe and the request for its table.
        v.bReadFaults = true;
        v.bProbe = false;
        v.uState = 10;
      }
      break;
    case 19:
      if (osutil::GetElapsedMs(v.uRequestMs) >= POLL_MS) {
        SendStatus();
        v.uRequestMs = osutil::GetTickMs();
        v.uState = 18;
      }
      break;
    case 20: {
      slot& sl = v.aSlots[v.uIndex];
      // The start may or may not have arrived. uKind stays set, so it goes out again after
      // recovery, and bIdleAtSend, kept from the first try, helps to read a busy answer then.
      if (Failed()) {
        sl.bLive = false;
        sl.bSampling = false;
        v.uState = 60;
        break;
      }
      ApplyStartReply(v.uIndex, true);
      v.uState = 10;
      break;
    }
    case 21:
      // A failed or short read leaves the table to be read again.
      if (Failed()) {
        v.bReadFaults = true;
        v.uState = 60;
        break;
      }
      if (v.uReplyLen >= 64) {
        memcpy(v.auOpen, v.auReply, 32);
        memcpy(v.auShort, v.auReply + 32, 32);
      } else {
        v.bReadFaults = true;
      }
      v.uState = 10;
      break;
    case 22: {
      if (Failed()) {
        v.uState = 60;
        break;
      }
      // A short reply is passed over without a sample. The search goes on after this slot, so the
      // round ends, and the slot stays due for the next one.
      if (v.uReplyLen >= 4) TakeSample(v.uIndex, LeFloat(v.auReply));
      int s = NextSampleDue(v.uIndex);
      if (s >= 0) {
        SendWithIndex(CMD_AMOUNT, static_cast<uint8_t>(s));
      } else {
        v.uState = 12;
      }
      break;
    }
    case 23:
      if (Failed()) {
        v.uState = 60;
        break;
      }
      v.aSlots[v.uIndex].bStop = false;
      v.uState = 10;
      break;
    case 26: {
      slot& sl = v.aSlots[v.uIndex];
      if (Failed()) {
        sl.bParamPending = true;
        v.uState = 60;
        break;
      }
      if (v.uReplyLen > 0) printf("Response %u\r\n", v.auReply[0]);
      if (v.uReplyLen == 0 || v.auReply[0] != 0) sl.bParamPending = true;
      v.uState = 10;
      break;
    }
    case 28: {
      slot& mon = v.aSlots[v.uIndex];
      if (Failed()) {
        mon.bLive = false;
        mon.bSampling = false;
        v.uState = 60;
        break;
      }
      ApplyStartReply(v.uIndex, false);
      SendStatus();
      v.uState = 29;
      break;
    }
    case 29:
      if (Failed()) {
        v.uState = 60;
        break;
      }
      if (bStatusReply) {
        UpdateStatus();
        if (v.uStatus & ST_ACCEPT_DISPENSE) {
          // Nothing is left to send when the outer dispense was abandoned in the meantime; its
          // monitors must then be stopped as well.
          if (!BuildSlotStart(v.uOuterSlot)) {
            CancelWrappedMonitors(v.uOuterSlot);
            v.uState = 10;
          }
          break;
        }
      }
      SendStatus();
      break;

    // Recovery.
    case 50:
    case 60:
      // State 60 follows a failure while running and tries to carry on with the slots as they are.
      // State 50 gives that up and ends in RunReset and a new greeting.
      Recover(v.uState);
      break;
    case 51:
    case 61:
      if (osutil::GetElapsedMs(v.uRequestMs) >= RECOVER_MS) {
        Send(CMD_HELLO);
        v.uState = static_cast<uint16_t>(v.uState + 1);
      }
      break;
    // Two greetings are tried. An answer to either starts over from state 0; without one the pause
    // and both greetings repeat.
    case 52:
    case 53:
      if (Replied()) {
        RunReset();
        v.uState = 0;
      } else if (v.uState == 52) {
        Send(CMD_HELLO);
        v.uState = 53;
      } else {
        v.uState = 50;
      }
      break;
    // An answer resumes polling without a reset, so pending starts and stops are kept. Two failed
    // greetings fall back to state 50.
    case 62:
    case 63:
      if (Replied()) {
        v.uState = 10;
      } else if (v.uState == 62) {
        Send(CMD_HELLO);
        v.uState = 63;
      } else {
        v.uState = 50;
      }
      break;
    default:
      break;
  }
}

void SetDelay(uint32_t nDelayIdx, uint16_t uValue) {
  UI_ASSERT(nDelayIdx<12, "dispctllib/ctl");
  v.auDelays[nDelayIdx] = uValue;
  v.bDelaysToSend = true;
}

uint16_t GetDelay(uint32_t nDelayIdx) {
  UI_ASSERT(nDelayIdx<12, "dispctllib/ctl");
  return v.auDelays[nDelayIdx];
}

bool SetModule(uint32_t nModule, const ctlmodule& module) {
  UI_ASSERT(nModule<CTL_NUM_MODULES, "dispctllib/ctl");
  const ctlmodule* pModule = &module;
  // Written as a negated comparison so that a NaN is refused too. Nothing has been changed at this
  // point, so the old module stays in force.
  if ((pModule->nType == MODTYPE::VOLWM || pModule->nType == MODTYPE::VOLSM) && !(pModule->afCal[0] > 0.0f)) {
    printf("Module %u refused: calibration %g not above 0\r\n", nModule, static_cast<double>(pModule->afCal[0]));
    return false;
  }
  int32_t nType = static_cast<int32_t>(pModule->nType);
  if (nType >= 1 && nType <= 4) {
    bool bBoth = pModule->nType == MODTYPE::VOLSM;
    // An output has one owner. Another FCV, VOLWM or VOLSM module on an output taken here becomes
    // NONE and is sent again: after Init, giving output 5 to module 2 switches module 5 off.
    auto Uses = [&](uint8_t o) { return o == pModule->uOutput || (bBoth && o == pModule->uOutput2); };
    for (uint32_t m = 0; m < CTL_NUM_MODULES; ++m) {
      if (m == nModule) continue;
      ctlmodule& other = v.aModules[m];
      bool bConflict = false;
      if (other.nType == MODTYPE::FCV || other.nType == MODTYPE::VOLWM) {
        bConflict = Uses(other.uOutput);
      } else if (other.nType == MODTYPE::VOLSM) {
        bConflict = Uses(other.uOutput) || Uses(other.uOutput2);
      }
      if (bConflict) {
        other.nType = MODTYPE::NONE;
        v.uModulesToSend |= static_cast<uint64_t>(1) << m;
      }
    }
  }
  v.aModules[nModule] = *pModule;
  // State 1 stands until the boards answer. For a type above 4 the 255 stays, and GetStatus then
  // reports 1 if nothing more serious applies.
  v.aModules[nModule].nState = nType > 4 ? 255 : 1;
  v.uModulesToSend |= static_cast<uint64_t>(1) << nModule;
  return true;
}

const ctlmodule* GetModule(uint32_t nModule) {
  UI_ASSERT(nModule<CTL_NUM_MODULES, "dispctllib/ctl");
  return &v.aModules[nModule];
}

// aiModList must have CTL_MODLIST_LEN entries, as all are copied. A busy slot refuses the order
// and keeps its own data.
void StartDispense(uint32_t nSlot, const int32_t* aiModList, uint32_t uFlags, float fAmount, float fRate) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  UI_ASSERT(aiModList, "dispctllib/ctl");
  if (RefuseIfBusy(nSlot)) return;
  slot& sl = v.aSlots[nSlot];
  memcpy(sl.aiMod, aiModList, sizeof sl.aiMod);
  sl.uFlags = uFlags;
  sl.fAmount = fAmount;
  sl.fRate = fRate;
  StartPending(nSlot, KIND_DISPENSE);
}

void StartCalDispense(uint32_t nSlot, uint8_t uModule, uint32_t uFlags, float fAmount, float fValue2) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  if (RefuseIfBusy(nSlot)) return;
  slot& sl = v.aSlots[nSlot];
  sl.aiMod[0] = uModule;
  sl.uFlags = uFlags;
  sl.fAmount = fAmount;
  sl.fValue2 = fValue2;
  StartPending(nSlot, KIND_CAL);
}

void StartMonitor(uint32_t nWrapSlot, uint8_t uModule, uint32_t nSlot, uint32_t uFlags, uint32_t uGateKind,
                  uint8_t nGateDataCnt, uint8_t uGate0, uint8_t uGate1, uint8_t uGate2, uint8_t uGate3,
                  uint8_t uGate4) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  UI_ASSERT(nWrapSlot<4, "dispctllib/ctl");
  UI_ASSERT(nGateDataCnt<=5, "dispctllib/ctl");
  if (RefuseIfBusy(nSlot)) return;
  const uint8_t auGate[5] = {uGate0, uGate1, uGate2, uGate3, uGate4};
  SetMonitor(nSlot, uModule, uFlags, uGateKind, nGateDataCnt, auGate);
  // The monitor waits for the next dispense or calibration sent on nWrapSlot. As starting that one
  // keeps the mask, the two calls may come in either order, provided Dispatch has not sent the
  // outer start yet.
  v.aSlots[nWrapSlot].uWrapMask = static_cast<uint8_t>(v.aSlots[nWrapSlot].uWrapMask | Mask(nSlot));
  StartPending(nSlot, KIND_WRAPPED);
}

void StartFlowMonitor(uint8_t uModule, uint32_t nSlot, uint32_t uFlags, uint32_t uGateKind, uint8_t nGateDataCnt,
                      uint8_t uGate0, uint8_t uGate1, uint8_t uGate2, uint8_t uGate3, uint8_t uGate4) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  UI_ASSERT(nGateDataCnt<=5, "dispctllib/ctl");
  if (RefuseIfBusy(nSlot)) return;
  const uint8_t auGate[5] = {uGate0, uGate1, uGate2, uGate3, uGate4};
  SetMonitor(nSlot, uModule, uFlags, uGateKind, nGateDataCnt, auGate);
  StartPending(nSlot, KIND_MONITOR);
}

void SetSlotParams(uint32_t nSlot, uint8_t nParamValid, const uint32_t* auValues) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  UI_ASSERT(!(nParamValid&0x80), "dispctllib/ctl");
  slot& sl = v.aSlots[nSlot];
  // Entries without their mask bit are not read from auValues and become 0.
  for (uint32_t i = 0; i < CTL_MODLIST_LEN; ++i) sl.auParam[i] = (nParamValid & (1u << i)) ? auValues[i] : 0;
  sl.uParamValid = nParamValid;
  sl.bParamPending = true;
}

void StopSlot(uint32_t nSlot) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  slot& sl = v.aSlots[nSlot];
  // Taken out of every wrap mask below, a wrapped monitor would no longer be started by anything,
  // and its stop would wait behind it for ever. As a plain monitor it is started and then stopped.
  if (sl.uKind == KIND_WRAPPED) sl.uKind = KIND_MONITOR;
  sl.bStop = true;
  for (slot& o : v.aSlots) o.uWrapMask = static_cast<uint8_t>(o.uWrapMask & ~Mask(nSlot));
}

void AbandonSlot(uint32_t nSlot) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  slot& sl = v.aSlots[nSlot];
  // Whether the boards may have poured it: accepted, or its start went out.
  bool bReached = sl.uKind != KIND_NONE ? sl.bSent : sl.nState > SLOT_IDLE;
  // For a waiting slot the trail is: Dispatch sends the stop if the boards show it busy, the next
  // idle status marks it finished, and TakeAmount turns GIVENUP_WAITING into GIVENUP_AMOUNT.
  sl.nGivenUp = bReached ? GIVENUP_WAITING : GIVENUP_NONE;
  sl.bBusyAnswer = false;
  if (sl.uKind != KIND_NONE) {
    sl.uKind = KIND_NONE;
    sl.bLive = sl.bSampling = false;
    CancelWrappedMonitors(nSlot);
  }
  StopSlot(nSlot);
  // A finished dispense still has its amount read; a given-up one that runs is
  // stopped and read once the boards answer.
  if (sl.nState != SLOT_FINISHED) sl.bCheck = false;
  // Callers see the slot idle at once, though the boards may still be pouring; the stop mark set
  // by StopSlot deals with that.
  sl.nState = SLOT_IDLE;
  Notify(nSlot);
}

int32_t TakeGivenUpAmount(uint32_t nSlot, float* pfAmount) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  slot& sl = v.aSlots[nSlot];
  int32_t n = sl.nGivenUp;
  if (n == GIVENUP_AMOUNT && pfAmount) *pfAmount = sl.fGivenUpAmount;
  // A result is handed out once, while GIVENUP_WAITING stays until it is settled. The amount is
  // written for GIVENUP_AMOUNT alone.
  if (n != GIVENUP_WAITING) sl.nGivenUp = GIVENUP_NONE;
  return n;
}

bool HasSlotAmount(uint32_t nSlot) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  // Also true for a slot that has not dispensed yet.
  return !v.aSlots[nSlot].bNoAmount;
}

int32_t GetSlotState(uint32_t nSlot) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  slot& sl = v.aSlots[nSlot];
  int32_t n = sl.nState;
  // Reading has an effect: a failure, which is negative, is reported once and then becomes idle. A
  // refusal is reported once and then reads as running; the next status showing the slot idle with
  // dispenses accepted turns that into finished.
  if (n < 0) {
    sl.nState = SLOT_IDLE;
    Notify(nSlot);
  } else if (n == SLOT_REFUSED) {
    sl.nState = SLOT_RUNNING;
    Notify(nSlot);
  }
  return n;
}

float GetSlotAmount(uint32_t nSlot) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  return v.aSlots[nSlot].fMeasured;
}

bool IsNoFlow(uint32_t nSlot) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  return v.aSlots[nSlot].bNoFlow;
}

void SetSlotCallback(uint32_t nSlot, uint8_t uExtraMask, void* pContext, slotcallback pFunc) {
  UI_ASSERT(nSlot<4, "dispctllib/ctl");
  slot& sl = v.aSlots[nSlot];
  if (!pFunc) {
    sl.uCbMask = 0;
    sl.pCbContext = nullptr;
    sl.pfnCb = nullptr;
    return;
  }
  // The slot's own bit is added here, so uExtraMask needs to name just the other slots to watch.
  sl.uCbMask = static_cast<uint8_t>(uExtraMask | Mask(nSlot));
  sl.pCbContext = pContext;
  sl.pfnCb = pFunc;
}

bool IsBoardPresent(uint32_t nBoardIdx) {
  UI_ASSERT(nBoardIdx<16, "dispctllib/ctl");
  return (v.uBoardPresent >> nBoardIdx) & 1;
}

bool IsBoardConflicted(uint32_t nBoardIdx) {
  UI_ASSERT(nBoardIdx<16, "dispctllib/ctl");
  return (v.uBoardConflicted >> nBoardIdx) & 1;
}

const ctlboard* GetBoardInfo(uint32_t nBoardIdx) {
  UI_ASSERT(nBoardIdx<16, "dispctllib/ctl");
  return &v.aBoards[nBoardIdx];
}

bool HasCapabilities(uint32_t uMask1, uint32_t uMask2) {
  // Every bit asked for must be present; a mask of 0 asks for nothing and passes.
  return (v.uCap1 & uMask1) == uMask1 && (v.uCap2 & uMask2) == uMask2;
}

bool IsRunning() { return v.uState >= 10 && v.uState <= 49; }

bool IsRecovering() { return v.uState >= 50 && v.uState <= 63; }

uint32_t GetResetCount() { return v.uResets; }

uint32_t GetStatus() {
  // The first match wins, so the checks run from the most serious code down. States 5 and 6, which
  // read the system and board information, already count as connected.
  if (v.uStatus & ST_WRONG_BOARD) return 5;
  if (v.uStatus & ST_FAULT_B) return 4;
  if (v.uState < 5 || v.uState > 49) return 3;
  if (v.uStatus & ST_FAULT_A) return 2;
  for (const ctlmodule& m : v.aModules) {
    if (m.nState > 1) return 1;
  }
  return 0;
}

void RequestFaultProbe() { v.bProbe = true; }

bool IsFaultInfoReady() { return !v.bProbe && !v.bReadFaults; }

uint8_t GetOutputFault(uint8_t uOutput) {
  // Output 10 is bit 0x04 of byte 1. The result is 1 for open, 2 for short and 3 for both.
  uint8_t uBit = static_cast<uint8_t>(1u << (uOutput & 7));
  uint32_t uByte = uOutput >> 3;
  return static_cast<uint8_t>(((v.auOpen[uByte] & uBit) ? 1 : 0) | ((v.auShort[uByte] & uBit) ? 2 : 0));
}

}  // namespace ctl
