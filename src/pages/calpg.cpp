/*
 * Calibrates one valve by the method its technology calls for. On MSG_SHOW, Prepare reads the
 * valve's settings, sets up the timed panel, the measured panel or both, and records the choice in
 * m_uKind. The panels report finished edits as MSG_EDIT_DONE, and OnMessage writes their result to
 * the valve's record. m_uKind decides which value is written, and m_bStore whether calibration
 * value 0 may be written at all.
 */
#include "pages/calpg.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/calpgclasses.h"
#include "pages/menutemplate.h"
#include "pages/svcctl.h"

namespace {

constexpr textid kTitle = 55;  // "Calibrate {1}"
constexpr textid kSelectBrand = 81;
constexpr textid kSelectFlavor = 117;
constexpr textid kPremixFlow = 160;
constexpr textid kWaterFlow = 77;
constexpr textid kValve = 278;
constexpr textid kFlowmeter = 277;
// The capability word 1 bit of controllers that count flow meters.
constexpr uint32_t kCapFlowmeter = 4;
// Shared by both panels, since ShowPanels shows one at a time. The height of 648 is the measured
// panel's logical width.
const rect kPanel = {396, 60, 568, 648};

rect ScreenOf(const cmnctl::screenman* sm) {
  const screenmetrics& m = sm->GetMetrics();
  return {0, 0, m.iWidth, m.iHeight};
}

}  // namespace

calpg::calpg(cmnctl::screenman* sm)
    : m_Stack(this, STACK_ID, controlstack::FLAT, ScreenOf(sm)),
      m_Timed(sm, sm->GetOrientation(), &m_Stack, ID_TIMED, kPanel),
      m_Measured(sm, sm->GetOrientation(), &m_Stack, ID_MEASURED, kPanel),
      m_Method(sm, sm->GetOrientation() ^ ORIENT_ROTATE, &m_Stack, ID_METHOD),
      m_iValve(-1),
      m_uKind(KIND_NONE),
      m_bStore(0),
      m_pModel(nullptr),
      m_pRecord(nullptr) {
  m_Timed.SetVisible(0);
  m_Method.SetMargin(0);
  m_Method.SetOptionCount(2);
  // The option order is fixed by OnMessage: index 0 selects the timed method, any other the flow
  // meter.
  m_Method.SetOptionTextId(0, kValve);
  m_Method.SetOptionTextId(1, kFlowmeter);
  // The logical left edge beside the panels, in the screen's orientation.
  orient::MoveInParent(sm->GetOrientation(), &m_Method, 0, 0, 3);
}

calpg::~calpg() = default;

// Whatever is not the timed kind uses the measured panel, so LVV valves and the flow-meter method
// share it.
void calpg::ShowPanels() {
  m_Timed.SetVisible(m_uKind == KIND_TIMED ? 1 : 0);
  m_Measured.SetVisible(m_uKind == KIND_TIMED ? 0 : 1);
}

