#include "pour.h"

#include <syslog.h>

#include "base/osutil.h"
#include "base/widestr.h"
#include "cfgmodel.h"
#include "datalog.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "pages.h"
#include "so.h"

namespace {

constexpr uint32_t kSlot = 0;
// Millilitres per second of an LVV brand valve per unit of its calibration value.
constexpr float kLvvBrandFlow = 197.15686f;

const pourslotops kCtlOps = {ctl::StartDispense, ctl::StopSlot,      ctl::GetSlotState,   ctl::GetSlotAmount,
                             ctl::IsNoFlow,      ctl::AbandonSlot,  ctl::IsRecovering,   ctl::GetResetCount,
                             ctl::HasSlotAmount, ctl::TakeGivenUpAmount};
const pourslotops* vOps = &kCtlOps;

pourstate vPour;

// What the pour watches to end even when the boards stop answering.
struct pourwatch {
  bool bStopAsked;
  uint32_t uStopMs;  // when the pour first asked slot 0 to stop
  uint32_t uResets;  // the controller's count of board restarts at the start
  bool bStaged;      // a first stage of a portion was accounted
};
pourwatch vWatch;

// A pour given up while the boards did not answer, kept until they tell what
// it poured (or slot 0 is needed again), so that it still leaves its record.
struct heldpour {
  bool bHeld;
  bool bRan;          // slot 0 was seen dispensing the stage given up
  bool bStaged;       // an earlier stage was accounted
  uint32_t uStageMs;  // the stage given up, measured until the give-up
  pourstate vPour;
};
heldpour vHeld;

void NoteStop() {
  if (vWatch.bStopAsked) return;
  vWatch.bStopAsked = true;
  vWatch.uStopMs = osutil::GetTickMs();
}

void Stop() {
  NoteStop();
  vOps->StopSlot(kSlot);
}

const wchar_t* KindText(int32_t kind) {
  switch (kind) {
    case POURKIND_PURGE: return L"purge";
    case POURKIND_CALIBRATION: return L"calibration";
    default: return L"normal";
  }
}

// Whole milliseconds of a measured time; nothing for a negative or unreadable one.
uint32_t Millis(float seconds) {
  float ms = seconds * 1000.0f;
  if (!(ms > 0)) return 0;
  if (ms >= 4294967295.0f) return UINT32_MAX;
  return static_cast<uint32_t>(ms);
}

bool AnySoldOut(const int32_t* valves) {
  for (uint32_t i = 0; i < POUR_VALVES; ++i)
    if (valves[i] >= 0 && so::IsValveSoldOut(static_cast<uint32_t>(valves[i]))) return true;
  return false;
}

// Reads slot 0. A refused or failed dispense shows once; it is remembered so
// that the pour leaves no record of amounts that were never poured.
int32_t SlotState() {
  int32_t s = vOps->GetSlotState(kSlot);
  if (s < 0 || s == ctl::SLOT_REFUSED) {
    if (!vPour.m_bFailed)
      syslog(LOG_ERR, "E: Dispense %s by the controller (slot state %d)\n", s < 0 ? "failed" : "refused", s);
    vPour.m_bFailed = 1;
  }
  return s;
}

void SoldOutTest() {
  if (AnySoldOut(vPour.m_aiValves)) vPour.m_bSoldOut = 1;
}

void NoFlowTest() {
  if (vOps->IsNoFlow(kSlot)) vPour.m_bNoFlow = 1;
}

bool MustStop() { return !vPour.m_bKeepPouring || vPour.m_bSoldOut || vPour.m_bNoFlow; }

// Adds a stage with the controller's measured amount a.
void Account(pourstate& p, float a, uint32_t stageMs) {
  if (!(p.m_uFlags & POUR_METERED)) {
    // Timed: the amount is the time the valves were open, in seconds.
    uint32_t ms = Millis(a);
    p.m_uElapsed += ms;
    for (uint32_t i = 0; i < POUR_VALVES; ++i) {
      if (p.m_aiValves[i] < 0) continue;
      p.m_auTimes[i] += ms;
      p.m_afVolumes[i] += a * pour::GetFlowFactor(p.m_aiValves[i]);
    }
    return;
  }
  // Metered: the amount is the flow meter's fluid ounces of the water entry.
  float m = a * POUR_ML_PER_OZ;
  float s = static_cast<float>(stageMs) / 1000.0f;
  p.m_uElapsed += stageMs;
  if (p.m_uFlags & POUR_MIXED) {
    if (p.m_aiValves[0] >= 0) p.m_afVolumes[0] += m * p.m_fRatio / (p.m_fRatio + 1);
    if (p.m_aiValves[1] >= 0) p.m_afVolumes[1] += m / (p.m_fRatio + 1);
  } else {
    if (p.m_aiValves[0] >= 0) p.m_afVolumes[0] += m;
    if (p.m_aiValves[1] >= 0) p.m_afVolumes[1] += s * pour::GetFlowFactor(p.m_aiValves[1]);
  }
  for (uint32_t i = 0; i < POUR_VALVES; ++i) {
    if (p.m_aiValves[i] < 0) continue;
    p.m_auTimes[i] += stageMs;
    if (i >= 2) p.m_afVolumes[i] += s * pour::GetFlowFactor(p.m_aiValves[i]);
  }
}

// Adds a stage whose amount is unknown: the time measured stands for it and
// every volume is derived from it and the flow factors (a metered water valve
// has none; mixed by ratio, it takes the brand's volume times the ratio).
void AccountByTime(pourstate& p, uint32_t stageMs) {
  float s = static_cast<float>(stageMs) / 1000.0f;
  p.m_uElapsed += stageMs;
  for (uint32_t i = 0; i < POUR_VALVES; ++i) {
    if (p.m_aiValves[i] < 0) continue;
    p.m_auTimes[i] += stageMs;
    if (i == 0 && (p.m_uFlags & POUR_MIXED) && p.m_aiValves[1] >= 0)
      p.m_afVolumes[0] += s * pour::GetFlowFactor(p.m_aiValves[1]) * p.m_fRatio;
    else
      p.m_afVolumes[i] += s * pour::GetFlowFactor(p.m_aiValves[i]);
  }
  p.m_bFromTime = 1;
}

// Accounts the stage that just ended on slot 0; without an amount from the
// controller, by the time measured, with one "W: " line for the pour.
void AccountStage() {
  uint32_t ms = static_cast<uint32_t>(osutil::GetElapsedMs(vPour.m_uStageStart));
  if (vOps->HasSlotAmount(kSlot)) {
    Account(vPour, vOps->GetSlotAmount(kSlot), ms);
    return;
  }
  if (!vPour.m_bFromTime)
    syslog(LOG_WARNING, "W: Pour on slot %u: no amount from the controller; the record takes the %u ms measured\n",
           kSlot, ms);
  AccountByTime(vPour, ms);
}

void LogRecord(const pourstate& p) {
  uint8_t fromTime[POUR_VALVES];
  fromTime[0] = (p.m_uFlags & POUR_METERED) && !p.m_bFromTime ? 0 : 1;
  fromTime[1] = (p.m_uFlags & POUR_METERED) && (p.m_uFlags & POUR_MIXED) && !p.m_bFromTime ? 0 : 1;
  for (uint32_t i = 2; i < POUR_VALVES; ++i) fromTime[i] = 1;
  datalog::LogDispense(widestr(KindText(p.m_iKind)), p.m_iSize, static_cast<int32_t>(p.m_uElapsed), p.m_aiValves,
                       p.m_auTimes, p.m_afVolumes, fromTime, 0);
}

// The pour is over: record it (unless the controller never poured it), go
// idle and tell the pages how it ended.
void End() {
  if (vOps->GetResetCount() != vWatch.uResets)
    syslog(LOG_WARNING, "W: Pour on slot %u: the boards restarted during the pour; what they poured before is not measured\n",
           kSlot);
  if (!vPour.m_bFailed) LogRecord(vPour);
  vPour.m_iState = POUR_IDLE;
  uint32_t outcome = vPour.m_bSoldOut ? 1 : vPour.m_bNoFlow ? 2 : 0;
  pages::SendMessage(pages::PAGE_ALL, pages::MSG_POUR_DONE, outcome, 0);
}

void Finish() {
  AccountStage();
  End();
}

// Writes the held record once the boards told what its last stage poured,
// or, with bNow, at once with what is known: the final amount when it came,
// else the time measured until the give-up when the stage was seen pouring.
// A pour that nothing shows the boards poured leaves no record.
void ResolveHeld(bool bNow) {
  if (!vHeld.bHeld) return;
  float a = 0;
  int32_t n = vOps->TakeGivenUpAmount(kSlot, &a);
  if (n == ctl::GIVENUP_WAITING && !bNow) return;
  vHeld.bHeld = false;
  pourstate& p = vHeld.vPour;
  if (n == ctl::GIVENUP_AMOUNT && a > 0)
    Account(p, a, vHeld.uStageMs);
  else if (vHeld.bRan)
    AccountByTime(p, vHeld.uStageMs);
  else if (!vHeld.bStaged)
    return;
  LogRecord(p);
}

// What a start needs before the common part: list entries 0 and 1, flags,
// rate and the portion as given in millilitres.
struct pourrequest {
  int32_t m_aiValves[POUR_VALVES];
  uint32_t m_uFlags;
  float m_fRatio;
  pourportion m_vPortion;
  int32_t m_iKind;
  int32_t m_iSize;
};

void ClearList(int32_t* valves) {
  for (uint32_t i = 0; i < POUR_VALVES; ++i) valves[i] = -1;
}

// Portion and size of a consumer pour; false for a portion without a
// positive pour amount.
bool TakePortion(pourrequest& r, const pourportion* pPortion, int32_t iSize) {
  r.m_uFlags = 0;
  r.m_vPortion = pourportion{0, 0, 0};
  if (pPortion) {
    if (!(pPortion->m_fPour > 0)) return false;
    r.m_vPortion = *pPortion;
    r.m_uFlags = POUR_PORTION;
  }
  r.m_iSize = pPortion && iSize == 0 ? 1 : iSize;
  r.m_iKind = POURKIND_NORMAL;
  return true;
}

void Begin(const pourrequest& r, int32_t state) {
  ResolveHeld(true);
  pourstate& p = vPour;
  for (uint32_t i = 0; i < POUR_VALVES; ++i) {
    p.m_aiValves[i] = r.m_aiValves[i];
    p.m_auTimes[i] = 0;
    p.m_afVolumes[i] = 0;
  }
  p.m_uFlags = r.m_uFlags;
  p.m_fRatio = r.m_fRatio;
  p.m_vPortion = r.m_vPortion;
  p.m_iKind = r.m_iKind;
  p.m_iSize = r.m_iSize;
  p.m_uElapsed = 0;
  p.m_bKeepPouring = 1;
  p.m_bSoldOut = p.m_bNoFlow = p.m_bFailed = p.m_bFromTime = 0;
  vWatch = pourwatch{false, 0, vOps->GetResetCount(), false};
  vOps->StartDispense(kSlot, p.m_aiValves, p.m_uFlags, p.m_vPortion.m_fPour, p.m_fRatio);
  p.m_uStageStart = osutil::GetTickMs();
  p.m_iState = state;
}

// Ends the pour when slot 0 can no longer be followed: the controller is
// recovering, or the slot is still not idle long after the stop. A settle
// pause is recorded at once; any other pour's record waits for the boards to
// tell what the stage given up poured.
bool GiveUp() {
  const char* why = nullptr;
  if (vOps->IsRecovering()) {
    why = "the controller is recovering from a failed exchange";
  } else if (vWatch.bStopAsked && osutil::GetElapsedMs(vWatch.uStopMs) >=
                                      static_cast<uint64_t>(vCfgSetting.GetDispenseTimeout()) +
                                          comm::MESSAGE_TIMEOUT_MS) {
    why = "not idle in time after the stop";
  }
  if (!why) return false;
  int32_t state = SlotState();
  bool settle = vPour.m_iState == POUR_SETTLE;
  syslog(LOG_ERR, "E: Pour on slot %u ended: %s (slot state %d, pour state %d)%s\n", kSlot, why, state,
         vPour.m_iState, settle || vPour.m_bFailed ? "" : "; its record's amounts may be short");
  vOps->AbandonSlot(kSlot);
  if (settle && !vPour.m_bFailed) {
    LogRecord(vPour);
  } else if (!vPour.m_bFailed) {
    bool ran = state == ctl::SLOT_FINISHED || state >= ctl::SLOT_STOPPING;
    vHeld = heldpour{true, ran, vWatch.bStaged,
                     static_cast<uint32_t>(osutil::GetElapsedMs(vPour.m_uStageStart)), vPour};
  }
  vPour.m_iState = POUR_IDLE;
  pages::SendMessage(pages::PAGE_ALL, pages::MSG_POUR_DONE, 2, 0);
  return true;
}

// The common start: the flavors, the portion converted to the controller's
// unit, the sold-out test, the dispense.
bool Start(pourrequest& r, uint32_t uFlavorMask) {
  for (uint32_t i = 2; i < POUR_VALVES; ++i) r.m_aiValves[i] = -1;
  uint32_t next = 2;
  for (uint32_t n = 0; n < CFG_FLAVOR_SLOTS && next < POUR_VALVES; ++n)
    if (uFlavorMask & (1u << n)) r.m_aiValves[next++] = vCfgSetting.GetFlavorValve(n);

  if (r.m_uFlags & POUR_PORTION) {
    if (r.m_uFlags & POUR_METERED) {
      r.m_vPortion.m_fPour *= POUR_OZ_PER_ML;
      r.m_vPortion.m_fTopoff *= POUR_OZ_PER_ML;
    } else {
      float sum = 0;
      for (uint32_t i = 0; i < POUR_VALVES; ++i) sum += pour::GetFlowFactor(r.m_aiValves[i]);
      // Without a flow the portion has no duration: never send an endless dispense.
      if (!(sum > 0)) {
        syslog(LOG_WARNING, "W: Portion refused: the valves have no flow factor\n");
        return false;
      }
      r.m_vPortion.m_fPour /= sum;
      r.m_vPortion.m_fTopoff /= sum;
    }
  }

  if (AnySoldOut(r.m_aiValves)) return false;

  int32_t state = POUR_FREE;
  if (r.m_uFlags & POUR_PORTION)
    state = r.m_vPortion.m_fSettle <= 0 || r.m_vPortion.m_fTopoff <= 0 ? POUR_LAST : POUR_FIRST;
  Begin(r, state);
  return true;
}

bool StartPurge(int32_t valve, uint32_t entry) {
  if (vPour.m_iState != POUR_IDLE || valve < 0) return false;
  pourrequest r;
  ClearList(r.m_aiValves);
  r.m_aiValves[entry] = valve;
  r.m_uFlags = 0;
  r.m_fRatio = 0;
  r.m_vPortion = pourportion{0, 0, 0};
  r.m_iKind = POURKIND_PURGE;
  r.m_iSize = 0;
  Begin(r, POUR_FREE);
  return true;
}

void PollFree() {
  if (SlotState() > ctl::SLOT_STOPPING) {
    SoldOutTest();
    NoFlowTest();
    if (MustStop())
      Stop();
    else if (vCfgSetting.IsDispenseTimeoutEnabled() &&
             osutil::GetElapsedMs(vPour.m_uStageStart) >= vCfgSetting.GetDispenseTimeout())
      Stop();
  }
  if (SlotState() == ctl::SLOT_IDLE) Finish();
}

void PollFirst() {
  SoldOutTest();
  NoFlowTest();
  if (MustStop()) {
    Stop();
    vPour.m_iState = POUR_LAST;
  } else if (SlotState() == ctl::SLOT_IDLE) {
    // A first stage the controller never poured gets no top-off.
    if (vPour.m_bFailed) {
      Finish();
      return;
    }
    AccountStage();
    vWatch.bStaged = true;
    vPour.m_uStageStart = osutil::GetTickMs();
    vPour.m_iState = POUR_SETTLE;
  }
}

void PollSettle() {
  SoldOutTest();
  if (!vPour.m_bKeepPouring || vPour.m_bSoldOut) {
    End();
    return;
  }
  if (static_cast<float>(osutil::GetElapsedMs(vPour.m_uStageStart)) >= vPour.m_vPortion.m_fSettle * 1000.0f) {
    vOps->StartDispense(kSlot, vPour.m_aiValves, vPour.m_uFlags, vPour.m_vPortion.m_fTopoff, vPour.m_fRatio);
    vPour.m_uStageStart = osutil::GetTickMs();
    vPour.m_iState = POUR_LAST;
  }
}

void PollLast() {
  SoldOutTest();
  NoFlowTest();
  if (MustStop() && SlotState() > ctl::SLOT_STOPPING) Stop();
  if (SlotState() == ctl::SLOT_IDLE) Finish();
}

}  // namespace

