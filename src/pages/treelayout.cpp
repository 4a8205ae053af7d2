/*
 * Lays out a page of settings rows. The constructor fits the row list to the screen for the
 * current orientation and hangs the controls' group in the list's scrolled content. The list gets
 * its row heights through MeasureRow, which passes the question on to the page's virtual
 * LayoutRow.
 */
#include "pages/treelayout.h"

#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"

namespace {

rect ScreenOf(const cmnctl::screenman* sm) {
  const screenmetrics& m = sm->GetMetrics();
  return {0, 0, m.iWidth, m.iHeight};
}

}  // namespace

treelayout::treelayout(cmnctl::screenman* sm, textid title, uint32_t rowCount, const cmnctl::hierlayoutrow* rows)
    : m_pManager(sm),
      m_Stack(this, STACK_ID, controlstack::FLAT, ScreenOf(sm)),
      m_Group(&m_Stack),
      m_Rows(sm, sm->GetOrientation(), &m_Stack, ROWS_ID, ScreenOf(sm), &treelayout::MeasureRow, this, rows,
             rowCount, nullptr, 0),
      m_uTitle(title) {
  // m_Group is constructed before m_Rows, so it starts under the stack and can move to the list's
  // anchor only here.
  m_Group.SetParent(m_Rows.GetAnchor());
  // Room for the two 70 px menu bars and the screen's edges.
  const uint32_t flags = sm->GetOrientation();
  rect r = ScreenOf(sm);
  if (flags & ORIENT_ROTATE) {
    orient::InflateX(&r, flags, r, 0, -55);
    orient::InflateY(&r, flags, r, 1, -140);
  } else {
    orient::InflateX(&r, flags, r, 0, -150);
    orient::InflateY(&r, flags, r, 0, -55);
  }
  m_Rows.SetRect(r);
}

int32_t treelayout::LayoutRow(uint32_t, uint32_t, const orient::point&, int32_t) { return -1; }

// A call made while the base constructor runs reaches the base LayoutRow, so a derived page's own
// controls are placed by a later Relayout.
int32_t treelayout::MeasureRow(void* context, uint32_t flags, uint32_t value, int32_t x, int32_t y, int32_t w) {
  return static_cast<treelayout*>(context)->LayoutRow(flags, value, orient::point{x, y}, w);
}

bool treelayout::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t) {
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    vMenuTemplate.SetTitle(m_uTitle);
    m_Rows.SetScrollPos(0);
    Relayout();
    return true;
  }
  if (stackId != STACK_ID) return false;
  if (code == MSG_MENU_BACK) {
    vMenuTemplate.UnwindToLevel(a);
    return true;
  }
  if (code == MSG_SCROLLER_RESIZED) {
    if (a == ROWS_ID) Relayout();
    return true;
  }
  return false;
}
