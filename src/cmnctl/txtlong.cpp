/*
 * Breaks a caller-owned string into a table of line offsets and paints only the range of it that a
 * repaint needs. Setters that affect line breaking just set m_uRewrap; the table is rebuilt on the
 * next call that goes through EnsureBuilt, such as Draw or GetTextHeight. Draw asks GetDrawRange
 * which entries meet the area, then places the first of those lines and passes the characters up
 * to the stop in one call. Vertical positions come from font metrics counted in half pixels, which
 * is why halving recurs in the arithmetic.
 */
#include "cmnctl/txtlong.h"

#include <algorithm>
#include <cwchar>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "linux/linuxgfx.h"

namespace cmnctl {
namespace {

// The orientation whose anchor-0 corner and offsets place the first line:
// the mirrored forms start from the corner of the same axes unreversed, the
// text being end-aligned within the line instead.
uint32_t StartOrientation(uint32_t orientindex) {
  switch (orientindex & 7) {
    case 1: return 0;
    case 2: return 3;
    case 4: return 6;
    case 7: return 5;
    default: return orientindex & 7;
  }
}

}  // namespace

// m_pText starts at an empty string and is never null, so the table code can read it unchecked.
// m_uRewrap starts at 1 so that the first use builds the table.
txtlong::txtlong(screenman* sm, uint32_t orientindex, control* parent)
    : control(parent, 1),
      m_uOrientation(orientindex),
      m_pText(L""),
      m_pFont(sm->GetMetrics().aStyles[0].pFont),
      m_uTextColour(0xFF000000),
      m_uBackground(0xFFB0B0B0),
      m_uBackgroundOn(0),
      m_uWrap(1),
      m_iMarginY(0),
      m_iMarginX(0),
      m_uRewrap(1),
      m_iWrapExtent(0) {}

txtlong::~txtlong() = default;

void txtlong::SetText(const wchar_t* text) {
  // There is no comparison with the old pointer: the same buffer may hold new text, and the old
  // offsets must not be used on it.
  m_pText = text ? text : L"";
  m_uRewrap = 1;
  Invalidate();
}

void txtlong::SetTextDirection(uint32_t dir) {
  const uint32_t index = orient::FromTextDirection(dir);
  if (index == m_uOrientation) return;
  m_uOrientation = index;
  m_uRewrap = 1;
  Invalidate();
}

void txtlong::SetMarginY(int32_t pixels) {
  m_iMarginY = pixels;
  Invalidate();
}

void txtlong::SetMarginX(int32_t pixels) {
  if (pixels == m_iMarginX) return;
  m_iMarginX = pixels;
  m_uRewrap = 1;
  Invalidate();
}

void txtlong::SetFont(const bmpfont::fontdef* font) {
  if (font == m_pFont) return;
  m_pFont = font;
  m_uRewrap = 1;
  Invalidate();
}

void txtlong::SetTextColour(uint32_t argb) {
  m_uTextColour = argb;
  Invalidate();
}

void txtlong::SetBackground(uint32_t argb) {
  m_uBackground = argb;
  m_uBackgroundOn = 1;
  Invalidate();
}

void txtlong::ClearBackground() {
  m_uBackgroundOn = 0;
  Invalidate();
}

void txtlong::SetWrapMode(uint8_t wrap) {
  if (wrap == m_uWrap) return;
  m_uWrap = wrap;
  m_uRewrap = 1;
  Invalidate();
}

int32_t txtlong::Extent(const rect& r) const { return (m_uOrientation & ORIENT_ROTATE) ? r.h : r.w; }

void txtlong::SetRect(const rect& r) {
  // Compared with the extent of the last rebuild, so a plain move, or a change of height for
  // unrotated text, keeps the table.
  if (Extent(r) != m_iWrapExtent) {
    m_uRewrap = 1;
    Invalidate();
  }
  control::SetRect(r);
}

void txtlong::Rebuild() {
  const int32_t extent = Extent(GetRect());
  m_iWrapExtent = extent;
  // The wrap flag and the width have to agree with those Draw passes, because DrawTextN breaks the
  // drawn range into lines again.
  uint32_t flags = bmpfont::BMPFONT_INBOX;
  if (m_uWrap) flags |= bmpfont::BMPFONT_WRAP;
  if (orient::ReversesAlong(m_uOrientation)) flags |= bmpfont::BMPFONT_DRAW_R;

  m_auLineStarts.clear();
  m_auLineStarts.push_back(0);
  bmpfont::linestate s{};
  // Doubling the margin in 64 bits cannot overflow; an extent of 300 with margins of 10 leaves
  // 280.
  s.iWidth = static_cast<int32_t>(int64_t{extent} - 2 * int64_t{m_iMarginX});
  s.uFlags = flags;
  s.pFont = m_pFont;
  s.pText = m_pText;
  s.uLength = 0;
  while (bmpfont::NextLine(&s)) {
    m_auLineStarts.push_back(static_cast<uint32_t>(s.pNext - m_pText));
    s.pText = s.pNext;
  }
  // NextLine ends its last line at the end of the text already; this only
  // guards a table that would otherwise stop short of it.
  const uint32_t last = m_auLineStarts.back();
  if (m_pText[last] != 0) m_auLineStarts.push_back(last + static_cast<uint32_t>(wcslen(m_pText + last)));
  m_uRewrap = 0;
  Invalidate();
}

int32_t txtlong::GetTextHeight() {
  EnsureBuilt();
  const uint64_t n = m_auLineStarts.size();
  const int64_t margins = 2 * int64_t{m_iMarginY};
  if (n < 2) return static_cast<int32_t>(margins);
  const int64_t L = m_pFont->uLineHeight, G = m_pFont->iLineGap, X = m_pFont->aiMetric[2];
  // Counted in half pixels for n - 1 lines. With L 20, G 4, X 10 and n 4 this is 4 + 10 + 1 + 24 *
  // 2 = 63, halved to 31; margins of 5 make the height 41.
  const uint64_t units = static_cast<uint64_t>(G + X + 1 + (L + G) * static_cast<int64_t>(n - 2));
  return static_cast<int32_t>(margins + static_cast<int64_t>((units & 0xFFFFFFFFu) >> 1));
}

uint32_t txtlong::GetEntryCount() {
  EnsureBuilt();
  return static_cast<uint32_t>(m_auLineStarts.size());
}

uint32_t txtlong::GetEntry(uint32_t index) {
  EnsureBuilt();
  // An index past the table gives 0, the same as entry 0, so callers need GetEntryCount to tell
  // the two apart.
  return index < m_auLineStarts.size() ? m_auLineStarts[index] : 0;
}

int32_t txtlong::FirstLineTop() const {
  const int32_t A = m_pFont->aiMetric[0], X = m_pFont->aiMetric[2];
  // With margin 5, A 16 and X 10 this is 5 - 7 / 2 = 2; a small margin can make it negative, which
  // puts the line's top before the block's start.
  return m_iMarginY - ((A - X) + 1) / 2;
}

bool txtlong::GetDrawRange(const rect& area, uint32_t* firstEntry, uint32_t* endChar) {
  EnsureBuilt();
  const rect& own = GetRect();
  const rect b{0, 0, own.w, own.h};
  // At least 1, since it is a divisor below.
  const int64_t pitch = std::max<int64_t>(1, int64_t{m_pFont->uLineHeight} + m_pFont->iLineGap);
  const int64_t top = FirstLineTop();
  orient::point corner, start, end;
  orient::AnchorPoint(&corner, m_uOrientation, b, 0);
  orient::AnchorPoint(&start, m_uOrientation, area, 0);
  orient::AnchorPoint(&end, m_uOrientation, area, 6);
  const int64_t d1 = orient::DistanceY(start, m_uOrientation, corner);
  const int64_t d2 = orient::DistanceY(end, m_uOrientation, corner);
  const int64_t n = static_cast<int64_t>(m_auLineStarts.size());

  // An even first line keeps its offset a whole number of pixels.
  int64_t first = (d1 - top) * 2 / pitch;
  first &= ~int64_t{1};
  if (first < 0) first = 0;
  if (first >= n) return false;
  const int64_t last = (d2 - top) * 2 / pitch + 1;
  if (last < 0) return false;
  const uint32_t stop = last < n ? m_auLineStarts[static_cast<size_t>(last)] : m_auLineStarts.back();
  const uint32_t from = m_auLineStarts[static_cast<size_t>(first)];
  // Also catches first falling on the final entry, which is the end of the text and starts no
  // line.
  if (stop <= from) return false;
  *firstEntry = static_cast<uint32_t>(first);
  *endChar = stop;
  return true;
}

void txtlong::Draw(gfxdc& dc, const rect& screenRect, controlrenderer*) {
  EnsureBuilt();
  const rect& own = GetRect();
  rect b{0, 0, own.w, own.h};
  if (m_uBackgroundOn) {
    rect fill = b;
    dc.SetFillColor(m_uBackground);
    dc.FillRect(fill);
  }
  dc.SetPenColor(m_uTextColour);

  rect area;
  dc.GetClip().GetBounds(&area);
  // The lines laid out are those of the text's visible part (inside every
  // enclosing stack), whatever part is repainted: the block's width comes
  // from its widest line, so a strip repainted alone matches a full repaint.
  rect visible = screenRect;
  for (const control* p = GetParent(); p; p = p->GetParent()) {
    if (!dynamic_cast<const controlstack*>(p)) continue;
    rect r;
    p->GetScreenRect(&r);
    rect::Intersect(visible, r);
  }
  rect inside = area;
  if (rect::Intersect(inside, visible) && inside == area) area = visible;
  // GetDrawRange expects control coordinates, so the origin comes off whichever rectangle was
  // chosen.
  area.x -= dc.GetOriginX();
  area.y -= dc.GetOriginY();
  uint32_t first = 0, stop = 0;
  if (!GetDrawRange(area, &first, &stop)) return;

  const int64_t pitch = std::max<int64_t>(1, int64_t{m_pFont->uLineHeight} + m_pFont->iLineGap);
  // first is even, so the halving loses nothing: with pitch 25, entry 6 gives 75, where entry 7
  // would give 87.5.
  const int64_t offset = (static_cast<int64_t>(first) * pitch) >> 1;
  const uint32_t index = StartOrientation(m_uOrientation);
  orient::point p;
  orient::AnchorPoint(&p, index, b, 0);
  orient::OffsetPoint(&p, index, m_iMarginX, static_cast<int32_t>(FirstLineTop() + offset));
  const int32_t width = static_cast<int32_t>(int64_t{(index & ORIENT_ROTATE) ? own.h : own.w} - 2 * int64_t{m_iMarginX});
  uint32_t flags = orient::TextDirection(m_uOrientation) | bmpfont::BMPFONT_INBOX;
  if (orient::ReversesAlong(m_uOrientation)) flags |= bmpfont::BMPFONT_DRAW_R;
  if (m_uWrap) flags |= bmpfont::BMPFONT_WRAP;
  const uint32_t from = m_auLineStarts[first];
  rect box;
  // GetDrawRange returned stop > from, so the length is never 0, the value txtctl::DrawText passes
  // for its whole text.
  bmpfont::DrawTextN(&box, &dc, p.x, p.y, width, flags, m_pText + from, m_pFont, stop - from);
}

}  // namespace cmnctl
