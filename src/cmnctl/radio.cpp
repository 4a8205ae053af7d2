/*
 * Shows a row, column or scrolling grid of option buttons of which one is selected, and reports
 * clicks on them to its parent. The option buttons are children of m_anchor, which lies in
 * m_client, so scrolling moves only the anchor and the buttons keep their places. Setters that
 * change the geometry end in Layout, which either sizes the control around its options (fixed) or
 * fits the options into the control's size and adds two arrow buttons when there is no room
 * (scrollable). Button ids tell the clicks apart in OnMessage: 0 is back, 1 is forward and option
 * i has id i + 2.
 */
#include "cmnctl/radio.h"

#include <algorithm>

#include "base/widestr.h"
#include "cmnctl/genimg.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr const char* kFile = "cmnctl/radio";
constexpr uint32_t kFace = 0xFFB0B0B0;

// Rounds up, so 7 options at 3 a line make 3 lines; a divisor of 0 or less gives 0 instead of a
// division fault.
int32_t CeilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : 0; }

}  // namespace

radio::radio(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : control(parent, 1),
      m_pScreenman(sm),
      m_uOrientation(flags),
      m_uId(id),
      m_client(this, controlstack::FLAT, {0, 0, 0, 0}),
      m_anchor(&m_client),
      m_rClient{0, 0, 0, 0},
      m_uFirstLine(0),
      m_uLastLine(0),
      m_uLastOffset(0),
      m_uCountAlong(1),
      m_uCountAcross(1),
      m_back(sm, flags, this, 0),
      m_forward(sm, flags, this, 1),
      m_uMargin(1),
      m_uLocked(0),
      m_uScrollable(0),
      m_uWholeLines(0),
      m_uPaging(0),
      m_uAlignAnchor(0),
      m_uFixedSize(0),
      m_iFixedW(0),
      m_iFixedH(0),
      m_uDirection(0),
      m_uSelection(0),
      m_bArrowsShown(true) {
  // Creates the first button and runs a layout, so selection 0 names an existing button from the
  // start. The metrics of the screen manager are read here already.
  SetOptionCount(1);
}

radio::~radio() {
  // Runs before the members are destroyed, so m_anchor, the parent of these buttons, still exists
  // while they are deleted.
  for (menubtn* b : m_avpButtons) delete b;
}

int32_t radio::Gap() const { return m_pScreenman->GetMetrics().iGap; }
// The unit along logical x, which lies on physical y when rotated.
int32_t radio::Unit() const {
  const screenmetrics& m = m_pScreenman->GetMetrics();
  return (m_uOrientation & ORIENT_ROTATE) ? m.iUnitY : m.iUnitX;
}

void radio::LogicalSize(int32_t* w, int32_t* h) const {
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  *w = rotated ? m_rRect.h : m_rRect.w;
  *h = rotated ? m_rRect.w : m_rRect.h;
}

void radio::ResizeAligned(int32_t w, int32_t h) {
  rect r;
  orient::AlignInRect(&r, m_uOrientation, m_rRect, m_uAlignAnchor, w, h);
  // Calls the base version on purpose: this class's own SetRect would start another layout when
  // scrollable, and would only move the control when fixed.
  control::SetRect(r);
}

// l is in logical coordinates of c's parent. On a reversed axis the position is counted from the
// parent's far end, so the parent must have its final size before its children are placed.
void radio::Place(control* c, const rect& l) { orient::SetRectInParent(m_uOrientation, c, l.x, l.y, l.w, l.h, 0); }

// Gives the logical size. The fixed size is stored as physical width and height and is exchanged
// under rotation; the default is three units by one, so units of 100 and 80 give 300 x 80, or 240
// x 100 when rotated.
void radio::GetOptionSize(int32_t* ow, int32_t* oh) const {
  if (m_uFixedSize) {
    const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
    *ow = rotated ? m_iFixedH : m_iFixedW;
    *oh = rotated ? m_iFixedW : m_iFixedH;
    return;
  }
  const screenmetrics& m = m_pScreenman->GetMetrics();
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  *ow = 3 * (rotated ? m.iUnitY : m.iUnitX);
  *oh = rotated ? m.iUnitX : m.iUnitY;
}

uint32_t radio::StateOf(uint32_t index) const {
  // Selection is tested before the lock, so a locked group still shows which option is chosen.
  if (index == m_uSelection) return menubtn::STATE_SELECTED;
  return m_uLocked ? menubtn::STATE_DISABLED : menubtn::STATE_NORMAL;
}

void radio::ApplyStates() {
  for (uint32_t i = 0; i < m_avpButtons.size(); ++i) m_avpButtons[i]->SetState(StateOf(i));
}

// Showing only sets the flag; the arrows get a visible state from the ScrollTo that follows in the
// layout.
void radio::SetArrowsShown(bool shown) {
  m_bArrowsShown = shown;
  if (!shown) {
    m_back.SetState(menubtn::STATE_HIDDEN);
    m_forward.SetState(menubtn::STATE_HIDDEN);
  }
}

void radio::SetRect(const rect& r) {
  if (m_uScrollable) {
    control::SetRect(r);
    Layout();
    return;
  }
  // In fixed mode the options determine the size, so r only says where to align the control. This
  // goes through Move and starts no layout.
  orient::MoveInRect(m_uOrientation, this, r, m_uAlignAnchor);
}

void radio::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  rect all{0, 0, m_rRect.w, m_rRect.h};
  dc.SetFillColor(kFace);
  dc.FillRect(all);
}

