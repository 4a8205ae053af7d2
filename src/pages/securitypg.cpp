/*
 * Lets the logged-in user configure the access levels that user has rights over. BuildLevelList
 * fills the chooser with those levels, SelectLevel points m_pSelected at the chosen one, and the
 * level's layout helpers and click handlers work on m_pSelected. Rights take effect in the layout:
 * the helpers ask secureuser what the current user may do, then show their controls or hide them
 * and answer -1. So a change of user, level or login right must be followed by a new layout, with
 * m_uAnyEditable set before it.
 */
#include "pages/securitypg.h"

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "controls/dlgmsgbox.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "secureuser.h"

namespace {

constexpr textid kTitle = 215;  // "Security"
constexpr textid kDisabled = 150;
constexpr textid kEnabled = 151;
constexpr textid kAccess = 202;     // "Current access: {1}"
constexpr textid kChange = 208;     // "Change passcode"
constexpr textid kLogin = 209;      // "Login"
constexpr textid kNormal = 210;     // "Normal gesture"
constexpr textid kSimple = 211;     // "Simple gesture"
constexpr textid kConfigure = 212;  // "Configure access:"
constexpr textid kAllowSimple = 216;
constexpr textid kNeedPasscode = 226;
constexpr textid kGesture = 227;  // "Current menu gesture: {1}"

constexpr uint32_t kLevelCount = 9;
constexpr uint32_t kTopLeft = 0;
constexpr uint32_t kTopRight = 2;
constexpr uint32_t kMiddleLeft = 3;
constexpr uint32_t kBottomLeft = 6;
// The caption's text code: cross alignment 48, multi-line, wrapped.
constexpr uint32_t kCaptionCode = 432;

// Option 0 is off and option 1 is on; the SetSelection calls and the b != 0 tests depend on that
// order.
void TwoWay(cmnctl::radio& r) {
  r.SetOptionCount(2);
  r.SetOptionTextId(0, kDisabled);
  r.SetOptionTextId(1, kEnabled);
}

void RowLabel(cmnctl::txtlabel& l, uint32_t along) {
  l.SetFont(vFont43);
  l.SetAlignment(along, TEXTALIGN_MIDDLE);
}

// Hidden and out of the way.
int32_t Hide(control& c) {
  c.SetVisible(0);
  c.Move(0, -500);
  // The layout helpers answer -1 for a row that shows nothing, so they can return the result of
  // Hide directly.
  return -1;
}

// p moved along logical x.
orient::point Along(uint32_t flags, const orient::point& p, int32_t dx) {
  orient::point q = p;
  orient::OffsetPoint(&q, flags, dx, 0);
  return q;
}

orient::point Anchor(uint32_t flags, const control& c, uint32_t anchor, int32_t dx, int32_t dy) {
  orient::point q;
  orient::AnchorPoint(&q, flags, c.GetRect(), anchor);
  orient::OffsetPoint(&q, flags, dx, dy);
  return q;
}

// The logical height of c.
int32_t Height(uint32_t flags, const control& c) { return (flags & ORIENT_ROTATE) ? c.GetRect().w : c.GetRect().h; }

// The points are opposite corners, so a control that one of them is taken from must be placed
// first.
void SpanTo(control& c, const orient::point& a, const orient::point& b) {
  rect r;
  c.SetRect(*orient::RectFromPoints(&r, a, b));
}

}  // namespace

// An entry gives depth, LayoutRow value and heading text. LayoutRow turns a value into a PERMS
// index by subtracting ID_PERM, and 100 to 110 supply one value for each of the eleven PERMS
// entries, so a new permission needs an entry in both tables.
const cmnctl::hierlayoutrow securitypg::ROWS[ROW_COUNT] = {
    {0, 1, TEXTID_NONE},   {0, 5, TEXTID_NONE},   {0, 2, TEXTID_NONE},   {1, 0, 213},           {2, 100, TEXTID_NONE},
    {2, 4, TEXTID_NONE},   {2, 3, TEXTID_NONE},   {1, 0, 214},           {2, 101, TEXTID_NONE}, {2, 102, TEXTID_NONE},
    {2, 103, TEXTID_NONE}, {2, 104, TEXTID_NONE}, {2, 105, TEXTID_NONE}, {2, 106, TEXTID_NONE}, {2, 107, TEXTID_NONE},
    {2, 108, TEXTID_NONE}, {2, 109, TEXTID_NONE}, {2, 110, TEXTID_NONE},
};

