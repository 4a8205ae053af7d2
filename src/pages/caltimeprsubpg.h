// The timed-pour calibration panel of flow-control valves. By valve it lets
// the technician enter the flow rate (water valves, premix brands), shows the
// flow rate the valve must be set to (brands and flavors with water), or only
// why nothing can be calibrated. In every case it offers test pours on slot
// 0: Purge runs the valve alone, Dispense with its water as a drink, for a
// time or volume (timer on) or while held (timer off). A committed change of
// the entered flow rate is told to the parent (MSG_EDIT_DONE, a = the
// panel's id, b = 0, bubbling from the panel). Placed logically inside its
// rectangle, whose height is its logical width on the turned service
// screen. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/numedit.h"
#include "cmnctl/radio.h"
#include "cmnctl/txtlabel.h"
#include "texttable.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}

class caltimeprsubpg : public controlstack {
 public:
  static constexpr uint32_t ID_FLOW = 1;
  static constexpr uint32_t ID_TIMER_SWITCH = 2;
  static constexpr uint32_t ID_TIMER = 3;
  static constexpr uint32_t ID_TIMER_UNIT = 4;
  static constexpr uint32_t ID_PURGE = 5;
  static constexpr uint32_t ID_DISPENSE = 6;
  static constexpr uint32_t ID_STOP = 7;

  // Run states and requests of the per-frame step.
  enum : uint32_t { RUN_RESET = 0, RUN_IDLE = 1, RUN_TIMED = 2, RUN_HELD = 3 };
  enum : uint32_t { REQ_NONE = 0, REQ_PURGE = 1, REQ_DISPENSE = 2, REQ_HELD_PURGE = 3, REQ_HELD_DISPENSE = 4 };

  caltimeprsubpg(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r);
  ~caltimeprsubpg() override;
  void DeleteThis() override { delete this; }

  // Nothing to calibrate: line 1 shows the text.
  void SetupMessage(int32_t valve, bool dispenseAllowed, textid text);
  // The flow rate (ml/s) is entered; waterFlow runs with the valve in a Dispense.
  void SetupFlowRate(int32_t valve, bool dispenseAllowed, textid prompt, float flow, float waterFlow);
  // Shows the water, the ratio and the flow rate the valve must deliver.
  void SetupWithWater(int32_t valve, bool dispenseAllowed, uint32_t waterType, float waterFlow, float ratio);
  // The common tail of the setups.
  void SetValve(int32_t valve, bool dispenseAllowed);
  // Stops slot 0 and any run, then commits a pending flow edit.
  void Stop();
  float GetFlowRate() const { return m_fFlow; }
  // Timer on: timed runs with the timer edit; off: runs while held.
  void SetTimerMode(bool on);
  // Takes the flow edit's value (when editable); a change is told to the parent.
  void CommitFlowRate();

  // The run step, then the children's hooks.
  void OnFrame() override;
  // MSG_CLICK, MSG_HOLD, MSG_HOLD_END and MSG_EDIT_DONE: 1; others 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint32_t GetRunState() const { return m_uRunState; }
  uint32_t GetRequest() const { return m_uRequest; }
  uint32_t GetModulePosition() const { return m_uModulePos; }
  float GetWaterFlow() const { return m_fWaterFlow; }
  bool IsFlowLocked() const { return m_bFlowLocked != 0; }
  cmnctl::txtlabel& GetLine(uint32_t i) { return m_aLine[i]; }
  cmnctl::numedit& GetFlow() { return m_Flow; }
  cmnctl::txtlabel& GetFlowUnit() { return m_FlowUnit; }
  cmnctl::radio& GetTimerSwitch() { return m_TimerSwitch; }
  cmnctl::numedit& GetTimer() { return m_Timer; }
  cmnctl::radio& GetTimerUnit() { return m_TimerUnit; }
  cmnctl::menubtn& GetPurge() { return m_Purge; }
  cmnctl::menubtn& GetDispense() { return m_Dispense; }
  cmnctl::menubtn& GetStop() { return m_StopBtn; }

 private:
  void ResetRun();
  // The message display of SetupMessage, without touching the controller.
  void ShowMessage(textid text);
  void SetTimerRange(uint32_t unit);
  void SetTimerUnits(bool withVolume);
  void RunRequest();

  cmnctl::screenman* m_pManager;
  cmnctl::txtlabel m_FlowTitle;
  cmnctl::txtlabel m_aLine[3];
  cmnctl::numedit m_Flow;
  cmnctl::txtlabel m_FlowUnit;
  cmnctl::txtlabel m_TimerTitle;
  cmnctl::radio m_TimerSwitch;
  cmnctl::numedit m_Timer;
  cmnctl::radio m_TimerUnit;
  cmnctl::txtlabel m_PourTitle;
  cmnctl::menubtn m_Purge;
  cmnctl::menubtn m_Dispense;
  cmnctl::menubtn m_StopBtn;

  uint32_t m_uId;
  int32_t m_iValve;
  uint8_t m_bDispenseAllowed;
  uint32_t m_uModulePos;
  float m_fWaterFlow;
  float m_fFlow;
  float m_fShownFlow;  // what the flow edit was last given or committed, in the shown unit
  uint8_t m_bFlowLocked;
  uint32_t m_uRunState;
  uint32_t m_uRequest;
};
