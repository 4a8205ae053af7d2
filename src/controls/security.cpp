/*
 * Runs a code keypad from key taps to the login operation. Start sets the mode, lays out the panel
 * and shows it; key clicks reach OnMessage, which fills m_awCode and updates the dots, and Enter
 * goes to Submit. Submit tries the operations the mode allows, then either closes and reports
 * MSG_LOGIN_OK or locks the keys until OnFrame closes the panel. A master passcode first leads to
 * a second round with a challenge, during which the first code waits in m_awSaved. Close ends a
 * session and wipes both codes.
 */
#include "controls/security.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "base/osutil.h"
#include "base/widestr.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "controls/token.h"
#include "datalog.h"
#include "images.h"
#include "linux/assertion.h"
#include "msgcodes.h"
#include "pages.h"
#include "secureuser.h"

namespace {

// A key's face and grid place. Its index in the table is also the button id that OnMessage
// receives, and for the digits the value itself, so 0 to 9 must come first.
struct keydef {
  const wchar_t* pLabel;  // null: the phrase
  textid uText;
  int32_t iRow, iColumn, iRowSpan, iColumnSpan;
  bool bBigFont;
  bool bRotated;
};

// Rows count upward from the panel's logical bottom, columns from its start.
const keydef kKeys[security::KEY_COUNT] = {
    {L"0", 0, 0, 0, 1, 2, true, false}, {L"1", 0, 1, 0, 1, 1, true, false},
    {L"2", 0, 1, 1, 1, 1, true, false}, {L"3", 0, 1, 2, 1, 1, true, false},
    {L"4", 0, 2, 0, 1, 1, true, false}, {L"5", 0, 2, 1, 1, 1, true, false},
    {L"6", 0, 2, 2, 1, 1, true, false}, {L"7", 0, 3, 0, 1, 1, true, false},
    {L"8", 0, 3, 1, 1, 1, true, false}, {L"9", 0, 3, 2, 1, 1, true, false},
    {L".", 0, 0, 2, 1, 1, true, false}, {nullptr, 30, 2, 3, 2, 1, false, true},  // "Clear"
    {nullptr, 29, 0, 3, 2, 1, false, true},                                     // "Enter"
};

constexpr uint32_t kKeyAlpha = 240;
constexpr uint32_t kDotImageSet = IMGCAT_BUILTIN;
constexpr uint32_t kDotImage = IMG_MENU_PWDMASK;

// The operations in the order they are tried.
struct operation {
  uint32_t uBit;
  const wchar_t* pEvent;
  uint32_t uPage;  // PAGE_COUNT: none
};
// A mode may allow several operations and the first that succeeds wins, so with NORM and SIMPLE
// both set the normal gesture is tried first.
const operation kOperations[] = {
    {security::WAKE, L"wake", pages::PAGE_MAIN},
    {security::SLEEP, L"sleep", pages::PAGE_OFF},
    {security::RELOG, L"relogin", pages::PAGE_COUNT},
    {security::NORM, L"login", pages::PAGE_MENU},
    {security::SIMPLE, L"login", pages::PAGE_MENU},
};

bool Try(uint32_t bit, const wchar_t* code, bool checkOnly) {
  switch (bit) {
    case security::WAKE:
      return secureuser::Unlock(code, checkOnly);
    case security::SLEEP:
      return secureuser::Lock(code, checkOnly);
    case security::RELOG:
      return secureuser::Relogin(code, checkOnly);
    case security::NORM:
      return secureuser::Login(code, SECGESTURE_NORMAL, checkOnly);
    default:
      return secureuser::Login(code, SECGESTURE_SIMPLE, checkOnly);
  }
}

// The data-log words of the mode bits, in the order they are written.
const struct {
  uint32_t uBit;
  const wchar_t* pWord;
} kModeWords[] = {{security::OVERRIDE, L"OVERRIDE "}, {security::NORM, L"NORM "},   {security::SIMPLE, L"SIMPLE "},
                  {security::SLEEP, L"SLEEP "},       {security::WAKE, L"WAKE "},   {security::RELOG, L"RELOG "}};

int32_t CeilHalf(int32_t v) { return (v + 1) / 2; }
int32_t CeilQuarter(int32_t v) { return (v + 3) / 4; }
int32_t Scale(int32_t v, int32_t num, int32_t den) {
  return den ? static_cast<int32_t>(int64_t{v} * num / den) : v;
}
int32_t Times(double u, int32_t k) { return static_cast<int32_t>(k * u); }

// Each step runs once, in order, while a deficit remains.
void ShrinkVertically(const security::layoutinput& in, security::layoutsizes& s) {
  const int32_t g = in.iGap;
  // Space left over, negative when the panel is too tall. The title and its gap are counted even
  // when no title is shown, so the challenge round does not change the key sizes.
  int32_t d = in.iHeight - (3 * g + 4 * s.iKeyH + s.iBox + s.iTitle + 2 * s.iGapV + 2 * s.iMarginV);
  int32_t r;
  if (d < 0) {
    // Each size starts at or above its floor, so r is never negative. The gap occurs twice in the
    // sum, hence half the deficit here and 2 * r given back.
    r = std::min(CeilHalf(-d), s.iGapV - g);
    s.iGapV -= r;
    d += 2 * r;
  }
  if (d < 0) {
    r = std::min(-d, s.iTitle - in.iMinKey);
    s.iTitle -= r;
    d += r;
  }
  if (d < 0) {
    r = std::min(-d, (s.iBox - in.iDotV) / 2);
    s.iBox -= r;
    d += r;
  }
  if (d < 0) {
    r = std::min(CeilHalf(-d), s.iMarginV - g);
    s.iMarginV -= r;
    d += 2 * r;
  }
  if (d < 0) {
    // From here box and keys share the deficit. With ample slack, d = -90 takes 10 from the box,
    // then 160 / 9 = 17 from each of the four key rows, and the last 12 from the box again.
    r = std::min(-d / 9, s.iBox - in.iDotV);
    s.iBox -= r;
    d += r;
  }
  if (d < 0) {
    r = std::min(-2 * d / 9, s.iKeyH - std::max(in.iUnitV, in.iMinKey));
    s.iKeyH -= r;
    d += 4 * r;
  }
  if (d < 0) {
    r = std::min(-d, s.iBox - in.iDotV);
    s.iBox -= r;
    d += r;
  }
  if (d < 0) {
    int32_t floor = std::min(s.iKeyH, in.iMinKey);
    s.iKeyH = std::max(s.iKeyH - CeilQuarter(-d), floor);
  }
}

void ShrinkHorizontally(const security::layoutinput& in, security::layoutsizes& s) {
  const int32_t g = in.iGap;
  int32_t d = in.iWidth - (3 * g + 4 * s.iKeyW + 2 * s.iMarginH);
  int32_t r;
  if (d < 0) {
    // Keys give up at most a third of their slack before the margins are touched: d = -10 takes 2
    // from each key and leaves 2 for the margins to share.
    r = std::min(-d / 4, (s.iKeyW - std::max({in.iDotH, in.iMinKey, in.iUnitH})) / 3);
    s.iKeyW -= r;
    d += 4 * r;
  }
  if (d < 0) {
    r = std::min(CeilHalf(-d), s.iMarginH - g);
    s.iMarginH -= r;
    d += 2 * r;
  }
  if (d < 0) {
    int32_t floor = std::min(s.iKeyW, std::max(in.iDotH, in.iMinKey));
    s.iKeyW = std::max(s.iKeyW - CeilQuarter(-d), floor);
  }
}

// Unlike a plain memset of a dying buffer, OPENSSL_cleanse is not dropped by the optimiser. The
// buffer must hold CODE_LENGTH + 1 characters; clearing them all also brings the code length to 0.
void Wipe(wchar_t* code) { OPENSSL_cleanse(code, (security::CODE_LENGTH + 1) * sizeof(wchar_t)); }

}  // namespace