// The login entry alone has both flags clear: it must show for a level that cannot log in yet, and
// it does not count when SelectLevel looks for an editable right. The PERM_PAYMENT entry holds its
// index, but LayoutPermission never shows it.
const securitypg::permrow securitypg::PERMS[PERM_ROWS] = {
    {203, PERM_LOGIN, 0, 0},  {204, PERM_PWD, 1, 1},     {205, PERM_CFGPWD, 1, 1}, {206, PERM_CFGUSR, 1, 1},
    {207, PERM_TECH, 1, 1},   {251, PERM_PAYMENT, 1, 1}, {0, PERM_LIGHT, 1, 1},    {1, PERM_SO, 1, 1},
    {2, PERM_SIZES, 1, 1},    {145, PERM_TIME, 1, 1},    {5, PERM_SS, 1, 1},
};

// m_uListedFor starts at a value that is no level index, so the first MSG_SHOW builds the list;
// until then level 0 stands in as the selection.
securitypg::securitypg(cmnctl::screenman* sm)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_Keypad(sm, &GetStack()),
      m_Access(sm, sm->GetOrientation(), &GetGroup()),
      m_GestureLabel(sm, sm->GetOrientation(), &GetGroup()),
      m_Separator(&GetGroup()),
      m_LevelCaption(sm, sm->GetOrientation(), &GetGroup()),
      m_Login(sm, sm->GetOrientation(), &GetGroup(), ID_LOGIN),
      m_Chooser(sm, sm->GetOrientation(), &GetGroup(), ID_LEVEL),
      m_Change(sm, sm->GetOrientation(), &GetGroup(), ID_CHANGE),
      m_GestureCaption(sm, sm->GetOrientation(), &GetGroup()),
      m_GestureChoice(sm, sm->GetOrientation(), &GetGroup(), ID_GESTURE),
      m_pSelected(&secureuser::GetUser(0)),
      m_uAnyEditable(0),
      m_uChooserShown(1),
      m_uListCount(0),
      m_auList(),
      m_uListedFor(0xFFFFFFFFu) {
  m_Access.SetTextId(kAccess);
  m_GestureLabel.SetTextId(kGesture);
  m_Separator.SetColor(0xFF000000, GFXMOV);
  m_Separator.SetZ(0);
  m_LevelCaption.SetFont(vFont71);
  m_LevelCaption.SetAlignment(0, TEXTALIGN_GLYPHBOTTOM);
  m_LevelCaption.SetPaddingY(15);
  m_Login.SetTextId(kLogin);
  m_Change.SetTextId(kChange);
  RowLabel(m_GestureCaption, 0);
  m_GestureCaption.SetTextId(kAllowSimple);
  TwoWay(m_GestureChoice);
  for (uint32_t k = 0; k < PERM_ROWS; ++k) {
    m_apName[k] = std::make_unique<cmnctl::txtlabel>(sm, sm->GetOrientation(), &GetGroup());
    RowLabel(*m_apName[k], 0);
    m_apName[k]->SetTextId(PERMS[k].uText);
    m_apValue[k] = std::make_unique<cmnctl::txtlabel>(sm, sm->GetOrientation(), &GetGroup());
    RowLabel(*m_apValue[k], 1);
    m_apChoice[k] = std::make_unique<cmnctl::radio>(sm, sm->GetOrientation(), &GetGroup(), ID_PERM + k);
    TwoWay(*m_apChoice[k]);
  }
}

securitypg::~securitypg() {
  for (uint32_t k = PERM_ROWS; k-- > 0;) {
    m_apChoice[k].reset();
    m_apValue[k].reset();
    m_apName[k].reset();
  }
}

// ---------------------------------------------------------------- levels ----