namespace pour {

void Reset() {
  vPour = pourstate{};
  vWatch = pourwatch{};
  vHeld = heldpour{};
  ClearList(vPour.m_aiValves);
  vPour.m_iState = POUR_IDLE;
  vPour.m_iKind = POURKIND_NORMAL;
}

void Poll() {
  ResolveHeld(false);
  if (vPour.m_iState == POUR_IDLE) return;
  // A stop asked before the slot runs is sent once it does; its time counts
  // from the ask.
  if (vPour.m_iState != POUR_SETTLE && MustStop()) NoteStop();
  if (GiveUp()) return;
  switch (vPour.m_iState) {
    case POUR_FREE: PollFree(); break;
    case POUR_FIRST: PollFirst(); break;
    case POUR_SETTLE: PollSettle(); break;
    case POUR_LAST: PollLast(); break;
    default: break;
  }
}

bool StartBrandPour(uint32_t uBrand, uint32_t uFlavorMask, const pourportion* pPortion, int32_t iSize,
                    bool bOverride, uint32_t uWaterType) {
  if (vPour.m_iState != POUR_IDLE) return false;
  pourrequest r;
  ClearList(r.m_aiValves);
  if (!TakePortion(r, pPortion, iSize)) return false;
  int32_t brand = vCfgSetting.GetBrandValve(uBrand);
  if (brand < 0) return false;
  const cfgvalve& bv = vCfgSetting.GetValve(static_cast<uint32_t>(brand));
  uint32_t water = bOverride ? uWaterType : bv.GetCarbonation();
  if (water >= static_cast<uint32_t>(cfgcarb::COUNT)) {
    syslog(LOG_WARNING, "W: Pour refused: unknown water type %u\n", water);
    return false;
  }
  r.m_aiValves[1] = brand;
  // A premix brand has no water valve and no ratio: the rate is 0.
  r.m_fRatio = 0;
  if (water != static_cast<uint32_t>(cfgcarb::PREMIX)) {
    int32_t w = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(brand), water);
    if (w < 0) return false;
    r.m_aiValves[0] = w;
    r.m_fRatio = bv.GetRatio();
    if (vCfgSetting.GetValve(static_cast<uint32_t>(w)).GetTech() == cfgvalve::LVV)
      r.m_uFlags |= POUR_MIXED | POUR_METERED;
  }
  return Start(r, uFlavorMask);
}

