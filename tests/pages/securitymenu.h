// A service menu over the sample tower for page tests: the security levels
// (from the sample's security.xml or a given one), the data-log queue, the
// built-in images, the screen managers with the menu bars, the message box and a registry of
// recording pages in every slot but the real pages a test puts in. The
// registry draws into the control harness's screen.
//
//   ServiceMenu menu;
//   menu.Build({{pages::PAGE_CHGPWD, new chgpwdpg(menu.Manager())}});   // after Prepare
//   menu.Login(L"0583");
//   menu.Enter(pages::PAGE_SECURITY);                   // one level deeper
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arccache.h"
#include "controls/dlgmsgbox.h"
#include "datalog.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"

namespace testsupport {

class ServiceMenu {
 public:
  ServiceMenu() = default;
  ~ServiceMenu() {
    if (!m_bBuilt) return;
    dlgmsgbox::Destroy();
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    images::Shutdown();
    arccache::Shutdown();
    datalog::Shutdown();
  }
  ServiceMenu(const ServiceMenu&) = delete;
  ServiceMenu& operator=(const ServiceMenu&) = delete;

  // The levels (security.xml replaced when given), images and managers.
  void Prepare(const std::string& securityXml = "") {
    if (!securityXml.empty()) m_tower.Box().WriteFile("/var/zerbix/security.xml", securityXml);
    ASSERT_TRUE(m_tower.LoadSecurity());
    datalog::Init();
    {
      StdoutCapture quiet;
      StderrCapture err;
      arccache::Init();
      images::Init();
      images::EndDeferredReload();
      images::Reload(IMGCAT_BUILTIN);
      // The test program carries no resource archive: the pages' built-in
      // images come from the build's artwork.
      PutBuiltin(IMG_MENU_PWDMASK, "pwdmask.png");
      PutBuiltin(IMG_MENU_SYM_CHECK_NO, "sym_check_no.png");
    }
    myscrnman::CreateAll();
    m_pManager = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, m_pManager);
    m_bBuilt = true;
  }
  // The registry with these pages, recording pages elsewhere; started.
  void Build(const std::vector<std::pair<uint32_t, page*>>& real) {
    pages::pageset set = {};
    for (const auto& r : real) set.m_apSlots[r.first] = r.second;
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n)
      if (!set.m_apSlots[n]) set.m_apSlots[n] = new pagestest::fakepage(&m_journal, "p" + std::to_string(n));
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    dlgmsgbox::Create();
    pages::Start();
    m_h.Frame();
  }
  // Logged in as the passcode's level and in the menu page (depth 0), the
  // menu bars and backdrop shown.
  void Login(const wchar_t* passcode) {
    ASSERT_TRUE(secureuser::Login(passcode, SECGESTURE_NORMAL, false));
    m_pManager->ShowPanels(1);
    pages::ShowPage(pages::PAGE_MENU);
    m_h.Frame();
  }
  // One menu level deeper to the page, with the page argument first when given.
  void Enter(uint32_t page, int32_t arg = -1) {
    if (arg >= 0) pages::SetPageArg(arg);
    m_journal.clear();
    vMenuTemplate.GoToPage(page);
    m_h.Frame();
  }
  // Whether the recording page of the slot was shown since the last Enter.
  bool Shown(uint32_t page) const {
    const std::string want = "p" + std::to_string(page) + ":0:" + std::to_string(MSG_SHOW);
    return std::find(m_journal.begin(), m_journal.end(), want) != m_journal.end();
  }
  // Keys as the docked keypad sends them: characters, 'E' Enter, 'C' Clear,
  // 'B' Backspace.
  void Type(const wchar_t* keys) {
    for (const wchar_t* k = keys; *k; ++k) {
      if (*k == L'E') {
        m_pManager->SendCommandKey(cmnctl::KEYCMD_ENTER);
      } else if (*k == L'C') {
        m_pManager->SendCommandKey(cmnctl::KEYCMD_CLEAR);
      } else if (*k == L'B') {
        m_pManager->SendCommandKey(cmnctl::KEYCMD_BACKSPACE);
      } else {
        m_pManager->SendCharKey(static_cast<uint32_t>(*k));
      }
    }
    m_h.Frame();
  }
  // The centre of a control on the screen, tapped through the recogniser.
  void TapOn(const control& c) {
    rect r;
    c.GetScreenRect(&r);
    m_h.Tap(r.x + r.w / 2, r.y + r.h / 2);
    m_h.Frame();
  }

  // The built-in image slot holds the build's artwork file of that name.
  static void PutBuiltin(uint32_t slot, const char* name) {
    const std::string path = std::string(UI_BINARY_DIR) + "/artwork/resources/Default/menu/" + name;
    const std::string bytes = ReadWholeFile(path);
    gfxdc art;
    ASSERT_TRUE(images::DecodeImage(&art, bytes.data(), static_cast<uint32_t>(bytes.size()), IMGTYPE_PNG,
                                    images::GetMainContext()))
        << path;
    images::GetImage(IMGCAT_BUILTIN, slot) = art;
  }

  ControlHarness& Harness() { return m_h; }
  SampleTower& Tower() { return m_tower; }
  myscrnman* Manager() const { return m_pManager; }
  pagestest::journal& Journal() { return m_journal; }

 private:
  ControlHarness m_h;
  SampleTower m_tower;
  myscrnman* m_pManager = nullptr;
  pagestest::journal m_journal;
  bool m_bBuilt = false;
};

}  // namespace testsupport
