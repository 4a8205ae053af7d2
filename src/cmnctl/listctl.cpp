/*
 * A scrolling grid of rows and columns that stores no cell contents: Draw asks the cell callback
 * for each cell it is about to paint. Sizes and positions are worked out in logical coordinates,
 * as if unrotated, and Physical turns them into pixels at the end. Relayout decides which
 * scrollbars are needed and sets their ranges; Draw, ScrollToRow and the tap handling then read
 * the scroll position back from the bars, which hold the only copy of it.
 */
#include "cmnctl/listctl.h"

#include <algorithm>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr uint32_t kGrid = 0xFF606060;
constexpr uint32_t kRow = 0xFFD4D4D4;
constexpr uint32_t kSelected = 0xFFFFFFC0;
constexpr uint32_t kHeader = 0xFFB0B0B0;

// Saturates, so that a far-off row stays far off: 5000000000 becomes 2147483647, where a plain
// cast would wrap to 705032704 and could land in view.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

}  // namespace

listctl::listctl(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : control(parent, 1),
      m_pScreenman(sm),
      m_uOrientation(flags),
      m_uId(id),
      m_vbar(sm, flags, this, 1),
      m_hbar(sm, flags, this, 2),
      m_pfnCell(nullptr),
      m_pContext(nullptr),
      m_uColumns(0),
      m_uRows(0),
      m_iSelection(-1),
      m_uRowHeight(0),
      m_uHeaderHeight(0),
      m_uHeader(0),
      m_uOverlay(0),
      m_uAlways(0),
      m_uStretchLast(1) {
  m_uRowHeight = m_uHeaderHeight = static_cast<uint32_t>(UnitH());
  Relayout();
}

int32_t listctl::Gap() const { return m_pScreenman->GetMetrics().iGap; }
// The metrics' units belong to the physical axes, so a rotated list takes its logical width from
// the Y unit and its logical height from the X unit.
int32_t listctl::UnitW() const {
  const screenmetrics& m = m_pScreenman->GetMetrics();
  return (m_uOrientation & ORIENT_ROTATE) ? m.iUnitY : m.iUnitX;
}
int32_t listctl::UnitH() const {
  const screenmetrics& m = m_pScreenman->GetMetrics();
  return (m_uOrientation & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY;
}

void listctl::LogicalSize(int32_t* w, int32_t* h) const {
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  *w = rotated ? m_rRect.h : m_rRect.w;
  *h = rotated ? m_rRect.w : m_rRect.h;
}

// Works in the control's own coordinates: the box starts at 0, 0, not at m_rRect's position. The x
// and y offsets run along the logical axes from anchor 0.
rect listctl::Physical(int32_t x, int32_t y, int32_t w, int32_t h) const {
  const rect box{0, 0, m_rRect.w, m_rRect.h};
  orient::point p;
  orient::AnchorPoint(&p, m_uOrientation, box, 0);
  orient::OffsetPoint(&p, m_uOrientation, x, y);
  rect out;
  orient::RectAtPoint(&out, m_uOrientation, p, 0, w, h);
  return out;
}

void listctl::Fill(gfxdc& dc, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (w <= 0 || h <= 0) return;
  rect r = Physical(x, y, w, h);
  dc.SetFillColor(colour);
  dc.FillRect(r);
}

void listctl::SetRect(const rect& r) {
  control::SetRect(r);
  Relayout();
}

void listctl::Relayout() {
  const int32_t g = Gap(), uw = UnitW(), uh = UnitH();
  int32_t lw, lh;
  LogicalSize(&lw, &lh);
  // Each column is counted with a gap after it, so the view is widened by one gap too; the last
  // column's trailing gap then never calls for a scrollbar by itself.
  int64_t W = int64_t{lw} + g, H = int64_t{lh} + g;
  int64_t C = 0;
  for (const column& c : m_aColumns) C += (c.iWidth < 0 ? uw : c.iWidth) + g;
  const int64_t R = int64_t{HeaderShown()} + int64_t{m_uRows} * Pitch();

  const int64_t reserve = m_uAlways && !m_uOverlay ? uw + g : 0;
  // Each bar takes room from the other, so the horizontal need is tested twice. With gap 1, units
  // 20, a 200 by 100 list, C = 200 and R = 105, the first test passes (201 against 200), the rows
  // overflow (105 against 101), and the vertical bar's 21 then makes the columns overflow as well.
  bool hNeed = W < reserve + C;
  const bool vNeed = R + (hNeed ? g + uh : 0) > H || m_uAlways;
  // No third test is needed: this can turn hNeed on only when vNeed is already true.
  hNeed = hNeed || W < C + (vNeed && !m_uOverlay ? g + uw : 0);
  if (hNeed) H = std::max<int64_t>(H - (g + uh), 0);
  if (vNeed && !m_uOverlay) W = std::max<int64_t>(W - (g + uw), 0);

  auto u32 = [](int64_t v) { return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(v, 0), UINT32_MAX)); };
  m_hbar.SetRange(u32(C), u32(W), 0);
  m_hbar.SetLineStep(static_cast<uint32_t>(uh));
  m_vbar.SetRange(u32(R), u32(H), 0);
  m_vbar.SetLineStep(static_cast<uint32_t>(uw));

  const rect box{0, 0, m_rRect.w, m_rRect.h};
  orient::point a, b;
  if (hNeed) {
    orient::AnchorPoint(&a, m_uOrientation, box, 6);
    orient::AnchorPoint(&b, m_uOrientation, box, 8);
    // Ends the horizontal bar short of the vertical one; an overlaid bar costs just the gap.
    const int32_t shorter = !vNeed ? 0 : m_uOverlay ? g : uw;
    orient::OffsetPoint(&b, m_uOrientation, -shorter, 0);
    m_hbar.PlaceAlong(a, b, 1);
  }
  m_hbar.SetVisible(hNeed ? 1 : 0);
  if (vNeed) {
    orient::AnchorPoint(&a, m_uOrientation, box, 2);
    orient::AnchorPoint(&b, m_uOrientation, box, 8);
    if (m_uOverlay) {
      orient::OffsetPoint(&a, m_uOrientation, 1, 0);
      orient::OffsetPoint(&b, m_uOrientation, 1, 0);
      m_vbar.PlaceAlong(a, b, 0);
    } else {
      if (hNeed) orient::OffsetPoint(&b, m_uOrientation, 0, -uh);
      m_vbar.PlaceAlong(a, b, 1);
    }
  }
  m_vbar.SetVisible(vNeed ? 1 : 0);
  // Comes after the ranges and visibility are set, because ScrollToRow reads both bars. Any
  // relayout therefore brings the selected row back into view, even if the user had scrolled away
  // from it.
  if (m_iSelection >= 0 && static_cast<uint32_t>(m_iSelection) < m_uRows)
    ScrollToRow(static_cast<uint32_t>(m_iSelection));
  Invalidate();
}