void securitypg::BuildLevelList() {
  secureuser& cur = secureuser::GetCurrentUser();
  m_uListedFor = secureuser::GetCurrentLevel();
  m_uListCount = 0;
  uint32_t initial = 0;
  for (uint32_t i = 0; i < kLevelCount; ++i) {
    secureuser& u = secureuser::GetUser(i);
    // Without the login right, and with no way to grant it, a level would have nothing to
    // configure.
    if (!u.HasPermission(PERM_LOGIN) && !cur.MayChangePermission(u, PERM_LOGIN)) continue;
    bool listed = cur.MayManage(u);
    for (uint32_t k = 0; k < PERM_ROWS && !listed; ++k) listed = cur.MayChangePermission(u, PERMS[k].uPerm);
    if (!listed) continue;
    // If levels 2, 5 and 7 are listed and the user is level 5, m_auList holds 2, 5, 7 and initial
    // is 1. A user whose own level is not listed starts on the first entry.
    if (u.GetIndex() == cur.GetIndex()) initial = m_uListCount;
    m_auList[m_uListCount++] = i;
  }
  if (m_uListCount == 0) {
    m_uChooserShown = 0;
    // With an empty list SelectLevel takes level 0, whatever the chooser's selection is.
    m_Chooser.SetOptionCount(1);
    m_Chooser.SetOptionTextId(0, TEXTID_NONE);
  } else {
    m_uChooserShown = 1;
    m_Chooser.SetOptionCount(m_uListCount);
    for (uint32_t i = 0; i < m_uListCount; ++i)
      m_Chooser.SetOptionText(i, secureuser::GetUser(m_auList[i]).GetDisplayName());
    m_Chooser.SetSelection(initial);
  }
  SelectLevel();
}

void securitypg::SelectLevel() {
  const uint32_t sel = m_Chooser.GetSelection();
  // Nobody to configure: the lockout level, which shows nothing.
  m_pSelected = &secureuser::GetUser(sel < m_uListCount ? m_auList[sel] : 0);
  // Withdraws the login right from a level that has no passcode, before the layout reads it.
  if (!m_pSelected->HasPasscode()) m_pSelected->SetPermission(PERM_LOGIN, false);
  secureuser& cur = secureuser::GetCurrentUser();
  // One editable right is enough to turn on the whole block: LayoutPermission then shows the
  // rights the user may not change as text.
  m_uAnyEditable = 0;
  for (uint32_t k = 0; k < PERM_ROWS && !m_uAnyEditable; ++k)
    m_uAnyEditable = PERMS[k].uEditable && cur.MayChangePermission(*m_pSelected, PERMS[k].uPerm);
  Relayout();
}

void securitypg::SetPermission(uint32_t k, bool on) {
  const uint32_t perm = PERMS[k].uPerm;
  // A refused change puts the radio back to the stored right.
  if (!m_pSelected->SetPermission(perm, on)) m_apChoice[k]->SetSelection(m_pSelected->HasPermission(perm) ? 1 : 0);
  if (perm != PERM_LOGIN) return;
  Relayout();
  // The login right is already granted while the box is open; OnMessage withdraws it on Cancel and
  // opens the passcode page on Continue.
  if (on && m_pSelected->HasPermission(PERM_LOGIN) && !m_pSelected->HasPasscode())
    dlgmsgbox::Show(&GetStack(), REPLY_PASSCODE, dlgmsgbox::STYLE_CANCEL_CONTINUE, vTextTable.GetPhrase(kNeedPasscode));
}

void securitypg::ChangePasscode() {
  // The argument is set before the switch so that it is in place when the passcode page is shown.
  pages::SetPageArg(static_cast<int32_t>(m_pSelected->GetIndex()));
  vMenuTemplate.GoToPage(pages::PAGE_CHGPWD);
}

// ---------------------------------------------------------------- layout ----