security::layoutsizes security::ComputeSizes(const layoutinput& in) {
  const int32_t g = in.iGap, T = in.iMinKey;
  const int32_t Dv = std::max(in.iDpiV, 1), Dh = std::max(in.iDpiH, 1);
  layoutsizes s = {};
  // Room for 24 layout units on each axis. The height adds up to 135 units: four keys and the box
  // at 21 each, the title 14, two gaps of 2 and two margins of 6. The width is four keys and two
  // margins, 96 units, so a quarter of it is 24.
  int32_t a = (in.iHeight - 3 * g) * 24 / 135;
  int32_t b = (in.iWidth - 3 * g) / 4;
  // Compares both in 1/1024 inch, so that differing pixel densities count. The axis with less room
  // is sized first and the other follows from it.
  if (int64_t{a} * 1024 / Dv < int64_t{b} * 1024 / Dh) {
    // Holds 24 units between half an inch and one inch. At 1080 high, 96 dpi and gap 4, a = 189
    // gives f = 1 and u = 4, hence keys of 84, a title of 56 and margins of 24 where the minimums
    // are lower.
    double f = std::min(std::max(static_cast<double>(a) / Dv, 0.5), 1.0);
    double u = Dv * f / 24;
    s.iKeyH = std::max({in.iUnitV, T, Times(u, 21)});
    s.iBox = std::max(Times(u, 21), in.iDotV);
    s.iGapV = std::max(Times(u, 2), g);
    s.iTitle = std::max(Times(u, 14), T);
    s.iMarginV = std::max(Times(u, 6), g);
    ShrinkVertically(in, s);
    s.iKeyW = std::max({in.iUnitH, in.iDotH, T, Scale(s.iKeyH, Dh, Dv)});
    s.iMarginH = std::max(Scale(s.iMarginV, Dh, Dv), g);
    ShrinkHorizontally(in, s);
  } else {
    double f = std::min(std::max(static_cast<double>(b) / Dh, 0.5), 1.0);
    double u = Dh * f / 24;
    s.iKeyW = std::max({in.iDotH, T, in.iUnitH, Times(u, 21)});
    s.iMarginH = std::max(Times(u, 6), g);
    ShrinkHorizontally(in, s);
    s.iKeyH = std::max({in.iUnitV, T, Scale(s.iKeyW, Dv, Dh)});
    s.iBox = std::max(in.iDotV, Scale(s.iKeyW, Dv, Dh));
    // Keeps the 2 : 6 ratio of gap to margin, as the next line keeps 14 : 21 for title to key: at
    // equal densities a margin of 24 gives 8, and a key of 84 gives 56.
    s.iGapV = std::max(Scale(2 * s.iMarginH, Dv, 6 * Dh), g);
    s.iTitle = std::max(Scale(14 * s.iKeyW, Dv, 21 * Dh), T);
    s.iMarginV = std::max(Scale(s.iMarginH, Dv, Dh), g);
    ShrinkVertically(in, s);
  }
  return s;
}