void radio::SetOptionCount(uint32_t count) {
  if (!(count > 0)) assertion::Fail("uOpts>0", kFile, __LINE__);
  // Removes from the end, so the remaining options keep their index, id and text.
  while (m_avpButtons.size() > count) {
    delete m_avpButtons.back();
    m_avpButtons.pop_back();
  }
  while (m_avpButtons.size() < count) {
    const uint32_t index = static_cast<uint32_t>(m_avpButtons.size());
    menubtn* b = new menubtn(m_pScreenman, m_uOrientation, &m_anchor, index + 2);
    m_avpButtons.push_back(b);
  }
  // Must come before ApplyStates and Layout, which both use the selection. The parent gets no
  // message about this fallback to 0.
  if (m_uSelection >= count) m_uSelection = 0;
  ApplyStates();
  Layout();
}

void radio::SetOptionTextId(uint32_t index, textid id) {
  if (!(index < m_avpButtons.size())) assertion::Fail("uIdx<m_avpButtons.size()", kFile, __LINE__);
  m_avpButtons[index]->SetTextId(id);
}

void radio::SetOptionText(uint32_t index, const widestr& text) {
  if (!(index < m_avpButtons.size())) assertion::Fail("uIdx<m_avpButtons.size()", kFile, __LINE__);
  m_avpButtons[index]->SetText(text);
}

const widestr& radio::GetOptionText(uint32_t index) const {
  if (!(index < m_avpButtons.size())) assertion::Fail("uIdx<m_avpButtons.size()", kFile, __LINE__);
  return m_avpButtons[index]->GetText();
}

void radio::SetSelection(uint32_t index) {
  if (!(index < m_avpButtons.size())) assertion::Fail("uIdx<m_avpButtons.size()", kFile, __LINE__);
  const uint32_t old = m_uSelection;
  // Set before the states are worked out, so that StateOf gives the old button its unselected
  // state. The parent is not told here; only a click in OnMessage does that.
  m_uSelection = index;
  if (old < m_avpButtons.size()) m_avpButtons[old]->SetState(StateOf(old));
  m_avpButtons[index]->SetState(StateOf(index));
  EnsureVisible(index);
}

void radio::SetDirection(uint32_t direction) {
  if (direction == m_uDirection) return;
  m_uDirection = direction;
  Layout();
}

void radio::SetScrollable(uint8_t on) {
  if (on == m_uScrollable) return;
  m_uScrollable = on;
  Layout();
}

void radio::SetMargin(uint8_t on) {
  if (on == m_uMargin) return;
  m_uMargin = on;
  Layout();
}

void radio::SetPagingLayout(uint8_t on) {
  if (on == m_uPaging) return;
  m_uPaging = on;
  // Only the scrollable layout reads this setting; in fixed mode it is kept for a later switch.
  if (m_uScrollable) Layout();
}

void radio::SetWholeLines(uint8_t on) {
  if (on == m_uWholeLines) return;
  m_uWholeLines = on;
  if (m_uScrollable) Layout();
}

void radio::SetAlignAnchor(uint32_t anchor) {
  if (anchor == m_uAlignAnchor) return;
  m_uAlignAnchor = anchor;
  // In fixed mode the new anchor takes effect at the next resize or SetRect.
  if (m_uScrollable) Layout();
}