void listctl::SetCellCallback(cellcallback fn, void* context) {
  m_pfnCell = fn;
  m_pContext = context;
  Invalidate();
}

void listctl::SetColumnCount(uint32_t count) {
  if (count == m_uColumns) return;
  // New columns get width -1, which stands for UnitW, and the first style's font. The scroll
  // ranges follow at the next Relayout, such as the one in SetColumn.
  m_aColumns.resize(count, column{-1, m_pScreenman->GetMetrics().aStyles[0].pFont});
  m_uColumns = count;
}

void listctl::SetColumn(uint32_t col, int32_t width, const bmpfont::fontdef* font) {
  if (col >= m_uColumns) return;
  m_aColumns[col] = {width, font ? font : m_pScreenman->GetMetrics().aStyles[0].pFont};
  Relayout();
}

void listctl::SetRowCount(uint32_t count) {
  if (count == m_uRows) return;
  m_uRows = count;
  // A selection past the new end is dropped, not moved to the last row, and no message is sent.
  if (m_iSelection >= 0 && static_cast<uint32_t>(m_iSelection) >= count) m_iSelection = -1;
  Relayout();
}

void listctl::SetRowHeight(int32_t rowHeight, int32_t headerHeight) {
  // A row height below 1 means UnitH and a negative header height means the row height, so (30,
  // -1) gives 30 and 30. A header height of 0 is kept as 0.
  const uint32_t rh = static_cast<uint32_t>(rowHeight < 1 ? UnitH() : rowHeight);
  const uint32_t hh = headerHeight < 0 ? rh : static_cast<uint32_t>(headerHeight);
  if (rh == m_uRowHeight && hh == m_uHeaderHeight) return;
  m_uRowHeight = rh;
  m_uHeaderHeight = hh;
  Relayout();
}

