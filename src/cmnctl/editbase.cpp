/*
 * Draws an editable text field and handles its focus, for the field itself and for proxies that
 * mirror it elsewhere. Draw and OnInput of both end in the field's DrawContent and OnContentInput,
 * given the rect, screen manager and flags of the control actually drawn or touched. A tap asks
 * the screen manager for the focus, and its focus messages drive the state. While focused, keys
 * change m_vText alone; the value follows when Enter or the loss of focus runs ParseText and then
 * FormatValue. A proxy's m_pTarget and the field's m_vProxies describe the same link and must
 * change together.
 */
#include "cmnctl/editbase.h"

#include <algorithm>
#include <cwchar>

#include "base/osutil.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kFrame = 0xFFB0B0B0;
constexpr uint32_t kDisabledFace = 0xFF808080;
constexpr uint32_t kFace = 0xFFD4D4D4;
constexpr uint32_t kFocusedFace = 0xFFFFFFFF;

// Anchors: logical-x start or end, logical-y centre.
constexpr uint32_t kAnchorStart = 3;
constexpr uint32_t kAnchorEnd = 5;
constexpr uint32_t kAlignEnd = 2;

bool Rotated(uint32_t flags) { return (flags & ORIENT_ROTATE) != 0; }

// Extent along logical x of a physical rect.
int32_t AlongX(uint32_t flags, const rect& r) { return Rotated(flags) ? r.h : r.w; }

// The text box's extent along its reading direction.
int32_t AlongText(uint32_t code, const rect& box) {
  const uint32_t dir = code & bmpfont::BMPFONT_DIR_MASK;
  return dir == 0 || dir == 8 ? box.w : box.h;
}

}  // namespace

// ------------------------------------------------------------ mirrorable ----

editmirrorable::editmirrorable(screenman* sm, uint32_t flags, control* parent)
    : control(parent, 1), m_pScreenman(sm), m_uFlags(flags) {}

editmirrorable::~editmirrorable() {
  while (!m_vProxies.empty()) DetachProxy(m_vProxies.back());
  if (m_pScreenman) m_pScreenman->ReleaseFocus(this);
}

void editmirrorable::SetRect(const rect& r) {
  if (r == GetRect()) return;
  control::SetRect(r);
  // A handler may detach proxies; each one still listed is told once.
  const std::vector<editproxy*> proxies = m_vProxies;
  // The search compares pointers without following them, so a proxy deleted by an earlier handler,
  // whose destructor took it off the live list, is passed over.
  for (editproxy* p : proxies)
    if (std::find(m_vProxies.begin(), m_vProxies.end(), p) != m_vProxies.end())
      control::SendMessage(p, MSGMODE_BUBBLE, p, MSG_EDIT_MOVED, 0, 0);
}

void editmirrorable::Draw(gfxdc& dc, const rect& screenRect, controlrenderer*) {
  DrawContent(dc, screenRect, this, m_pScreenman, m_uFlags);
}

uint32_t editmirrorable::OnInput(inputevent& ev) {
  rect r;
  GetScreenRect(&r);
  return OnContentInput(ev, this, r, m_pScreenman, m_uFlags);
}

void editmirrorable::DrawContent(gfxdc&, const rect&, control*, screenman*, uint32_t) {}

uint32_t editmirrorable::OnContentInput(inputevent&, control*, const rect&, screenman*, uint32_t) { return 0; }

// Proxies paint the same content, so marking the field alone would leave them showing the old
// text.
void editmirrorable::Invalidate() {
  control::Invalidate();
  for (editproxy* p : m_vProxies) p->control::Invalidate();
}

// Expects a proxy without a target: neither a duplicate entry nor an earlier field's list is
// looked at here. editproxy::SetTarget deals with both before it calls.
void editmirrorable::AttachProxy(editproxy* proxy) {
  m_vProxies.push_back(proxy);
  proxy->m_pTarget = this;
  proxy->control::Invalidate();
  control::SendMessage(proxy, MSGMODE_BUBBLE, proxy, MSG_PROXY_ATTACH, 0, 0);
}

