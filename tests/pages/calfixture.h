// Shared by the calibration, conditioning and LCV page tests: a tower with
// every kind of valve these pages serve, a recording fake of the controller
// calls they make (also behind pour::DispenseValve), and a service menu with
// the real page under test in its slot and recording pages elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/widestr.h"
#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "dispctllib/ctl.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "pages/svcctl.h"
#include "pour.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"
#include "texttable.h"

namespace caltest {

// Valves: 0 W1 FCV still water with flow meter 0, 1 W2 FCV soda, 2 B1 FCV
// brand on soda with flow meter 1, 3 B2 FCV premix brand, 4 B3 FCV brand
// without a brand, 5 F1 FCV flavor, 6 F2 FCV flavor without a flavor, 7 L1
// LVV still water, 8 L2 LVV brand, 9 L3 LVV flavor, 10 C1 LCV brand on soda,
// 11 C2 LCV water, 12 N1 none.
inline const char* kModel =
    "<machine><attributes><name>Calibration tower</name><valvectlcount>1</valvectlcount></attributes><mounts>"
    "<mount id='water'><accept><type>water</type><tech>FCV</tech><water>ncarb</water><flowmeter/></accept></mount>"
    "<mount id='soda'><accept><type>soda</type><tech>FCV</tech></accept></mount>"
    "<mount id='brand'><accept><type>brand</type><tech>FCV</tech><flowmeter/></accept></mount>"
    "<mount id='flavor'><accept><type>flavor</type><tech>FCV</tech></accept></mount>"
    "<mount id='lvvwater'><accept><type>water</type><tech>LVV</tech><water>ncarb</water></accept></mount>"
    "<mount id='lvv'><accept><type>brand</type><tech>LVV</tech></accept>"
    "<accept><type>flavor</type><tech>LVV</tech></accept></mount>"
    "<mount id='lcv'><accept><type>brand</type><tech>LCV</tech></accept>"
    "<accept><type>water</type><tech>LCV</tech><water>ncarb</water></accept></mount>"
    "</mounts><valves>"
    "<valve><physical>W1</physical><logical>0</logical><flowmeter>0</flowmeter><mount>water</mount><type>water</type><water>ncarb</water></valve>"
    "<valve><physical>W2</physical><logical>1</logical><mount>soda</mount><type>soda</type></valve>"
    "<valve><physical>B1</physical><logical>2</logical><flowmeter>1</flowmeter><mount>brand</mount><type>brand</type></valve>"
    "<valve><physical>B2</physical><logical>3</logical><mount>brand</mount><type>brand</type></valve>"
    "<valve><physical>B3</physical><logical>4</logical><mount>brand</mount><type>brand</type></valve>"
    "<valve><physical>F1</physical><logical>5</logical><mount>flavor</mount><type>flavor</type></valve>"
    "<valve><physical>F2</physical><logical>6</logical><mount>flavor</mount><type>flavor</type></valve>"
    "<valve><physical>L1</physical><logical>7</logical><logical2>8</logical2><mount>lvvwater</mount><type>water</type><tech>LVV</tech></valve>"
    "<valve><physical>L2</physical><logical>9</logical><logical2>10</logical2><mount>lvv</mount><type>brand</type><tech>LVV</tech></valve>"
    "<valve><physical>L3</physical><logical>11</logical><logical2>12</logical2><mount>lvv</mount><type>flavor</type><tech>LVV</tech></valve>"
    "<valve><physical>C1</physical><logical>13</logical><logical2>14</logical2><mount>lcv</mount><type>brand</type><tech>LCV</tech></valve>"
    "<valve><physical>C2</physical><logical>15</logical><logical2>16</logical2><mount>lcv</mount><type>water</type><tech>LCV</tech></valve>"
    "<valve><physical>N1</physical><logical>17</logical><mount>brand</mount><type>brand</type></valve>"
    "</valves></machine>";

inline std::string Valve(const char* phys, const char* body) {
  return std::string("<valve><physical>") + phys + "</physical>" + body + "</valve>";
}

// withWater false makes every water valve (W1, W2, L1, C2) type none.
inline std::string Settings(bool withWater = true) {
  std::string water = withWater ? Valve("W1", "<type>water</type><tech>FCV</tech><water>ncarb</water>") +
                                      Valve("W2", "<type>water</type><tech>FCV</tech><water>carb</water>")
                                : Valve("W1", "<type>none</type>") + Valve("W2", "<type>none</type>");
  return "<settings><units><volume>metric</volume></units><valves>" + water +
         Valve("B1", "<type>brand</type><tech>FCV</tech><brand>cola</brand><water>carb</water>") +
         Valve("B2", "<type>brand</type><tech>FCV</tech><brand>iced-tea</brand>") +
         Valve("B3", "<type>brand</type><tech>FCV</tech>") +
         Valve("F1", "<type>flavor</type><tech>FCV</tech><flavor>cherry</flavor>") +
         Valve("F2", "<type>flavor</type><tech>FCV</tech>") +
         (withWater ? Valve("L1", "<type>water</type><tech>LVV</tech><water>ncarb</water>") : Valve("L1", "<type>none</type>")) +
         Valve("L2", "<type>brand</type><tech>LVV</tech><brand>lemon-lime</brand><water>ncarb</water>") +
         Valve("L3", "<type>flavor</type><tech>LVV</tech><flavor>vanilla</flavor>") +
         Valve("C1", "<type>brand</type><tech>LCV</tech><brand>root-beer</brand><water>carb</water>") +
         (withWater ? Valve("C2", "<type>water</type><tech>LCV</tech><water>ncarb</water>") : Valve("C2", "<type>none</type>")) +
         Valve("N1", "<type>none</type>") + "</valves></settings>";
}

// A tower of n volumetric valves V0.. (flavors); in LvvSettings valve
// `water` is a still-water valve.
inline std::string LvvModel(int n) {
  std::string m =
      "<machine><attributes><name>LVV tower</name><valvectlcount>1</valvectlcount></attributes><mounts>"
      "<mount id='lvv'><accept><type>flavor</type><tech>LVV</tech></accept>"
      "<accept><type>water</type><tech>LVV</tech><water>ncarb</water></accept></mount></mounts><valves>";
  for (int i = 0; i < n; ++i)
    m += "<valve><physical>V" + std::to_string(i) + "</physical><logical>" + std::to_string(2 * i) +
         "</logical><logical2>" + std::to_string(2 * i + 1) + "</logical2><mount>lvv</mount><type>flavor</type>"
         "<tech>LVV</tech></valve>";
  return m + "</valves></machine>";
}

inline std::string LvvSettings(int n, int water) {
  std::string s = "<settings><valves>";
  for (int i = 0; i < n; ++i) {
    std::string name = "V" + std::to_string(i);
    s += i == water ? Valve(name.c_str(), "<type>water</type><tech>LVV</tech><water>ncarb</water>")
                    : Valve(name.c_str(), "<type>flavor</type><tech>LVV</tech><flavor>vanilla</flavor>");
  }
  return s + "</valves></settings>";
}

enum : int32_t { W1 = 0, W2 = 1, B1 = 2, B2 = 3, B3 = 4, F1 = 5, F2 = 6, L1 = 7, L2 = 8, L3 = 9, C1 = 10, C2 = 11, N1 = 12 };

// The controller as the pages see it: each start and stop is written down
// ("cal 0 m7 6 0", "mon 0 m1 3", "disp 0 [7,-1,...] 0 0", "pour 0 [...] 4 6
// 0.2", "stop 0"); slot states and amounts are set by the test. A negative
// state is read once and the slot becomes idle; a refusal is read once and
// the slot runs, as the controller does.
struct fakectl {
  std::vector<std::string> calls;
  int32_t state[4] = {0, 0, 0, 0};
  float amount[4] = {0, 0, 0, 0};
  bool caps = true;

  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Clear() { calls.clear(); }
  // Every call since the last Clear, joined by "; ".
  std::string Calls() const {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : "; ") + c;
    return out;
  }
};

