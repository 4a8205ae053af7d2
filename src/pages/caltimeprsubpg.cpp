/*
 * Drives test pours with a small state machine: OnMessage records the request for a pour, and
 * OnFrame acts on it according to the run state. RUN_IDLE starts it through RunRequest, RUN_TIMED
 * waits for slot 0 to become idle, RUN_HELD also watches for the button's release, and RUN_RESET
 * restores the buttons before the next run. The setups provide the flow rates by which RunRequest
 * turns a volume into seconds. Flow rates are kept in ml/s and converted only for display and
 * entry.
 */
#include "pages/caltimeprsubpg.h"

#include <cmath>

#include "base/strutil.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "dispctllib/ctl.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages/svcctl.h"
#include "pour.h"

namespace {

constexpr textid kFlowTitle = 64;
constexpr textid kTimerTitle = 65;
constexpr textid kPourTitle = 66;
constexpr textid kOn = 67;
constexpr textid kOff = 68;
constexpr textid kPurgeHeld = 69;
constexpr textid kPurgeTimed = 70;
constexpr textid kDispenseHeld = 71;
constexpr textid kDispenseTimed = 72;
constexpr textid kStop = 73;
constexpr textid kWaterLine = 74;     // "{1}: {2} {3}"
constexpr textid kRatioLine = 75;     // "Ratio: {1}"
constexpr textid kRequiredLine = 76;  // "Required flow rate: {1} {2}"
constexpr textid kSeconds = 27;

const cfgunit& VolumeUnit() { return vVolumeUnit[vCfgSetting.GetVolumeUnit()]; }
const cfgunit& FlowUnit() { return vFlowUnit[vCfgSetting.GetVolumeUnit()]; }

void Title(cmnctl::txtlabel& l, uint32_t flags, int32_t y, int32_t w, textid text) {
  orient::SetRectInParent(flags, &l, 0, y, w, 40, 0);
  l.SetFont(vFont61);
  l.SetAlignment(0, TEXTALIGN_TOP);
  l.SetPaddingY(10);
  l.SetTextId(text);
}

float PowTen(uint32_t d) {
  float step = 1.0f;
  for (uint32_t i = 0; i < d; ++i) step /= 10.0f;
  return step;
}

}  // namespace

