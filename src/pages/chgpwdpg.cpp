/*
 * Lets a user change the passcode of a level that the user may manage, by typing the new one
 * twice. Showing the page checks the page argument and the permission before Start resets the
 * fields. Each edit then reports Enter with MSG_EDIT_DONE, and Submit either stores the passcode
 * and goes back or stays on the page, revealing the second edit or the reason for not storing. The
 * edits draw dots in place of the characters.
 */
#include "pages/chgpwdpg.h"

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "secureuser.h"
#include "tempdc.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kMiddleLeft = 3;

constexpr textid kEnterNew = 217;
constexpr textid kReenterNew = 218;
constexpr textid kNoMatch = 220;
constexpr textid kCannotUse = 221;
constexpr textid kCancel = 222;
constexpr textid kTitle = 225;  // "Change {1} Passcode"

constexpr uint32_t kLevelCount = 9;

void Caption(cmnctl::txtlabel& l, textid text, const rect& r) {
  l.SetTextId(text);
  l.SetFont(vFont71);
  l.SetPaddingY(10);
  l.SetVAlign(TEXTALIGN_GLYPHBOTTOM);
  l.SetRect(r);
}

}  // namespace

// ------------------------------------------------------------------ entry ----

chgpwdpgedit::chgpwdpgedit(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editbase(sm, flags, parent, id), m_uMaxLength(MAX_LENGTH) {
  SetRect({0, 0, 80, 250});
}

chgpwdpgedit::~chgpwdpgedit() = default;

uint32_t chgpwdpgedit::GetKeypadKind(uint32_t* kind, uint32_t* count) {
  *kind = cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_DECIMAL;
  *count = 0;
  return *kind;
}

void chgpwdpgedit::RequestKeypad() { m_pScreenman->SetKeypadRequest(cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_DECIMAL); }

// Text that is already too long is cut at once, as OnMessage checks the length only for new
// characters.
void chgpwdpgedit::SetMaxLength(uint32_t n) {
  m_uMaxLength = n;
  if (m_vText.GetLength() > n) CutText(n);
}

uint32_t chgpwdpgedit::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code != MSG_KEY) return editbase::OnMessage(source, code, a, b);
  // b carries the character for KEY_CHAR and a key command otherwise. Each key message is answered
  // with 1, even a character that does not fit, so none reaches the base class.
  if (a == KEY_CHAR) {
    if (b > 0 && m_vText.GetLength() < m_uMaxLength) AppendChar(static_cast<wchar_t>(b));
    return 1;
  }
  switch (static_cast<uint32_t>(b)) {
    case cmnctl::KEYCMD_ENTER: SendDone(0); break;
    case cmnctl::KEYCMD_CLEAR: ChangeText(widestr()); break;
    case cmnctl::KEYCMD_BACKSPACE:
      if (!m_vText.IsEmpty()) CutText(m_vText.GetLength() - 1);
      break;
    default: break;
  }
  return 1;
}

void chgpwdpgedit::DrawContent(gfxdc& dc, const rect& r, control*, cmnctl::screenman* sm, uint32_t flags) {
  const int32_t g = sm->GetMetrics().iGap;
  DrawFace(dc, r, g);
  const rect inner{g, g, r.w - 2 * g, r.h - 2 * g};

  // The dot: the mask image's shape in black.
  const gfxdc& image = images::GetImage(IMGCAT_BUILTIN, IMG_MENU_PWDMASK);
  const int32_t iw = image.GetWidth(), ih = image.GetHeight();
  const bool rotated = (flags & ORIENT_ROTATE) != 0;
  // In rotated drawing the image's height runs along the text, so the two sizes swap.
  const int32_t dotW = rotated ? ih : iw, dotH = rotated ? iw : ih;
  orient::point at;
  orient::AnchorPoint(&at, flags, inner, kMiddleLeft);
  // Dots keep half a dot's width from the edge and from each other: at a width of 20 they start at
  // 10, 40 and 70, and the caret follows the last.
  orient::OffsetPoint(&at, flags, dotW / 2, 0);
  const uint32_t count = m_vText.GetLength();
  if (count > 0 && iw > 0 && ih > 0) {
    uint32_t handle;
    gfxdc* dot = tempdc::Get(tempdc::Acquire(&handle));
    rect all{0, 0, iw, ih};
    rect to = all;
    dot->SetClipRect(to);
    to = all;
    dot->Blit(GFXMOV, &image, to, all, 255);
    // Colors a temporary copy and keeps its alpha, so the shared image remains as it was.
    dot->SetFillColorMode(kBlack, GFXKEEPA);
    rect fill{0, 0, iw, ih};
    dot->FillRect(fill);
    for (uint32_t i = 0; i < count; ++i) {
      rect src{0, 0, iw, ih}, dst;
      orient::RectAtPointSized(&dst, flags, at, kMiddleLeft, src);
      dc.Blit(GFXOPAQUE, dot, src, dst, 255);
      orient::OffsetPoint(&at, flags, dotW + dotW / 2, 0);
    }
    tempdc::Release(&handle);
  }
  if (IsCaretOn()) {
    rect caret;
    orient::RectAtPoint(&caret, flags, at, kMiddleLeft, 2, dotH + dotH / 2);
    dc.SetFillColor(kBlack);
    dc.FillRect(caret);
  }
}

