/*
 * Scrolls content by moving an anchor inside a clipping client stack and keeps a scrollbar in step
 * with it. Changes of size, content length or orientation run through UpdateLayout, which finds
 * the visible part, sets the bar's range and clamps the position. Position changes pass through
 * the bar: its MSG_SCROLL comes back to OnMessage, which moves the anchor and tells the owner.
 * m_uQuietPosition marks the calls the scroller makes itself, so that the echoed value does not
 * overwrite m_uPosition.
 */
#include "cmnctl/scroller.h"

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"

namespace cmnctl {

scroller::scroller(screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r, uint8_t hierarchical)
    : controlstack(parent, FLAT, r),
      m_client(this, hierarchical, {0, 0, r.w, r.h}),
      m_anchor(&m_client),
      m_bar(sm, flags, this, BAR_ID),
      m_pScreenman(sm),
      m_uOrientation(flags),
      m_uId(id),
      m_uClipToScreen(1),
      m_uQuietPosition(0),
      m_uContentLength(0),
      m_uPosition(0),
      m_rClient{0, 0, 0, 0} {
  m_bar.SetVisible(0);
  // With 300 px visible a track tap moves 270 px, so 30 px stay in view.
  m_bar.SetOverlap(0.1f);
  m_bar.SetLineStep(50);
  orient::SetRectInParent(m_uOrientation, &m_anchor, 0, 0, 1, 1, 0);
  UpdateLayout(false);
}

void scroller::SetRect(const rect& r) {
  control::SetRect(r);
  UpdateLayout(true);
}

void scroller::Move(int32_t x, int32_t y) {
  control::Move(x, y);
  // The cut to the screen depends on where the scroller stands; without it a move leaves the local
  // layout unchanged.
  if (m_uClipToScreen) UpdateLayout(true);
}

void scroller::SetContentLength(int32_t, int32_t length) {
  m_uContentLength = length > 0 ? static_cast<uint32_t>(length) : 0;
  UpdateLayout(true);
}

void scroller::SetOrientation(uint32_t flags) {
  if (flags == m_uOrientation) return;
  m_uOrientation = flags;
  m_bar.SetOrientation(flags);
  UpdateLayout(true);
}

void scroller::SetClipToScreen(uint8_t clip) {
  if (clip == m_uClipToScreen) return;
  m_uClipToScreen = clip;
  UpdateLayout(true);
}

// The body runs before the members are destroyed, so the registration ends while m_client still
// exists.
scroller::~scroller() { controlset::RemoveCopyScroll(&m_client); }

void scroller::SetCopyScroll(uint8_t on) {
  if (on)
    controlset::AddCopyScroll(&m_client, &m_anchor);
  else
    controlset::RemoveCopyScroll(&m_client);
}

void scroller::ApplyPosition() {
  orient::MoveInParent(m_uOrientation, &m_anchor, 0, -static_cast<int32_t>(m_uPosition), 0);
}

// Takes the scroller's rectangle to screen coordinates, cuts it there and brings it back to local
// ones. Under rotation the logical height is the physical width, and the bar's thickness is
// measured in iUnitY.
void scroller::UpdateLayout(bool notice) {
  const screenmetrics& m = m_pScreenman->GetMetrics();
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  rect v;
  control::LocalToScreenRect(&v, GetParent(), m_rRect);
  if (m_uClipToScreen) {
    rect client;
    m_pScreenman->GetClientRect(&client);
    if (!rect::Intersect(v, client)) v = {v.x, v.y, 0, 0};
  }
  const rect onScreen = v;
  control::ScreenToLocalRect(&v, this, onScreen);
  rect c;
  // The client rectangle gives up one unit and one gap, 51 px at unit 50 and gap 1, even while the
  // bar is hidden. Content laid out to it therefore keeps its width when the bar comes or goes.
  orient::InflateX(&c, m_uOrientation, v, 2, -((rotated ? m.iUnitY : m.iUnitX) + m.iGap));
  const int32_t visible = rotated ? v.w : v.h;
  const uint32_t page = visible > 0 ? static_cast<uint32_t>(visible) : 0;
  m_bar.SetRange(m_uContentLength, page, 0);
  if (page < m_uContentLength) {
    m_client.SetRect(c);
    orient::point top, bottom;
    orient::AnchorPoint(&top, m_uOrientation, v, 2);
    orient::AnchorPoint(&bottom, m_uOrientation, v, 8);
    m_bar.PlaceAlong(top, bottom, 1);
    m_bar.SetVisible(1);
    // Content that shrank or a view that grew can leave the position past the end: length 1000,
    // page 300 and position 800 become 700.
    if (m_uContentLength - page < m_uPosition) {
      m_uPosition = m_uContentLength - page;
      m_uQuietPosition = 1;
      m_bar.SetPosition(m_uPosition);
      m_uQuietPosition = 0;
    }
  } else {
    m_client.SetRect(v);
    m_uPosition = 0;
    m_bar.SetVisible(0);
  }
  ApplyPosition();
  if (c != m_rClient) {
    // Stored before the notice, so a handler that sets the content length and gets back here finds
    // no difference and the notices end.
    m_rClient = c;
    if (notice) control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_SCROLLER_RESIZED, m_uId, 0);
  }
}