caltimeprsubpg::caltimeprsubpg(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r)
    : controlstack(parent, FLAT, r),
      m_pManager(sm),
      m_FlowTitle(sm, flags, this),
      m_aLine{{sm, flags, this}, {sm, flags, this}, {sm, flags, this}},
      m_Flow(sm, flags, this, ID_FLOW),
      m_FlowUnit(sm, flags, this),
      m_TimerTitle(sm, flags, this),
      m_TimerSwitch(sm, flags, this, ID_TIMER_SWITCH),
      m_Timer(sm, flags, this, ID_TIMER),
      m_TimerUnit(sm, flags, this, ID_TIMER_UNIT),
      m_PourTitle(sm, flags, this),
      m_Purge(sm, flags, this, ID_PURGE),
      m_Dispense(sm, flags, this, ID_DISPENSE),
      m_StopBtn(sm, flags, this, ID_STOP),
      m_uId(id),
      m_iValve(-1),
      m_bDispenseAllowed(0),
      m_uModulePos(1),
      m_fWaterFlow(0.0f),
      m_fFlow(1.0f),
      m_fShownFlow(0.0f),
      m_bFlowLocked(1),
      m_uRunState(RUN_RESET),
      m_uRequest(REQ_NONE) {
  // The panel is turned with the screen: its logical width is its height.
  const int32_t w = r.h;
  // Three buttons with gaps of 10 after a margin of 20: for w = 640, t is 200 and they start at
  // 20, 230 and 440.
  const int32_t t = (w - 40) / 3;
  Title(m_FlowTitle, flags, 0, w, kFlowTitle);
  for (uint32_t i = 0; i < 3; ++i) orient::SetRectInParent(flags, &m_aLine[i], 20, 40 + 25 * static_cast<int32_t>(i), w - 20, 25, 0);
  orient::MoveInParent(flags, &m_Flow, 20, 65, 0);
  orient::SetRectBeside(flags, &m_FlowUnit, 2, 0, 75, 50, 0, &m_Flow, 2);
  m_FlowUnit.SetFont(vFont61);

  Title(m_TimerTitle, flags, 135, w, kTimerTitle);
  m_TimerSwitch.SetMargin(0);
  m_TimerSwitch.SetOptionCount(2);
  m_TimerSwitch.SetOptionTextId(0, kOff);
  m_TimerSwitch.SetOptionTextId(1, kOn);
  m_TimerSwitch.SetDirection(cmnctl::radio::DIRECTION_COLUMNS);
  m_TimerSwitch.SetSelection(1);
  orient::MoveInParent(flags, &m_TimerSwitch, 20, 175, 0);
  m_Timer.SetValue(4.0f);
  orient::MoveInParent(flags, &m_Timer, 200, 200, 0);
  m_TimerUnit.SetDirection(cmnctl::radio::DIRECTION_COLUMNS);
  SetTimerUnits(false);
  orient::MoveInParent(flags, &m_TimerUnit, 304, 175, 0);

  Title(m_PourTitle, flags, 296, w, kPourTitle);
  orient::SetRectInParent(flags, &m_Purge, 20, 336, t, 100, 0);
  orient::SetRectInParent(flags, &m_Dispense, t + 30, 336, t, 100, 0);
  orient::SetRectInParent(flags, &m_StopBtn, 2 * (t + 20), 336, t, 100, 0);
  for (cmnctl::menubtn* b : {&m_Purge, &m_Dispense, &m_StopBtn}) b->SetFont(vFont61);
  m_StopBtn.SetTextId(kStop);
  // These two calls stand in for SetupMessage, whose ResetRun would stop slot 0 while the panel is
  // only being built.
  ShowMessage(TEXTID_NONE);
  SetValve(-1, false);
}

caltimeprsubpg::~caltimeprsubpg() = default;

void caltimeprsubpg::ResetRun() {
  svcctl::Ops().StopSlot(0);
  m_uRunState = RUN_RESET;
  m_uRequest = REQ_NONE;
}

// With a unit factor of 1 and two decimals, a rate of 35.126 shown as 35.13 stays 35.126 until
// another number is entered. The second comparison, in metric, spares the parent a message when
// the rate itself is unchanged.
void caltimeprsubpg::CommitFlowRate() {
  if (m_bFlowLocked) return;
  // Compared in the shown unit, so a value shown rounded and never retyped
  // is not taken as a change.
  const float shown = m_Flow.GetValue();
  if (shown == m_fShownFlow) return;
  m_fShownFlow = shown;
  const float v = shown * FlowUnit().m_fToMetric;
  if (v == m_fFlow) return;
  // Stored before the message goes out, so that the parent can read the new rate with GetFlowRate.
  m_fFlow = v;
  if (GetParent()) control::SendMessage(GetParent(), MSGMODE_BUBBLE, this, MSG_EDIT_DONE, m_uId, 0);
}

// The gesture mode goes with the run type: clicks start a timed run, holds one that lasts until
// release. The Stop button is hidden for held runs, as letting go ends them.
void caltimeprsubpg::SetTimerMode(bool on) {
  m_Timer.SetDisabled(on ? 0 : 1);
  m_Timer.SetVisible(on ? 1 : 0);
  m_TimerUnit.SetVisible(on ? 1 : 0);
  m_Purge.SetTextId(on ? kPurgeTimed : kPurgeHeld);
  m_Dispense.SetTextId(on ? kDispenseTimed : kDispenseHeld);
  m_Purge.SetGestureMode(on ? 0 : 1);
  m_Dispense.SetGestureMode(on ? 0 : 1);
  m_StopBtn.SetState(on ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_HIDDEN);
}