void radio::SetOptionSize(int32_t w, int32_t h) {
  // Equal numbers are no reason to stop unless the fixed size is in force; after ClearOptionSize
  // the same values must apply again.
  if (m_uFixedSize && m_iFixedW == w && m_iFixedH == h) return;
  m_uFixedSize = 1;
  m_iFixedW = w;
  m_iFixedH = h;
  Layout();
}

void radio::ClearOptionSize() {
  if (!m_uFixedSize) return;
  m_uFixedSize = 0;
  Layout();
}

// Changes states but no geometry. The lock stops clicks, while SetSelection called from code still
// works.
void radio::SetLocked(uint8_t on) {
  if (on == m_uLocked) return;
  m_uLocked = on;
  ApplyStates();
}

void radio::SetOrientation(uint32_t flags) {
  if (flags == m_uOrientation) return;
  m_uOrientation = flags;
  m_back.SetOrientation(flags);
  m_forward.SetOrientation(flags);
  // The buttons take the new flags before Layout, which places them under the same flags.
  for (menubtn* b : m_avpButtons) b->SetOrientation(flags);
  Layout();
}

void radio::Layout() {
  if (m_uScrollable)
    LayoutScrollable();
  else
    LayoutFixed();
}

void radio::LayoutFixed() {
  const int32_t g = Gap();
  int32_t ow, oh;
  GetOptionSize(&ow, &oh);
  const int32_t count = static_cast<int32_t>(m_avpButtons.size());
  m_uFirstLine = m_uLastLine = m_uLastOffset = 0;
  m_uCountAcross = 1;
  m_uCountAlong = static_cast<uint32_t>(count);
  SetArrowsShown(false);
  const bool column = m_uDirection == DIRECTION_COLUMNS;
  // There is one gap fewer than there are options: three options 300 wide with gap 10 need 3 x 310
  // - 10 = 920, or 940 with the margin.
  const int32_t cw = column ? ow : count * (ow + g) - g;
  const int32_t ch = column ? count * (oh + g) - g : oh;
  const int32_t edge = m_uMargin ? g : 0;
  ResizeAligned(cw + 2 * edge, ch + 2 * edge);
  // The order is control, client, anchor, buttons, because each is placed relative to the size of
  // the one before it.
  Place(&m_client, {edge, edge, cw, ch});
  m_rClient = m_client.GetRect();
  Place(&m_anchor, {0, 0, 1, 1});
  for (int32_t i = 0; i < count; ++i)
    Place(m_avpButtons[static_cast<size_t>(i)], column ? rect{0, i * (oh + g), ow, oh} : rect{i * (ow + g), 0, ow, oh});
  Invalidate();
}

