// Model of the dispense-controller boards behind serial port 0: greeting,
// system and board information, module and delay upload, the 100 ms status
// heartbeat, the solenoid fault table, recovery after failed exchanges, and
// four dispense slots.
//
// Main thread only. The public calls only set fields and requests; all traffic
// happens in Poll, one request at a time through the frame layer (comm).
// Progress and faults are printed as plain lines on standard output.
#pragma once

#include <cstdint>

constexpr uint32_t CTL_NUM_MODULES = 64;
constexpr uint32_t CTL_NUM_BOARDS = 16;
constexpr uint32_t CTL_NUM_SLOTS = 4;
constexpr uint32_t CTL_NUM_DELAYS = 12;
constexpr uint32_t CTL_MODLIST_LEN = 7;
constexpr uint32_t CTL_NUM_OUTPUTS = 256;

// Module types as the valve records assign them: FCV valves, LVV water
// valves (VOLWM), other LVV valves (VOLSM), LCV valves.
enum class MODTYPE : int32_t { NONE = 0, FCV = 1, VOLWM = 2, VOLSM = 3, LCV = 4 };

struct ctlmodule {
  MODTYPE nType;
  uint8_t uOutput;   // first solenoid output
  uint8_t uOutput2;  // second solenoid output (VOLSM only)
  float afCal[3];    // calibration values
  // 1 not yet accepted, 0 accepted, 255 type not supported, else the code the
  // boards returned.
  int32_t nState;
};

struct ctlboard {
  uint8_t uMajor;
  uint8_t uMinor;
  uint16_t uBuild;
  uint32_t uId1;  // bit 1: expansion board
  uint32_t uId2;
};

