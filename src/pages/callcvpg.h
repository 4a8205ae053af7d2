// The calibration page of LCV valves (the page argument): the three
// calibration values typed in directly, each written on every edit end, and
// test pours on slot 0: Purge runs the valve alone for the timer at the
// entered flow rate, Dispense runs it with its water as a drink (brands with
// a brand and water, flavors with a flavor). The flow rate is always ml/s and
// the timer seconds. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/numedit.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}
class cfgvalve;
struct cfgmodelvalve;

class callcvpg : public controlstack {
 public:
  static constexpr uint32_t ID_VALUE0 = 1;
  static constexpr uint32_t ID_VALUE1 = 2;
  static constexpr uint32_t ID_VALUE2 = 3;
  static constexpr uint32_t ID_FLOW = 5;
  static constexpr uint32_t ID_TIMER = 6;
  static constexpr uint32_t ID_PURGE = 7;
  static constexpr uint32_t ID_DISPENSE = 8;
  static constexpr uint32_t ID_STOP = 9;
  enum : uint32_t { RUN_RESET = 0, RUN_IDLE = 1, RUN_BUSY = 2 };
  enum : uint32_t { REQ_NONE = 0, REQ_PURGE = 1, REQ_DISPENSE = 2 };

  explicit callcvpg(cmnctl::screenman* sm);
  ~callcvpg() override;
  void DeleteThis() override { delete this; }

  // The run step, then the children's hooks.
  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  int32_t GetValve() const { return m_iValve; }
  int32_t GetWaterValve() const { return m_iWaterValve; }
  uint32_t GetRunState() const { return m_uRunState; }
  cmnctl::numedit& GetValue(uint32_t i) { return m_aValue[i]; }
  cmnctl::numedit& GetFlow() { return m_Flow; }
  cmnctl::numedit& GetTimer() { return m_Timer; }
  cmnctl::menubtn& GetPurge() { return m_Purge; }
  cmnctl::menubtn& GetDispense() { return m_Dispense; }
  cmnctl::menubtn& GetStop() { return m_StopBtn; }

 private:
  bool Show();

  cmnctl::screenman* m_pManager;
  cmnctl::numedit m_aValue[3];
  cmnctl::txtlabel m_FlowTitle;
  cmnctl::numedit m_Flow;
  cmnctl::txtlabel m_FlowUnit;
  cmnctl::txtlabel m_TimerTitle;
  cmnctl::numedit m_Timer;
  cmnctl::txtlabel m_TimerUnit;
  cmnctl::txtlabel m_PourTitle;
  cmnctl::menubtn m_Purge;
  cmnctl::menubtn m_Dispense;
  cmnctl::menubtn m_StopBtn;

  int32_t m_iValve;
  int32_t m_iWaterValve;
  const cfgmodelvalve* m_pModel;
  cfgvalve* m_pRecord;
  uint32_t m_uRunState;
  uint32_t m_uRequest;
};