void editmirrorable::DetachProxy(editproxy* proxy) {
  auto it = std::find(m_vProxies.begin(), m_vProxies.end(), proxy);
  if (it == m_vProxies.end()) return;
  proxy->control::Invalidate();
  // Sent while m_pTarget still names this field, so a handler can ask the proxy which field it is
  // leaving.
  control::SendMessage(proxy, MSGMODE_BUBBLE, proxy, MSG_PROXY_DETACH, 0, 0);
  proxy->m_pTarget = nullptr;
  // The handler may have changed the list.
  it = std::find(m_vProxies.begin(), m_vProxies.end(), proxy);
  if (it != m_vProxies.end()) m_vProxies.erase(it);
}

// ----------------------------------------------------------------- proxy ----

editproxy::editproxy(screenman* sm, uint32_t flags, control* parent)
    : control(parent, 1), m_pTarget(nullptr), m_pScreenman(sm), m_uFlags(flags) {}

editproxy::~editproxy() {
  if (m_pTarget) m_pTarget->DetachProxy(this);
}

void editproxy::Draw(gfxdc& dc, const rect& screenRect, controlrenderer*) {
  if (m_pTarget) m_pTarget->DrawContent(dc, screenRect, this, m_pScreenman, m_uFlags);
}

uint32_t editproxy::OnInput(inputevent& ev) {
  if (!m_pTarget) return 0;
  rect r;
  GetScreenRect(&r);
  return m_pTarget->OnContentInput(ev, this, r, m_pScreenman, m_uFlags);
}

void editproxy::SetTarget(editmirrorable* edit) {
  if (edit == m_pTarget) return;
  // The order matters: DetachProxy ends by clearing m_pTarget, so detaching after attaching would
  // wipe out the new target.
  if (m_pTarget) m_pTarget->DetachProxy(this);
  if (edit) edit->AttachProxy(this);
}

// ------------------------------------------------------------------ base ----

editbase::editbase(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editmirrorable(sm, flags, parent),
      m_uId(id),
      m_uState(STATE_ENABLED),
      m_uBlinkStart(0),
      m_uCaretOn(0),
      m_uLeftAlign(0),
      m_uEdited(0),
      m_uSignedFormat(0) {
  SetSizeInUnits(2, 1);
}

editbase::~editbase() { m_vText = widestr(); }

void editbase::SetSizeInUnits(int32_t num, int32_t den) {
  // Multiplying before dividing keeps fractions of a unit: 3/2 of a 75 pixel unit gives 112, where
  // dividing first would give 75. When rotated, the length runs along the screen's y.
  const screenmetrics& m = m_pScreenman->GetMetrics();
  SetRect(Rotated(m_uFlags) ? rect{0, 0, m.iUnitX, num * m.iUnitY / den}
                            : rect{0, 0, num * m.iUnitX / den, m.iUnitY});
}

void editbase::StartEdit() {
  m_vText = widestr();
  Invalidate();
  m_pScreenman->SetFocus(this);
}

void editbase::SetDisabled(uint8_t disabled) {
  if (disabled) {
    // The focus goes while the state is still focused, so MSG_FOCUS_OUT parses the typed text and
    // reports the end of the edit. With the state set first, that message would be ignored as
    // coming from a disabled field.
    m_pScreenman->ReleaseFocus(this);
    m_uState = STATE_DISABLED;
    m_uCaretOn = 0;
  } else if (m_uState == STATE_DISABLED) {
    m_uState = STATE_ENABLED;
    m_uCaretOn = 0;
  }
  Invalidate();
}

void editbase::SetLeftAlign(uint8_t left) {
  if (left == m_uLeftAlign) return;
  m_uLeftAlign = left;
  Invalidate();
}

void editbase::RestartBlink() {
  if (!HasFocus()) return;
  m_uCaretOn = 1;
  m_uBlinkStart = osutil::GetTickMs();
}

void editbase::ChangeText(const widestr& t) {
  m_vText = t;
  RestartBlink();
  Invalidate();
}

void editbase::AppendChar(wchar_t c) {
  const wchar_t s[2] = {c, 0};
  m_vText.Append(s);
  RestartBlink();
  Invalidate();
}

void editbase::CutText(uint32_t n) {
  const uint32_t len = m_vText.GetLength();
  if (n < len) {
    // A block shared with copies is never written: GetBuffer makes it ours.
    m_vText.GetBuffer(len);
    m_vText.Truncate(n);
  }
  RestartBlink();
  Invalidate();
}

void editbase::SendDone(int32_t b) { control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_EDIT_DONE, m_uId, b); }