void radio::LayoutScrollable() {
  const int32_t g = Gap(), u = Unit(), m = Margin();
  int32_t ow, oh;
  GetOptionSize(&ow, &oh);
  const int32_t count = static_cast<int32_t>(m_avpButtons.size());
  // R is the axis along which a column or row of options runs and Q the one across it. Normal mode
  // fills along R and scrolls along Q; paging fills along Q and scrolls along R.
  const bool rIsY = m_uDirection == DIRECTION_COLUMNS;
  const int32_t stepR = rIsY ? oh + g : ow + g;
  const int32_t stepQ = rIsY ? ow + g : oh + g;
  int32_t lw, lh;
  LogicalSize(&lw, &lh);
  // The number of arrow widths taken from R. Paging puts one arrow at each end; columns share one
  // strip below the options; rows stack both arrows in one strip if two rows fit in the height,
  // else the arrows stand side by side.
  const int32_t arrows = m_uPaging ? 2 : rIsY ? 1 : (lh - m + g >= 2 * (oh + g) ? 1 : 2);

  // 1. The minimum size.
  const int32_t minW = rIsY ? m + ow : m + ow + arrows * (g + u);
  // Room for one option and the arrows; a smaller control is enlarged around its align anchor.
  const int32_t minH = rIsY ? m + oh + arrows * (g + u) : m + oh;
  if (lw < minW) {
    ResizeAligned(minW, std::max(minH, lh));
  } else if (lh < minH) {
    ResizeAligned(lw, minH);
  }
  LogicalSize(&lw, &lh);

  // 2, 3. The client area and what fits in it. A logical rect from lengths
  // along Q and R.
  auto qr = [rIsY](int32_t q, int32_t r, int32_t ql, int32_t rl) {
    return rIsY ? rect{q, r, ql, rl} : rect{r, q, rl, ql};
  };
  const rect area{m / 2, m / 2, lw - m, lh - m};
  const int32_t clientR = rIsY ? area.h : area.w, clientQ = rIsY ? area.w : area.h;
  // The added gap makes up for the last option having none after it: 920 pixels with a step of 310
  // and gap 10 give 930 / 310 = 3. At least one is assumed.
  int32_t along = std::max((clientR + g) / stepR, 1);
  const int32_t across = std::max((clientQ + g) / stepQ, 1);
  auto align = [this, &area](int32_t w, int32_t h) {
    const int32_t col = static_cast<int32_t>(m_uAlignAnchor % 3), row = static_cast<int32_t>(m_uAlignAnchor / 3 % 3);
    const int32_t x = col == 0 ? 0 : col == 1 ? area.w / 2 - w / 2 : area.w - w;
    const int32_t y = row == 0 ? 0 : row == 1 ? area.h / 2 - h / 2 : area.h - h;
    return rect{area.x + x, area.y + y, w, h};
  };

  // 4. Everything fits: a grid, no arrows.
  if (CeilDiv(count, along) <= across) {
    // k is the number of lines needed and j spreads the options evenly over them: 5 options with
    // room for 4 along need k 2, and j 3 gives lines of 3 and 2 instead of 4 and 1.
    const int32_t k = CeilDiv(count, along), j = CeilDiv(count, k);
    m_uCountAlong = static_cast<uint32_t>(along);
    m_uCountAcross = static_cast<uint32_t>(across);
    m_uFirstLine = m_uLastLine = m_uLastOffset = 0;
    SetArrowsShown(false);
    const rect grid = qr(0, 0, k * stepQ - g, j * stepR - g);
    Place(&m_client, align(grid.w, grid.h));
    m_rClient = m_client.GetRect();
    Place(&m_anchor, {0, 0, 1, 1});
    for (int32_t i = 0; i < count; ++i) {
      // Paging counts across the lines first, so with k 2 option 3 stands at q 1, r 1.
      const int32_t q = m_uPaging ? i % k : i / j, r = m_uPaging ? i / k : i % j;
      Place(m_avpButtons[static_cast<size_t>(i)], qr(q * stepQ, r * stepR, rIsY ? ow : oh, rIsY ? oh : ow));
    }
    Invalidate();
    return;
  }

  // 5, 6. Arrows and the block they share with the option area.
  along = std::max((clientR + g - arrows * (g + u)) / stepR, 1);
  m_uCountAlong = static_cast<uint32_t>(along);
  m_uCountAcross = static_cast<uint32_t>(across);
  SetArrowsShown(true);
  int32_t bw, bh;
  if (!m_uPaging) {
    bw = rIsY ? across * stepQ - g : along * stepR - g + arrows * (g + u);
    bh = rIsY ? along * stepR - g + g + u : across * stepQ - g;
  } else if (rIsY) {
    bw = across * stepQ - g;
    // Without whole lines the block fills the area, so part of a further line can show at the end.
    bh = m_uWholeLines ? along * stepR - g + 2 * (g + u) : area.h;
  } else {
    bw = m_uWholeLines ? along * stepR - g + 2 * (g + u) : area.w;
    bh = across * stepQ - g;
  }
  const rect b = align(bw, bh);
  rect opt, back, fwd;
  if (!m_uPaging && rIsY) {
    // The forward arrow takes what is left, so an odd pixel is not lost: width 101 with gap 10
    // splits into 45, 10 and 46.
    const int32_t half = (b.w - g) / 2;
    opt = {b.x, b.y, b.w, b.h - (g + u)};
    back = {b.x, b.y + b.h - u, half, u};
    fwd = {b.x + half + g, b.y + b.h - u, b.w - half - g, u};
  } else if (!m_uPaging && arrows == 1) {
    const int32_t half = (b.h - g) / 2;
    opt = {b.x, b.y, b.w - (g + u), b.h};
    back = {b.x + b.w - u, b.y, u, half};
    fwd = {b.x + b.w - u, b.y + half + g, u, b.h - half - g};
  } else if (!m_uPaging) {
    opt = {b.x, b.y, b.w - 2 * (g + u), b.h};
    back = {b.x + b.w - 2 * u - g, b.y, u, b.h};
    fwd = {b.x + b.w - u, b.y, u, b.h};
  } else if (rIsY) {
    opt = {b.x, b.y + u + g, b.w, b.h - 2 * (u + g)};
    back = {b.x, b.y, b.w, u};
    fwd = {b.x, b.y + b.h - u, b.w, u};
  } else {
    opt = {b.x + u + g, b.y, b.w - 2 * (u + g), b.h};
    back = {b.x, b.y, u, b.h};
    fwd = {b.x + b.w - u, b.y, u, b.h};
  }
  Place(&m_client, opt);
  m_rClient = m_client.GetRect();
  Place(&m_back, back);
  Place(&m_forward, fwd);

  // 7. Arrow pictures: scrolling along logical x turns them a quarter.
  const bool alongX = m_uPaging ? !rIsY : rIsY;
  const uint32_t p = alongX ? (m_uOrientation ^ ORIENT_ROTATE) : m_uOrientation;
  const screenmetrics* record = &m_pScreenman->GetMetrics();
  m_back.SetIcon(&genimg::Get(0, p & 7, record));
  // The forward picture is the back picture with logical y reversed. Under ORIENT_ROTATE that axis
  // lies on physical x, hence bit 1 there and bit 2 otherwise: p 0 gives 0 and 2, p 4 gives 4 and
  // 5.
  m_forward.SetIcon(&genimg::Get(0, (p & ORIENT_ROTATE ? p ^ 1 : p ^ 2) & 7, record));

  // 8. The options in line order.
  for (int32_t i = 0; i < count; ++i) {
    int32_t q, r;
    if (m_uPaging) {
      q = i % across;
      r = i / across;
    } else {
      q = i / along;
      r = i % along;
    }
    Place(m_avpButtons[static_cast<size_t>(i)], qr(q * stepQ, r * stepR, rIsY ? ow : oh, rIsY ? oh : ow));
  }

  // 9, 10. The last line and the scroll position.
  const int32_t lines = m_uPaging ? CeilDiv(count, across) : CeilDiv(count, along);
  const int32_t visible = m_uPaging ? along : across;
  m_uLastLine = static_cast<uint32_t>(std::max(lines - visible, 0));
  m_uLastOffset = 0;
  if (m_uPaging) {
    const int32_t optR = rIsY ? opt.h : opt.w;
    m_uLastOffset = static_cast<uint32_t>(std::max(lines * stepR - g - optR, 0));
  }
  Place(&m_anchor, {0, 0, 1, 1});
  // Limits the former position to the new last line and sets the arrow states; the selection is
  // brought into view afterwards and may move it again.
  ScrollTo(m_uFirstLine);
  EnsureVisible(m_uSelection);
  Invalidate();
}