void caltimeprsubpg::SetTimerRange(uint32_t unit) {
  if (unit == 0) {
    m_Timer.SetPrecision(1);
    m_Timer.SetRange(0.1f, 1000.0f);
    return;
  }
  // For a unit with no decimals, d is 1 and the range is 0.1 to 1000; with one decimal it is 0.01
  // to 100.
  const uint32_t d = VolumeUnit().m_uDecimals + 1;
  const float step = PowTen(d);
  m_Timer.SetPrecision(d);
  m_Timer.SetRange(step, step * 10000.0f);
}

void caltimeprsubpg::SetTimerUnits(bool withVolume) {
  // The selection returns to seconds before the option count may shrink to one, so it cannot point
  // at a removed option. The timer's range is not touched here; the SetValve call that follows
  // brings it in line.
  m_TimerUnit.SetSelection(0);
  m_TimerUnit.SetOptionCount(withVolume ? 2 : 1);
  m_TimerUnit.SetOptionTextId(0, kSeconds);
  if (withVolume) m_TimerUnit.SetOptionTextId(1, VolumeUnit().m_uShort);
}

void caltimeprsubpg::SetValve(int32_t valve, bool dispenseAllowed) {
  uint32_t function = cfgvalve::NONE;
  if (valve >= 0 && static_cast<uint32_t>(valve) < vCfgModel.GetValveCount())
    function = vCfgSetting.GetValve(static_cast<uint32_t>(valve)).GetFunction();
  // The valve's place in the module list of a held purge. A valve number that is negative or past
  // the model's count has no function and gets 1.
  m_uModulePos = function == cfgvalve::WATER ? 0 : function == cfgvalve::FLAVOR ? 2 : 1;
  m_iValve = valve;
  m_bDispenseAllowed = dispenseAllowed ? 1 : 0;
  SetTimerRange(m_TimerUnit.GetSelection());
  SetTimerMode(m_TimerSwitch.GetSelection() != 0);
  m_Dispense.SetState(dispenseAllowed ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_HIDDEN);
}

void caltimeprsubpg::SetupMessage(int32_t valve, bool dispenseAllowed, textid text) {
  ResetRun();
  ShowMessage(text);
  SetValve(valve, dispenseAllowed);
}

void caltimeprsubpg::ShowMessage(textid text) {
  m_bFlowLocked = 1;
  m_fFlow = 1.0f;
  m_fWaterFlow = 0.0f;
  m_aLine[0].SetTextId(text);
  m_aLine[0].SetVisible(1);
  m_aLine[1].SetVisible(0);
  m_aLine[2].SetVisible(0);
  m_Flow.SetVisible(0);
  m_Flow.SetDisabled(1);
  m_FlowUnit.SetVisible(0);
  SetTimerUnits(false);
}

// An edit still pending for the previous valve is dropped here, not committed; Stop must be called
// first to keep it.
void caltimeprsubpg::SetupFlowRate(int32_t valve, bool dispenseAllowed, textid prompt, float flow, float waterFlow) {
  ResetRun();
  m_bFlowLocked = 0;
  m_fFlow = flow;
  m_fWaterFlow = waterFlow;
  const cfgunit& unit = FlowUnit();
  const float f = unit.m_fFromMetric;
  m_Flow.SetRange(f * 0.1f, f * 99.99f);
  m_Flow.SetPrecision(unit.m_uDecimals + 2);
  m_Flow.SetValue(flow * f);
  // Read back from the edit and not taken from flow * f, because CommitFlowRate tests for exact
  // equality.
  m_fShownFlow = m_Flow.GetHeldValue();
  m_Flow.SetDisabled(0);
  m_Flow.SetVisible(1);
  m_FlowUnit.SetTextId(unit.m_uShort);
  m_FlowUnit.SetVisible(1);
  m_aLine[0].SetTextId(prompt);
  m_aLine[0].SetVisible(1);
  m_aLine[1].SetVisible(0);
  m_aLine[2].SetVisible(0);
  SetTimerUnits(true);
  SetValve(valve, dispenseAllowed);
}

