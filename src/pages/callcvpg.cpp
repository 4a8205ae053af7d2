/*
 * Runs calibration of one valve: three typed values go straight to the valve's record, and test
 * pours run on slot 0. MSG_SHOW resolves the valve and, where it needs one, the water valve that
 * goes with it. Button clicks just leave a request in m_uRequest, and OnFrame turns it into a pour
 * and follows the slot until it is idle again. Stop and Back act on the slot at once, without
 * waiting for the next frame.
 */
#include "pages/callcvpg.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "dispctllib/ctl.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/svcctl.h"
#include "pour.h"

namespace {

constexpr textid kTitle = 55;  // "Calibrate {1}"
constexpr textid kFlowTitle = 64;
constexpr textid kTimerTitle = 65;
constexpr textid kPourTitle = 66;
constexpr textid kPurge = 70;
constexpr textid kDispense = 72;
constexpr textid kStop = 73;
constexpr textid kMlPerSecond = 79;
constexpr textid kSeconds = 27;

void Caption(cmnctl::txtlabel& l, const rect& r, textid text) {
  l.SetRect(r);
  l.SetFont(vFont61);
  l.SetVAlign(TEXTALIGN_TOP);
  l.SetPaddingY(10);
  l.SetTextId(text);
}

void Unit(cmnctl::txtlabel& l, const rect& r, textid text) {
  l.SetRect(r);
  l.SetFont(vFont61);
  l.SetTextId(text);
}

}  // namespace

callcvpg::callcvpg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_pManager(sm),
      m_aValue{{sm, sm->GetOrientation(), this, ID_VALUE0},
               {sm, sm->GetOrientation(), this, ID_VALUE1},
               {sm, sm->GetOrientation(), this, ID_VALUE2}},
      m_FlowTitle(sm, sm->GetOrientation(), this),
      m_Flow(sm, sm->GetOrientation(), this, ID_FLOW),
      m_FlowUnit(sm, sm->GetOrientation(), this),
      m_TimerTitle(sm, sm->GetOrientation(), this),
      m_Timer(sm, sm->GetOrientation(), this, ID_TIMER),
      m_TimerUnit(sm, sm->GetOrientation(), this),
      m_PourTitle(sm, sm->GetOrientation(), this),
      m_Purge(sm, sm->GetOrientation(), this, ID_PURGE),
      m_Dispense(sm, sm->GetOrientation(), this, ID_DISPENSE),
      m_StopBtn(sm, sm->GetOrientation(), this, ID_STOP),
      m_iValve(-1),
      m_iWaterValve(-1),
      m_pModel(nullptr),
      m_pRecord(nullptr),
      m_uRunState(RUN_RESET),
      m_uRequest(REQ_NONE) {
  for (uint32_t i = 0; i < 3; ++i) {
    // The fields sit at y 70, 280 and 490; each is 200 tall, which leaves a gap of 10 between
    // them.
    m_aValue[i].SetRect({849, 70 + 210 * static_cast<int32_t>(i), 50, 200});
    m_aValue[i].SetRange(-999.9999f, 999.9999f);
    m_aValue[i].SetPrecision(9);
  }
  Caption(m_FlowTitle, {789, 384, 40, 334}, kFlowTitle);
  m_Flow.Move(713, 404);
  m_Flow.SetRange(3.0f, 45.0f);
  m_Flow.SetPrecision(2);
  // Together with the timer's starting 4.0 seconds this asks for 7.39 * 4 = 29.56 ml, about one US
  // fluid ounce.
  m_Flow.SetValue(7.39f);
  Unit(m_FlowUnit, {713, 502, 50, 75}, kMlPerSecond);
  Caption(m_TimerTitle, {789, 50, 40, 334}, kTimerTitle);
  m_Timer.Move(713, 70);
  m_Timer.SetRange(0.1f, 1000.0f);
  m_Timer.SetPrecision(1);
  m_Timer.SetValue(4.0f);
  Unit(m_TimerUnit, {713, 168, 50, 75}, kSeconds);
  Caption(m_PourTitle, {628, 50, 40, 668}, kPourTitle);
  m_Purge.SetRect({528, 70, 100, 200});
  m_Purge.SetTextId(kPurge);
  m_Dispense.SetRect({528, 284, 100, 200});
  m_Dispense.SetTextId(kDispense);
  m_StopBtn.SetRect({528, 498, 100, 200});
  m_StopBtn.SetTextId(kStop);
  for (cmnctl::menubtn* b : {&m_Purge, &m_Dispense, &m_StopBtn}) b->SetFont(vFont61);
}

callcvpg::~callcvpg() = default;