void listctl::SetHeader(uint8_t on) {
  if (on == m_uHeader) return;
  m_uHeader = on;
  Relayout();
}

void listctl::SetScrollbarOverlay(uint8_t on) {
  if (on == m_uOverlay) return;
  m_uOverlay = on;
  Relayout();
}

void listctl::SetScrollbarAlways(uint8_t on) {
  if (on == m_uAlways) return;
  m_uAlways = on;
  Relayout();
}

// Row and header heights stay as they were even when the units swap, while columns of negative
// width follow the new UnitW through Relayout.
void listctl::SetOrientation(uint32_t flags) {
  if (flags == m_uOrientation) return;
  m_uOrientation = flags;
  m_vbar.SetOrientation(flags);
  m_hbar.SetOrientation(flags);
  Relayout();
}

void listctl::SetStretchLast(uint8_t on) {
  if (on == m_uStretchLast) return;
  m_uStretchLast = on;
  // A redraw is enough: stretching is applied only in Draw, and the scroll ranges use the set
  // widths.
  Invalidate();
}

// Any row out of range clears the selection. Unlike a tap, this sends no MSG_CLICK.
void listctl::SetSelection(int32_t row) {
  if (row < 0 || static_cast<uint32_t>(row) >= m_uRows) {
    m_iSelection = -1;
  } else {
    m_iSelection = row;
    ScrollToRow(static_cast<uint32_t>(row));
  }
  Invalidate();
}

void listctl::ShowRow(int32_t row) {
  if (row < 0 || static_cast<uint32_t>(row) >= m_uRows) return;
  ScrollToRow(static_cast<uint32_t>(row));
}

// Scrolls no further than needed: a row above the view goes to its top, just under the header, and
// one below it to the bottom edge.
void listctl::ScrollToRow(uint32_t row) {
  const int64_t top = int64_t{row} * Pitch();
  const int64_t v = m_vbar.GetPosition();
  if (top < v) {
    m_vbar.SetPosition(static_cast<uint32_t>(top));
    return;
  }
  int32_t lw, lh;
  LogicalSize(&lw, &lh);
  const int64_t visible =
      int64_t{lh} - (m_hbar.IsVisible() ? UnitH() + Gap() : 0) - HeaderShown();
  // With a logical height of 100, a header of 21, no horizontal bar, pitch 21 and row height 20,
  // row 5 has top 105 and visible is 79, so the position becomes 105 + 20 - 79 = 46 and the row
  // ends exactly at 100.
  const int64_t want = std::max<int64_t>(top + m_uRowHeight - visible, 0);
  if (want > v) m_vbar.SetPosition(static_cast<uint32_t>(std::min<int64_t>(want, UINT32_MAX)));
}

