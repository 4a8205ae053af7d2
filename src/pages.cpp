/*
 * Keeps the set of pages in one static state and switches screen 0 between them. CreateAll fills
 * the slots, Start puts the current page on screen, and DestroyAll returns the state to empty so
 * that CreateAll can run again. Page changes and overlays go through Present, which sets the root
 * and then sends MSG_SHOW, while dialogs exchange only the root. m_pCurrent names the normal page
 * even while an overlay or dialog covers it, and the overlay and dialog flags decide which
 * requests are ignored.
 */
#include "pages.h"

#include <algorithm>

#include "base/osutil.h"
#include "keystroke.h"
#include "linux/assertion.h"
#include "pages/callcvpg.h"
#include "pages/calpg.h"
#include "pages/chgtzpg.h"
#include "pages/conditionpg.h"
#include "pages/chgpwdpg.h"
#include "pages/colorpg.h"
#include "pages/daypartspg.h"
#include "pages/ivramainpg.h"
#include "pages/datapg.h"
#include "pages/lightingpg.h"
#include "pages/matrixpg.h"
#include "pages/menupg.h"
#include "pages/configpg.h"
#include "pages/datalogpg.h"
#include "pages/myscrnman.h"
#include "pages/networkpg.h"
#include "pages/noadapg.h"
#include "pages/offpg.h"
#include "pages/page.h"
#include "pages/servicepg.h"
#include "pages/securitypg.h"
#include "pages/portionspg.h"
#include "pages/sleeppg.h"
#include "pages/soldoutpg.h"
#include "pages/somatrixpg.h"
#include "pages/standinpg.h"
#include "pages/swupdatelistpg.h"
#include "pages/swupdatepg.h"
#include "pages/systempg.h"
#include "pages/timepg.h"
#include "pages/versionpg.h"
#include "pages/vconfpg.h"
#include "pages/vtypepg.h"
#include "winman/control.h"

