/*
 * Lays out and paints a button whose height comes from its text, and turns taps into callback
 * calls. OnMessage measures changed text and passes the result through SetRect, which derives the
 * arrow height from the width and places the dependant. Draw reuses those stored heights, so it
 * relies on the layout being current.
 */
#include "controls/arrowbtn.h"

#include "linux/assertion.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace {

constexpr const char* kFile = "controls/arrowbtn";
// Top to bottom, centred across.
constexpr uint32_t kTextCode = 36;
constexpr int32_t kTextPadding = 10;

struct colours {
  uint32_t uBody;
  uint32_t uEdge;
  uint32_t uText;
};

constexpr colours kColours[3] = {
    {0xFFD4D4D4, 0x80D4D4D4, 0xFF000000},
    {0xFFFFFFC0, 0x80FFFFC0, 0xFF000000},
    {0xFFD4D4D4, 0x80D4D4D4, 0xFF808080},
};

}  // namespace

arrowbtn::arrowbtn(control* parent, uint32_t id, callback fn)
    : txtctl(parent, vFontDefault),
      m_pCallback(fn ? fn : DefaultNotify),
      m_uState(STATE_NORMAL),
      m_uId(id),
      m_iArrowHeight(25),
      m_iTextHeight(0),
      m_pDependant(nullptr) {
  control::SetRect(rect{0, 0, 49, 35});
}

arrowbtn::~arrowbtn() = default;

void arrowbtn::SetRect(const rect& r) {
  m_iArrowHeight = (r.w + 1) / 2;
  control::SetRect(rect{r.x, r.y, r.w, m_iTextHeight + kTextPadding + m_iArrowHeight});
  if (m_pDependant) m_pDependant->Move(m_rRect.x, m_rRect.y + m_rRect.h + 1);
}

void arrowbtn::Move(int32_t x, int32_t y) {
  control::Move(x, y);
  if (m_pDependant) m_pDependant->Move(x, y + m_iArrowHeight + m_iTextHeight + kTextPadding + 1);
}

void arrowbtn::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  if (m_uState >= STATE_HIDDEN) return;
  const colours& c = kColours[m_uState];
  const int32_t w = m_rRect.w, a = m_iArrowHeight;
  dc.SetPenColor(c.uBody);
  // Each row reaches one pixel further out on both sides: at width 49, row 1 covers only x = 24
  // and row 24 covers 1 to 47, with the edge lines just outside.
  for (int32_t i = 1; i < a; ++i) dc.DrawLine(a - i, i, w - 1 - (a - i), i);
  dc.SetPenColor(c.uEdge);
  dc.DrawLine(0, a - 1, a - 1, 0);
  // At odd widths the first edge already holds the single tip pixel, so this one starts at row 1;
  // at even widths it starts at row 0.
  dc.DrawLine(a, w % 2, w - 1, a - 1);
  dc.SetFillColor(c.uBody);
  rect body{0, a, w, m_rRect.h - a};
  dc.FillRect(body);
  dc.SetPenColor(c.uText);
  rect box;
  DrawText(&box, &dc, rect{0, a, w, m_rRect.h - a}, DRAW_LINES, kTextCode);
}

uint32_t arrowbtn::OnInput(inputevent& ev) {
  if (m_uState == STATE_HIDDEN) return 0;
  switch (ev.m_uType) {
    case inputevent::PRESS: ev.m_uWanted |= inputevent::WANT_TAP; return 1;
    case inputevent::TAP: m_pCallback(this, MSG_CLICK, m_uId); return 0;
    default: return 1;
  }
}

uint32_t arrowbtn::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code != MSG_TEXT_CHANGED) return txtctl::OnMessage(source, code, a, b);
  rect box;
  DrawText(&box, nullptr, rect{0, m_iArrowHeight, m_rRect.w, m_rRect.h - m_iArrowHeight}, DRAW_LINES, kTextCode);
  m_iTextHeight = box.h;
  const rect own = m_rRect;
  // The old height passed here is ignored: a measured 40 at width 49 gives 40 + 10 + 25 = 75.
  SetRect(own);
  Invalidate();
  return 1;
}

void arrowbtn::SetState(uint32_t state) {
  if (state == m_uState) return;
  Invalidate();
  m_uState = state;
}

void arrowbtn::SetDependant(control* dependant) {
  // Move forwards to the dependant, so a button hung on itself would recurse without end.
  if (dependant == this) assertion::Fail("pDependant!=this", kFile, __LINE__);
  m_pDependant = dependant;
}

void arrowbtn::DefaultNotify(control* c, int32_t code, uint32_t a) {
  control::SendMessage(c, MSGMODE_BUBBLE, c, code, a, 0);
}