void caltimeprsubpg::SetupWithWater(int32_t valve, bool dispenseAllowed, uint32_t waterType, float waterFlow,
                                    float ratio) {
  ResetRun();
  // The rate is calculated, not entered, so the lock keeps CommitFlowRate from taking the hidden
  // edit's value as a change.
  m_bFlowLocked = 1;
  // At a ratio of 5, water at 50 ml/s needs 10 ml/s from the valve. A ratio of zero or less gives
  // 0; a purge by volume then comes to an infinite time, which RunRequest rejects.
  m_fFlow = ratio > 0.0f ? waterFlow / ratio : 0.0f;
  m_fWaterFlow = waterFlow;
  const cfgunit& unit = FlowUnit();
  const uint32_t d = unit.m_uDecimals + 2;
  m_aLine[0].SetTextId(kWaterLine);
  m_aLine[0].SetArgId(0, waterType < cfgcarb::COUNT ? vCarbText[waterType] : TEXTID_NONE);
  m_aLine[0].SetArg(1, strutil::FormatFloat(d, waterFlow * unit.m_fFromMetric));
  m_aLine[0].SetArgId(2, unit.m_uShort);
  m_aLine[1].SetTextId(kRatioLine);
  m_aLine[1].SetArg(0, strutil::FormatRatio(ratio));
  m_aLine[2].SetTextId(kRequiredLine);
  m_aLine[2].SetArg(0, strutil::FormatFloat(d, m_fFlow * unit.m_fFromMetric));
  m_aLine[2].SetArgId(1, unit.m_uShort);
  for (cmnctl::txtlabel& l : m_aLine) l.SetVisible(1);
  m_Flow.SetVisible(0);
  m_Flow.SetDisabled(1);
  m_FlowUnit.SetVisible(0);
  SetTimerUnits(true);
  SetValve(valve, dispenseAllowed);
}

void caltimeprsubpg::Stop() {
  ResetRun();
  CommitFlowRate();
}

void caltimeprsubpg::RunRequest() {
  // Done first so that a volume is timed with the rate just typed.
  CommitFlowRate();
  const float t = m_Timer.GetValue();
  const bool byVolume = m_TimerUnit.GetSelection() != 0;
  int32_t list[CTL_MODLIST_LEN];
  for (int32_t& m : list) m = -1;
  list[m_uModulePos] = m_iValve;
  switch (m_uRequest) {
    case REQ_PURGE: {
      m_uRequest = REQ_NONE;
      // Only this valve runs: 300 ml at 30 ml/s takes 10 s.
      const float amount = byVolume ? t * VolumeUnit().m_fToMetric / m_fFlow : t;
      // Written as a negated test so that NaN is rejected as well; the run state stays RUN_IDLE.
      if (!(amount > 0.0f && std::isfinite(amount))) break;  // no flow to time a volume by
      svcctl::Ops().StartCalDispense(0, static_cast<uint8_t>(m_iValve), 0, amount, 0.0f);
      m_Purge.SetState(cmnctl::menubtn::STATE_SELECTED);
      // Skipped when Dispense is not allowed, since STATE_DISABLED would replace its hidden state.
      if (m_bDispenseAllowed) m_Dispense.SetState(cmnctl::menubtn::STATE_DISABLED);
      m_uRunState = RUN_TIMED;
      break;
    }
    case REQ_DISPENSE: {
      m_uRequest = REQ_NONE;
      // Water and valve fill the volume together: 300 ml at 50 + 10 ml/s takes 5 s.
      const float amount = byVolume ? t * VolumeUnit().m_fToMetric / (m_fWaterFlow + m_fFlow) : t;
      if (!(amount > 0.0f && std::isfinite(amount))) break;  // no flow to time a volume by
      pour::DispenseValve(m_iValve, false, true, amount);
      m_Purge.SetState(cmnctl::menubtn::STATE_DISABLED);
      m_Dispense.SetState(cmnctl::menubtn::STATE_SELECTED);
      m_uRunState = RUN_TIMED;
      break;
    }
    case REQ_HELD_PURGE:
      // A held request stays set during its run; OnFrame takes its clearing as the release of the
      // button.
      svcctl::Ops().StartDispense(0, list, 0, 0.0f, 0.0f);
      m_Purge.SetState(cmnctl::menubtn::STATE_SELECTED);
      m_uRunState = RUN_HELD;
      break;
    case REQ_HELD_DISPENSE:
      pour::DispenseValve(m_iValve, false, false, 0.0f);
      m_Dispense.SetState(cmnctl::menubtn::STATE_SELECTED);
      m_uRunState = RUN_HELD;
      break;
    default:
      m_uRequest = REQ_NONE;
      break;
  }
}