void radio::ScrollTo(uint32_t line) {
  // Callers may pass a line beyond the end; it stops at the last one.
  line = std::min(line, m_uLastLine);
  const int32_t g = Gap();
  int32_t ow, oh;
  GetOptionSize(&ow, &oh);
  const bool rIsY = m_uDirection == DIRECTION_COLUMNS;
  const int32_t stepR = rIsY ? oh + g : ow + g;
  const int32_t stepQ = rIsY ? ow + g : oh + g;
  int64_t d = int64_t{line} * (m_uPaging ? stepR : stepQ);
  if (m_uPaging && line == m_uLastLine && line) d = m_uLastOffset;
  const int32_t back = static_cast<int32_t>(-d);
  // Normal: across the lines (along Q); paging: along R.
  const bool scrollY = m_uPaging ? rIsY : !rIsY;
  orient::MoveInParent(m_uOrientation, &m_anchor, scrollY ? 0 : back, scrollY ? back : 0, 0);
  // In the grid layout the arrows are hidden, and setting a state here would make them appear
  // again.
  if (m_bArrowsShown) {
    m_back.SetState(line == 0 ? menubtn::STATE_DISABLED : menubtn::STATE_NORMAL);
    m_forward.SetState(line == m_uLastLine ? menubtn::STATE_DISABLED : menubtn::STATE_NORMAL);
  }
  m_uFirstLine = line;
}

void radio::ScrollToIfScrollable(uint32_t line) {
  if (m_uScrollable) ScrollTo(line);
}

