// A service page under test inside the real registry and menu template, over
// the sample tower: the page in its slot, recording stand-ins in every other
// slot, the page reached one level below the menu as the menu reaches it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"
#include "support/testimages.h"

namespace svctest {

// A file of the sample dispenser ("/etc/zerbix/conf.xml"), read once.
inline std::string SampleFile(const std::string& path) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  testsupport::SampleTower sample;
  return cache[path] = sample.Box().ReadFile(path);
}

class ServicePageTest : public ::testing::Test {
 protected:
  // The page of slot n made by make; conf.xml or settings.xml replaced when given.
  void Build(uint32_t n, const std::function<controlstack*(myscrnman*)>& make, const std::string& model = "",
             const std::string& settings = "") {
    m_uSlot = n;
    m_tower = std::make_unique<testsupport::SampleTower>(model, settings);
    m_images = std::make_unique<testsupport::TestImages>(m_tower->Box());
    myscrnman::CreateAll();
    m_sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, m_sm);
    pages::pageset set = {};
    for (uint32_t i = 0; i < pages::PAGE_COUNT; ++i) {
      if (i == n) continue;
      m_apFakes[i] = new pagestest::fakepage(&m_journal, "p" + std::to_string(i));
      set.m_apSlots[i] = m_apFakes[i];
    }
    m_pPage = make(m_sm);
    set.m_apSlots[n] = new pagedefault(m_pPage);
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    pages::Start();
  }
  void TearDown() override {
    if (!m_tower) return;
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    m_images.reset();
    m_tower.reset();
  }
  // The page shown one level below the menu, as the menu opens it.
  void Open() {
    m_sm->ShowPanels(1);  // the bars and the grey backdrop, as the menu shows them
    if (vMenuTemplate.GetDepth() > 0) vMenuTemplate.UnwindToLevel(0);
    vMenuTemplate.GoToPage(m_uSlot);
    m_h.Frame();
  }
  // The breadcrumb of the menu level: the page is left.
  void Back() { pages::SendMessage(m_uSlot, MSG_MENU_BACK, 0, 0); }
  // Slot n was shown since the journal was last cleared.
  bool Shown(uint32_t n) const {
    const std::string want = "p" + std::to_string(n) + ":0:" + std::to_string(MSG_SHOW);
    return std::find(m_journal.begin(), m_journal.end(), want) != m_journal.end();
  }
  // A notice as the control sends it (bubbling from the sender).
  static void Notify(control* sender, int32_t code, uint32_t a, int32_t b) {
    control::SendMessage(sender, MSGMODE_BUBBLE, sender, code, a, b);
  }
  // Text at path in the settings document (not the file), "<missing>" without it.
  static std::string Setting(const char* path) {
    widestr out;
    if (!vCfgSetting.GetDocument()->GetString(path, out)) return "<missing>";
    std::string s;
    for (const wchar_t* p = out.GetText(); p && *p; ++p) s += static_cast<char>(*p);
    return s;
  }
  static std::string Narrow(const widestr& w) {
    std::string s;
    for (const wchar_t* p = w.GetText(); p && *p; ++p) s += static_cast<char>(*p);
    return s;
  }

  testsupport::ControlHarness m_h;
  std::unique_ptr<testsupport::SampleTower> m_tower;
  std::unique_ptr<testsupport::TestImages> m_images;
  myscrnman* m_sm = nullptr;
  controlstack* m_pPage = nullptr;
  uint32_t m_uSlot = 0;
  pagestest::journal m_journal;
  pagestest::fakepage* m_apFakes[pages::PAGE_COUNT] = {};
};

}  // namespace svctest