bool StartWaterPour(uint32_t uWater, uint32_t uFlavorMask, const pourportion* pPortion, int32_t iSize) {
  if (vPour.m_iState != POUR_IDLE) return false;
  pourrequest r;
  ClearList(r.m_aiValves);
  if (!TakePortion(r, pPortion, iSize)) return false;
  int32_t w = vCfgSetting.GetWaterValve(uWater);
  if (w < 0 || static_cast<uint32_t>(w) >= vCfgModel.GetValveCount()) return false;
  r.m_aiValves[0] = w;
  r.m_fRatio = 0;
  if (vCfgSetting.GetValve(static_cast<uint32_t>(w)).GetTech() == cfgvalve::LVV) r.m_uFlags |= POUR_METERED;
  return Start(r, uFlavorMask);
}

bool PurgeBrand(uint32_t uBrand) { return StartPurge(vCfgSetting.GetBrandValve(uBrand), 1); }

bool PurgeFlavor(uint32_t uFlavorMask) {
  for (uint32_t n = 0; n < CFG_FLAVOR_SLOTS; ++n)
    if (uFlavorMask & (1u << n)) return StartPurge(vCfgSetting.GetFlavorValve(n), 2);
  return false;
}

void Release() { vPour.m_bKeepPouring = 0; }