security::security(cmnctl::screenman* manager, control* parent)
    : controlstack(parent, FLAT,
                   rect{0, 0, manager->GetMetrics().iWidth, manager->GetMetrics().iHeight}),
      m_pManager(manager),
      m_apKeys(),
      m_apBoxes(),
      m_apDots(),
      m_Title(manager, manager->GetOrientation(), this),
      m_Background(this),
      m_rPanel{0, 0, 0, 0},
      m_awCode(),
      m_awSaved(),
      m_uMode(0),
      m_iWidth(1),
      m_iHeight(1),
      m_aColours{{0xF8606060, 0xFFFFFFFF, 0xC0B0B0B0}, {0xF8603030, 0xFFFF7F7F, 0xC0B05858}},
      m_uLocked(0),
      m_uFailureMs(0) {
  const uint32_t flags = manager->GetOrientation();
  SetZ(1000);
  m_Title.SetBackground(0xF8B0B0B0);
  m_Title.SetTextColour(0xFF000000);
  m_Title.SetFont(vFont95);
  m_Title.SetAlignment(1, 32);
  m_Background.SetZ(-1);
  for (uint32_t i = 0; i < KEY_COUNT; ++i) {
    cmnctl::menubtn* key = new cmnctl::menubtn(manager, flags, this, i);
    key->SetAlpha(kKeyAlpha);
    if (kKeys[i].pLabel) {
      key->SetText(widestr(kKeys[i].pLabel));
    } else {
      key->SetTextId(kKeys[i].uText);
    }
    key->SetFont(kKeys[i].bBigFont ? vFont95 : vFont61);
    // Flips the rotation bit, so this key's text is turned against the rest of the panel in either
    // orientation.
    if (kKeys[i].bRotated) key->SetOrientation(flags ^ ORIENT_ROTATE);
    m_apKeys[i] = key;
  }
  for (uint32_t k = 0; k < CODE_LENGTH; ++k) m_apBoxes[k] = new cmnctl::txtlabel(manager, flags, this);
  for (uint32_t k = 0; k < CODE_LENGTH; ++k) {
    m_apDots[k] = new token(this);
    m_apDots[k]->SetBodyImage(kDotImageSet, kDotImage);
  }
  ApplyLook(0);
  SetVisible(0);
}

