/*
 * Turns touches on a track and clicks of two arrow buttons into a position between 0 and total
 * minus page, and draws a thumb for it. PlaceAlong fixes the rectangle, direction and arrow places
 * and SetRange the amounts; both end in UpdateThumb, which derives the thumb length and the
 * pixels-per-position ratio that drawing, hit testing and dragging share. Stepwise moves go
 * through MoveTo, which reports upward and refreshes the arrows, while live drag moves report by
 * themselves. MaxPosition is an unsigned subtraction, so a page above the total must be ruled out
 * before it is used.
 */
#include "cmnctl/scrollbar.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cmnctl/genimg.h"
#include "cmnctl/screenman.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr uint32_t kTrack = 0xFF808080;
constexpr uint32_t kThumb = 0xFFD4D4D4;
// Picture numbers for genimg::Get. PlaceAlong swaps each pair on a reversed bar, so both arrows
// keep pointing outward.
constexpr uint32_t kArrowUp = 0;
constexpr uint32_t kArrowDown = 2;
constexpr uint32_t kArrowLeft = 4;
constexpr uint32_t kArrowRight = 5;

// A touch coordinate as a whole pixel; anything out of range lands far away.
constexpr float kFar = -1e6f;
// Converting a float outside the int32_t range is undefined in C++, so such a value is replaced
// first. NaN fails both comparisons and becomes kFar too.
int32_t ToPixel(float v) { return static_cast<int32_t>(v > kFar && v < -kFar ? v : kFar); }

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