void listctl::Draw(gfxdc& dc, const rect& screenRect, controlrenderer*) {
  const int32_t g = Gap(), uw = UnitW(), uh = UnitH();
  int32_t lw, lh;
  LogicalSize(&lw, &lh);
  const bool hShown = m_hbar.IsVisible() != 0, vShown = m_vbar.IsVisible() != 0;
  const int32_t aw = std::max(lw - (vShown ? (m_uOverlay ? g : uw + g) : 0), 0);
  const int32_t ah = std::max(lh - (hShown ? uh + g : 0), 0);

  if (vShown) Fill(dc, kGrid, aw, 0, g, ah);
  if (hShown) Fill(dc, kGrid, 0, ah, aw, g);
  if (vShown && hShown) Fill(dc, kGrid, aw, ah, g + uw, g + uh);

  const rgn outer(dc.GetClip());
  // Fills use local coordinates but the clip region uses screen ones, hence the shift by
  // screenRect. Each call starts again from the outer clip; narrowing the previous one would leave
  // nothing after the first cell.
  auto clipTo = [&](const rect& local) {
    rgn c(outer);
    c.IntersectRect({local.x + screenRect.x, local.y + screenRect.y, local.w, local.h});
    dc.SetClipRgn(c);
  };
  const rect area = Physical(0, 0, aw, ah);
  clipTo(area);

  const int64_t v = m_vbar.GetPosition(), x0 = m_hbar.GetPosition();
  const int64_t hh = HeaderShown(), pitch = Pitch(), rh = m_uRowHeight;
  int64_t first = 0, last = -1;
  if (m_uRows > 0) {
    // With header and pitch 21, position 46 and ah 100, first is 25 / 21 = 1 and last is 125 / 21
    // + 1 = 6. The extra row covers one cut off at the bottom edge; clipping hides it when it lies
    // outside.
    first = v < hh ? 0 : (v - hh) / pitch;
    last = std::min<int64_t>((v + ah - hh) / pitch + 1, int64_t{m_uRows} - 1);
  }
  const int64_t originY = hh - v;
  for (int64_t row = first; row <= last; ++row) {
    const int64_t y = originY + row * pitch;
    Fill(dc, row == m_iSelection ? kSelected : kRow, 0, Clamp32(y), aw, Clamp32(rh));
    Fill(dc, kGrid, 0, Clamp32(y + rh), aw, g);
  }
  const int64_t end = originY + int64_t{m_uRows} * pitch;
  if (end < ah) Fill(dc, kGrid, 0, Clamp32(std::max<int64_t>(end, 0)), aw, Clamp32(ah - std::max<int64_t>(end, 0)));
  // Painted after the rows so that it covers those scrolled up beneath it.
  if (hh > 0) Fill(dc, kHeader, 0, 0, aw, Clamp32(hh));

  // Cells are drawn after the header, so they are cut to the area below it; otherwise a
  // half-scrolled row would write over the header.
  const rect body = Physical(0, Clamp32(hh), aw, Clamp32(std::max<int64_t>(ah - hh, 0)));
  int64_t x = 0;
  for (uint32_t col = 0; col < m_uColumns; ++col) {
    int64_t w = m_aColumns[col].iWidth < 0 ? uw : m_aColumns[col].iWidth;
    if (col + 1 == m_uColumns && m_uStretchLast) w = std::max<int64_t>(w, aw - x);
    // Columns out of view are skipped, but x still advances past them to keep the later ones in
    // place.
    if (x + w > x0 && x < x0 + aw) {
      const int32_t cx = Clamp32(x - x0), cw = Clamp32(w);
      if (hh > 0) {
        rect cell = Physical(cx, 0, cw, Clamp32(hh));
        rect::Intersect(cell, area);
        clipTo(cell);
        Fill(dc, kGrid, cx, 0, cw, Clamp32(hh));
        dc.SetPenColor(0xFFFFFFFF);
        DrawCell(dc, screenRect, -1, col, cx, 0, cw, Clamp32(hh));
      }
      for (int64_t row = first; row <= last; ++row) {
        const int32_t cy = Clamp32(originY + row * pitch);
        rect cell = Physical(cx, cy, cw, Clamp32(rh));
        rect::Intersect(cell, body);
        // Leaves out cells that are wholly hidden, so the callback isn't asked for them.
        if (cell.w <= 0 || cell.h <= 0) continue;
        clipTo(cell);
        dc.SetPenColor(0xFF000000);
        DrawCell(dc, screenRect, static_cast<int32_t>(row), col, cx, cy, cw, Clamp32(rh));
      }
    }
    x += w + g;
  }
  // Gives the caller back the clip it came with, in place of the last cell's.
  dc.SetClipRgn(outer);
}

