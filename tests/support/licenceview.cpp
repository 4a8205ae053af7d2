/*
 * Builds the program's screen, pages and menu inside the test process, on a sample tower in a
 * sandbox, and drives them frame by frame with a fake clock. The constructor sets the parts up in
 * order, logs in and goes through the menu to the versions page; a failing step returns early and
 * leaves Ok false. Two flags in parts then tell the destructor how much there is to undo. The
 * scrolling methods look the rows up anew on each call, and do nothing or give zeros when the page
 * is not up.
 */
#include "support/licenceview.h"

#include <sched.h>

#include <cstdio>

#include "controls/dlgmsgbox.h"
#include "datalog.h"
#include "images.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "pages/page.h"
#include "pages/treelayout.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/recorder.h"
#include "support/sampletower.h"
#include "winman/refresh.h"

namespace testsupport {

const std::wstring& LicenceDocument() {
  static const std::wstring text = [] {
    const std::wstring paragraph =
        L"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
        L"associated documentation files (the \"Software\"), to deal in the Software without restriction, "
        L"including without limitation the rights to use, copy, modify, merge, publish, distribute, "
        L"sublicense, and/or sell copies of the Software.\n"
        L"Files: src/*\nCopyright: 1998-2017 Example Authors\nLicense: MIT\n\n";
    // Whole paragraphs are added until the length reaches 300000, so the text ends with a complete
    // one, slightly past that size.
    std::wstring t;
    while (t.size() < 300000) t += paragraph;
    return t;
  }();
  return text;
}

struct LicenceView::parts {
  SampleTower tower;
  FakeClock clock;
  faketouch touch;
  gfxdc shown;
  bool screen = false;
  bool built = false;
};

namespace {

// The two constants belong together: 100 frames a second make 1000 / 100 = 10 ms a frame. Change
// both or neither.
constexpr uint32_t kFrameRate = 100;
constexpr uint32_t kFrameMs = 10;

// Goes from the root of screen 0 to the page that owns it. The result is null when another kind of
// root or page is shown, which the constructor uses to tell whether the versions page came up.
cmnctl::hierlayout* Rows() {
  auto* stack = dynamic_cast<pagestack*>(refresh::GetRoot(0));
  auto* page = stack ? dynamic_cast<treelayout*>(stack->GetOwner()) : nullptr;
  return page ? &page->GetRows() : nullptr;
}

}  // namespace

LicenceView::LicenceView() : m_p(new parts) {
  SandboxRoot& box = m_p->tower.Box();
  std::string text;
  // The document is plain ASCII, so the cast loses nothing.
  for (wchar_t c : LicenceDocument()) text += static_cast<char>(c);
  box.WriteFile("/sources/licenses.txt", text);
  box.WriteFile("/dev/fb0", "");
  if (!m_p->tower.LoadSecurity()) {
    fprintf(stderr, "LicenceView: the sample's security did not load\n");
    return;
  }
  if (!vScreen.Open(widestr(L"/dev/fb0"))) {
    fprintf(stderr, "LicenceView: the file-backed screen did not open\n");
    return;
  }
  // Set as soon as the screen is open, so that the destructor closes it even if a later step
  // fails.
  m_p->screen = true;
  refresh::Init();
  refresh::SetFrameRate(kFrameRate);
  refresh::SetScreen(0, &vScreen, &m_p->touch);
  images::Init();
  images::EndDeferredReload();
  datalog::Init();
  myscrnman::CreateAll();
  menutemplate::Create(vMenuTemplate, myscrnman::Get(0));
  pages::CreateAll();
  dlgmsgbox::Create();
  pages::Start();
  m_p->built = true;
  if (!secureuser::Login(L"0583", SECGESTURE_NORMAL, false)) {
    fprintf(stderr, "LicenceView: the level 6 passcode was refused\n");
    return;
  }
  pages::ShowPage(pages::PAGE_MENU);
  Frame();
  vMenuTemplate.GoToPage(pages::PAGE_VERSION);
  Frame(4);
  if (!Rows()) {
    fprintf(stderr, "LicenceView: the versions page did not show\n");
    return;
  }
  m_bOk = true;
}

// The pages go before the screen managers, and the menu template is given a null manager before
// those are destroyed. Refresh lets go of the root and the screen before it shuts down, and a flip
// still under way is waited for before the screen closes.
LicenceView::~LicenceView() {
  if (m_p->built) {
    dlgmsgbox::Destroy();
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    datalog::Shutdown();
    images::Shutdown();
  }
  refresh::SetRoot(0, nullptr);
  refresh::SetScreen(0, nullptr, nullptr);
  refresh::Shutdown();
  if (m_p->screen) {
    WaitFlip();
    vScreen.Close();
  }
}

void LicenceView::ScrollTo(int32_t position) {
  if (cmnctl::hierlayout* rows = Rows()) rows->SetScrollPos(position);
}

int32_t LicenceView::Position() const {
  cmnctl::hierlayout* rows = Rows();
  return rows ? static_cast<int32_t>(rows->GetPosition()) : 0;
}

int32_t LicenceView::Room() const {
  cmnctl::hierlayout* rows = Rows();
  if (!rows) return 0;
  const rect& client = rows->GetClient().GetRect();
  // Rotated rows scroll along the width of the client area, the others along its height. Content
  // of 5000 with 600 visible leaves room for 4400; content shorter than the view gives a negative
  // number.
  const int32_t visible = (rows->GetOrientation() & ORIENT_ROTATE) ? client.w : client.h;
  return static_cast<int32_t>(rows->GetContentLength()) - visible;
}

rect LicenceView::ClientRect() const {
  cmnctl::hierlayout* rows = Rows();
  rect r{0, 0, 0, 0};
  if (rows) rows->GetClient().GetScreenRect(&r);
  return r;
}

void LicenceView::WaitFlip() {
  while (!vScreen.IsFlipDone()) sched_yield();
}

void LicenceView::Frame(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    WaitFlip();
    m_p->clock.Advance(kFrameMs);
    refresh::Tick();
  }
}

gfxdc& LicenceView::Shown() {
  WaitFlip();
  // Each flip can change the displayed buffer, so the view is attached again on every call. The
  // same object is returned each time: a reference kept from an earlier call moves to the new
  // buffer too.
  m_p->shown.AttachBuffer(vScreen.GetBufferAddress(vScreen.GetDisplayedIndex()), vScreen.GetWidth(),
                          vScreen.GetHeight(), vScreen.GetStride());
  m_p->shown.Reset();
  return m_p->shown;
}

}  // namespace testsupport
