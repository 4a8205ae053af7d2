// A service menu around the pages under test: the sample dispenser with its
// user levels and images, the primary screen manager with the menu bars, the
// message box, and the page registry holding recording pages in every slot
// the test does not fill itself. The menu page (a recording page) is level 0;
// Enter goes one level deeper to a page as a menu row would. A USB stick is a
// folder "/usb" listed in the sandbox's /etc/mtab.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "controls/dlgmsgbox.h"
#include "datalog.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "sysman/requests.h"
#include "sysman/sysmanlink.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/peerproc.h"
#include "support/sampletower.h"
#include "support/testimages.h"

namespace servicetest {

const wchar_t* const kLevel3 = L"9352";  // no technician rights
const wchar_t* const kLevel6 = L"0583";  // every right

inline std::string Narrow(const widestr& w) {
  std::string out;
  for (const wchar_t* p = w.GetText(); p && *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return out;
}

class ServicePages : public ::testing::Test {
 protected:
  // Builds everything; fill(set, sm) puts the real pages into their slots.
  template <typename Fill> void Build(Fill fill, const std::string& settings = "") {
    tower = std::make_unique<testsupport::SampleTower>("", settings);
    ASSERT_TRUE(tower->LoadSecurity());
    images = std::make_unique<testsupport::TestImages>(tower->Box());
    datalog::Init();
    myscrnman::CreateAll();
    sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, sm);
    pages::pageset set = {};
    fill(set, sm);
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      if (set.m_apSlots[n]) continue;
      slots[n] = new pagestest::fakepage(&journal, "p" + std::to_string(n));
      set.m_apSlots[n] = slots[n];
    }
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    dlgmsgbox::Create();
    pages::Start();
    Login(kLevel6);
  }
  void TearDown() override {
    if (m_bLink) {
      sysmanlink::Close();
      sysman::SetUpdateProgressHandler(nullptr, nullptr);
      m_bLink = false;
    }
    if (!tower) return;
    dlgmsgbox::Destroy();
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    datalog::Shutdown();
    images.reset();
    tower.reset();
  }
  void Login(const wchar_t* passcode) { ASSERT_TRUE(secureuser::Login(passcode, SECGESTURE_NORMAL, false)); }
  // The menu page, then one level deeper to the page.
  void Enter(uint32_t page) {
    vMenuTemplate.UnwindToLevel(0);
    pages::ShowPage(pages::PAGE_MENU);
    journal.clear();
    vMenuTemplate.GoToPage(page);
    h.Frame();
  }
  bool Shown(uint32_t page) const {
    const std::string want = "p" + std::to_string(page) + ":0:" + std::to_string(MSG_SHOW);
    return std::find(journal.begin(), journal.end(), want) != journal.end();
  }
  void MountStick() {
    tower->Box().MakeDir("/usb");
    tower->Box().WriteFile("/etc/mtab", "/dev/sda1 /usb vfat rw 0 0\n");
  }
  void UnmountStick() { tower->Box().WriteFile("/etc/mtab", ""); }
  std::string Stick(const std::string& name) const { return "/usb/" + name; }
  void Write(const std::string& systemPath, const std::string& content) { tower->Box().WriteFile(systemPath, content); }
  std::string Read(const std::string& systemPath) const { return tower->Box().ReadFile(systemPath); }
  bool Exists(const std::string& systemPath) const { return tower->Box().Exists(systemPath); }
  // The open message box's text, "" when none is open.
  static std::string BoxText() {
    dlgmsgbox* box = dlgmsgbox::GetBox();
    if (!box || !box->GetParent()) return "";
    return Narrow(box->GetMessage().GetText());
  }
  // Button 0 left, 1 right (a single button is the right one).
  void TapBox(uint32_t button) {
    h.Frame();  // the box is drawn and takes touches from the next frame
    rect r;
    dlgmsgbox::GetBox()->GetButton(button).GetScreenRect(&r);
    h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }
  void TapControl(control& c) {
    rect r;
    c.GetScreenRect(&r);
    h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }

  // The system-manager link in a network namespace of this test alone; false
  // (the test is then skipped) where none can be made.
  bool StartLink() {
    if (!testsupport::EnterPrivateNetwork()) return false;
    sysman::InitRequests();
    sysmanlink::Init();
    m_bLink = true;
    return true;
  }
  // The simulated system manager following the script.
  std::unique_ptr<testsupport::PeerProcess> StartPeer(const std::string& script) {
    auto p = std::make_unique<testsupport::PeerProcess>(testsupport::SimProgram("sysmanpeer"), script);
    EXPECT_TRUE(p->IsReady());
    return p;
  }
  // One main-loop pass: the link, the requests, a frame.
  void Tick() {
    sysmanlink::Poll();
    sysman::PollRequests();
    h.Frame();
  }
  template <typename Cond> bool TickUntil(Cond cond) {
    return testsupport::TickUntil([this] { Tick(); }, cond);
  }
  // Whether the peer recorded a message whose line starts with prefix.
  static bool HasLine(testsupport::PeerProcess& p, const std::string& prefix) {
    for (const std::string& l : p.Lines())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  testsupport::ControlHarness h;
  bool m_bLink = false;
  std::unique_ptr<testsupport::SampleTower> tower;
  std::unique_ptr<testsupport::TestImages> images;
  myscrnman* sm = nullptr;
  pagestest::journal journal;
  pagestest::fakepage* slots[pages::PAGE_COUNT] = {};
};

}  // namespace servicetest