security::~security() {
  Wipe(m_awCode);
  Wipe(m_awSaved);
  for (token* t : m_apDots) t->DeleteThis();
  for (cmnctl::txtlabel* b : m_apBoxes) b->DeleteThis();
  for (cmnctl::menubtn* k : m_apKeys) k->DeleteThis();
}

uint32_t security::GetCodeLength() const { return static_cast<uint32_t>(wcslen(m_awCode)); }

void security::Start(uint32_t mode) {
  m_uMode = mode;
  if (!mode) return;
  widestr words;
  for (const auto& w : kModeWords) {
    if (mode & w.uBit) words.Append(w.pWord);
  }
  datalog::LogEvent(widestr(L"security"), widestr(L"keypad"), words);
  m_uLocked = 0;
  ApplyLook(0);
  const bool overrideStep = (mode & OVERRIDE) != 0;
  if (overrideStep) m_Title.SetText(secureuser::GetChallenge());
  Layout(overrideStep);
  SetVisible(1);
  // Clears m_awCode only: in the challenge round m_awSaved must survive until Submit needs it.
  ClearCode();
  RefreshDots();
}

void security::Hide() { Close(); }

void security::Close() {
  SetVisible(0);
  m_uMode = 0;
  Wipe(m_awCode);
  Wipe(m_awSaved);
}

void security::ClearCode() { Wipe(m_awCode); }

void security::SetAlert(uint32_t uSet) {
  UI_ASSERT(uSet<2, "controls/security");
  ApplyLook(uSet);
}

void security::ApplyLook(uint32_t set) {
  const colourset& c = m_aColours[set];
  for (cmnctl::menubtn* k : m_apKeys) k->SetState(set ? 2 : 0);
  for (cmnctl::txtlabel* b : m_apBoxes) b->SetBackground(c.uBox);
  for (token* t : m_apDots) t->SetBodyColour(c.uDot);
  m_Background.SetColour(c.uBackground, 1);
}

