/*
 * Keeps the path through nested service pages as a depth counter plus two parallel lists in the
 * bottom bar, one with a button and one with a page number per level. Going deeper shows the
 * buttons of the levels left behind and records the new page; going back hides buttons and shows
 * the page recorded for the target. Taps on the bar only send messages upward, and the receiver
 * decides what follows. Titles and trail have no effect until Create has built the bars, but
 * GoToPage shows its page even without them.
 */
#include "pages/menutemplate.h"

#include "cmnctl/orient.h"
#include "controls/msgcenter.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"

menutemplate vMenuTemplate;

namespace {

constexpr textid kCancelText = 222;
constexpr uint32_t kInitialButtons = 10;

// The manager's orientation turned for the edge a bar is docked at.
uint32_t EdgeFlags(const myscrnman* sm, uint32_t edge) {
  // Edges 0 and 1, where Create docks the bars, keep the manager's flags; edges 2 and 3 get a
  // turned set.
  uint32_t flags = sm->GetOrientation();
  if (edge == 2) return flags ^ ORIENT_ROTATE;
  if (edge == 3) return flags & ORIENT_ROTATE ? flags ^ 6 : flags ^ 5;
  return flags;
}

}  // namespace

// ---- top bar ------------------------------------------------------------------

menutemplatetoppanel::menutemplatetoppanel(myscrnman* sm)
    : panel(controlstack::FLAT), m_pManager(sm), m_Title(sm, sm->GetOrientation(), this) {
  m_Title.SetFont(vFont95);
  m_Title.SetWrapMode(0);
  m_Title.SetPaddingY(20);
  m_Title.SetAlignment(1, 16);
  control::SetVisible(0);
}

menutemplatetoppanel::~menutemplatetoppanel() = default;

// A prospective call only asks for the extent and leaves the label untouched. A real one sizes the
// rectangle with the same flags the label gets, so the two agree.
int32_t menutemplatetoppanel::Measure(uint32_t edge, int32_t length, uint8_t prospective) {
  if (prospective) return MENUTEMPLATE_BAR_EXTENT;
  const uint32_t flags = EdgeFlags(m_pManager, edge);
  rect r;
  orient::SizeRect(&r, flags, length, MENUTEMPLATE_BAR_EXTENT);
  m_Title.SetOrientation(flags);
  m_Title.SetRect(r);
  return MENUTEMPLATE_BAR_EXTENT;
}

// ---- bottom bar ---------------------------------------------------------------

menutemplatebotpanel::menutemplatebotpanel(myscrnman* sm)
    : panel(controlstack::FLAT),
      m_pManager(sm),
      m_Cancel(sm, sm->GetOrientation(), this, CANCEL_ID),
      m_pStatus(nullptr) {
  m_vButtons.reserve(kInitialButtons);
  m_vPages.reserve(kInitialButtons);
  arrowbtn* first = MakeButton(0);
  first->SetState(arrowbtn::STATE_HIDDEN);
  // Level 0 is recorded here because GoToPage records only the level it enters; UnwindToLevel(0)
  // reads this entry.
  SetPage(0, pages::PAGE_MENU);
  m_Cancel.SetTextId(kCancelText);
  m_Cancel.SetState(cmnctl::menubtn::STATE_HIDDEN);
  m_pStatus = new msgcenter(this, 7, 1, 2);
  m_pStatus->SetZ(2);
  control::SetVisible(0);
}

menutemplatebotpanel::~menutemplatebotpanel() {
  delete m_pStatus;
  // An entry is null where a level was skipped, which delete accepts.
  for (arrowbtn* b : m_vButtons) delete b;
}

// Returns the present button if there is one, so callers can use it as a plain lookup.
// MakeButton(2) after levels 0 and 1 grows the button list to 3 entries, makes the new button the
// dependant of button 1 and moves button 0 again, which places the new one too.
arrowbtn* menutemplatebotpanel::MakeButton(uint32_t level) {
  if (arrowbtn* b = GetButton(level)) return b;
  if (level >= m_vButtons.size()) {
    m_vButtons.resize(level + 1, nullptr);
    m_vPages.resize(level + 1, 0);
  }
  arrowbtn* b = new arrowbtn(this, level, nullptr);
  m_vButtons[level] = b;
  if (level > 0 && m_vButtons[level - 1]) {
    m_vButtons[level - 1]->SetDependant(b);
    // Moving the first button places the whole chain again.
    m_vButtons[0]->Move(TRAIL_X, TRAIL_Y);
  } else if (level == 0) {
    b->Move(TRAIL_X, TRAIL_Y);
  }
  b->SetState(arrowbtn::STATE_HIDDEN);
  return b;
}

void menutemplatebotpanel::SetPage(uint32_t level, uint32_t page) {
  if (level >= m_vPages.size()) m_vPages.resize(level + 1, 0);
  m_vPages[level] = page;
}

uint32_t menutemplatebotpanel::OnMessage(control* source, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_CLICK) return 0;
  if (source == &m_Cancel && a == CANCEL_ID) {
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_MENU_CANCEL, 0, 0);
    return 1;
  }
  for (arrowbtn* b : m_vButtons) {
    // The null test is needed because a gap in the list would otherwise match a null source.
    if (b && b == source) {
      control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_MENU_BACK, b->GetId(), 0);
      return 1;
    }
  }
  return 0;
}