inline fakectl* vFake = nullptr;

inline void fakectl::Add(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  calls.push_back(buf);
}

inline std::string List(const int32_t* list) {
  std::string out = "[";
  for (uint32_t i = 0; i < CTL_MODLIST_LEN; ++i) out += (i ? "," : "") + std::to_string(list[i]);
  return out + "]";
}

inline int32_t ReadState(uint32_t s) {
  int32_t v = vFake->state[s];
  if (v < 0) vFake->state[s] = ctl::SLOT_IDLE;
  if (v == ctl::SLOT_REFUSED) vFake->state[s] = ctl::SLOT_RUNNING;
  return v;
}

inline const svcctlops kFakeOps = {
    [](uint32_t s, const int32_t* list, uint32_t flags, float amount, float rate) {
      vFake->Add("disp %u %s %u %g %g", s, List(list).c_str(), flags, amount, rate);
      vFake->state[s] = ctl::SLOT_PENDING;
    },
    [](uint32_t s, uint8_t m, uint32_t flags, float amount, float v2) {
      vFake->Add("cal %u m%u %u %g %g", s, m, flags, amount, v2);
      vFake->state[s] = ctl::SLOT_PENDING;
    },
    [](uint32_t wrap, uint8_t m, uint32_t s, uint32_t flags, uint32_t kind, uint8_t n, uint8_t g0, uint8_t, uint8_t,
       uint8_t, uint8_t) {
      vFake->Add("mon %u m%u %u %u %u %u %u", wrap, m, s, flags, kind, n, g0);
      vFake->state[s] = ctl::SLOT_PENDING;
    },
    [](uint32_t s) { vFake->Add("stop %u", s); },
    ReadState,
    [](uint32_t s) { return vFake->amount[s]; },
    [](uint32_t m1, uint32_t m2) { return vFake->caps || (m1 == 0 && m2 == 0); },
};