void scroller::SetScrollPos(int32_t position) {
  const uint32_t value = position > 0 ? static_cast<uint32_t>(position) : 0;
  if (value == m_uPosition) return;
  m_uPosition = value;
  m_uQuietPosition = 1;
  m_bar.SetPosition(m_uPosition);
  m_uQuietPosition = 0;
}

void scroller::EnsureVisible(const control* c) {
  if (!c) return;
  rect r = c->GetRect();
  if (r.w < 0 || r.h < 0) return;
  const control* p = c->GetParent();
  // Adds up the parents' offsets until r is relative to the anchor. Reaching the root instead
  // means c is not part of this content.
  for (; p && p != &m_anchor; p = p->GetParent()) {
    r.x += p->GetRect().x;
    r.y += p->GetRect().y;
  }
  if (!p) return;
  const orient::point origin{0, 0};
  orient::point a0, a6;
  orient::AnchorPoint(&a0, m_uOrientation, r, 0);
  orient::AnchorPoint(&a6, m_uOrientation, r, 6);
  const int64_t top = orient::DistanceY(a0, m_uOrientation, origin);
  const int64_t bottom = orient::DistanceY(a6, m_uOrientation, origin);
  const rect& client = m_client.GetRect();
  const int64_t visible = (m_uOrientation & ORIENT_ROTATE) ? client.w : client.h;
  const int64_t position = m_uPosition;
  if (top < position) {
    SetScrollPos(static_cast<int32_t>(top > 0 ? top : 0));
  } else if (bottom >= position + visible && position != bottom + 1 - visible) {
    // The bottom point is the last row inside the control, hence the + 1: bottom 419 with 300
    // visible scrolls to 120.
    const int64_t to = bottom + 1 - visible;
    SetScrollPos(static_cast<int32_t>(to > 0 ? to : 0));
  }
}

uint32_t scroller::OnMessage(control* source, int32_t code, uint32_t, int32_t b) {
  if (source == &m_bar) {
    switch (code) {
      case MSG_SCROLL_DRAG:
        m_uPosition = b > 0 ? static_cast<uint32_t>(b) : 0;
        // A live drag moves the content without telling the owner, who hears of it at the release.
        ApplyPosition();
        break;
      case MSG_SCROLL_END:
        control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_SCROLLER_MOVED, m_uId, static_cast<int32_t>(m_uPosition));
        break;
      case MSG_SCROLL:
        if (!m_uQuietPosition) m_uPosition = b > 0 ? static_cast<uint32_t>(b) : 0;
        ApplyPosition();
        control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_SCROLLER_MOVED, m_uId, static_cast<int32_t>(m_uPosition));
        break;
      default: break;
    }
    return 1;
  }
  if (code == MSG_LAYOUT) {
    UpdateLayout(true);
    return 1;
  }
  // Sent on with the scroller as source, so an enclosing one brings this scroller into view. The
  // source test keeps it from handling its own message.
  if (code == MSG_SHOW_CONTROL && source != this) {
    EnsureVisible(source);
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_SHOW_CONTROL, 0, 0);
    return 1;
  }
  return 0;
}

}  // namespace cmnctl