namespace {

// Everything that lives from CreateAll to DestroyAll. m_pCurrent and m_pSaved only point at pages
// owned through the other members, so they are not deleted themselves.
struct pagesstate {
  uint32_t m_uLastTouch = 0;
  page* m_pCurrent = nullptr;
  uint8_t m_uCreated = 0;
  // Set by Start. Until then SetMainPage changes pointers without drawing, and DestroyAll has no
  // input capture to remove.
  uint8_t m_uRunning = 0;
  pagesdlgshim* m_pDlgShim = nullptr;
  pagedefault* m_pDlgAdapter = nullptr;
  uint8_t m_uDialogOpen = 0;
  page* m_apSlots[pages::PAGE_COUNT] = {};
  // Entry 0 is the same object as slot PAGE_MAIN, so a loop that deletes both arrays would delete
  // it twice.
  page* m_apMain[pages::PAGES_MAIN_COUNT] = {};
  page* m_pSleep = nullptr;
  controlstack* m_pBlank = nullptr;
  // The page that returns when the last overlay is taken off.
  page* m_pSaved = nullptr;
  int32_t m_iPageArg = -1;
  page* m_pSaver = nullptr;
  uint8_t m_uSaverShown = 0;
  uint8_t m_uSleepShown = 0;
  uint8_t m_uWakeFlag = 0;
  // The last root the registry gave screen 0, so shut-down clears only its own.
  controlstack* m_pShownRoot = nullptr;
};

pagesstate vPages;
// The hook and the test pages stay outside pagesstate, so they survive the reset in DestroyAll and
// can be set before CreateAll.
pages::sendhook vSendHook = nullptr;
const pages::pageset* vTestPages = nullptr;

// Accepts null because the saver is normally missing and slots are still empty while CreateAll
// builds the pages.
void Deliver(page* p, int32_t code, uint32_t a, int32_t b) {
  if (p) pages::SendToPage(p, code, a, b);
}

// Root changes to a page or dialog go through here, so that DestroyAll can tell its own root from
// one set by somebody else.
void SetRoot(controlstack* root) {
  vPages.m_pShownRoot = root;
  refresh::SetRoot(0, root);
}

controlstack* ControlOf(page* p) { return p ? p->GetControl(0) : nullptr; }

// Slot n's page: a test page when one is given, else the system's own.
// The software-update page, made before the pages that hand it a file; null
// when its slot holds something else (a test's page).
swupdatepg* UpdatePage() {
  page* p = vPages.m_apSlots[pages::PAGE_SWUPDATE];
  // The slot holds an adapter around the page's control, so the type is checked on the control,
  // not on the page.
  return p ? dynamic_cast<swupdatepg*>(p->GetControl(0)) : nullptr;
}

page* MakeSlot(uint32_t n) {
  if (vTestPages && vTestPages->m_apSlots[n]) return vTestPages->m_apSlots[n];
  if (n == pages::PAGE_PAYMENT) return new pagedefault(nullptr);
  if (n == pages::PAGE_OFF) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new offpg(sm));
  }
  if (n == pages::PAGE_MENU) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new menupg(sm));
  }
  if (n == pages::PAGE_SYSTEM) {
    if (myscrnman* sm = pages::GetScreenManager()) return new systempg(sm);
  }
  if (n == pages::PAGE_DAYPARTS) {
    if (myscrnman* sm = pages::GetScreenManager()) return new daypartspg(sm);
  }
  if (n == pages::PAGE_LIGHTING) {
    if (myscrnman* sm = pages::GetScreenManager()) return new lightingpg(sm, myscrnman::Get(1));
  }
  if (n == pages::PAGE_COLOR) {
    if (myscrnman* sm = pages::GetScreenManager()) return new colorpg(sm);
  }
  if (n == pages::PAGE_DATALOG) {
    if (myscrnman* sm = pages::GetScreenManager()) return new datalogpg(sm);
  }
  if (n == pages::PAGE_VERSION) {
    if (myscrnman* sm = pages::GetScreenManager()) return new versionpg(sm);
  }
  if (n == pages::PAGE_CAL) {
    if (myscrnman* sm = pages::GetScreenManager()) return new calpg(sm);
  }
  if (n == pages::PAGE_CALLCV) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new callcvpg(sm));
  }
  if (n == pages::PAGE_CONDITION) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new conditionpg(sm));
  }
  if (n == pages::PAGE_TIME) {
    if (myscrnman* sm = pages::GetScreenManager()) return new timepg(sm);
  }
  if (n == pages::PAGE_CHGTZ) {
    if (myscrnman* sm = pages::GetScreenManager()) return new chgtzpg(sm);
  }
  if (n == pages::PAGE_NETWORK) {
    if (myscrnman* sm = pages::GetScreenManager()) return new networkpg(sm);
  }
  if (n == pages::PAGE_SWUPDATE) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new swupdatepg(sm));
  }
  if (n == pages::PAGE_SWUPDATELIST) {
    if (myscrnman* sm = pages::GetScreenManager()) return new swupdatelistpg(sm, UpdatePage());
  }
  if (n == pages::PAGE_DATA) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new datapg(sm, UpdatePage()));
  }
  if (n == pages::PAGE_SERVICE) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new servicepg(sm));
  }
  if (n == pages::PAGE_VCONF) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new vconfpg(sm));
  }
  if (n == pages::PAGE_VTYPE) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new vtypepg(sm));
  }
  if (n == pages::PAGE_CONFIG) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new configpg(sm));
  }
  if (n == pages::PAGE_SOLDOUT) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new soldoutpg(sm));
  }
  if (n == pages::PAGE_MATRIX) {
    if (myscrnman* sm = pages::GetScreenManager()) return new matrixpg(sm);
  }
  if (n == pages::PAGE_SOMATRIX) {
    if (myscrnman* sm = pages::GetScreenManager()) return new somatrixpg(sm);
  }
  if (n == pages::PAGE_SECURITY) {
    if (myscrnman* sm = pages::GetScreenManager()) return new securitypg(sm);
  }
  if (n == pages::PAGE_CHGPWD) {
    if (myscrnman* sm = pages::GetScreenManager()) return new chgpwdpg(sm);
  }
  if (n == pages::PAGE_PORTIONS) {
    if (myscrnman* sm = pages::GetScreenManager()) return new pagedefault(new portionspg(sm));
  }
  if (n == pages::PAGE_MAIN) return new ivramainpg(pages::GetScreenManager());
  return standinpg::NewPage();
}

