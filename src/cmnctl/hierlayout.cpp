/*
 * Stacks headed rows down a scroller in one recursive pass. Relayout starts at the origin;
 * LayoutLevel walks a run of rows of equal level and calls itself for the deeper rows after each.
 * Index and cursor are passed by pointer, so the caller carries on where the deeper run stopped.
 */
#include "cmnctl/hierlayout.h"

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "linux/assertion.h"

namespace cmnctl {
namespace {
constexpr const char* kFile = "cmnctl/hierlayout";
}

hierlayout::hierlayout(screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r, rowcallback fn,
                       void* context, const hierlayoutrow* rows, uint32_t rowCount, const hierlayoutlevel* levels,
                       uint32_t levelCount)
    : scroller(sm, flags, parent, id, r, controlstack::FLAT),
      m_ppLabels(nullptr),
      m_pfnRow(fn),
      m_pContext(context),
      m_pRows(rows),
      m_uRowCount(rowCount),
      m_pLevels(levels),
      m_uLevelCount(levelCount) {
  if (!m_pLevels) {
    m_pLevels = sm->GetMetrics().pLevels;
    m_uLevelCount = sm->GetMetrics().uLevelCount;
  }
  // LevelStyle falls back to index m_uLevelCount - 1, which would wrap for a count of 0.
  if (!(m_uLevelCount)) assertion::Fail("m_uLevelCount", kFile, __LINE__);
  m_ppLabels = new txtlabel*[m_uRowCount ? m_uRowCount : 1];
  for (uint32_t i = 0; i < m_uRowCount; ++i) {
    const hierlayoutlevel& style = LevelStyle(m_pRows[i].uLevel);
    txtlabel* label = new txtlabel(sm, flags, GetAnchor());
    label->SetPaddingY(style.iPaddingY);
    label->SetTextId(m_pRows[i].uText);
    label->SetFont(style.pFont);
    m_ppLabels[i] = label;
  }
}

hierlayout::~hierlayout() {
  // Runs before the scroller base, which supplied the labels' anchor, is destroyed. The rows and
  // levels stay with the caller.
  for (uint32_t i = 0; i < m_uRowCount; ++i) delete m_ppLabels[i];
  delete[] m_ppLabels;
}

void hierlayout::Relayout() {
  const rect& client = GetClientRect();
  const int32_t width = (GetOrientation() & ORIENT_ROTATE) ? client.h : client.w;
  const orient::point origin{0, 0};
  orient::point cursor = origin;
  uint32_t index = 0;
  // A single call covers the table only if no later row is shallower than the first, since such a
  // row ends the run.
  if (m_uRowCount) LayoutLevel(width, &index, &cursor, origin);
  SetContentLength(0, orient::DistanceY(cursor, GetOrientation(), origin));
}

bool hierlayout::LayoutLevel(int32_t width, uint32_t* index, orient::point* cursor, const orient::point& origin) {
  const uint32_t flags = GetOrientation();
  const uint32_t level = m_pRows[*index].uLevel;
  const hierlayoutlevel& style = LevelStyle(level);
  // Indents count from the content edge; they don't add up over the levels.
  const int32_t w = width - (style.iIndent + style.iRightMargin);
  bool shown = false;
  while (*index < m_uRowCount && m_pRows[*index].uLevel == level) {
    txtlabel* label = m_ppLabels[*index];
    const uint32_t value = m_pRows[*index].uValue;
    // A trial position, copied back to the cursor only if the row shows; otherwise the heading's
    // space is given back.
    orient::point p = *cursor;
    const bool hasText = !label->GetText().IsEmpty();
    if (hasText) {
      if (!(p == origin)) orient::OffsetPoint(&p, flags, 0, style.iSpaceAbove);
      orient::point at = p;
      orient::OffsetPoint(&at, flags, style.iIndent, 0);
      label->SetOrientation(flags);
      orient::SetRectAtPoint(flags, label, at, w, style.iLabelHeight, 0);
      orient::OffsetPoint(&p, flags, 0, style.iLabelHeight + style.iAdjustAfter);
    }
    // With space above 4, label height 20, adjustment 2, gap 3 and a returned height of 50, a
    // cursor at 100 puts the heading at 104, the controls at 129 and the next row at 179.
    const int32_t g = p == origin ? 0 : style.iGap;
    orient::point at = p;
    orient::OffsetPoint(&at, flags, style.iIndent, g);
    const int32_t h = m_pfnRow ? m_pfnRow(m_pContext, flags, value, at.x, at.y, w) : -1;
    if (h >= 0) orient::OffsetPoint(&p, flags, 0, g + h);
    ++*index;
    bool deeper = false;
    if (*index < m_uRowCount && m_pRows[*index].uLevel > level) deeper = LayoutLevel(width, index, &p, origin);
    // A height of 0 still counts as shown. Without a callback h stays -1 throughout, so the whole
    // table hides.
    if (h >= 0 || deeper) {
      *cursor = p;
      shown = true;
      label->SetVisible(hasText ? 1 : 0);
    } else {
      label->SetVisible(0);
    }
  }
  return shown;
}

}  // namespace cmnctl
