/*
 * Keeps the options in a radio that stays inside a popup, while the popup changes parents: under
 * the dropradio when closed, under the topmost control when open. The radio owns the selection and
 * the face shows a copy of its text, so the setters here refresh the face after changing the
 * radio. A click on the face arrives with id 0 and opens the list; a click from the radio comes
 * through the popup with id 1, updates the face, closes the list and is then reported upwards.
 * m_uOpen, m_uDisabled and the option count must be current before ApplyFaceState reads them.
 */
#include "cmnctl/dropradio.h"

#include "base/widestr.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"

namespace cmnctl {

// ---- the popup layer ----

dropradio::dropradiopop::dropradiopop(dropradio* owner) : control(owner, 0), m_pOwner(owner), m_rList{0, 0, 0, 0} {}

// While open, the popup hangs under the topmost control, so a click bubbling up from the radio
// would miss the dropradio; it is handed over directly instead.
uint32_t dropradio::dropradiopop::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code != MSG_CLICK) return 0;
  control::SendMessage(m_pOwner, MSGMODE_DIRECT, source, code, a, b);
  return 1;
}

uint32_t dropradio::dropradiopop::OnInput(inputevent& ev) {
  if (ev.m_uType != inputevent::PRESS) return 0;
  int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
  control::ScreenToLocal(this, &x, &y);
  if (rect::Contains(m_rList, x, y)) return 1;
  if (m_pOwner->m_uOpen) m_pOwner->Close();
  return 0;
}

// ---- the dropradio ----

