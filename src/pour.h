// Pour control and accounting: one dispense at a time on slot 0 of the
// dispense controller. A brand pour lists the water valve, the brand valve and
// up to five additive flavor valves, refuses when any of them is sold out,
// follows the dispense every tick (release, sold out, stalled flow meter,
// dispense time-out, portion stages), accounts the milliseconds and volume of
// every listed valve, queues a "dispense" record for the data log and sends
// MSG_POUR_DONE to every page (a: 0 finished, 1 sold out, 2 no flow or the
// controller stopped answering).
//
// A dispense that the controller refuses or that fails is logged as an error
// and leaves no record; the pour still ends once slot 0 is idle, with
// outcome 0. A stage that ends without an amount from the controller is
// accounted by the time measured, its volumes marked as derived from time,
// with one "W: " line.
//
// A pour never waits for an answer that cannot come: once the controller is
// recovering from a failed exchange, or when slot 0 is not idle within the
// dispense time-out plus the controller's message time-out after the stop was
// asked, the slot is given up and the pour ends with outcome 2 and an "E: "
// line saying its record's amounts may be short. Its record is written once
// the boards tell what the stage given up poured (its final amount, read
// after the stop that follows the recovery), or, when they cannot or slot 0
// is needed first, with the time measured until the give-up; a pour nothing
// shows the boards poured leaves none. A restart of the boards during a pour
// is logged as a warning; that pour ends as the controller reports it.
//
// Main thread only. The calls only set state and requests; the serial traffic
// happens in the controller's own poll.
#pragma once

#include <cstdint>

#include "cfgsetting.h"

constexpr uint32_t POUR_VALVES = 7;
constexpr float POUR_ML_PER_OZ = 29.57353f;
constexpr float POUR_OZ_PER_ML = 0.033814024f;

enum : int32_t { POURKIND_NORMAL = 0, POURKIND_PURGE = 1, POURKIND_CALIBRATION = 2 };

// Pour states.
enum : int32_t { POUR_IDLE = 0, POUR_LAST = 1, POUR_FIRST = 2, POUR_SETTLE = 3, POUR_FREE = 4 };

// Dispense flags of a pour.
constexpr uint32_t POUR_PORTION = 0x4;  // ends by itself at its amount
constexpr uint32_t POUR_MIXED = 0x8;    // brand mixed with water by ratio
constexpr uint32_t POUR_METERED = 0x10; // measured by a flow meter, in fluid ounces

// The pour in progress, or the last one once idle (its list, times and
// volumes stay until the next start).
struct pourstate {
  uint32_t m_uFlags;
  uint32_t m_uElapsed;                 // milliseconds
  float m_fRatio;                      // brand ratio, the dispense rate
  float m_afVolumes[POUR_VALVES];      // millilitres
  int32_t m_aiValves[POUR_VALVES];     // 0 water, 1 brand, 2..6 flavors; -1 empty
  uint32_t m_auTimes[POUR_VALVES];     // milliseconds open
  pourportion m_vPortion;              // amounts converted to ounces or seconds
  int32_t m_iState;
  uint8_t m_bKeepPouring;
  uint8_t m_bSoldOut;
  uint8_t m_bNoFlow;
  uint8_t m_bFailed;                   // the controller refused or failed a dispense
  uint8_t m_bFromTime;                 // a stage without a measured amount: volumes from time
  uint32_t m_uStageStart;
  int32_t m_iKind;
  int32_t m_iSize;
};

// The controller calls the pour makes on slot 0; tests put a fake in place.
struct pourslotops {
  void (*StartDispense)(uint32_t nSlot, const int32_t* aiModList, uint32_t uFlags, float fAmount, float fRate);
  void (*StopSlot)(uint32_t nSlot);
  int32_t (*GetSlotState)(uint32_t nSlot);
  float (*GetSlotAmount)(uint32_t nSlot);
  bool (*IsNoFlow)(uint32_t nSlot);
  void (*AbandonSlot)(uint32_t nSlot);
  bool (*IsRecovering)();
  uint32_t (*GetResetCount)();
  bool (*HasSlotAmount)(uint32_t nSlot);
  int32_t (*TakeGivenUpAmount)(uint32_t nSlot, float* pfAmount);
};

namespace pour {

// Idle, kind normal. Start-up.
void Reset();
// Per tick: follows the running pour.
void Poll();

// Refused (false, nothing requested) while a pour runs, when the brand slot
// or its water valve is missing, the water type is unknown, the portion's pour
// amount is not positive, a portion cannot be converted to a time (no flow
// factor), or a listed valve is sold out. With override false the brand
// valve's own water type is used.
bool StartBrandPour(uint32_t uBrand, uint32_t uFlavorMask, const pourportion* pPortion, int32_t iSize,
                    bool bOverride, uint32_t uWaterType);
// The water slot's valve with the flavors; metered when the valve is LVV.
bool StartWaterPour(uint32_t uWater, uint32_t uFlavorMask, const pourportion* pPortion, int32_t iSize);
// Purges run without a sold-out test until released.
bool PurgeBrand(uint32_t uBrand);
bool PurgeFlavor(uint32_t uFlavorMask);
// The pour button was let go.
void Release();
bool IsIdle();

// Service dispense of one valve (calibration and tests): no pour state, no
// accounting, no record. With bCheckOnly only tells whether it could start.
bool DispenseValve(int32_t iValve, bool bCheckOnly, bool bByAmount, float fAmount);
bool CanDispense();

// Millilitres per second of the valve; 0 for a negative index or a valve
// without a known flow.
float GetFlowFactor(int32_t iValve);

const pourstate& GetState();

// Replaces the controller calls (null restores the real ones).
void SetSlotOps(const pourslotops* pOps);

}  // namespace pour
