/*
 * Runs calibration pours on the controller and works out a valve's factor from them. Start clears
 * the last result and starts a pour; Poll must then be called until it returns false, since that
 * call closes the run and, for counted pours, fetches the count. Only after that do Check and
 * Factor speak for the new pour. Stop merely asks the controller to end, so Poll still has to see
 * the slot idle.
 */
#include "pages/calpgclasses.h"

#include "dispctllib/ctl.h"
#include "images.h"
#include "pages/svcctl.h"
#include "pour.h"

namespace {

constexpr textid kNoWaterFlow = 101;  // "No water flow detected."
constexpr textid kNoFlow = 15;        // "No flow detected."

// In the rows with values, the first two numbers lie 10 % below and above the third: 358.0 * 0.9 =
// 322.2 and 358.0 * 1.1 = 393.8.
const calrange kCpo[] = {
    {322.2f, 393.8f, 358.0f, 100, IMGCAT_BUILTIN, IMG_MENU_SYM_UP_G, 0},
    {0.0f, 0.0f, 0.0f, 99, IMGCAT_BUILTIN, IMG_MENU_SYM_EX_R, 1},
};
const calrange kOpp[] = {
    {0.0666f, 0.0814f, 0.074f, 97, IMGCAT_BUILTIN, IMG_MENU_SYM_UP_G, 0},
    {0.0333f, 0.0407f, 0.037f, 98, IMGCAT_BUILTIN, IMG_MENU_SYM_DN_B, 0},
    {0.0f, 0.0f, 0.0f, 99, IMGCAT_BUILTIN, IMG_MENU_SYM_EX_R, 1},
};

// A slot state that tells the pour did not happen as asked.
bool IsFailure(int32_t state) { return state < 0 || state == ctl::SLOT_REFUSED; }

bool NoFlow(bool failed, float amount, textid text, widestr& message) {
  if (!failed && amount >= calpgclasses::CAL_MIN_COUNTS) return false;
  message = vTextTable.GetPhrase(text);
  return true;
}

}  // namespace

// The third number is the row count of the table behind it and must change with it.
const calrangetable vCalRangesCpo = {1, 90, 2, kCpo};
const calrangetable vCalRangesOpp = {4, 89, 3, kOpp};
const calrangetable vCalRangesCml = {2, 279, 0, nullptr};

calpgclasses::vvsmpourer vVvsmPourer;
calpgclasses::vvwmpourer vVvwmPourer;
calpgclasses::fcvfmpourer vFcvfmPourer;

namespace calpgclasses {

void vvsmpourer::Start() {
  m_bFailed = 0;
  if (m_iModule < 0) {
    m_bFailed = 1;
    return;
  }
  m_bSecondPending = 1;
  svcctl::Ops().StartCalDispense(0, static_cast<uint8_t>(m_iModule), 0, 0.0f, 0.0f);
  m_bRunning = 1;
}

// m_bRunning stays set so that Poll goes on until the slot is idle; clearing the pending flag
// keeps that idle slot from starting the second pour.
void vvsmpourer::Stop() {
  if (!m_bRunning) return;
  m_bSecondPending = 0;
  svcctl::Ops().StopSlot(0);
}

bool vvsmpourer::Poll() {
  if (!m_bRunning) return false;
  const int32_t state = svcctl::Ops().GetSlotState(0);
  if (IsFailure(state)) {
    // Nothing more is poured after a failed stroke pour.
    m_bFailed = 1;
    m_bSecondPending = 0;
  }
  if (state != ctl::SLOT_IDLE) return true;
  if (m_bSecondPending) {
    m_bSecondPending = 0;
    svcctl::Ops().StartCalDispense(0, static_cast<uint8_t>(m_iModule), 0, 0.0f, 0.0f);
    return true;
  }
  m_bRunning = 0;
  return false;
}

bool vvsmpourer::Check(widestr& message) {
  if (!m_bFailed) return false;
  message = vTextTable.GetPhrase(kNoFlow);
  return true;
}

// 5.92 oz measured over both pours gives 5.92 / 80 = 0.074 oz per stroke.
float vvsmpourer::Factor(float ml) { return ml * POUR_OZ_PER_ML / CAL_STROKES; }

void sixsecpourer::Start() {
  m_fAmount = 0.0f;
  m_bFailed = 0;
  if (m_iModule < 0) {
    m_bFailed = 1;
    return;
  }
  svcctl::Ops().StartCalDispense(0, static_cast<uint8_t>(m_iModule), 0, CAL_POUR_SECONDS, 0.0f);
  m_bRunning = 1;
}

void sixsecpourer::Stop() {
  if (m_bRunning) svcctl::Ops().StopSlot(0);
}

bool sixsecpourer::Poll() {
  if (!m_bRunning) return false;
  const int32_t state = svcctl::Ops().GetSlotState(0);
  if (IsFailure(state)) m_bFailed = 1;
  if (state != ctl::SLOT_IDLE) return true;
  m_bRunning = 0;
  m_fAmount = svcctl::Ops().GetSlotAmount(0);
  return false;
}

bool sixsecpourer::Check(widestr&) { return false; }

bool vvwmpourer::Check(widestr& message) { return NoFlow(m_bFailed != 0, m_fAmount, kNoWaterFlow, message); }

// 2148 counts over 6 oz give 358 counts per ounce; ml must be above zero.
float vvwmpourer::Factor(float ml) { return m_fAmount / (ml * POUR_OZ_PER_ML); }

void fcvfmpourer::Start() {
  m_fAmount = 0.0f;
  m_bFailed = 0;
  if (m_iModule < 0 || m_iFlowmeter < 0) {
    m_bFailed = 1;
    return;
  }
  // The monitor is started before the pour so that it is already counting when the liquid starts
  // to flow.
  svcctl::Ops().StartMonitor(0, static_cast<uint8_t>(m_iFlowmeter), 3, 0, 1, 1, 1, 0, 0, 0, 0);
  svcctl::Ops().StartCalDispense(0, static_cast<uint8_t>(m_iModule), 0, CAL_POUR_SECONDS, 0.0f);
  m_bRunning = 1;
}

void fcvfmpourer::Stop() {
  if (!m_bRunning) return;
  svcctl::Ops().StopSlot(0);
  svcctl::Ops().StopSlot(3);
}

bool fcvfmpourer::Poll() {
  if (!m_bRunning) return false;
  // The pour on slot 0 failing ends the count too: the meter has nothing to
  // measure.
  if (IsFailure(svcctl::Ops().GetSlotState(0)) && !m_bFailed) {
    m_bFailed = 1;
    svcctl::Ops().StopSlot(3);
  }
  const int32_t state = svcctl::Ops().GetSlotState(3);
  if (IsFailure(state)) m_bFailed = 1;
  // The meter's slot decides the end, not the pour's, because the count is read from slot 3.
  if (state != ctl::SLOT_IDLE) return true;
  m_bRunning = 0;
  m_fAmount = svcctl::Ops().GetSlotAmount(3);
  return false;
}

bool fcvfmpourer::Check(widestr& message) { return NoFlow(m_bFailed != 0, m_fAmount, kNoFlow, message); }

float fcvfmpourer::Factor(float ml) { return m_fAmount / ml; }

}  // namespace calpgclasses