void security::Layout(bool title) {
  const screenmetrics& m = m_pManager->GetMetrics();
  const uint32_t flags = m_pManager->GetOrientation();
  const bool turned = (flags & ORIENT_ROTATE) != 0;
  const rect body = m_apDots[0]->GetBodyRect();
  layoutinput in;
  in.iGap = m.iGap;
  // Sizes are worked out in the panel's own directions, so a rotated orientation swaps width with
  // height, and the densities, units and dot sizes with them.
  in.iHeight = turned ? m.iWidth : m.iHeight;
  in.iWidth = turned ? m.iHeight : m.iWidth;
  in.iDpiV = static_cast<int32_t>(turned ? m.uDpiX : m.uDpiY);
  in.iDpiH = static_cast<int32_t>(turned ? m.uDpiY : m.uDpiX);
  in.iUnitV = turned ? m.iUnitX : m.iUnitY;
  in.iUnitH = turned ? m.iUnitY : m.iUnitX;
  in.iMinKey = 2 * m.iGap + (vFont95->aiMetric[2] + 1) / 2;
  in.iDotV = 2 * m.iGap + (turned ? body.w : body.h);
  in.iDotH = 2 * m.iGap + (turned ? body.h : body.w);
  const layoutsizes s = ComputeSizes(in);
  const int32_t g = m.iGap;

  m_iWidth = 3 * g + 4 * s.iKeyW + 2 * s.iMarginH;
  m_iHeight = 3 * g + 4 * s.iKeyH + s.iBox + s.iGapV + 2 * s.iMarginV;
  if (title) m_iHeight += s.iGapV + s.iTitle;
  rect screen = {0, 0, m.iWidth, m.iHeight};
  orient::AlignInRect(&m_rPanel, flags, screen, 4, m_iWidth, m_iHeight);

  orient::point origin;
  orient::AnchorPoint(&origin, flags, m_rPanel, 6);
  orient::OffsetPoint(&origin, flags, s.iMarginH, -s.iMarginV);

  // The fill region is in screen coordinates, the rectangles in the keypad's.
  int32_t dx = 0, dy = 0;
  control::LocalToScreen(this, &dx, &dy);
  rgn fill;
  auto onScreen = [dx, dy](rect r) {
    r.x += dx;
    r.y += dy;
    return r;
  };
  fill.Set(onScreen(m_rPanel));
  for (uint32_t i = 0; i < KEY_COUNT; ++i) {
    const keydef& k = kKeys[i];
    orient::point at = origin;
    orient::OffsetPoint(&at, flags, k.iColumn * (s.iKeyW + g), -k.iRow * (s.iKeyH + g));
    // A key spanning several cells also covers the gaps between them: two columns of 84 with a gap
    // of 4 make 172.
    orient::SetRectAtPoint(flags, m_apKeys[i], at, s.iKeyW * k.iColumnSpan + g * (k.iColumnSpan - 1),
                           s.iKeyH * k.iRowSpan + g * (k.iRowSpan - 1), 6);
    // Cut out of the background's region, so the panel colour is not painted beneath the keys; the
    // boxes and a shown title are cut out likewise.
    fill.SubtractRect(onScreen(m_apKeys[i]->GetRect()));
  }
  for (uint32_t k = 0; k < CODE_LENGTH; ++k) {
    orient::point at = origin;
    orient::OffsetPoint(&at, flags, static_cast<int32_t>(k) * (s.iKeyW + g), -(3 * g + 4 * s.iKeyH + s.iGapV));
    orient::SetRectAtPoint(flags, m_apBoxes[k], at, s.iKeyW, s.iBox, 6);
    fill.SubtractRect(onScreen(m_apBoxes[k]->GetRect()));
  }
  m_Title.SetVisible(title ? 1 : 0);
  if (title) {
    orient::point from, to;
    orient::AnchorPoint(&from, flags, m_rPanel, 0);
    orient::OffsetPoint(&from, flags, s.iMarginH, s.iMarginV);
    orient::AnchorPoint(&to, flags, m_apBoxes[CODE_LENGTH - 1]->GetRect(), 2);
    orient::OffsetPoint(&to, flags, 0, -(s.iGapV + 1));
    rect r;
    orient::RectFromPoints(&r, from, to);
    m_Title.SetRect(r);
    fill.SubtractRect(onScreen(r));
  }
  m_Background.SetRect(m_rPanel);
  m_Background.SetRegion(fill);
}

void security::RefreshDots() {
  const uint32_t length = GetCodeLength();
  const uint32_t flags = m_pManager->GetOrientation();
  for (uint32_t k = 0; k < CODE_LENGTH; ++k) {
    token* dot = m_apDots[k];
    if (k >= length) {
      dot->SetVisible(0);
      continue;
    }
    rect body = dot->GetBodyRect();
    int32_t w = body.w, h = body.h;
    if (flags & ORIENT_ROTATE) std::swap(w, h);
    rect r;
    orient::AlignInRect(&r, flags, m_apBoxes[k]->GetRect(), 4, w, h);
    dot->SetRect(r);
    dot->SetVisible(1);
  }
}