int32_t securitypg::LayoutLogin(uint32_t flags, const orient::point& p, int32_t w) {
  m_Access.SetArg(0, secureuser::GetCurrentUser().GetDisplayName());
  m_GestureLabel.SetArgId(0, secureuser::GetLoginGesture() == SECGESTURE_SIMPLE ? kSimple : kNormal);
  // The button is placed first because both labels end at its left edge. The last column inside
  // the row is w - 1: for w 600 the button's right corner lies 599 from p.
  orient::MoveToPoint(flags, &m_Login, Along(flags, p, w - 1), kTopRight);
  SpanTo(m_Access, p, Anchor(flags, m_Login, kMiddleLeft, 0, -1));
  SpanTo(m_GestureLabel, Anchor(flags, m_Access, kBottomLeft, 0, 1), Anchor(flags, m_Login, kBottomLeft, 0, -1));
  m_Access.SetVisible(1);
  m_GestureLabel.SetVisible(1);
  m_Login.SetVisible(1);
  return Height(flags, m_Login);
}

int32_t securitypg::LayoutChooser(uint32_t flags, const orient::point& p, int32_t w) {
  if (!m_uChooserShown) {
    m_LevelCaption.SetVisible(0);
    return Hide(m_Chooser);
  }
  const wchar_t* text = vTextTable.GetText(kConfigure);
  m_LevelCaption.SetText(widestr(text));
  const int32_t h = Height(flags, m_Chooser);
  rect measured;
  // A null target only measures. The caption label spans the full width, so the chooser is placed
  // by the text itself: after text 200 wide it starts at 210.
  bmpfont::DrawText(&measured, nullptr, 0, 0, kCaptionCode, text, vFont71);
  orient::SetRectAtPoint(flags, &m_LevelCaption, p, w, h, kTopLeft);
  m_LevelCaption.SetVisible(1);
  orient::MoveToPoint(flags, &m_Chooser, Along(flags, p, measured.w + 10), kTopLeft);
  m_Chooser.SetVisible(1);
  return h;
}

int32_t securitypg::LayoutGesture(uint32_t flags, const orient::point& p, int32_t w) {
  secureuser& cur = secureuser::GetCurrentUser();
  if (!m_pSelected->HasPermission(PERM_LOGIN) || !cur.MayChangePermission(*m_pSelected, PERM_ENTRY)) {
    m_GestureCaption.SetVisible(0);
    return Hide(m_GestureChoice);
  }
  m_GestureChoice.SetSelection(m_pSelected->IsSimpleEntry() ? 1 : 0);
  orient::MoveToPoint(flags, &m_GestureChoice, Along(flags, p, w - 1), kTopRight);
  m_GestureChoice.SetVisible(1);
  SpanTo(m_GestureCaption, p, Anchor(flags, m_GestureChoice, kBottomLeft, -1, 0));
  m_GestureCaption.SetVisible(1);
  return Height(flags, m_GestureCaption);
}

int32_t securitypg::LayoutPermission(uint32_t flags, uint32_t k, const orient::point& p, int32_t w) {
  const permrow& row = PERMS[k];
  cmnctl::txtlabel& name = *m_apName[k];
  cmnctl::txtlabel& value = *m_apValue[k];
  cmnctl::radio& choice = *m_apChoice[k];
  const bool mayChange = secureuser::GetCurrentUser().MayChangePermission(*m_pSelected, row.uPerm);
  // The login row shows only when the user may change it. The others need the level's login right
  // and at least one editable right: if the user may change PERM_TIME but not PERM_SO, the first
  // gets a radio and the second plain text.
  const bool shown = (!row.uNeedsLogin || m_pSelected->HasPermission(PERM_LOGIN)) &&
                     (m_uAnyEditable || !row.uEditable) && row.uPerm != PERM_PAYMENT && (mayChange || row.uEditable);
  if (!shown) {
    name.SetVisible(0);
    value.SetVisible(0);
    return Hide(choice);
  }
  const bool on = m_pSelected->HasPermission(row.uPerm);
  const orient::point right = Along(flags, p, w - 1);
  control* end = &choice;
  if (mayChange) {
    value.SetVisible(0);
    choice.SetSelection(on ? 1 : 0);
    orient::MoveToPoint(flags, &choice, right, kTopRight);
    choice.SetVisible(1);
  } else {
    rect r;
    // The text takes the radio's size and corner, so the name ends at the same column in both
    // forms.
    value.SetRect(*orient::RectAtPointSized(&r, flags, right, kTopRight, choice.GetRect()));
    value.SetTextId(on ? kEnabled : kDisabled);
    value.SetVisible(1);
    Hide(choice);
    end = &value;
  }
  SpanTo(name, p, Anchor(flags, *end, kBottomLeft, -1, 0));
  name.SetVisible(1);
  return Height(flags, name);
}