// False when the valve cannot be served here.
bool callcvpg::Show() {
  m_iValve = pages::GetPageArg();
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one. Past this line the index is valid for both the model and the settings tables.
  if (m_iValve < 0 || static_cast<uint32_t>(m_iValve) >= vCfgModel.GetValveCount()) return false;
  const uint32_t valve = static_cast<uint32_t>(m_iValve);
  m_pModel = &vCfgModel.GetValve(valve);
  m_pRecord = &vCfgSetting.GetValve(valve);
  vMenuTemplate.SetTitle(kTitle);
  vMenuTemplate.SetTitleParam(0, m_pModel->m_vPhysical);
  for (uint32_t i = 0; i < 3; ++i) m_aValue[i].SetValue(m_pRecord->GetCalibration(i));
  const cfgvalve& rec = *m_pRecord;
  // Stays -1 for water valves, premix brands and valves without a syrup, which can be purged but
  // have no drink to pour. A brand or flavor that needs water and finds none makes the page refuse
  // the valve.
  m_iWaterValve = -1;
  switch (rec.GetFunction()) {
    case cfgvalve::BRAND:
      if (rec.GetSyrupId() >= 0 && rec.GetCarbonation() != static_cast<uint32_t>(cfgcarb::PREMIX)) {
        m_iWaterValve = vCfgSetting.GetBrandWaterValve(valve, rec.GetCarbonation());
        if (m_iWaterValve < 0) return false;
      }
      break;
    case cfgvalve::FLAVOR:
      if (rec.GetSyrupId() >= 0) {
        m_iWaterValve = vCfgSetting.FindWaterValve(cfgcarb::NCARB, cfgvalve::FCV);
        if (m_iWaterValve < 0) return false;
      }
      break;
    case cfgvalve::WATER: break;
    default: return false;
  }
  // Hidden, not disabled, when there is no water valve; OnFrame tests m_iWaterValve before each
  // state change of this button so that it stays hidden.
  m_Dispense.SetState(m_iWaterValve >= 0 ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_HIDDEN);
  return true;
}

// Takes at most one state step a frame: RESET restores the buttons, IDLE waits for a request, BUSY
// waits for the slot. After a pour ends it therefore takes one more frame before the buttons are
// back.
void callcvpg::OnFrame() {
  switch (m_uRunState) {
    case RUN_RESET:
      m_Purge.SetState(cmnctl::menubtn::STATE_NORMAL);
      if (m_iWaterValve >= 0) m_Dispense.SetState(cmnctl::menubtn::STATE_NORMAL);
      // Drops clicks that arrived while a pour was running, so they do not start another one as
      // soon as it ends.
      m_uRequest = REQ_NONE;
      m_uRunState = RUN_IDLE;
      break;
    case RUN_IDLE: {
      if (m_uRequest == REQ_NONE || m_iValve < 0) break;
      // Timer and flow are read when the request is taken, not at the click, so a value changed in
      // between counts.
      const float t = m_Timer.GetValue();
      const float r = m_Flow.GetValue();
      if (m_uRequest == REQ_PURGE) {
        // The flow field is in ml per second, so the rate is converted to ounces per second here.
        // The dispense branch below passes just the time.
        svcctl::Ops().StartCalDispense(0, static_cast<uint8_t>(m_iValve), 0, t, r * POUR_OZ_PER_ML);
        m_Purge.SetState(cmnctl::menubtn::STATE_SELECTED);
        if (m_iWaterValve >= 0) m_Dispense.SetState(cmnctl::menubtn::STATE_DISABLED);
        m_uRunState = RUN_BUSY;
      } else if (m_uRequest == REQ_DISPENSE && m_iWaterValve >= 0) {
        pour::DispenseValve(m_iValve, false, true, t);
        m_Purge.SetState(cmnctl::menubtn::STATE_DISABLED);
        m_Dispense.SetState(cmnctl::menubtn::STATE_SELECTED);
        m_uRunState = RUN_BUSY;
      }
      // The request is used up even if neither branch took it, as with a dispense request without
      // a water valve.
      m_uRequest = REQ_NONE;
      break;
    }
    case RUN_BUSY:
      if (svcctl::Ops().GetSlotState(0) == ctl::SLOT_IDLE) m_uRunState = RUN_RESET;
      break;
    default: m_uRunState = RUN_RESET; break;
  }
  controlstack::OnFrame();
}

uint32_t callcvpg::OnMessage(control*, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_SHOW:
      if (!Show()) {
        m_iValve = -1;
        vMenuTemplate.Back();
      }
      return 1;
    case MSG_CLICK:
      if (a == ID_PURGE) m_uRequest = REQ_PURGE;
      if (a == ID_DISPENSE) m_uRequest = REQ_DISPENSE;
      if (a == ID_STOP) {
        // The run state is left alone: the BUSY step sees the slot go idle and restores the
        // buttons. Clearing the request also cancels a start clicked earlier in the same frame.
        svcctl::Ops().StopSlot(0);
        m_uRequest = REQ_NONE;
      }
      return 0;
    case MSG_MENU_BACK:
      svcctl::Ops().StopSlot(0);
      // Set directly because the page is being left; the next frame that runs starts by restoring
      // the buttons.
      m_uRunState = RUN_RESET;
      m_uRequest = REQ_NONE;
      vMenuTemplate.UnwindToLevel(a);
      return 1;
    case MSG_EDIT_DONE:
      if (a >= ID_VALUE0 && a <= ID_VALUE2) {
        cmnctl::numedit& edit = m_aValue[a - ID_VALUE0];
        if (m_pRecord) m_pRecord->SetCalibration(a - ID_VALUE0, edit.GetValue());
        // Ids start at 1 and the array at 0, so m_aValue[a] is the next field: ending ID_VALUE0
        // (1) moves to m_aValue[1]. The last value leads on to the timer. With b other than 0 the
        // value is still stored, but the focus is not moved.
        if (b == 0) m_pManager->SetFocus(a == ID_VALUE2 ? static_cast<control*>(&m_Timer) : &m_aValue[a]);
      } else if ((a == ID_FLOW || a == ID_TIMER) && b == 0) {
        m_pManager->ReleaseFocus(a == ID_FLOW ? &m_Flow : &m_Timer);
      }
      return 0;
    default: return 0;
  }
}