// Parsing must come first, because FormatValue replaces the typed text with the stored value. The
// focus-out path in OnMessage keeps the same order.
void editbase::FinishEntry() {
  ParseText();
  FormatValue();
  RestartBlink();
  SendDone(0);
}

void editbase::NumberKey(uint32_t kind, uint32_t key, uint32_t maxDigits, bool clearToMinus) {
  const bool hasPoint = wcschr(m_vText.GetText(), L'.') != nullptr;
  if (kind == KEY_CHAR) {
    if (key == '-') {
      if (m_vText.IsEmpty()) AppendChar(L'-');
    } else if (key == '.') {
      if (!hasPoint) {
        m_uEdited = 1;
        AppendChar(L'.');
      }
    } else if (key >= '0' && key <= '9') {
      // The limit counts characters and ends at the point. With maxDigits 4, "1234" and "-123"
      // take no further digit, but "1234." does.
      if (hasPoint || m_vText.GetLength() < maxDigits) {
        m_uEdited = 1;
        AppendChar(static_cast<wchar_t>(key));
      }
    }
    return;
  }
  if (kind != KEY_COMMAND) return;
  switch (key) {
    case KEYCMD_ENTER: FinishEntry(); break;
    case KEYCMD_CLEAR:
      m_uEdited = 1;
      ChangeText(clearToMinus ? widestr(L"-") : widestr());
      break;
    case KEYCMD_BACKSPACE:
      if (m_vText.IsEmpty()) break;
      m_uEdited = 1;
      CutText(m_vText.GetLength() - 1);
      break;
    default: break;
  }
}

void editbase::OnFrame() {
  if (!HasFocus() || osutil::GetElapsedMs(m_uBlinkStart) < BLINK_MS) return;
  // Counted from this frame and not from when the toggle was due, so a late frame is not followed
  // by a burst of catch-up toggles.
  m_uBlinkStart = osutil::GetTickMs();
  m_uCaretOn = !m_uCaretOn;
  Invalidate();
}

uint32_t editbase::OnMessage(control*, int32_t code, uint32_t, int32_t) {
  if (code == MSG_FOCUS_IN) {
    if (IsDisabled()) {
      m_pScreenman->ReleaseFocus(this);
      return 1;
    }
    RequestKeypad();
    m_uState = STATE_FOCUSED;
    m_uBlinkStart = osutil::GetTickMs();
    m_uCaretOn = 1;
    Invalidate();
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_SHOW_CONTROL, 0, 0);
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_EDIT_BEGIN, m_uId, 0);
    return 1;
  }
  if (code == MSG_FOCUS_OUT) {
    // The focus a disabled field handed back: it never began an edit, so it
    // stays disabled and reports nothing.
    if (IsDisabled()) return 1;
    m_uCaretOn = 0;
    ParseText();
    FormatValue();
    m_uState = STATE_ENABLED;
    Invalidate();
    SendDone(1);
    return 1;
  }
  return 0;
}