// Each way out through Back returns before ShowPanels, so panel visibility changes only for a
// valve that can be calibrated.
void calpg::Prepare() {
  m_iValve = pages::GetPageArg();
  if (m_iValve < 0 || static_cast<uint32_t>(m_iValve) >= vCfgModel.GetValveCount()) {
    vMenuTemplate.Back();
    return;
  }
  const uint32_t valve = static_cast<uint32_t>(m_iValve);
  m_pModel = &vCfgModel.GetValve(valve);
  m_pRecord = &vCfgSetting.GetValve(valve);
  vMenuTemplate.SetTitle(kTitle);
  vMenuTemplate.SetTitleParam(0, m_pModel->m_vPhysical);
  cfgvalve& rec = *m_pRecord;
  switch (rec.GetTech()) {
    case cfgvalve::FCV: {
      // Stays -1 where a case below has set up the timed panel itself. A valid index sends brands
      // and flavors to the shared water setup after the switch.
      int32_t water = -1;
      switch (rec.GetFunction()) {
        case cfgvalve::BRAND:
          if (rec.GetSyrupId() < 0) {
            m_Timed.SetupMessage(m_iValve, false, kSelectBrand);
            // Without a syrup the panel shows just a prompt, so there is no flow rate to store.
            m_bStore = 0;
          } else if (rec.GetCarbonation() == static_cast<uint32_t>(cfgcarb::PREMIX)) {
            m_Timed.SetupFlowRate(m_iValve, false, kPremixFlow, rec.GetCalibration(0), 0.0f);
            m_bStore = 1;
          } else {
            water = vCfgSetting.GetBrandWaterValve(valve, rec.GetCarbonation());
            if (water < 0) {
              vMenuTemplate.Back();
              return;
            }
          }
          break;
        case cfgvalve::FLAVOR:
          if (rec.GetSyrupId() < 0) {
            m_Timed.SetupMessage(m_iValve, false, kSelectFlavor);
            m_bStore = 0;
          } else {
            water = vCfgSetting.FindWaterValve(cfgcarb::NCARB, cfgvalve::FCV);
            if (water < 0) {
              vMenuTemplate.Back();
              return;
            }
          }
          break;
        case cfgvalve::WATER:
          m_Timed.SetupFlowRate(m_iValve, false, kWaterFlow, rec.GetCalibration(0), 0.0f);
          m_bStore = 1;
          break;
        default:
          vMenuTemplate.Back();
          return;
      }
      if (water >= 0) {
        // The panel gets the water valve's calibrated flow and this valve's ratio. Since this
        // valve's rate follows from those two, its own value 0 must not be overwritten.
        const cfgvalve& w = vCfgSetting.GetValve(static_cast<uint32_t>(water));
        m_Timed.SetupWithWater(m_iValve, true, w.GetCarbonation(), w.GetCalibration(0), rec.GetRatio());
        m_bStore = 0;
      }
      m_uKind = KIND_TIMED;
      // Both are needed: a meter configured on the valve and a controller that can count it.
      // Otherwise the method menu is hidden and the timed panel is the sole choice.
      if (rec.HasFlowmeter() && svcctl::Ops().HasCapabilities(kCapFlowmeter, 0)) {
        m_Method.SetVisible(1);
        m_Method.SetSelection(0);
        // The pourer objects are shared between valves, so their indices are set again on each
        // show. The measured panel is prepared now although the timed one is shown first, so
        // switching later needs no setup.
        vFcvfmPourer.m_iModule = m_iValve;
        vFcvfmPourer.m_iFlowmeter = m_pModel->m_iFlowmeter;
        m_Measured.Setup(&vFcvfmPourer, &vCalRangesCml, rec.GetFlowmeterCalibration());
      } else {
        m_Method.SetVisible(0);
      }
      break;
    }
    case cfgvalve::LVV:
      // Both branches calibrate value 0 on the measured panel; they differ in the pourer that
      // computes the factor and in the ranges that judge it.
      if (rec.GetFunction() == cfgvalve::WATER) {
        vVvwmPourer.m_iModule = m_iValve;
        m_Measured.Setup(&vVvwmPourer, &vCalRangesCpo, rec.GetCalibration(0));
      } else {
        vVvsmPourer.m_iModule = m_iValve;
        m_Measured.Setup(&vVvsmPourer, &vCalRangesOpp, rec.GetCalibration(0));
      }
      m_uKind = KIND_LVV;
      m_bStore = 1;
      m_Method.SetVisible(0);
      break;
    default:
      vMenuTemplate.Back();
      return;
  }
  ShowPanels();
}

bool calpg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  // Stack 0 is used for the show message alone; the panels and the method menu report through
  // STACK_ID.
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    Prepare();
    return true;
  }
  if (stackId != STACK_ID) return false;
  switch (code) {
    case MSG_MENU_BACK:
      // The timed panel commits a pending flow edit while storing is still on.
      if (m_uKind == KIND_TIMED) m_Timed.Stop();
      // A flow-meter test pour may still run after a switch back to the valve method.
      m_Measured.Stop();
      // Cleared after the panels have stopped, so a late edit message cannot change the record of
      // a valve that is being left.
      m_bStore = 0;
      vMenuTemplate.UnwindToLevel(a);
      return true;
    case MSG_EDIT_DONE:
      if (!m_pRecord) return true;
      if (a == ID_TIMED) {
        if (m_bStore && m_uKind == KIND_TIMED) m_pRecord->SetCalibration(0, m_Timed.GetFlowRate());
      } else if (a == ID_MEASURED) {
        // The flow-meter factor is measured for every valve with a meter; the
        // store flag only guards calibration value 0, which brand and flavor
        // valves derive and never store.
        if (m_uKind == KIND_FLOWMETER) {
          m_pRecord->SetFlowmeterCalibration(m_Measured.GetFactor());
        } else if (m_bStore && m_uKind == KIND_LVV) {
          m_pRecord->SetCalibration(0, m_Measured.GetFactor());
        }
      }
      return true;
    case MSG_CLICK: {
      if (a != ID_METHOD) return true;
      const uint32_t kind = b == 0 ? KIND_TIMED : KIND_FLOWMETER;
      // Choosing the current method again must not stop its pour. The menu is visible just for FCV
      // valves with a usable meter, so KIND_LVV does not come up here.
      if (kind == m_uKind) return true;
      // Has to run before m_uKind changes: a flow edit committed by Stop is stored only while the
      // kind is still KIND_TIMED.
      if (m_uKind == KIND_TIMED) m_Timed.Stop();
      m_uKind = kind;
      ShowPanels();
      return true;
    }
    default: return false;
  }
}
