/*
 * Turns a gesture that begins on an opaque part of the button's image into click and hold messages
 * for the parent chain. The press decides by a pixel test whether the button takes the gesture,
 * and by the hold mode which later steps it asks for in m_uWanted. Those steps then come back to
 * OnInput and leave through Notify.
 */
#include "controls/scalebtn.h"

#include "linux/linuxgfx.h"
#include "msgcodes.h"

scalebtn::scalebtn(control* parent, uint32_t holdMode, uint32_t id, uint8_t visual)
    : scaleimg(parent, visual), m_uId(id), m_uHoldMode(holdMode) {}

scalebtn::~scalebtn() = default;

bool scalebtn::HitsImage(const inputevent& ev) const {
  const gfxdc* image = GetImage();
  // A control without area has no pixel under the press.
  if (m_rRect.w <= 0 || m_rRect.h <= 0) return false;
  int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
  ScreenToLocal(this, &x, &y);
  const rect& view = image->GetView();
  // 64-bit products: a large image under a large control must not wrap.
  const int64_t ix = (static_cast<int64_t>(x) * view.w + m_rRect.w / 2) / m_rRect.w;
  // Scales the local point to image pixels, rounding to the nearest: on a control 50 high with a
  // view 100 high, y = 10 gives (1000 + 25) / 50 = 20.
  const int64_t iy = (static_cast<int64_t>(y) * view.h + m_rRect.h / 2) / m_rRect.h;
  // Rounding near the far edge can give view.w or view.h itself, so the range is tested before the
  // pixel is read.
  if (ix < 0 || iy < 0 || ix >= view.w || iy >= view.h) return false;
  const uint32_t pixel = image->GetPixel(view.x + static_cast<int32_t>(ix), view.y + static_cast<int32_t>(iy));
  return (pixel >> 24) >= PRESS_ALPHA;
}

void scalebtn::Notify(int32_t code, int32_t value) { SendMessage(this, MSGMODE_BUBBLE, this, code, m_uId, value); }

uint32_t scalebtn::OnInput(inputevent& ev) {
  if (!m_uVisible || !GetImage()) return 0;
  switch (ev.m_uType) {
    case inputevent::PRESS:
      if (!HitsImage(ev)) return 0;
      if (m_uHoldMode == HOLD_ONLY)
        ev.m_uWanted = inputevent::WANT_DRAG;
      else if (m_uHoldMode == HOLD_TAP || m_uHoldMode == HOLD_TAPHOLD)
        ev.m_uWanted = inputevent::WANT_TAP | inputevent::WANT_DRAG;
      else
        ev.m_uWanted = 0;
      return m_uVisible;
    case inputevent::DRAGMOVE: {
      int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
      // m_rRect is in the parent's coordinates, so the point is converted to those and not to the
      // button's own.
      ScreenToLocal(m_pParent, &x, &y);
      return rect::Contains(m_rRect, x, y) ? 1 : 0;
    }
    case inputevent::RELEASE:
      if ((ev.m_uWanted & inputevent::WANT_DRAG) && m_uHoldMode != HOLD_TAP) Notify(MSG_HOLD_END, 0);
      return m_uVisible;
    case inputevent::TAP:
      Notify(MSG_CLICK, 0);
      return 0;
    case inputevent::DRAGSTART:
      if (m_uHoldMode != HOLD_TAP) Notify(MSG_HOLD, 0);
      Notify(MSG_CLICK, 1);
      return m_uVisible;
    default:
      return m_uVisible;
  }
}