// ------------------------------------------------------------------- page ----

chgpwdpg::chgpwdpg(cmnctl::screenman* sm)
    : m_pManager(sm),
      m_Stack(this, STACK_ID, controlstack::FLAT, rect{0, 0, 1024, 768}),
      m_FirstCaption(sm, sm->GetOrientation(), &m_Stack),
      m_SecondCaption(sm, sm->GetOrientation(), &m_Stack),
      m_First(sm, sm->GetOrientation(), &m_Stack, ID_FIRST),
      m_Second(sm, sm->GetOrientation(), &m_Stack, ID_SECOND),
      m_ResultIcon(&m_Stack, 1),
      m_ResultText(sm, sm->GetOrientation(), &m_Stack),
      m_Cancel(sm, sm->GetOrientation(), &m_Stack, ID_CANCEL),
      m_uLevel(0) {
  Caption(m_FirstCaption, kEnterNew, {914, 50, 50, 668});
  Caption(m_SecondCaption, kReenterNew, {774, 50, 50, 668});
  // Each edit ends where its caption begins, 834 + 80 = 914 and 694 + 80 = 774, so they must be
  // moved together.
  m_First.SetRect({834, 70, 80, 250});
  m_Second.SetRect({694, 70, 80, 250});
  m_ResultIcon.SetImage(IMGCAT_BUILTIN, IMG_MENU_SYM_CHECK_NO);
  m_ResultIcon.Place(4, 644, 80, 1.0f);
  m_ResultText.SetFont(vFont61);
  m_ResultText.SetVAlign(TEXTALIGN_MIDDLE);
  m_ResultText.SetRect({614, 110, 60, 608});
  m_Cancel.SetTextId(kCancel);
  m_Cancel.Move(11, 81);
}

chgpwdpg::~chgpwdpg() = default;

void chgpwdpg::Start() {
  secureuser& level = secureuser::GetUser(m_uLevel);
  vMenuTemplate.SetTitle(kTitle);
  vMenuTemplate.SetTitleParam(0, level.GetDisplayName());
  vMenuTemplate.HideBreadcrumbs();
  // Emptied because Submit compares both edits even when only the first has been filled in.
  m_Second.Empty();
  m_Second.SetDisabled(1);
  m_Second.SetVisible(0);
  m_SecondCaption.SetVisible(0);
  m_First.StartEdit();
  m_ResultIcon.SetVisible(0);
  m_ResultText.SetVisible(0);
}

// Enter in the first edit with the second still empty finds the texts different and just reveals
// the second. Once both match, Enter in either one submits.
void chgpwdpg::Submit(uint32_t a) {
  const widestr& typed = m_First.GetText();
  const bool same = typed == m_Second.GetText();
  secureuser& level = secureuser::GetUser(m_uLevel);
  bool refused = false;
  // At least four characters are needed: 123 stops here, 1234 goes on to the uniqueness check.
  // SetPasscode is called only for a code that passed all three tests.
  if (same && typed.GetLength() > 3 && level.IsPasscodeUnique(typed.GetText())) {
    if (level.SetPasscode(typed.GetText())) {
      vMenuTemplate.Back();
      return;
    }
    // Refused by the security module: nothing was stored, and the page says so.
    refused = true;
  }
  m_ResultText.SetTextId(same ? kCannotUse : kNoMatch);
  if (a == ID_FIRST) {
    m_SecondCaption.SetVisible(1);
    m_pManager->ReleaseFocus(&m_Second);
    m_Second.SetDisabled(0);
    m_Second.SetVisible(1);
    m_pManager->SetFocus(&m_Second);
  }
  // A mismatch after the first entry is no error yet, but a refusal is shown from either edit.
  if (a != ID_FIRST || refused) {
    m_ResultIcon.SetVisible(1);
    m_ResultText.SetVisible(1);
  }
}

bool chgpwdpg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    const int32_t arg = pages::GetPageArg();
    // The range is checked before GetUser gets the argument; a level outside 0 to 8, or one the
    // current user may not manage, sends the menu back.
    if (arg >= 0 && static_cast<uint32_t>(arg) < kLevelCount &&
        secureuser::GetCurrentUser().MayManage(secureuser::GetUser(static_cast<uint32_t>(arg)))) {
      m_uLevel = static_cast<uint32_t>(arg);
      Start();
    } else {
      vMenuTemplate.Back();
    }
    return true;
  }
  if (stackId != STACK_ID) return false;
  switch (code) {
    case MSG_MENU_BACK: vMenuTemplate.UnwindToLevel(a); return true;
    case MSG_EDIT_DONE:
      // Enter sends 0; an edit that ends with another value does not submit.
      if (b == 0) Submit(a);
      return true;
    case MSG_CLICK:
      if (a == ID_CANCEL) vMenuTemplate.Back();
      return true;
    default: return false;
  }
}
