/*
 * Lays out a scrollbar and its percent readout in one line and relays the bar's notices. SetRect
 * sizes both along the logical axis; OnMessage rewrites the readout before the notice bubbles on,
 * so the parent hears of a level already shown.
 */
#include "pages/lightingadj.h"

#include <algorithm>
#include <cwchar>

#include "base/widestr.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"

lightingadj::lightingadj(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : control(parent, 0),
      m_pManager(sm),
      m_uOrientation(flags),
      m_Bar(sm, flags, this, 1),
      m_Readout(sm, flags, this),
      m_uId(id) {
  // A range of 110 with a page of 10 leaves 100 as the last position.
  m_Bar.SetRange(110, 10, 0);
  m_Readout.SetFont(vFont61);
  m_Readout.SetAlignment(2, TEXTALIGN_MIDDLE);
}

void lightingadj::SetRect(const rect& r) {
  const uint32_t flags = m_uOrientation;
  const screenmetrics& m = m_pManager->GetMetrics();
  const bool rotated = (flags & ORIENT_ROTATE) != 0;
  const int32_t width = rotated ? r.h : r.w;
  const int32_t unit = rotated ? m.iUnitX : m.iUnitY;
  // A width of 700 gives a bar of 550, and 500 gives 425.
  const int32_t length = std::min(width - READOUT_LENGTH, MAX_BAR_LENGTH);
  rect own;
  orient::AlignInRect(&own, flags, r, 0, width, unit);
  control::SetRect(own);
  rect bar;
  orient::SizeRect(&bar, flags, length, unit);
  m_Bar.SetRect(bar);
  orient::MoveInParent(flags, &m_Bar, 0, 0, 0);
  orient::point p;
  // Read after the bar has moved, since the readout hangs on its final rect.
  orient::AnchorPoint(&p, flags, m_Bar.GetRect(), 2);
  orient::OffsetPoint(&p, flags, 0, 1);
  orient::SetRectAtPoint(flags, &m_Readout, p, READOUT_LENGTH, unit, 0);
}

void lightingadj::FormatReadout(uint32_t level, wchar_t out[5]) {
  // The five places hold three digits, the percent sign and the terminator: 42 gives a space and
  // "42%". Above 999 just the last three digits show.
  wcscpy(out, L"   %");
  out[0] = level < 100 ? L' ' : static_cast<wchar_t>(L'0' + level / 100 % 10);
  out[1] = level < 10 ? L' ' : static_cast<wchar_t>(L'0' + level / 10 % 10);
  out[2] = static_cast<wchar_t>(L'0' + level % 10);
}

uint32_t lightingadj::OnMessage(control*, int32_t code, uint32_t, int32_t b) {
  if (code < MSG_SCROLL || code > MSG_SCROLL_END) return 0;
  if (code == MSG_SCROLL || code == MSG_SCROLL_DRAG) {
    wchar_t text[5];
    FormatReadout(b > 0 ? static_cast<uint32_t>(b) : 0, text);
    m_Readout.SetText(widestr(text));
  }
  control::SendMessage(m_pParent, MSGMODE_BUBBLE, this, code, m_uId, b);
  return 1;
}
