/*
 * Draws and measures a text control's string inside a padded, optionally filled rectangle. The
 * setters store a value and invalidate when it differs. Code and Mode turn the stored fields into
 * arguments for DrawText, which Draw calls with a device to paint and GetTextRect calls with null
 * to measure. Both take the paddings off the label's own size before that call.
 */
#include "cmnctl/txtlabel.h"

#include <algorithm>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr const char* kFile = "cmnctl/txtlabel";

}  // namespace

txtlabel::txtlabel(screenman* sm, uint32_t orientindex, control* parent)
    : txtctl(parent, sm->GetMetrics().aStyles[0].pFont),
      m_uOrientation(orientindex),
      m_uAlong(0),
      m_uCross(TEXTALIGN_MIDDLE),
      m_uTextColour(0xFF000000),
      m_uBackground(0),
      m_uBackgroundOn(0),
      m_uWrap(1),
      m_iPaddingY(0),
      m_iPaddingX(0) {}

txtlabel::~txtlabel() = default;

void txtlabel::SetOrientation(uint32_t orientindex) { Change(&m_uOrientation, orientindex); }

void txtlabel::SetTextDirection(uint32_t dir) { Change(&m_uOrientation, orient::FromTextDirection(dir)); }

void txtlabel::SetAlign(uint32_t along) { Change(&m_uAlong, along); }

// Masked before the comparison, so bits outside the mask cause no repaint.
void txtlabel::SetVAlign(uint32_t cross) { Change(&m_uCross, cross & TEXTALIGN_CROSS_MASK); }

void txtlabel::SetAlignment(uint32_t along, uint32_t cross) {
  cross &= TEXTALIGN_CROSS_MASK;
  if (along == m_uAlong && cross == m_uCross) return;
  m_uAlong = along;
  m_uCross = cross;
  Invalidate();
}

void txtlabel::SetTextColour(uint32_t argb) { Change(&m_uTextColour, argb); }

void txtlabel::SetBackground(uint32_t argb) {
  // ClearBackground leaves m_uBackground in place, so the same colour must still get through here
  // to switch the fill on again.
  if (m_uBackgroundOn && m_uBackground == argb) return;
  m_uBackground = argb;
  m_uBackgroundOn = 1;
  Invalidate();
}

// The braces give the constant the field's type; a plain 0 would make Change deduce two types for
// T and fail to compile.
void txtlabel::ClearBackground() { Change(&m_uBackgroundOn, uint8_t{0}); }

void txtlabel::SetWrapMode(uint8_t wrap) { Change(&m_uWrap, wrap); }

void txtlabel::SetPaddingY(int32_t pixels) { Change(&m_iPaddingY, pixels); }

void txtlabel::SetPaddingX(int32_t pixels) { Change(&m_iPaddingX, pixels); }

uint32_t txtlabel::Code() const { return orient::TextCode(m_uOrientation, m_uAlong, m_uCross); }

rect* txtlabel::GetTextRect(rect* out) const {
  const rect& own = GetRect();
  rect t{0, 0, own.w, own.h};
  orient::InflateX(&t, m_uOrientation, t, 1, -2 * m_iPaddingX);
  orient::InflateY(&t, m_uOrientation, t, 1, -2 * m_iPaddingY);
  // Paddings wider than the label would leave a negative size: 8 pixels less 2 * 5 gives -2, held
  // at 0.
  t.w = std::max(t.w, 0);
  t.h = std::max(t.h, 0);
  rect box;
  DrawText(&box, nullptr, t, Mode(), Code());

  // The font's own room above and below its glyphs counts toward the padding.
  const bmpfont::fontdef* font = GetFont();
  // With L 20, A 16 and X 8, the glyph alignments give top 4 and bottom 2, while middle gives
  // max(4, 8) / 2 = 4 for both. A padding of 6 then adds 2 above in either case, and 4 or 2 below.
  const int32_t L = font->uLineHeight, A = font->aiMetric[0], X = font->aiMetric[2];
  int32_t top = 0, bottom = 0;
  switch (m_uCross) {
    case TEXTALIGN_TOP: case TEXTALIGN_BOTTOM: break;
    case TEXTALIGN_GLYPHTOP: case TEXTALIGN_GLYPHBOTTOM:
      top = (A - X) / 2;
      bottom = (L - A) / 2;
      break;
    case TEXTALIGN_MIDDLE: top = bottom = std::max(L - A, A - X) / 2; break;
    default: assertion::Fail("0", kFile, __LINE__);
  }
  orient::InflateX(&box, m_uOrientation, box, 1, 2 * m_iPaddingX);
  orient::InflateY(&box, m_uOrientation, box, 0, std::max(0, m_iPaddingY - top));
  orient::InflateY(&box, m_uOrientation, box, 2, std::max(0, m_iPaddingY - bottom));
  *out = {0, 0, box.w, box.h};
  return out;
}

void txtlabel::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const rect& own = GetRect();
  rect b{0, 0, own.w, own.h};
  if (m_uBackgroundOn) {
    rect fill = b;
    dc.SetFillColor(m_uBackground);
    dc.FillRect(fill);
  }
  dc.SetPenColor(m_uTextColour);
  rect t;
  orient::InflateY(&t, m_uOrientation, b, 1, -2 * m_iPaddingY);
  orient::InflateX(&t, m_uOrientation, t, 1, -2 * m_iPaddingX);
  rect box;
  DrawText(&box, &dc, t, Mode(), Code());
}

uint32_t txtlabel::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  // A reload goes to the base, whose Compose sends MSG_TEXT_CHANGED back to this label when the
  // text differs, and that ends in the Invalidate below.
  if (code != MSG_TEXT_CHANGED) return txtctl::OnMessage(source, code, a, b);
  Invalidate();
  return 1;
}

}  // namespace cmnctl
