// The dispense-controller calls of the calibration, conditioning and LCV
// pages, in one table so tests can put a recording fake in place of the
// controller. Dispenses made through pour::DispenseValve go through the pour
// module's own table (pour::SetSlotOps). Main thread only.
#pragma once

#include <cstdint>

struct svcctlops {
  void (*StartDispense)(uint32_t nSlot, const int32_t* aiModList, uint32_t uFlags, float fAmount, float fRate);
  void (*StartCalDispense)(uint32_t nSlot, uint8_t uModule, uint32_t uFlags, float fAmount, float fValue2);
  void (*StartMonitor)(uint32_t nWrapSlot, uint8_t uModule, uint32_t nSlot, uint32_t uFlags, uint32_t uGateKind,
                       uint8_t uGateDataCnt, uint8_t uGate0, uint8_t uGate1, uint8_t uGate2, uint8_t uGate3,
                       uint8_t uGate4);
  void (*StopSlot)(uint32_t nSlot);
  int32_t (*GetSlotState)(uint32_t nSlot);
  float (*GetSlotAmount)(uint32_t nSlot);
  bool (*HasCapabilities)(uint32_t uMask1, uint32_t uMask2);
};

namespace svcctl {

// The calls in use: the controller's unless a test replaced them.
const svcctlops& Ops();
// Replaces the calls (null restores the controller's).
void SetOps(const svcctlops* pOps);

}  // namespace svcctl