// Returns the bit of the first allowed operation that accepts the code, or 0. With checkOnly set
// nothing is logged here, and the flag is passed on to secureuser.
uint32_t security::Check(bool checkOnly) {
  for (const operation& op : kOperations) {
    if (!(m_uMode & op.uBit) || !Try(op.uBit, m_awCode, checkOnly)) continue;
    if (!checkOnly) {
      widestr details(L"as ");
      details.Append(secureuser::GetLoggedInName().GetText());
      datalog::LogEvent(widestr(L"security"), widestr(op.pEvent), details);
    }
    return op.uBit;
  }
  return 0;
}

void security::Submit() {
  if (m_uMode & OVERRIDE) {
    if (secureuser::CheckChallengeAnswer(m_awCode)) {
      // The challenge is answered, so the code of the first round returns, terminator included.
      // The real check below then runs on it, as the mode still carries its operation bits.
      wmemcpy(m_awCode, m_awSaved, CODE_LENGTH + 1);
    } else {
      // With no bits left Check tries nothing and returns 0, which leads to the failure path.
      m_uMode = 0;
    }
  } else if (secureuser::IsMasterPasscode(m_awCode)) {
    if (Check(true)) {
      // Start wipes m_awCode, so the code is saved first. The trial run above has already found an
      // allowed operation that accepts it.
      wmemcpy(m_awSaved, m_awCode, CODE_LENGTH + 1);
      Start(m_uMode | OVERRIDE);
      return;
    }
    ClearCode();
  }
  uint32_t result = Check(false);
  m_uMode = 0;
  if (result) {
    uint32_t page = pages::PAGE_COUNT;
    for (const operation& op : kOperations) {
      if (op.uBit == result) page = op.uPage;
    }
    // Closing comes before the message and the page change, so receivers find the keypad already
    // hidden and its codes wiped.
    Close();
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_LOGIN_OK, 0, 0);
    if (page < pages::PAGE_COUNT) pages::ShowPage(page);
    return;
  }
  datalog::LogEvent(widestr(L"security"), widestr(L"loginfail"), widestr());
  // The dots stay as they were; the characters are no longer needed.
  Wipe(m_awCode);
  Wipe(m_awSaved);
  ApplyLook(1);
  // Until OnFrame has closed the panel, OnMessage swallows clicks and a press outside no longer
  // dismisses it.
  m_uLocked = 1;
  m_uFailureMs = osutil::GetTickMs();
}

uint32_t security::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_CLICK) return 0;
  if (m_uLocked) return 1;
  if (a >= KEY_COUNT) return 0;
  uint32_t length = GetCodeLength();
  if (a <= KEY_POINT) {
    // A full code swallows further characters, which keeps the last element free for the
    // terminator.
    if (length >= CODE_LENGTH) return 1;
    m_awCode[length] = a == KEY_POINT ? L'.' : static_cast<wchar_t>(L'0' + a);
    m_awCode[length + 1] = 0;
  } else if (a == KEY_CLEAR) {
    ClearCode();
  } else {
    Submit();
    // Returns before RefreshDots: after a failure the code is wiped, and a refresh would hide the
    // dots that are meant to stay.
    return 1;
  }
  RefreshDots();
  return 1;
}

void security::OnFrame() {
  if (!m_uLocked || osutil::GetElapsedMs(m_uFailureMs) < LOCK_MS) return;
  m_uLocked = 0;
  Close();
  control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_LOGIN_CLOSED, 0, 0);
}

uint32_t security::OnInput(inputevent& ev) {
  if (!m_uVisible) return 0;
  if (uint32_t taken = controlstack::OnInput(ev)) return taken;
  if (ev.m_uType != inputevent::PRESS) return 0;
  int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
  control::ScreenToLocal(this, &x, &y);
  if (!m_uLocked && !rect::Contains(m_rPanel, x, y)) {
    Close();
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_LOGIN_CLOSED, 0, 0);
    // Answers 0, so the press that dismisses the keypad is not claimed by it.
    return 0;
  }
  // Presses on the gaps between keys are claimed too, and while the keypad is locked so is any
  // press that no child took.
  ev.m_uWanted = inputevent::WANT_TAP;
  return 1;
}