void radio::EnsureVisible(uint32_t index) {
  if (!m_uScrollable) return;
  // Paging exchanges the roles of the two counts. The lower limit of 1 keeps the division valid.
  const uint32_t perLine = std::max(m_uPaging ? m_uCountAcross : m_uCountAlong, 1u);
  const uint32_t visible = std::max(m_uPaging ? m_uCountAlong : m_uCountAcross, 1u);
  const uint32_t line = index / perLine;
  if (line < m_uFirstLine)
    ScrollTo(line);
  else if (line >= m_uFirstLine + visible)
    ScrollTo(line + 1 - visible);
}

// Only grows, never shrinks, and does not lay the options out again.
void radio::EnsureMinSize(int32_t w, int32_t h) {
  int32_t lw, lh;
  LogicalSize(&lw, &lh);
  if (lw >= w && lh >= h) return;
  ResizeAligned(std::max(lw, w), std::max(lh, h));
}

void radio::FitToClient() {
  const int32_t edge = m_uMargin ? 2 * Gap() : 0;
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  // m_rClient is the physical rect kept from the last layout, so it is turned into a logical size
  // first.
  const int32_t w = (rotated ? m_rClient.h : m_rClient.w) + edge;
  const int32_t h = (rotated ? m_rClient.w : m_rClient.h) + edge;
  orient::point at;
  // Taking the anchor point before the resize keeps that pixel of the control where it is.
  orient::AnchorPoint(&at, m_uOrientation, m_rRect, m_uAlignAnchor);
  rect r;
  orient::RectAtPoint(&r, m_uOrientation, at, m_uAlignAnchor, w, h);
  control::SetRect(r);
}

void radio::GetPreferredRect(rect* out) const {
  int32_t lw, lh;
  LogicalSize(&lw, &lh);
  if (m_uScrollable) {
    const int32_t g = Gap(), m = Margin();
    int32_t ow, oh;
    GetOptionSize(&ow, &oh);
    const bool columns = m_uDirection == DIRECTION_COLUMNS;
    const int32_t across = columns ? lw : lh, optAcross = columns ? ow : oh, optAlong = columns ? oh : ow;
    // Keeps the present size across and works out the length that shows all options without
    // arrows. A width of 640 with margin 20, gap 10 and options 300 x 100 holds 630 / 310 = 2
    // columns, so 7 options need 4 lines and 4 x 110 - 10 + 20 = 450.
    const int32_t linesAcross = std::max((across - m + g) / (g + optAcross), 1);
    const int32_t lines = CeilDiv(static_cast<int32_t>(m_avpButtons.size()), linesAcross);
    const int32_t length = lines * (g + optAlong) - g + m;
    if (columns)
      lh = length;
    else
      lw = length;
  }
  orient::SizeRect(out, m_uOrientation, lw, lh);
}

uint32_t radio::OnMessage(control* source, int32_t code, uint32_t a, int32_t) {
  if (code == MSG_CLICK) {
    // A click sent by the radio itself carries m_uId, which must not be read as a button id.
    if (source == this) return 0;
    if (a >= 2) {
      // A click on a locked option is still consumed below, but changes nothing and is not
      // reported.
      if (!m_uLocked && a - 2 < m_avpButtons.size()) {
        // Selected before the parent is told, so its handler already finds the new selection.
        // Clicking the selected option again is reported too.
        SetSelection(a - 2);
        if (GetParent())
          control::SendMessage(GetParent(), MSGMODE_BUBBLE, this, MSG_CLICK, m_uId, static_cast<int32_t>(m_uSelection));
      }
      return 1;
    }
    if (a == 0) {
      // The line is unsigned, so 0 must be ruled out before subtracting; going forward needs no
      // such test because ScrollTo limits the line.
      if (m_uFirstLine != 0 && m_uScrollable) ScrollTo(m_uFirstLine - 1);
    } else if (m_uScrollable) {
      ScrollTo(m_uFirstLine + 1);
    }
    return 1;
  }
  if (code == MSG_TEXT_CHANGED) {
    // Passes on the option's index in place of the button id; text changes of the two arrows are
    // consumed without a report.
    if (a >= 2 && a - 2 < m_avpButtons.size() && GetParent())
      control::SendMessage(GetParent(), MSGMODE_BUBBLE, this, MSG_TEXT_CHANGED, m_uId, static_cast<int32_t>(a - 2));
    return 1;
  }
  return 0;
}

}  // namespace cmnctl