bool IsIdle() { return vPour.m_iState == POUR_IDLE; }

bool DispenseValve(int32_t iValve, bool bCheckOnly, bool bByAmount, float fAmount) {
  if (iValve < 0) return false;
  const cfgvalve& r = vCfgSetting.GetValveOrSpare(iValve);
  int32_t list[POUR_VALVES];
  ClearList(list);
  float rate = 0;
  bool mixed = false;
  switch (r.GetFunction()) {
    case cfgvalve::BRAND: {
      if (r.GetSyrupId() < 0) return false;
      uint32_t water = r.GetCarbonation();
      if (water != static_cast<uint32_t>(cfgcarb::PREMIX)) {
        int32_t w = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(iValve), water);
        if (w < 0) return false;
        list[0] = w;
      }
      list[1] = iValve;
      rate = r.GetRatio();
      mixed = r.GetTech() == cfgvalve::LVV || r.GetTech() == cfgvalve::LCV;
      break;
    }
    case cfgvalve::FLAVOR: {
      if (r.GetSyrupId() < 0) return false;
      int32_t w = vCfgSetting.FindWaterValve(cfgcarb::NCARB, cfgvalve::FCV);
      if (w < 0) return false;
      list[0] = w;
      list[2] = iValve;
      rate = r.GetRatio();
      mixed = r.GetTech() == cfgvalve::LVV;
      break;
    }
    case cfgvalve::WATER:
      list[0] = iValve;
      rate = 1.0f;
      break;
    default: return false;
  }
  if (bCheckOnly) return true;
  ResolveHeld(true);
  uint32_t flags = (bByAmount ? POUR_PORTION : 0) | (mixed ? POUR_MIXED : 0);
  vOps->StartDispense(kSlot, list, flags, fAmount, rate);
  return true;
}

