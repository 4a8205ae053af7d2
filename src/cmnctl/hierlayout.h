// A scroller that stacks a fixed table of rows from top to bottom, each
// indented by its level, each with an optional heading label and below it
// whatever controls the owner places for the row through the row callback.
// A row that shows nothing, and none of whose deeper rows show anything,
// takes no space and hides its label, so headings of empty groups vanish.
//
// Rows come in tree order: each run at a level is followed by the deeper
// rows that belong to its last row. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/screenmetrics.h"
#include "cmnctl/scroller.h"
#include "texttable.h"

namespace cmnctl {

class screenman;
class txtlabel;

struct hierlayoutrow {
  uint32_t uLevel;
  uint32_t uValue;  // handed to the row callback
  textid uText;     // the heading; an empty phrase has none
};

class hierlayout : public scroller {
 public:
  // Places the row's controls at x, y (content coordinates) within width w
  // and returns the height they use, or a negative value for nothing.
  using rowcallback = int32_t (*)(void* context, uint32_t flags, uint32_t value, int32_t x, int32_t y,
                                  int32_t w);

  // levels null: the metrics' level styles and their count. A level count of
  // 0 with a table is fatal. The rows are not copied. Does not lay out: the
  // owner calls Relayout once its controls exist.
  hierlayout(screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r, rowcallback fn,
             void* context, const hierlayoutrow* rows, uint32_t rowCount, const hierlayoutlevel* levels,
             uint32_t levelCount);
  ~hierlayout() override;
  void DeleteThis() override { delete this; }

  // Lays out every row and sets the content length to just below the last
  // one shown. Call on show, when a row's content changes and on
  // MSG_SCROLLER_RESIZED of this scroller.
  void Relayout();

  txtlabel* GetLabel(uint32_t row) const { return row < m_uRowCount ? m_ppLabels[row] : nullptr; }
  const hierlayoutlevel& LevelStyle(uint32_t level) const {
    return m_pLevels[level < m_uLevelCount ? level : m_uLevelCount - 1];
  }

 private:
  // The run of rows of one level from index on; true when any row showed.
  bool LayoutLevel(int32_t width, uint32_t* index, orient::point* cursor, const orient::point& origin);

  txtlabel** m_ppLabels;
  rowcallback m_pfnRow;
  void* m_pContext;
  const hierlayoutrow* m_pRows;
  uint32_t m_uRowCount;
  const hierlayoutlevel* m_pLevels;
  uint32_t m_uLevelCount;
};

}  // namespace cmnctl