uint32_t editbase::OnContentInput(inputevent& ev, control*, const rect&, screenman*, uint32_t) {
  if (IsDisabled()) return 0;
  switch (ev.m_uType) {
    // Focus waits for the tap, which has to be requested here. The touch position is not needed,
    // as the whole rect acts as one button.
    case inputevent::PRESS: ev.m_uWanted |= inputevent::WANT_TAP; return 1;
    case inputevent::TAP:
      if (!HasFocus()) m_pScreenman->SetFocus(this);
      control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId, 0);
      return 0;
    default: return 1;
  }
}

void editbase::DrawFace(gfxdc& dc, const rect& r, int32_t g) const {
  // FillRect may move the rect it is given (the engine path cuts it to the
  // surface in place), so each fill gets its own.
  rect frame{0, 0, r.w, r.h};
  rect face = frame;
  rgn clip(dc.GetClip());
  dc.SetFillColor(HasFocus() ? kBlack : kFrame);
  dc.FillRect(frame);
  // The face and what lies on it stay inside the frame; the clip is left so.
  clip.IntersectRect({r.x + g, r.y + g, r.w - 2 * g, r.h - 2 * g});
  dc.SetClipRgn(clip);
  dc.SetFillColor(IsDisabled() ? kDisabledFace : HasFocus() ? kFocusedFace : kFace);
  dc.FillRect(face);
}

void editbase::DrawContent(gfxdc& dc, const rect& r, control*, screenman* sm, uint32_t flags) {
  const screenmetrics& m = sm->GetMetrics();
  const textstyle& style = m.aStyles[1];
  const int32_t g = m.iGap, p = style.iPaddingX;
  const uint32_t code = orient::TextDirection(flags);
  rect box{0, 0, r.w, r.h};
  DrawFace(dc, r, g);
  dc.SetPenColor(kBlack);
  dc.SetFillColor(kBlack);

  const wchar_t* text = m_vText.GetText();
  orient::point at, caretAt;
  rect caret, drawn;
  if (m_uLeftAlign) {
    // Without a dc nothing is painted; the call just measures the text into drawn.
    bmpfont::DrawText(&drawn, nullptr, 0, 0, code | TEXTALIGN_MIDDLE, text, style.pFont);
    const int32_t extent = AlongText(code, drawn);
    // Room for frame, padding and caret. With g 2 and p 6 a field of 200 takes text up to 180: it
    // runs from 8 to 188 and the caret from 189 to 193, inside the frame at 198. Longer text falls
    // through to end alignment, which keeps the typing position in view.
    if (int64_t{AlongX(flags, r)} - extent >= int64_t{4} * g + 2 * p) {
      orient::AnchorPoint(&at, flags, box, kAnchorStart);
      orient::OffsetPoint(&at, flags, g + p, 0);
      bmpfont::DrawText(&drawn, &dc, at.x, at.y, code | TEXTALIGN_MIDDLE, text, style.pFont);
      if (m_uCaretOn) {
        caretAt = at;
        orient::OffsetPoint(&caretAt, flags, extent + 1, 0);
        dc.FillRect(*orient::RectAtPoint(&caret, flags, caretAt, kAnchorStart, 2 * g, style.iHeight));
      }
      return;
    }
  }
  // At the end: a text longer than the field loses its start, never its end.
  orient::AnchorPoint(&at, flags, box, kAnchorEnd);
  // Leaves space after the text for the caret. With g 2 and p 6 the text stops 12 before the
  // field's end and the caret covers 11 to 7 before it. No measuring is needed, since the text
  // ends at this point.
  orient::OffsetPoint(&at, flags, -(3 * g + p), 0);
  bmpfont::DrawText(&drawn, &dc, at.x, at.y, code | TEXTALIGN_MIDDLE | kAlignEnd, text, style.pFont);
  if (m_uCaretOn) {
    caretAt = at;
    orient::OffsetPoint(&caretAt, flags, 1, 0);
    dc.FillRect(*orient::RectAtPoint(&caret, flags, caretAt, kAnchorStart, 2 * g, style.iHeight));
  }
}

}  // namespace cmnctl