int32_t menutemplatebotpanel::Measure(uint32_t edge, int32_t length, uint8_t prospective) {
  if (prospective) return MENUTEMPLATE_BAR_EXTENT;
  const uint32_t flags = EdgeFlags(m_pManager, edge);
  rect r;
  orient::SizeRect(&r, flags, length, MENUTEMPLATE_BAR_EXTENT);
  if (!m_vButtons.empty() && m_vButtons[0]) m_vButtons[0]->Move(TRAIL_X, TRAIL_Y);
  // Cancel takes the same spot as button 0, so the trail and Cancel are shown in turn, not
  // together.
  m_Cancel.Move(TRAIL_X, TRAIL_Y);
  orient::point at;
  orient::AnchorPoint(&at, flags, r, 5);
  orient::OffsetPoint(&at, flags, -80, 0);
  m_pStatus->Move(at.x, at.y);
  return MENUTEMPLATE_BAR_EXTENT;
}

// ---- navigation ----------------------------------------------------------------

menutemplate::~menutemplate() {
  delete m_pTop;
  delete m_pBottom;
}

void menutemplate::Create(menutemplate& tmpl, myscrnman* manager) {
  // The manager lets go of the bars before they are deleted, or it would keep pointers to dead
  // panels. The old manager must still exist here, so a closing call with null belongs before its
  // destruction.
  if (tmpl.m_pManager) tmpl.m_pManager->ClearPanels();
  delete tmpl.m_pTop;
  delete tmpl.m_pBottom;
  tmpl.m_pTop = nullptr;
  tmpl.m_pBottom = nullptr;
  tmpl.m_pManager = manager;
  tmpl.m_uDepth = 0;
  if (!manager) return;
  tmpl.m_pTop = new menutemplatetoppanel(manager);
  tmpl.m_pBottom = new menutemplatebotpanel(manager);
  manager->SetPanels(tmpl.m_pTop, tmpl.m_pBottom);
}

void menutemplate::SetTitle(textid id) {
  if (!m_pTop || !m_pBottom) return;
  m_pTop->GetTitle().SetTextId(id);
  // The current level's button is still hidden, but it takes the title now so that it reads right
  // once GoToPage shows it.
  m_pBottom->MakeButton(m_uDepth)->SetTextId(id);
}

void menutemplate::SetTitleText(const widestr& text) {
  if (!m_pTop || !m_pBottom) return;
  m_pTop->GetTitle().SetText(text);
  m_pBottom->MakeButton(m_uDepth)->SetText(text);
}

void menutemplate::SetTitleParam(uint32_t uIdx, const widestr& text) {
  if (!m_pTop || !m_pBottom) return;
  m_pTop->GetTitle().SetArg(uIdx, text);
  m_pBottom->MakeButton(m_uDepth)->SetArg(uIdx, text);
}

void menutemplate::SetTitleParamId(uint32_t uIdx, textid id) {
  if (!m_pTop || !m_pBottom) return;
  m_pTop->GetTitle().SetArgId(uIdx, id);
  m_pBottom->MakeButton(m_uDepth)->SetArgId(uIdx, id);
}

// From depth 0, button 0 appears, the depth becomes 1, button 1 is made hidden and n is recorded
// for level 1. ShowPage comes last, so a title set by the new page goes to the new level.
void menutemplate::GoToPage(uint32_t n) {
  if (!m_pBottom) {
    pages::ShowPage(n);
    return;
  }
  for (uint32_t i = 0; i <= m_uDepth; ++i) m_pBottom->MakeButton(i)->SetState(arrowbtn::STATE_NORMAL);
  ++m_uDepth;
  m_pBottom->MakeButton(m_uDepth);
  m_pBottom->GetCancel().SetState(cmnctl::menubtn::STATE_HIDDEN);
  m_pBottom->SetPage(m_uDepth, n);
  m_pManager->SetFocusUnflagged(nullptr);
  m_pManager->SetKeypadMode(0);
  pages::ShowPage(n);
}

// From depth 3 to level 1, buttons 2 and 1 are hidden and button 0 stays. ShowTrail is still
// needed, because HideTrail may have hidden the remaining buttons.
void menutemplate::UnwindToLevel(uint32_t k) {
  if (k >= m_uDepth || !m_pBottom) return;
  m_pManager->SetFocusUnflagged(nullptr);
  while (m_uDepth > k) {
    --m_uDepth;
    m_pBottom->MakeButton(m_uDepth)->SetState(arrowbtn::STATE_HIDDEN);
  }
  ShowTrail();
  m_pBottom->GetCancel().SetState(cmnctl::menubtn::STATE_HIDDEN);
  pages::ShowPage(m_pBottom->GetPage(k));
}

void menutemplate::Back() {
  // The test keeps the unsigned depth - 1 from wrapping at 0.
  if (m_uDepth > 0) UnwindToLevel(m_uDepth - 1);
}

// Uses the bottom bar without a test, so the caller must have checked that it exists.
void menutemplate::ShowTrail() {
  for (uint32_t i = 0; i < m_uDepth; ++i) m_pBottom->MakeButton(i)->SetState(arrowbtn::STATE_NORMAL);
}

// Changes only what is visible: the depth and the recorded pages stay, so Back still works.
void menutemplate::HideTrail(uint8_t showCancel) {
  if (!m_pBottom) return;
  for (uint32_t i = 0; i < m_uDepth; ++i) m_pBottom->MakeButton(i)->SetState(arrowbtn::STATE_HIDDEN);
  m_pBottom->GetCancel().SetState(showCancel ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_HIDDEN);
}

void menutemplate::HideBreadcrumbs() { HideTrail(0); }

void menutemplate::HideBreadcrumbsShowCancel() { HideTrail(1); }