void caltimeprsubpg::OnFrame() {
  switch (m_uRunState) {
    case RUN_RESET:
      m_Purge.SetState(cmnctl::menubtn::STATE_NORMAL);
      if (m_bDispenseAllowed) m_Dispense.SetState(cmnctl::menubtn::STATE_NORMAL);
      // Drops clicks made while the last pour was still running, so they do not start another one;
      // a button still held keeps its request.
      if (m_uRequest == REQ_PURGE || m_uRequest == REQ_DISPENSE) m_uRequest = REQ_NONE;
      m_uRunState = RUN_IDLE;
      break;
    case RUN_IDLE:
      if (m_uRequest == REQ_NONE) break;
      if (m_iValve < 0) {
        m_uRequest = REQ_NONE;
      } else {
        RunRequest();
      }
      break;
    case RUN_TIMED:
      if (svcctl::Ops().GetSlotState(0) == ctl::SLOT_IDLE) m_uRunState = RUN_RESET;
      break;
    case RUN_HELD:
      if (svcctl::Ops().GetSlotState(0) == ctl::SLOT_IDLE) {
        // The pour ended although the button is still down; with the request left set, the next
        // frames would start it again.
        m_uRequest = REQ_NONE;
        m_uRunState = RUN_RESET;
      } else if (m_uRequest == REQ_NONE) {
        // The button was let go. RUN_TIMED then waits until the slot is really idle.
        svcctl::Ops().StopSlot(0);
        m_uRunState = RUN_TIMED;
      }
      break;
    default:
      m_uRunState = RUN_RESET;
      break;
  }
  controlstack::OnFrame();
}

uint32_t caltimeprsubpg::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  (void)source;
  switch (code) {
    case MSG_CLICK:
      switch (a) {
        case ID_TIMER_SWITCH: SetTimerMode(b != 0); break;
        case ID_TIMER_UNIT: SetTimerRange(static_cast<uint32_t>(b)); break;
        case ID_PURGE: m_uRequest = REQ_PURGE; break;
        case ID_DISPENSE: m_uRequest = REQ_DISPENSE; break;
        case ID_STOP:
          // The run state is left alone; RUN_TIMED notices the idle slot and resets the buttons.
          svcctl::Ops().StopSlot(0);
          m_uRequest = REQ_NONE;
          break;
        default: break;
      }
      return 1;
    case MSG_HOLD:
      if (a == ID_PURGE) m_uRequest = REQ_HELD_PURGE;
      if (a == ID_DISPENSE) m_uRequest = REQ_HELD_DISPENSE;
      return 1;
    case MSG_HOLD_END:
      if (a == ID_PURGE || a == ID_DISPENSE) m_uRequest = REQ_NONE;
      return 1;
    case MSG_EDIT_DONE:
      if (a == ID_FLOW) {
        CommitFlowRate();
        // With b at 0, focus moves on to the timer, which is enabled only while the switch is on.
        if (b == 0) {
          m_pManager->ReleaseFocus(&m_Flow);
          if (m_TimerSwitch.GetSelection() != 0) m_pManager->SetFocus(&m_Timer);
        }
      } else if (a == ID_TIMER && b == 0) {
        m_pManager->ReleaseFocus(&m_Timer);
      }
      return 1;
    default: return 0;
  }
}