int32_t securitypg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  switch (value) {
    case 1: return LayoutLogin(flags, p, w);
    case 5: {
      orient::SetRectAtPoint(flags, &m_Separator, Along(flags, p, 20), w - 40, 2, kTopLeft);
      return 2;
    }
    case 2: return LayoutChooser(flags, p, w);
    case 3: {
      if (!secureuser::GetCurrentUser().MayManage(*m_pSelected)) return Hide(m_Change);
      const screenmetrics& m = m_pManager->GetMetrics();
      orient::SetRectAtPoint(flags, &m_Change, p, 5 * m.iUnitX, m.iUnitY, kTopLeft);
      m_Change.SetVisible(1);
      return Height(flags, m_Change);
    }
    case 4: return LayoutGesture(flags, p, w);
    default:
      if (value >= ID_PERM && value < ID_PERM + PERM_ROWS) return LayoutPermission(flags, value - ID_PERM, p, w);
      return -1;
  }
}

// -------------------------------------------------------------- messages ----

bool securitypg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  // The registry's MSG_SHOW arrives first with stack id 0 and again with STACK_ID; the list is
  // refreshed on the first, and the second goes to treelayout through the default branch.
  if (stackId == 0 && code == MSG_SHOW) {
    m_Keypad.Hide();
    // For an unchanged login level the list and the choice are kept, so returning from the
    // passcode page shows the level it was opened for; only the names are read again. SelectLevel
    // then drops a login right that still has no passcode.
    if (secureuser::GetCurrentLevel() == m_uListedFor) {
      for (uint32_t i = 0; i < m_uListCount; ++i)
        m_Chooser.SetOptionText(i, secureuser::GetUser(m_auList[i]).GetDisplayName());
      SelectLevel();
    } else {
      BuildLevelList();
    }
    return treelayout::OnMessage(stackId, source, code, a, b);
  }
  if (stackId != STACK_ID) return treelayout::OnMessage(stackId, source, code, a, b);
  switch (code) {
    case MSG_MENU_BACK:
      // A level left without the login right is cleared on the way out.
      if (!m_pSelected->HasPermission(PERM_LOGIN)) m_pSelected->ClearUser();
      return treelayout::OnMessage(stackId, source, code, a, b);
    case MSG_LOGIN_OK:
      // Someone logged in again through the keypad.
      BuildLevelList();
      // The notice counts as handled whatever treelayout answers.
      treelayout::OnMessage(stackId, source, code, a, b);
      return true;
    case MSG_MSGBOX_RESULT:
      if (a != REPLY_PASSCODE) return true;
      if (b == 0) {
        m_pSelected->SetPermission(PERM_LOGIN, false);
        Relayout();
      } else if (b == 1) {
        ChangePasscode();
      }
      return true;
    case MSG_HOLD:
    case MSG_HOLD_END: return true;
    case MSG_CLICK:
      if (a >= ID_PERM && a < ID_PERM + PERM_ROWS) {
        SetPermission(a - ID_PERM, b != 0);
      } else if (a == ID_LOGIN) {
        m_Keypad.Start(security::RELOG);
      } else if (a == ID_LEVEL) {
        // The chooser has already moved, but m_pSelected is still the level being left, so it must
        // be cleared before SelectLevel replaces it.
        if (!m_pSelected->HasPermission(PERM_LOGIN)) m_pSelected->ClearUser();
        SelectLevel();
      } else if (a == ID_CHANGE) {
        ChangePasscode();
      } else if (a == ID_GESTURE) {
        if (!m_pSelected->SetSimpleEntry(b != 0)) m_GestureChoice.SetSelection(m_pSelected->IsSimpleEntry() ? 1 : 0);
      }
      return true;
    default: return treelayout::OnMessage(stackId, source, code, a, b);
  }
}
