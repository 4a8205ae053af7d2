// The base of the service pages that show their settings as a scrolling list
// of titled rows indented by level: the page's stack, the row list fitted
// between the two menu bars, and a group for the page's own controls that
// lives in the scrolled content, so those controls scroll with the rows.
//
// Derived pages add their controls under GetGroup(), place them per row in
// LayoutRow (returning the height used, or -1 when the row shows nothing of
// its own) and call Relayout after they showed, hid or resized them. Codes
// they do not handle go on to treelayout::OnMessage: MSG_SHOW from the
// registry sets the menu title, scrolls to the top and lays out (the second
// MSG_SHOW, through the stack, is not handled); MSG_MENU_BACK unwinds the
// menu; MSG_SCROLLER_RESIZED of the row list lays out again. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/hierlayout.h"
#include "cmnctl/orient.h"
#include "pages/page.h"
#include "texttable.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class treelayout : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  static constexpr uint32_t ROWS_ID = 0xF000;

  // The rows are not copied.
  treelayout(cmnctl::screenman* sm, textid title, uint32_t rowCount, const cmnctl::hierlayoutrow* rows);
  ~treelayout() override = default;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  // The height the row's own controls use from p within width w, or -1.
  // Base: -1 (a plain text row).
  virtual int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w);

  // The row callback of the list: the context page's LayoutRow.
  static int32_t MeasureRow(void* context, uint32_t flags, uint32_t value, int32_t x, int32_t y, int32_t w);
  void Relayout() { m_Rows.Relayout(); }

  pagestack& GetStack() { return m_Stack; }
  controlgroup& GetGroup() { return m_Group; }
  cmnctl::hierlayout& GetRows() { return m_Rows; }

 protected:
  cmnctl::screenman* m_pManager;

 private:
  pagestack m_Stack;
  controlgroup m_Group;
  cmnctl::hierlayout m_Rows;
  textid m_uTitle;
};