// Makes the page the screen root with the overlays and shows it.
void Present(page* p) {
  // The root is set before the message because a handler may call ShowPage on MSG_SHOW. The page
  // it shows then keeps the screen; with the steps reversed, this page would be put back over it.
  pages::Activate(p, 1);
  Deliver(p, MSG_SHOW, 0, 0);
}

// Fits NotifyCurrentPage to the callback's signature: the context is unused and the screen is
// fixed at 0.
void Layout(void*, int32_t code, uint32_t a, int32_t b) { pages::NotifyCurrentPage(0, code, a, b); }

}  // namespace

namespace pages {

void SetSendHook(sendhook hook) { vSendHook = hook; }
void SetTestPages(const pageset* set) { vTestPages = set; }

void CreateAll() {
  if (vPages.m_uCreated) return;
  // Set before anything is built, so a message sent by a page's constructor already reaches the
  // slots filled so far; Deliver skips the empty ones.
  vPages.m_uCreated = 1;
  vPages.m_uRunning = 0;
  vPages.m_pDlgShim = new pagesdlgshim();
  vPages.m_pDlgAdapter = new pagedefault(vPages.m_pDlgShim);
  vPages.m_uDialogOpen = 0;
  // The software-update page comes first: the data and update-list pages are
  // given it.
  vPages.m_apSlots[PAGE_SWUPDATE] = MakeSlot(PAGE_SWUPDATE);
  for (uint32_t n = 0; n < PAGE_COUNT; ++n) {
    // The test for null keeps the software-update page made above from being built a second time.
    if (!vPages.m_apSlots[n]) vPages.m_apSlots[n] = MakeSlot(n);
  }
  vPages.m_apMain[0] = vPages.m_apSlots[PAGE_MAIN];
  vPages.m_pSleep = vTestPages && vTestPages->m_pSleep ? vTestPages->m_pSleep : new pagedefault(new sleeppg());
  vPages.m_pSaver = vTestPages ? vTestPages->m_pSaver : nullptr;
  vPages.m_pBlank = vTestPages && vTestPages->m_pBlank ? vTestPages->m_pBlank : new noadapg();
  // Idle time counts from here, not from tick 0, so a fresh start does not look like a long pause.
  vPages.m_uLastTouch = osutil::GetTickMs();
  vPages.m_iPageArg = -1;
  vPages.m_pCurrent = vPages.m_apSlots[PAGE_MAIN];
  vPages.m_uSaverShown = 0;
  vPages.m_uSleepShown = 0;
  vPages.m_uWakeFlag = 0;
  vPages.m_pSaved = nullptr;
  if (myscrnman* sm = GetScreenManager()) sm->SetLayoutCallback(Layout, nullptr);
}

void Start() {
  if (!vPages.m_uCreated) return;
  // Set before Present, so that a SetMainPage call made while handling MSG_SHOW draws at once.
  vPages.m_uRunning = 1;
  Present(vPages.m_pCurrent);
  // The home page may have shown another page while handling MSG_SHOW.
  Deliver(vPages.m_pCurrent, MSG_START, 0, 0);
  refresh::SetCapture(0, OnInputCapture, nullptr);
}

void DestroyAll() {
  if (!vPages.m_uCreated) return;
  // The manager is detached before any page is deleted, so neither its parent nor its layout
  // callback can lead to a deleted control.
  if (myscrnman* sm = GetScreenManager()) {
    sm->SetLayoutCallback(nullptr, nullptr);
    sm->SetParent(nullptr);
  }
  if (refresh::GetRoot(0) == vPages.m_pShownRoot) refresh::SetRoot(0, nullptr);
  if (vPages.m_uRunning) refresh::SetCapture(0, nullptr, nullptr);
  // The home page sits in its slot and in the main pages: deleted once.
  vPages.m_apSlots[PAGE_MAIN] = nullptr;
  delete vPages.m_apMain[0];
  for (page* p : vPages.m_apSlots) delete p;
  delete vPages.m_pSaver;
  delete vPages.m_pSleep;
  if (vPages.m_pBlank) vPages.m_pBlank->DeleteThis();
  delete vPages.m_pDlgAdapter;
  // Clears every pointer and flag together, an open dialog's flag included; later calls then see
  // the state from before CreateAll.
  vPages = pagesstate();
}

// Changes only what is drawn: m_pCurrent stays and no message is sent. A null page gives a null
// root.
void Activate(page* p, uint8_t overlays) {
  controlstack* root = ControlOf(p);
  SetRoot(root);
  if (!overlays) return;
  if (myscrnman* sm = GetScreenManager()) sm->SetParent(root);
}

void ShowPage(uint32_t uPage) {
  UI_ASSERT(uPage<PAGE_COUNT, "pages");
  if (!vPages.m_uCreated || vPages.m_uDialogOpen) return;
  vPages.m_uWakeFlag = 0;
  // Made current before Present. If the page shows another one from its MSG_SHOW handler, the
  // inner call sets m_pCurrent last and the outer one does not overwrite it.
  vPages.m_pCurrent = vPages.m_apSlots[uPage];
  Present(vPages.m_pCurrent);
}

void SetMainPage(uint32_t uMainIdx) {
  UI_ASSERT(uMainIdx<PAGES_MAIN_COUNT, "pages");
  // Both are read before the slot changes and MSG_MAIN goes out, so the test below goes by the
  // page that was current at the call, even if a handler shows another one meanwhile.
  page* old = vPages.m_apSlots[PAGE_MAIN];
  page* current = vPages.m_pCurrent;
  vPages.m_apSlots[PAGE_MAIN] = vPages.m_apMain[uMainIdx];
  if (vPages.m_uCreated) Deliver(vPages.m_apSlots[PAGE_MAIN], MSG_MAIN, 0, 0);
  if (old != current) return;
  // Nothing is on screen before Start, which will present whatever m_pCurrent names by then.
  if (!vPages.m_uRunning) {
    vPages.m_pCurrent = vPages.m_apSlots[PAGE_MAIN];
  } else if (vPages.m_uCreated && !vPages.m_uDialogOpen) {
    vPages.m_uWakeFlag = 0;
    vPages.m_pCurrent = vPages.m_apSlots[PAGE_MAIN];
    Present(vPages.m_pCurrent);
  }
}

void SendMessage(uint32_t n, int32_t code, uint32_t a, uint32_t b) {
  if (vSendHook) vSendHook(n, code, a, b);
  if (!vPages.m_uCreated) return;
  // Pages take b as signed: 0xFFFFFFFF passed here arrives as -1.
  int32_t ib = static_cast<int32_t>(b);
  if (n < PAGE_COUNT) {
    Deliver(vPages.m_apSlots[n], code, a, ib);
  } else if (n == PAGE_ALL) {
    for (uint32_t i = 0; i < PAGE_COUNT; ++i) Deliver(vPages.m_apSlots[i], code, a, ib);
    Deliver(vPages.m_pSaver, code, a, ib);
    Deliver(vPages.m_pSleep, code, a, ib);
  }
}

void SetSleep(bool on) {
  if (vPages.m_uDialogOpen || !vPages.m_pSleep || uint8_t(on) == vPages.m_uSleepShown) return;
  vPages.m_uSleepShown = on;
  if (on) {
    // With the saver up, m_pSaved already holds the page it covered. If the home page was covered
    // and ShowPage made the menu current under the saver, sleep must still lead back to the home
    // page.
    if (!vPages.m_uSaverShown) vPages.m_pSaved = vPages.m_pCurrent;
    Present(vPages.m_pSleep);
  } else if (vPages.m_uSaverShown) {
    Present(vPages.m_pSaver);
  } else {
    // Goes back to the page covered at the start, so a page shown during the overlay does not stay
    // current.
    vPages.m_pCurrent = vPages.m_pSaved;
    Present(vPages.m_pCurrent);
  }
}

void SetSaver(bool on) {
  if (vPages.m_uDialogOpen || !vPages.m_pSaver || uint8_t(on) == vPages.m_uSaverShown) return;
  // The flag changes even under the sleep overlay. Switched on there, the saver appears when sleep
  // ends, and m_pSaved was already filled by SetSleep; switched off there, sleep ends on the
  // covered page.
  vPages.m_uSaverShown = on;
  // Sleep stays on top; SetSleep(false) shows the saver again.
  if (vPages.m_uSleepShown) return;
  if (on) {
    vPages.m_pSaved = vPages.m_pCurrent;
    Present(vPages.m_pSaver);
  } else {
    vPages.m_pCurrent = vPages.m_pSaved;
    Present(vPages.m_pCurrent);
  }
}

// Only notifies the frontmost candidate. The overlay flags stay as they are until SetSleep or
// SetSaver is called with false.
void Wake() {
  if (vPages.m_uSleepShown) {
    Deliver(vPages.m_pSleep, MSG_WAKE, 0, 0);
  } else if (vPages.m_uSaverShown) {
    Deliver(vPages.m_pSaver, MSG_WAKE, 0, 0);
  } else if (vPages.m_uWakeFlag) {
    Deliver(vPages.m_pCurrent, MSG_WAKE, 0, 0);
  }
}

void SetWakeFlag(uint8_t flag) { vPages.m_uWakeFlag = flag; }

bool OpenDialog(control* dialog) {
  if (!vPages.m_uCreated || vPages.m_uDialogOpen) return false;
  // While this is set, ShowPage, SetSleep and SetSaver return without effect, which keeps the
  // dialog layer as root; SendMessage still delivers.
  vPages.m_uDialogOpen = 1;
  vPages.m_pDlgShim->SetDialog(dialog);
  vPages.m_pDlgShim->SetPageControl(ControlOf(vPages.m_pCurrent));
  // The screen manager's overlays stay under the page's control.
  SetRoot(vPages.m_pDlgAdapter->GetControl(0));
  return true;
}

// The page returns without MSG_SHOW, so it keeps the state it had when the dialog opened instead
// of resetting. A call with no dialog open does nothing.
void CloseDialog() {
  if (!vPages.m_uDialogOpen) return;
  vPages.m_pDlgShim->SetDialog(nullptr);
  vPages.m_pDlgShim->SetPageControl(nullptr);
  vPages.m_uDialogOpen = 0;
  SetRoot(ControlOf(vPages.m_pCurrent));
}

uint32_t OnInputCapture(void*, inputevent* ev, refresh::inputhandler defaultHandler, uint32_t screen) {
  // Stamped before the handler runs, so code reacting to the touch already reads an idle time near
  // 0.
  vPages.m_uLastTouch = osutil::GetTickMs();
  return defaultHandler(screen, ev);
}

uint32_t GetIdleTime() {
  // With the last touch 5000 ms ago and the last key 200 ms ago the result is 200.
  return std::min(osutil::GetElapsedMs(vPages.m_uLastTouch), osutil::GetElapsedMs(keystroke::GetLastActivity()));
}

uint32_t ResetIdleTime() {
  // Moving the touch stamp alone is enough, since GetIdleTime takes the smaller of the two ages.
  vPages.m_uLastTouch = osutil::GetTickMs();
  return vPages.m_uLastTouch;
}

void SetPageArg(int32_t arg) { vPages.m_iPageArg = arg; }
// Reading does not clear the argument; it stays until the next SetPageArg or until the registry is
// created or destroyed.
int32_t GetPageArg() { return vPages.m_iPageArg; }

myscrnman* GetScreenManager() { return myscrnman::Get(0); }

void NotifyCurrentPage(uint32_t screen, int32_t code, uint32_t a, int32_t b) {
  // Null before CreateAll, or when the page has no control for that screen; the notice is then
  // dropped.
  controlstack* c = vPages.m_pCurrent ? vPages.m_pCurrent->GetControl(screen) : nullptr;
  if (c) control::SendMessage(c, MSGMODE_TREE, nullptr, code, a, b);
}

}  // namespace pages