inline const pourslotops kFakePourOps = {
    [](uint32_t s, const int32_t* list, uint32_t flags, float amount, float rate) {
      vFake->Add("pour %u %s %u %g %g", s, List(list).c_str(), flags, amount, rate);
      vFake->state[s] = ctl::SLOT_PENDING;
    },
    [](uint32_t s) { vFake->Add("stop %u", s); },
    ReadState,
    [](uint32_t s) { return vFake->amount[s]; },
    [](uint32_t) { return false; },
    [](uint32_t s) { vFake->state[s] = ctl::SLOT_IDLE; },
    [] { return false; },
    [] { return 0u; },
    [](uint32_t) { return true; },
    [](uint32_t, float*) { return ctl::GIVENUP_NONE; },
};

// Puts the fake in place of the controller while it lives.
class FakeController {
 public:
  FakeController() {
    vFake = &m_fake;
    svcctl::SetOps(&kFakeOps);
    pour::SetSlotOps(&kFakePourOps);
  }
  ~FakeController() {
    svcctl::SetOps(nullptr);
    pour::SetSlotOps(nullptr);
    vFake = nullptr;
  }
  fakectl& operator*() { return m_fake; }
  fakectl* operator->() { return &m_fake; }

 private:
  fakectl m_fake;
};

// Water flows of 74 (W1) and 50 (W2) ml/s, ratio 5 for B1 and F1, the
// factors of the LVV valves and a flow-meter factor for W1 and B1.
// Valves made type none are left alone.
inline void Calibrate() {
  auto set = [](int32_t v, float value) {
    cfgvalve& r = vCfgSetting.GetValve(static_cast<uint32_t>(v));
    if (r.GetFunction() != cfgvalve::NONE) {
      ASSERT_TRUE(r.SetCalibration(0, value));
    }
  };
  set(W1, 74);
  set(W2, 50);
  ASSERT_TRUE(vCfgSetting.GetValve(B2).SetCalibration(0, 12));
  vCfgSetting.GetValve(B2).SetCarbonation(cfgcarb::PREMIX);
  vCfgSetting.GetValve(B1).SetRatio(5);
  vCfgSetting.GetValve(F1).SetRatio(5);
  set(L1, 358);
  ASSERT_TRUE(vCfgSetting.GetValve(L2).SetCalibration(0, 0.074f));
  vCfgSetting.GetValve(W1).SetFlowmeterCalibration(98.5f);
  vCfgSetting.GetValve(B1).SetFlowmeterCalibration(97.0f);
}

inline std::string Narrow(const widestr& w) {
  std::string out;
  for (const wchar_t* p = w.GetText(); p && *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return out;
}

// The service menu on the primary screen manager with recording pages in
// every slot but the ones the test fills (Make), shown through the control
// harness. Open(page, valve) goes from the menu to the Maintenance slot and
// on to the page with the valve as argument, as the Maintenance page does.
class MenuFixture : public ::testing::Test {
 public:
  // The real pages of the slots under test, built on the manager.
  virtual void Make(pages::pageset& set, myscrnman* sm) = 0;
  // The tower with these settings, the menu and the pages; again after Destroy.
  void Build(const std::string& settings = Settings(), const std::string& model = kModel) {
    m_tower = std::make_unique<testsupport::SampleTower>(model, settings);
    vTextTable.SetBuiltin(vTextLanguages);
    if (model == kModel) Calibrate();
    myscrnman::CreateAll();
    m_sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, m_sm);
    pages::pageset set = {};
    Make(set, m_sm);
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      if (set.m_apSlots[n]) continue;
      auto* p = new pagestest::fakepage(&m_journal, "p" + std::to_string(n));
      p->m_fnOnMessage = [this, n](uint32_t id, int32_t code) {
        if (id == 0 && code == MSG_SHOW) m_iShown = static_cast<int32_t>(n);
      };
      set.m_apSlots[n] = p;
    }
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    pages::Start();
    pages::ShowPage(pages::PAGE_MENU);
    m_sm->ShowPanels(1);
    vMenuTemplate.SetTitle(12);
  }
  void Destroy() {
    if (!m_tower) return;
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    m_tower.reset();
    m_journal.clear();
  }
  void TearDown() override { Destroy(); }
  void Open(uint32_t page, int32_t valve) {
    vMenuTemplate.GoToPage(pages::PAGE_SERVICE);
    pages::SetPageArg(valve);
    m_iShown = -1;
    vMenuTemplate.GoToPage(page);
  }
  std::string Title() { return Narrow(vMenuTemplate.GetTop()->GetTitle().GetText()); }
  // The settings document's text at path, or "<missing>".
  std::string Setting(const std::string& path) {
    widestr out;
    if (!vCfgSetting.GetDocument()->GetString(path.c_str(), out)) return "<missing>";
    return Narrow(out);
  }

  testsupport::ControlHarness m_h;
  std::unique_ptr<testsupport::SampleTower> m_tower;
  FakeController m_ctl;
  myscrnman* m_sm = nullptr;
  pagestest::journal m_journal;
  int32_t m_iShown = -1;
};

}  // namespace caltest