dropradio::dropradio(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : control(parent, 0),
      m_pScreenman(sm),
      m_uOrientation(flags),
      m_uId(id),
      m_uDisabled(0),
      m_uOpen(0),
      m_uFixedSize(0),
      m_iFixedW(0),
      m_iFixedH(0),
      m_face(sm, flags, this, 0),
      m_popup(this),
      m_radio(sm, flags, &m_popup, 1) {
  m_popup.SetZ(100);
  m_radio.SetZ(1);
  m_radio.SetDirection(radio::DIRECTION_COLUMNS);
  m_radio.SetPagingLayout(1);
  m_radio.SetVisible(0);
  rect s;
  const screenmetrics& m = sm->GetMetrics();
  const bool rotated = (flags & ORIENT_ROTATE) != 0;
  // The sizes are logical, and rotation lays logical x along the screen's y. With units of 80 x 60
  // the face is 240 x 60 upright, and 80 wide by 180 high when rotated.
  orient::SizeRect(&s, flags, 3 * (rotated ? m.iUnitY : m.iUnitX), rotated ? m.iUnitX : m.iUnitY);
  m_face.control::SetRect(s);
  control::SetRect(s);
  ApplyFaceState();
}

// An open popup comes back under the dropradio first, without a notice;
// then the members go in reverse order: the radio, the popup, the face.
dropradio::~dropradio() {
  if (m_uOpen) m_popup.SetParent(this);
}

void dropradio::SetRect(const rect& r) { orient::MoveInRect(m_uOrientation, this, r, 0); }

void dropradio::SizeFace() {
  rect s;
  if (m_uFixedSize) {
    s = {0, 0, m_iFixedW, m_iFixedH};
  } else {
    const screenmetrics& m = m_pScreenman->GetMetrics();
    const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
    orient::SizeRect(&s, m_uOrientation, 3 * (rotated ? m.iUnitY : m.iUnitX), rotated ? m.iUnitX : m.iUnitY);
  }
  m_face.control::SetRect(s);
  m_face.Invalidate();
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  rect r;
  orient::AlignInRect(&r, m_uOrientation, m_rRect, 0, rotated ? s.h : s.w, rotated ? s.w : s.h);
  control::SetRect(r);
}

void dropradio::SetSize(int32_t w, int32_t h) {
  if (!m_uFixedSize || w != m_iFixedW || h != m_iFixedH) {
    m_uFixedSize = 1;
    m_iFixedW = w;
    m_iFixedH = h;
    m_radio.SetOptionSize(w, h);
  }
  SizeFace();
}

void dropradio::ClearSize() {
  if (m_uFixedSize) {
    m_uFixedSize = 0;
    m_radio.ClearOptionSize();
  }
  SizeFace();
}

void dropradio::SetOrientation(uint32_t flags) {
  if (flags == m_uOrientation) return;
  m_uOrientation = flags;
  m_face.SetOrientation(flags);
  m_radio.SetOrientation(flags);
  SizeFace();
}

void dropradio::ApplyFaceState() {
  if (m_uOpen) {
    m_face.SetState(menubtn::STATE_HIDDEN);
    return;
  }
  m_face.SetState(m_uDisabled || m_radio.GetOptionCount() < 2 ? menubtn::STATE_DISABLED : menubtn::STATE_NORMAL);
}

void dropradio::ShowSelectionOnFace() { m_face.SetText(m_radio.GetOptionText(m_radio.GetSelection())); }

void dropradio::SetOptionCount(uint32_t count) {
  m_radio.SetOptionCount(count);
  ShowSelectionOnFace();
  ApplyFaceState();
}

void dropradio::SetOptionTextId(uint32_t index, textid id) {
  m_radio.SetOptionTextId(index, id);
  if (index == m_radio.GetSelection()) m_face.SetTextId(id);
}

void dropradio::SetOptionText(uint32_t index, const widestr& text) {
  m_radio.SetOptionText(index, text);
  if (index == m_radio.GetSelection()) m_face.SetText(text);
}

void dropradio::SetSelection(uint32_t index) {
  m_radio.SetSelection(index);
  ShowSelectionOnFace();
}

void dropradio::SetDisabled(uint8_t on) {
  if (on == m_uDisabled) return;
  m_uDisabled = on;
  // Close already applies the face state, and with m_uDisabled stored first the face goes straight
  // from hidden to disabled. The call after it serves the case where no list was open.
  if (m_uOpen) Close();
  ApplyFaceState();
}

void dropradio::SetOpen(uint8_t on) {
  if (on && !m_uOpen)
    Open();
  else if (!on && m_uOpen)
    Close();
}

void dropradio::Open() {
  m_uOpen = 1;
  control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_DROP_OPEN, 0, 0);
  // A handler of the notice may have closed the list, and Close has then restored everything.
  // Going on would leave the popup over the screen with m_uOpen at 0.
  if (!m_uOpen) return;

  control* top = this;
  while (top->GetParent()) top = top->GetParent();
  m_popup.SetParent(top);
  const rect all{0, 0, top->GetRect().w, top->GetRect().h};
  m_popup.SetRect(all);
  m_face.SetState(menubtn::STATE_HIDDEN);
  // An earlier opening may have left the radio paging, so that is switched off before its size and
  // the option's offset are measured.
  m_radio.SetScrollable(0);

  // The selected option's offset inside the radio, and the dropradio's
  // place in the popup's coordinates.
  const uint32_t sel = m_radio.GetSelection();
  const rect& b = m_radio.GetOption(sel)->GetRect();
  const int32_t offX = b.x + m_radio.GetAnchor().GetRect().x + m_radio.GetClient().GetRect().x;
  const int32_t offY = b.y + m_radio.GetAnchor().GetRect().y + m_radio.GetClient().GetRect().y;
  int32_t px = m_rRect.x, py = m_rRect.y;
  control::LocalToScreen(GetParent(), &px, &py);
  control::ScreenToLocal(&m_popup, &px, &py);
  // With the selected option 120 down the list and the dropradio at y 200, the list starts at y 80
  // and the option covers the face. With an offset of 240 it would start at -40, and fit moves it
  // to 0.
  rect r{px - offX, py - offY, m_radio.GetRect().w, m_radio.GetRect().h};

  // Kept on the popup along an axis where it fits; a paging list across the
  // whole popup along an axis where it does not.
  auto fit = [](int32_t* pos, int32_t* len, int32_t room) {
    if (*len > room) {
      *pos = 0;
      *len = room;
      return false;
    }
    if (*pos < 0) *pos = 0;
    if (*pos + *len > room) *pos = room - *len;
    return true;
  };
  // Both tests come before fit changes r. A list that fits is merely moved; otherwise it is
  // resized, and the selected option must be paged into view.
  const bool fitsW = r.w <= all.w, fitsH = r.h <= all.h;
  if (fitsW && fitsH) {
    fit(&r.x, &r.w, all.w);
    fit(&r.y, &r.h, all.h);
    m_radio.SetVisible(1);
    m_radio.Move(r.x, r.y);
  } else {
    m_radio.SetScrollable(1);
    fit(&r.x, &r.w, all.w);
    fit(&r.y, &r.h, all.h);
    m_radio.SetVisible(1);
    m_radio.SetRect(r);
    m_radio.EnsureVisible(sel);
  }
  m_radio.Invalidate();
  m_popup.m_rList = r;
}

void dropradio::Close() {
  m_popup.SetParent(this);
  m_popup.SetRect({0, 0, 0, 0});
  m_radio.SetVisible(0);
  // Cleared before ApplyFaceState, which would otherwise keep the face hidden. The notice goes
  // last, so its handler finds the list fully closed and can open it again.
  m_uOpen = 0;
  ApplyFaceState();
  control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_DROP_CLOSE, 0, 0);
}

uint32_t dropradio::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code == MSG_CLICK) {
    // This is the dropradio's own notice on its way up. Judged by id, an m_uId of 0 or 1 would be
    // mistaken for the face or the radio.
    if (source == this) return 0;
    if (a == 0) {
      if (!m_uDisabled && m_radio.GetOptionCount() >= 2 && !m_uOpen) Open();
      return 1;
    }
    if (a == 1) {
      // The face gets its new text while still hidden. MSG_DROP_CLOSE then goes out before
      // MSG_CLICK.
      ShowSelectionOnFace();
      if (m_uOpen) Close();
      control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId, static_cast<int32_t>(m_radio.GetSelection()));
      return 1;
    }
    return 1;
  }
  if (code == MSG_TEXT_CHANGED) {
    if (source == &m_radio && b >= 0 && static_cast<uint32_t>(b) == m_radio.GetSelection()) ShowSelectionOnFace();
    return 1;
  }
  return 0;
}

}  // namespace cmnctl