scrollbar::scrollbar(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : control(parent, 1),
      m_pScreenman(sm),
      m_uOrientation(flags),
      m_uId(id),
      m_arrow1(sm, flags, this, 1),
      m_arrow2(sm, flags, this, 2),
      m_uDisabled(1),
      m_uFixedThumb(0),
      m_uReversed(0),
      m_uDragging(0),
      m_uNothingToScroll(0),
      m_uTotal(0),
      m_uPage(0),
      m_uPageStep(1),
      m_uLineStep(1),
      m_uPosition(0),
      m_fRatio(0),
      m_uThumbLength(0),
      m_fOverlap(0) {
  const screenmetrics& m = sm->GetMetrics();
  m_arrow1.SetRect({0, 0, m.iUnitX, m.iUnitY});
  m_arrow2.SetRect({0, 0, m.iUnitX, m.iUnitY});
  const rect initial{0, 0, 100, 0};
  orient::point p1, p2;
  orient::AnchorPoint(&p1, m_uOrientation, initial, 0);
  orient::AnchorPoint(&p2, m_uOrientation, initial, 8);
  PlaceAlong(p1, p2, 0);
  // With unit 50 and gap 1 the track is 100 - 100 - 2 = -2, less than one unit, so the bar stays
  // disabled until it is laid out longer.
  SetRange(110, 10, 0);
  Invalidate();
}

int32_t scrollbar::Unit() const {
  const screenmetrics& m = m_pScreenman->GetMetrics();
  return IsVertical() ? m.iUnitY : m.iUnitX;
}

int32_t scrollbar::Gap() const { return m_pScreenman->GetMetrics().iGap; }

// Length minus two arrows and two gaps: 400 px with unit 50 and gap 1 leave 298. The result is
// negative when the arrows do not fit.
int32_t scrollbar::GetTrack() const {
  return Clamp32(int64_t{Length()} - 2 * int64_t{Unit()} - 2 * int64_t{Gap()});
}

void scrollbar::SetRect(const rect& r) {
  orient::point p1, p2;
  orient::AnchorPoint(&p1, m_uOrientation, r, 0);
  orient::AnchorPoint(&p2, m_uOrientation, r, 8);
  PlaceAlong(p1, p2, 0);
}

// The larger distance picks the axis, and a tie makes the bar horizontal. Both end points belong
// to the bar, hence the + 1 in its length.
void scrollbar::PlaceAlong(const orient::point& start, const orient::point& end, uint32_t side) {
  const screenmetrics& m = m_pScreenman->GetMetrics();
  const int64_t dx = int64_t{end.x} - start.x, dy = int64_t{end.y} - start.y;
  gfxdc* a1;
  gfxdc* a2;
  if (std::llabs(dx) >= std::llabs(dy)) {
    // Side and flip flag each move the bar across the line, so together they cancel out. Above,
    // the bar's last row lies on the line: start.y 100 and unit 50 give rows 51 to 100.
    const bool above = ((side != 0) != ((m_uOrientation & ORIENT_FLIPY) != 0));
    control::SetRect({std::min(start.x, end.x), above ? start.y - (m.iUnitY - 1) : start.y,
                      Clamp32(std::llabs(dx) + 1), m.iUnitY});
    m_uReversed = end.x < start.x;
    a1 = &genimg::Get(0, m_uReversed ? kArrowRight : kArrowLeft, &m_pScreenman->GetMetrics());
    a2 = &genimg::Get(0, m_uReversed ? kArrowLeft : kArrowRight, &m_pScreenman->GetMetrics());
    // Uses the width just set. Arrow 1 stays at the start point, which on a reversed bar is the
    // far end of the rectangle.
    const int32_t farX = m_rRect.w - m.iUnitX;
    m_arrow1.Move(m_uReversed ? farX : 0, 0);
    m_arrow2.Move(m_uReversed ? 0 : farX, 0);
  } else {
    const bool left = ((side != 0) != ((m_uOrientation & ORIENT_MIRRORX) != 0));
    control::SetRect({left ? start.x - (m.iUnitX - 1) : start.x, std::min(start.y, end.y), m.iUnitX,
                      Clamp32(std::llabs(dy) + 1)});
    m_uReversed = end.y < start.y;
    a1 = &genimg::Get(0, m_uReversed ? kArrowDown : kArrowUp, &m_pScreenman->GetMetrics());
    a2 = &genimg::Get(0, m_uReversed ? kArrowUp : kArrowDown, &m_pScreenman->GetMetrics());
    const int32_t farY = m_rRect.h - m.iUnitY;
    m_arrow1.Move(0, m_uReversed ? farY : 0);
    m_arrow2.Move(0, m_uReversed ? 0 : farY);
  }
  m_arrow1.SetIcon(a1);
  m_arrow2.SetIcon(a2);
  UpdateThumb();
  Invalidate();
}

void scrollbar::SetOrientation(uint32_t flags) {
  if (flags == m_uOrientation) return;
  m_uOrientation = flags;
  m_arrow1.SetOrientation(flags);
  m_arrow2.SetOrientation(flags);
}

void scrollbar::SetRange(uint32_t total, uint32_t page, uint8_t fixed) {
  m_uTotal = total;
  m_uPage = page;
  // The page step derives from m_uPage, so it is worked out again from the stored fraction once
  // the page has changed.
  SetOverlap(m_fOverlap);
  m_uNothingToScroll = page >= total;
  m_uFixedThumb = fixed;
  if (page < total) {
    if (m_uPosition > MaxPosition()) m_uPosition = MaxPosition();
    ApplyArrowStates();
  } else {
    m_uPosition = 0;
    m_arrow1.SetState(menubtn::STATE_DISABLED);
    m_arrow2.SetState(menubtn::STATE_DISABLED);
  }
  UpdateThumb();
  Invalidate();
}

void scrollbar::SetOverlap(float fraction) {
  // The negated test also turns NaN into 0.
  if (!(fraction > 0)) fraction = 0;
  if (fraction >= 0.9f) fraction = 0.9f;
  m_fOverlap = fraction;
  // The kept part is truncated: page 300 with 0.1 keeps 30 and steps 270. The step never drops
  // below 1, even for an empty page.
  const uint32_t keep = static_cast<uint32_t>(static_cast<float>(m_uPage) * fraction);
  m_uPageStep = m_uPage - keep > 1 ? m_uPage - keep : 1;
}

void scrollbar::SetLineStep(uint32_t step) { m_uLineStep = step ? step : 1; }

void scrollbar::SetPosition(uint32_t position) {
  if (m_uNothingToScroll) return;
  MoveTo(position < MaxPosition() ? position : MaxPosition());
}

// The position is stored before the notice, so a handler that asks for it gets the new one. The
// arrow states come after and so match whatever range the handler left behind.
void scrollbar::MoveTo(uint32_t value) {
  m_uPosition = value;
  Notify(MSG_SCROLL, m_uPosition);
  ApplyArrowStates();
  Invalidate();
}

uint32_t scrollbar::Notify(int32_t code, uint32_t b) {
  return control::SendMessage(this, MSGMODE_BUBBLE, this, code, m_uId, static_cast<int32_t>(b));
}

void scrollbar::ApplyArrowStates() {
  // SetRange excludes this case for its own call, but a handler of MSG_SCROLL may have changed the
  // range before MoveTo gets here.
  if (m_uPage >= m_uTotal) {
    m_arrow1.SetState(menubtn::STATE_DISABLED);
    m_arrow2.SetState(menubtn::STATE_DISABLED);
    return;
  }
  m_arrow1.SetState(m_uPosition == 0 ? menubtn::STATE_DISABLED : menubtn::STATE_NORMAL);
  m_arrow2.SetState(m_uPosition == MaxPosition() ? menubtn::STATE_DISABLED : menubtn::STATE_NORMAL);
}

void scrollbar::UpdateThumb() {
  if (m_uTotal <= m_uPage) {
    m_uDisabled = 1;
    return;
  }
  const int32_t track = GetTrack(), unit = Unit();
  if (track < unit) {
    m_uDisabled = 1;
    return;
  }
  m_uDisabled = 0;
  // The smallest page whose proportional thumb is at least one unit long, rounded up: total 1000,
  // unit 50 and track 298 give 168. The product is formed in 64 bits because a large total would
  // overflow 32.
  const uint64_t needed = (uint64_t{m_uTotal} * static_cast<uint64_t>(unit) + static_cast<uint64_t>(track) - 1) /
                          static_cast<uint64_t>(track);
  if (!m_uFixedThumb && m_uPage >= needed) {
    // The whole total maps onto the track: page 300 gives ratio 0.298 and a thumb of 90 px (89.4
    // rounded up).
    m_fRatio = static_cast<float>(track) / static_cast<float>(m_uTotal);
    m_uThumbLength = static_cast<uint32_t>(std::ceil(m_fRatio * static_cast<float>(m_uPage)));
    // A rounding that overshoots the track would leave no room to move.
    if (m_uThumbLength > static_cast<uint32_t>(track)) m_uThumbLength = static_cast<uint32_t>(track);
  } else {
    // The scrollable positions share the travel left beside a one-unit thumb: page 100 gives (298
    // - 50) / 900, about 0.276 px per position.
    m_uThumbLength = static_cast<uint32_t>(unit);
    m_fRatio = static_cast<float>(track - unit) / static_cast<float>(m_uTotal - m_uPage);
  }
}

int32_t scrollbar::GetThumbOffset() const {
  const int32_t avail = GetAvail();
  // The last position returns the full travel directly, since a rounded-up thumb and a truncated
  // product need not meet there.
  if (m_uTotal > m_uPage && m_uPosition == MaxPosition()) return avail;
  const float f = static_cast<float>(m_uPosition) * m_fRatio;
  if (!(f < static_cast<float>(avail))) return avail;
  const int32_t offset = static_cast<int32_t>(f);
  return offset > avail ? avail : offset;
}

void scrollbar::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const bool vertical = IsVertical();
  const int32_t unit = Unit(), length = Length();
  const int32_t thick = vertical ? m_rRect.w : m_rRect.h;
  auto along = [vertical, thick](int32_t from, int32_t len) {
    return vertical ? rect{0, from, thick, len} : rect{from, 0, len, thick};
  };
  if (length - 2 * unit >= 1) {
    rect track = along(unit, length - 2 * unit);
    dc.SetFillColor(kTrack);
    dc.FillRect(track);
  }
  if (m_uDisabled) return;
  const int32_t offset = GetThumbOffset();
  // The stored offset is unreversed; a reversed bar measures it from the other end of the travel.
  const int32_t o = m_uReversed ? GetAvail() - offset : offset;
  rect thumb = along(unit + Gap() + o, static_cast<int32_t>(m_uThumbLength));
  dc.SetFillColor(kThumb);
  dc.FillRect(thumb);
}