bool CanDispense() { return ctl::HasCapabilities(0, 0); }

float GetFlowFactor(int32_t iValve) {
  if (iValve < 0) return 0;
  const cfgvalve& r = vCfgSetting.GetValveOrSpare(iValve);
  auto cal0 = [](int32_t v) { return vCfgSetting.GetValveOrSpare(v).GetCalibration(0); };
  switch (r.GetTech()) {
    case cfgvalve::FCV:
      switch (r.GetFunction()) {
        case cfgvalve::BRAND: {
          uint32_t water = r.GetCarbonation();
          if (water == static_cast<uint32_t>(cfgcarb::PREMIX)) return r.GetCalibration(0);
          int32_t w = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(iValve), water);
          return w < 0 ? 0 : cal0(w) / r.GetRatio();
        }
        case cfgvalve::FLAVOR: {
          int32_t w = vCfgSetting.FindWaterValve(cfgcarb::NCARB, cfgvalve::FCV);
          return w < 0 ? 0 : cal0(w) / r.GetRatio();
        }
        case cfgvalve::WATER: return r.GetCalibration(0);
        default: return 0;
      }
    case cfgvalve::LVV: return r.GetFunction() == cfgvalve::BRAND ? r.GetCalibration(0) * kLvvBrandFlow : 0;
    default: return 0;
  }
}

const pourstate& GetState() { return vPour; }

void SetSlotOps(const pourslotops* pOps) { vOps = pOps ? pOps : &kCtlOps; }

}  // namespace pour
