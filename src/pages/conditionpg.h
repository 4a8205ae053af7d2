// The conditioning page: pulses a volumetric valve (the page argument), or
// every volumetric valve in groups of up to four, through twelve 6 s
// dispenses with 2 s pauses to drive the air out, with a progress bar and a
// countdown, then goes on to the calibration page at the same menu level.
// Skip goes there at once; during a run the same button stops it. The page
// counts the dispense and pause times itself, so a controller that does not
// end a dispense still moves on; it waits for an idle slot 0 only when
// stopping or finishing. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class conditionpg : public controlstack {
 public:
  static constexpr uint32_t ID_THIS = 1;
  static constexpr uint32_t ID_ALL = 2;
  static constexpr uint32_t ID_SKIP = 3;
  static constexpr uint32_t GROUP_MS = 96000;  // twelve cycles of 6 s on and 2 s off
  static constexpr uint32_t ON_MS = 6000;
  static constexpr uint32_t OFF_MS = 2000;
  static constexpr uint32_t GROUP_SIZE = 4;
  static constexpr int32_t BAR_LENGTH = 500;
  enum : uint32_t {
    STATE_IDLE = 0,
    STATE_START_THIS = 1,
    STATE_START_ALL = 2,
    STATE_STOPPING = 3,
    STATE_NEXT_GROUP = 4,
    STATE_ON = 5,
    STATE_OFF = 6,
    STATE_FINISHED = 7
  };

  explicit conditionpg(cmnctl::screenman* sm);
  ~conditionpg() override;
  void DeleteThis() override { delete this; }

  // The state step, then the children's hooks.
  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint32_t GetState() const { return m_uState; }
  uint32_t GetPending() const { return m_uPending; }
  uint32_t GetHeldBack() const { return m_uHeldBack; }
  const int32_t* GetModules() const { return m_aiModules; }
  uint32_t GetTotal() const { return m_uTotal; }
  uint32_t GetGroups() const { return m_uGroups; }
  cmnctl::menubtn& GetButton(uint32_t id) { return id == ID_THIS ? m_This : id == ID_ALL ? m_All : m_Skip; }
  controlfill& GetFrame() { return m_Frame; }
  controlfill& GetBar() { return m_Bar; }
  cmnctl::txtlabel& GetCountdown() { return m_Countdown; }

 private:
  void ShowIdle();
  void ShowRun();
  void NextGroup();
  void StartGroup();
  // Bar and countdown for the time left in the run.
  void ShowRemaining(int64_t remaining);

  cmnctl::txtlabel m_Instructions;
  cmnctl::menubtn m_This;
  cmnctl::menubtn m_All;
  cmnctl::menubtn m_Skip;
  controlfill m_Frame;
  controlfill m_Bar;
  cmnctl::txtlabel m_Countdown;

  uint32_t m_uState;
  uint32_t m_uPending;
  uint32_t m_uHeldBack;
  int32_t m_aiModules[7];
  uint32_t m_uTotal;
  uint32_t m_uGroups;
  uint32_t m_uCycles;
  uint32_t m_uPhaseStart;
};
