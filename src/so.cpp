/*
 * Turns the sampled sold-out inputs into flags that the query functions read back from one shared
 * state. Poll stores the input states and calls Update when one differs. Update clears and
 * rebuilds the derived flags from those states and the settings, so it also works alone after a
 * settings change. Its order matters: input masks give the valve flags, overrides then replace
 * some of them, and the brand and flavor slots copy the result last.
 */
#include "so.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "linux/assertion.h"
#include "linux/gpio.h"
#include "pages.h"

namespace {

struct sostate {
  uint8_t m_auInput[SO_COUNT];
  uint8_t m_auBrand[CFG_BRAND_SLOTS];
  uint8_t m_auFlavor[CFG_FLAVOR_SLOTS];
  uint8_t m_auValve[MAX_VALVES];
  uint8_t m_uCo2;
  // Bit 0 stands for CO2 and bit n for valve n - 1. This word collects the masks of inputs that
  // read sold out, m_uAssigned the masks of all inputs.
  uint64_t m_uActive;
  uint64_t m_uAssigned;
};

sostate vSo;

}  // namespace

namespace so {

void Init() { vSo = sostate{}; }

void Poll() {
  uint8_t states[SO_COUNT];
  bool changed = false;
  for (uint32_t i = 0; i < SO_COUNT; ++i) {
    states[i] = gpio::GetValue(gpio::LINE_SO1 + static_cast<int32_t>(i)) ? 0 : 1;
    if (states[i] != vSo.m_auInput[i]) changed = true;
  }
  if (!changed) return;
  for (uint32_t i = 0; i < SO_COUNT; ++i) vSo.m_auInput[i] = states[i];
  Update();
}

void Update() {
  for (auto& v : vSo.m_auValve) v = 0;
  // Slots that are no longer used must not keep an old result either.
  for (auto& b : vSo.m_auBrand) b = 0;
  for (auto& f : vSo.m_auFlavor) f = 0;
  vSo.m_uCo2 = 0;
  vSo.m_uActive = vSo.m_uAssigned = 0;

  for (uint32_t i = 0; i < SO_COUNT; ++i) {
    uint64_t mask = vCfgSetting.GetSoldOutMask(i);
    vSo.m_uAssigned |= mask;
    if (vSo.m_auInput[i]) vSo.m_uActive |= mask;
  }

  uint32_t valves = vCfgModel.GetValveCount();
  // The valve array has MAX_VALVES entries, so a larger configured count must not reach the loops
  // below.
  if (valves > MAX_VALVES) valves = MAX_VALVES;
  for (uint32_t t = 0; t < valves + 1; ++t) {
    if (!(vSo.m_uActive & (uint64_t{1} << t))) continue;
    if (t == 0)
      vSo.m_uCo2 = 1;
    else
      vSo.m_auValve[t - 1] = 1;
  }

  // Overrides change the valve flag but not m_uActive, so IsTargetSoldOut still tells what the
  // sensors say.
  for (uint32_t v = 0; v < valves; ++v) {
    switch (vCfgSetting.GetValve(v).GetSoldOutOverride()) {
      case cfgvalve::SO_READY: vSo.m_auValve[v] = 0; break;
      case cfgvalve::SO_OUT: vSo.m_auValve[v] = 1; break;
      default: break;
    }
  }

  for (uint32_t b = 0; b < vCfgSetting.GetBrandCount() && b < CFG_BRAND_SLOTS; ++b) {
    int32_t v = vCfgSetting.GetBrandValve(b);
    if (v < 0 || static_cast<uint32_t>(v) >= valves) continue;
    uint8_t flag = vSo.m_auValve[v];
    // A brand also needs the water valve that suits its valve's carbonation, so it is sold out
    // when either one is.
    if (!flag) {
      int32_t w = vCfgSetting.GetBrandWaterValve(static_cast<uint32_t>(v), vCfgSetting.GetValve(v).GetCarbonation());
      if (w >= 0 && static_cast<uint32_t>(w) < valves) flag = vSo.m_auValve[w];
    }
    vSo.m_auBrand[b] = flag;
  }

  for (uint32_t f = 0; f < vCfgSetting.GetFlavorCount() && f < CFG_FLAVOR_SLOTS; ++f) {
    int32_t v = vCfgSetting.GetFlavorValve(f);
    if (v >= 0 && static_cast<uint32_t>(v) < valves) vSo.m_auFlavor[f] = vSo.m_auValve[v];
  }

  pages::SendMessage(pages::PAGE_ALL, pages::MSG_SOLDOUT, 0, 0);
}

uint8_t IsBrandSoldOut(uint32_t slot) { return slot < CFG_BRAND_SLOTS ? vSo.m_auBrand[slot] : 0; }
uint8_t IsFlavorSoldOut(uint32_t slot) { return slot < CFG_FLAVOR_SLOTS ? vSo.m_auFlavor[slot] : 0; }
uint8_t IsValveSoldOut(uint32_t valve) { return valve < MAX_VALVES ? vSo.m_auValve[valve] : 0; }
uint8_t IsCo2SoldOut() { return vSo.m_uCo2; }

bool IsTargetSoldOut(int32_t target) { return (vSo.m_uActive & cfgsetting::GetSoldOutBit(target)) != 0; }
bool IsTargetMapped(int32_t target) { return (vSo.m_uAssigned & cfgsetting::GetSoldOutBit(target)) != 0; }

uint8_t GetInput(uint32_t uIdx) {
  UI_ASSERT(uIdx<SO_COUNT, "so");
  return vSo.m_auInput[uIdx];
}

}  // namespace so