void listctl::DrawCell(gfxdc& dc, const rect&, int32_t row, uint32_t col, int32_t x, int32_t y, int32_t w,
                       int32_t h) const {
  // Starts as KIND_NONE, so a callback that leaves the cell alone draws nothing. The header asks
  // with row -1, which the callback must expect.
  listcell cell{listcell::KIND_NONE, 0, nullptr, nullptr};
  if (!m_pfnCell) return;
  m_pfnCell(m_pContext, row, col, &cell);
  if (cell.uAlign > 2) cell.uAlign = 0;
  const int32_t g = Gap();
  // The gap is taken from the side the content rests on: with gap 2 and width 50, alignments 0 and
  // 2 both leave 48, and only 0 moves x. Centred content keeps the full width.
  if (cell.uAlign == 0) {
    x += g;
    w -= g;
  } else if (cell.uAlign == 2) {
    w -= g;
  }
  if (w <= 0 || h <= 0) return;
  const rect r = Physical(x, y, w, h);
  if (cell.uKind == listcell::KIND_IMAGE && cell.pImage) {
    orient::point p;
    orient::AnchorPoint(&p, m_uOrientation, r, 3 + cell.uAlign);
    rect size{0, 0, cell.pImage->GetWidth(), cell.pImage->GetHeight()};
    rect dst;
    orient::RectAtPointSized(&dst, m_uOrientation, p, 3 + cell.uAlign, size);
    dc.DrawImage(cell.pImage, size, dst.x, dst.y);
  } else if (cell.uKind == listcell::KIND_TEXT && cell.pText) {
    const uint32_t flags = orient::TextCode(m_uOrientation, cell.uAlign, 0) | 0x180;
    const bmpfont::fontdef* font = m_aColumns[col].pFont;
    rect box;
    // This first call has no dc and serves to measure the text; the second draws it centred. In a
    // height of 20, text 14 high starts 3 down, while text 26 high starts at 0 and loses its end,
    // not its beginning.
    bmpfont::DrawTextN(&box, nullptr, 0, 0, w, flags, cell.pText, font, 0);
    // The box is in physical pixels, so for rotated text its width is the logical height.
    const int32_t th = (m_uOrientation & ORIENT_ROTATE) ? box.w : box.h;
    orient::point p;
    orient::AnchorPoint(&p, m_uOrientation, r, 0);
    orient::OffsetPoint(&p, m_uOrientation, 0, std::max((h - th) / 2, 0));
    bmpfont::DrawTextN(&box, &dc, p.x, p.y, w, flags, cell.pText, font, 0);
  }
}

uint32_t listctl::OnInput(inputevent& ev) {
  switch (ev.m_uType) {
    case inputevent::PRESS:
      ev.m_uWanted |= inputevent::WANT_TAP;
      return 1;
    case inputevent::TAP: {
      orient::point p{static_cast<int32_t>(ev.m_fX), static_cast<int32_t>(ev.m_fY)};
      // Converted to the parent's coordinates, since m_rRect, which the anchor comes from, is in
      // those too.
      control::ScreenToLocal(GetParent(), &p.x, &p.y);
      orient::point top;
      orient::AnchorPoint(&top, m_uOrientation, m_rRect, 0);
      const int64_t y = int64_t{orient::DistanceY(p, m_uOrientation, top)} - HeaderShown();
      if (y < 0) return 0;
      // Inverts Draw's placement: with header and pitch 21 and position 46, a tap 85 down gives y
      // = 64 and row 110 / 21 = 5. The gap under a row counts as part of it.
      const int64_t row = (y + m_vbar.GetPosition()) / Pitch();
      if (row >= m_uRows) return 0;
      m_iSelection = static_cast<int32_t>(row);
      ScrollToRow(static_cast<uint32_t>(row));
      Invalidate();
      // Sent last, so the receiver finds the selection and scroll position already updated. A tap
      // on the row already selected sends it again.
      control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId, m_iSelection);
      return 0;
    }
    case inputevent::DRAGMOVE:
    case inputevent::RELEASE:
    case inputevent::DRAGSTART: return 0;
    default: return 1;
  }
}

uint32_t listctl::OnMessage(control* source, int32_t code, uint32_t, int32_t) {
  // Draw reads the positions from the bars, so a redraw is all that scrolling needs. Scroll
  // messages from other controls are not taken.
  if ((code == MSG_SCROLL || code == MSG_SCROLL_DRAG) && (source == &m_vbar || source == &m_hbar)) {
    Invalidate();
    return 1;
  }
  return 0;
}

}  // namespace cmnctl