uint32_t scrollbar::OnInput(inputevent& ev) {
  if (m_uDisabled) return 0;
  int32_t x = ToPixel(ev.m_fX), y = ToPixel(ev.m_fY);
  control::ScreenToLocal(this, &x, &y);
  const int32_t track = GetTrack();
  int32_t p = (IsVertical() ? y : x) - (Unit() + Gap());
  if (m_uReversed) p = track - p;
  const int32_t s = GetThumbOffset(), e = s + static_cast<int32_t>(m_uThumbLength);

  switch (ev.m_uType) {
    case inputevent::PRESS:
      m_uDragging = 0;
      if (p < 0 || p >= track) return 0;
      if (p >= s && p < e) {
        // The distance from the thumb's start to the touch is kept in the event as raw float bits.
        // DRAGMOVE reads it back so that the thumb does not jump to the finger, which relies on
        // that word surviving between the calls.
        const float grab = static_cast<float>(p - s);
        std::memcpy(&ev.m_auReserved[0], &grab, sizeof grab);
        ev.m_uWanted |= inputevent::WANT_DRAG;
        m_uDragging = 1;
      } else {
        ev.m_uWanted |= inputevent::WANT_TAP;
      }
      return 1;
    case inputevent::DRAGMOVE: {
      // A one-unit thumb on a one-unit track has no travel: nothing to drag.
      if (!(m_fRatio > 0) || m_uNothingToScroll) return 1;
      float grab;
      std::memcpy(&grab, &ev.m_auReserved[0], sizeof grab);
      // Rounding up undoes the truncation in GetThumbOffset: at ratio 0.298 an offset of 104 gives
      // position 349, which maps to 104 again, while 348 would map to 103.
      float f = std::ceil((static_cast<float>(p) - grab) / m_fRatio);
      const float top = static_cast<float>(MaxPosition());
      if (!(f > 0)) f = 0;
      if (f > top) f = top;
      const uint32_t value = static_cast<uint32_t>(f);
      // Moves too small to change the position send nothing. The arrow states wait for MoveTo at
      // the release.
      if (value != m_uPosition) {
        m_uPosition = value;
        Notify(MSG_SCROLL_DRAG, value);
        Invalidate();
      }
      return 1;
    }
    case inputevent::RELEASE:
      if (!m_uDragging) return 1;
      m_uDragging = 0;
      Notify(MSG_SCROLL_END, 0);
      if (!m_uNothingToScroll) MoveTo(m_uPosition < MaxPosition() ? m_uPosition : MaxPosition());
      return 1;
    case inputevent::TAP: {
      if (m_uNothingToScroll) return 0;
      if (p < s) {
        if (m_uPosition == 0) return 0;
        MoveTo(m_uPosition > m_uPageStep ? m_uPosition - m_uPageStep : 0);
      } else if (p >= e) {
        if (m_uTotal - m_uPosition <= m_uPageStep) return 0;
        // Added in 64 bits so that the sum cannot wrap, then cut to the end: position 600, step
        // 270 and end 700 give 700.
        const uint64_t next = uint64_t{m_uPosition} + m_uPageStep;
        MoveTo(next < MaxPosition() ? static_cast<uint32_t>(next) : MaxPosition());
      }
      return 0;
    }
    case inputevent::DRAGSTART:
      Notify(MSG_SCROLL_HOLD, 0);
      // Without this the release of a hold that began beside the thumb would send no closing
      // notices.
      m_uDragging = 1;
      return 1;
    default: return 1;
  }
}

uint32_t scrollbar::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_CLICK) return 0;
  if (m_uNothingToScroll) return 1;
  if (a == 1) {
    // Compared before subtracting because the values are unsigned: position 30 with step 50 goes
    // to 0.
    const uint32_t back = m_uPosition > m_uLineStep ? m_uPosition - m_uLineStep : 0;
    MoveTo(back < MaxPosition() ? back : MaxPosition());
  } else if (a == 2) {
    const uint64_t next = uint64_t{m_uPosition} + m_uLineStep;
    MoveTo(next < MaxPosition() ? static_cast<uint32_t>(next) : MaxPosition());
  }
  return 1;
}

}  // namespace cmnctl