namespace ctl {

// Slot states (GetSlotState).
constexpr int32_t SLOT_FAILED_CODE6 = -3;
constexpr int32_t SLOT_FAILED_CODE4 = -2;
constexpr int32_t SLOT_FAILED = -1;
constexpr int32_t SLOT_IDLE = 0;
constexpr int32_t SLOT_FINISHED = 1;  // amount being read
constexpr int32_t SLOT_PENDING = 2;   // start pending
constexpr int32_t SLOT_STOPPING = 3;  // stop sent
constexpr int32_t SLOT_RUNNING = 4;
constexpr int32_t SLOT_REFUSED = 5;

// What became of a given-up dispense (TakeGivenUpAmount).
constexpr int32_t GIVENUP_NONE = 0;     // nothing to come: never reached the boards, or its amount is lost
constexpr int32_t GIVENUP_WAITING = 1;  // the boards have not told yet
constexpr int32_t GIVENUP_AMOUNT = 2;   // its final amount was read

// Dispense flags read here (bits 0 and 1 carry the slot on the wire).
constexpr uint32_t DISP_BY_AMOUNT = 0x4;   // ends by itself at its amount
constexpr uint32_t DISP_MIXED = 0x8;       // scales the no-flow threshold
constexpr uint32_t DISP_SAMPLE_FLOW = 0x10;
constexpr uint32_t DISP_LIVE_AMOUNT = 0x20;

// Called after a running status reply with the slots of its mask that changed.
using slotcallback = void (*)(void* pContext, uint8_t uSlots);

// Start-up and tick.
void Init();
void Poll();
// The two outcomes of an exchange, from the frame layer. The payload is
// copied; it is valid only during the call.
void OnReply(uint8_t uLen, const uint8_t* pPayload);
void OnFail();

// Configuration.
void SetDelay(uint32_t nDelayIdx, uint16_t uValue);
uint16_t GetDelay(uint32_t nDelayIdx);
// Stores the record (state word 1, or 255 for an unknown type) and marks it to
// be sent; older modules sharing one of its outputs are disabled. A VOLWM or
// VOLSM record whose calibration value 0 is not above 0 is refused: logged,
// nothing changes, false.
bool SetModule(uint32_t nModule, const ctlmodule& module);
const ctlmodule* GetModule(uint32_t nModule);

// Slots. Each asserts the slot index below 4.
void StartDispense(uint32_t nSlot, const int32_t* aiModList, uint32_t uFlags, float fAmount, float fRate);
void StartCalDispense(uint32_t nSlot, uint8_t uModule, uint32_t uFlags, float fAmount, float fValue2);
// A flow-meter monitor on nSlot that starts right before the dispense of
// nWrapSlot; at most five gate bytes.
void StartMonitor(uint32_t nWrapSlot, uint8_t uModule, uint32_t nSlot, uint32_t uFlags, uint32_t uGateKind,
                  uint8_t uGateDataCnt, uint8_t uGate0, uint8_t uGate1, uint8_t uGate2, uint8_t uGate3,
                  uint8_t uGate4);
void StartFlowMonitor(uint8_t uModule, uint32_t nSlot, uint32_t uFlags, uint32_t uGateKind, uint8_t uGateDataCnt,
                      uint8_t uGate0, uint8_t uGate1, uint8_t uGate2, uint8_t uGate3, uint8_t uGate4);
// Values of the set bits of nParamValid (bits 0..6) are sent.
void SetSlotParams(uint32_t nSlot, uint8_t nParamValid, const uint32_t* auValues);
void StopSlot(uint32_t nSlot);
// Gives the slot up when its caller can no longer follow it (the boards stopped
// answering): a start still pending is withdrawn, never sent later; a stop is
// requested, so a dispense the boards still show busy is stopped once they
// answer again; the slot reads idle from now on.
// Any slot the boards report busy while it is idle here (given up, or lost
// with a run reset) is stopped as soon as they are running again, before any
// new start, with a "W: " line naming the slot.
void AbandonSlot(uint32_t nSlot);
// A given-up dispense that may have reached the boards keeps its outcome
// awaited: once the boards answer, a slot still busy is stopped and its final
// amount read (also through a run reset); one found idle without being seen
// to finish has none. GIVENUP_AMOUNT (with the amount) and GIVENUP_NONE are
// returned once; a new start on the slot forgets the given-up dispense.
int32_t TakeGivenUpAmount(uint32_t nSlot, float* pfAmount);
// A negative state is returned once and the slot becomes idle; SLOT_REFUSED
// is returned once and the slot becomes SLOT_RUNNING. A start answered busy
// although the slot was idle when the start first went out stays pending
// until the next status: running when it shows the slot busy (an earlier copy
// of the start, its reply lost or cut short, started it), else refused.
int32_t GetSlotState(uint32_t nSlot);
// Seconds for timed dispenses, fluid ounces for metered ones. An amount
// reply too short to hold one is asked for again; after the last try the
// dispense ends without an amount (0, and HasSlotAmount false until the next
// start).
float GetSlotAmount(uint32_t nSlot);
bool HasSlotAmount(uint32_t nSlot);
bool IsNoFlow(uint32_t nSlot);
// Null pFunc clears the slot's callback; otherwise its mask is
// uExtraMask | 1 << nSlot.
void SetSlotCallback(uint32_t nSlot, uint8_t uExtraMask, void* pContext, slotcallback pFunc);

// Boards, status and faults.
bool IsBoardPresent(uint32_t nBoardIdx);
bool IsBoardConflicted(uint32_t nBoardIdx);
const ctlboard* GetBoardInfo(uint32_t nBoardIdx);
bool HasCapabilities(uint32_t uMask1, uint32_t uMask2);
bool IsRunning();
// The link is recovering from a failed exchange: no request gets through until
// a greeting is answered again.
bool IsRecovering();
// How many times the boards were seen restarted while running (each status
// word without the ready bit that led to a new greeting).
uint32_t GetResetCount();
// 0 running, 1 a module not accepted, 2 and 4 fault bits, 3 link not running,
// 5 wrong board.
uint32_t GetStatus();
void RequestFaultProbe();
bool IsFaultInfoReady();
// Bit 0 open circuit, bit 1 short circuit.
uint8_t GetOutputFault(uint8_t uOutput);

}  // namespace ctl
