/*
 * Builds one button per package found and leads a tap back to its file name. A button's id is
 * BUTTON_ID plus its index in m_apButtons, so ids, order and layout all follow from that vector.
 */
#include "pages/swupdatelistpg.h"

#include <algorithm>

#include "base/filesys.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/swupdatepg.h"
#include "pages/updatefilescan.h"

namespace {
constexpr textid kTitle = 162;  // "Update Software"
}

const cmnctl::hierlayoutrow swupdatelistpg::ROWS[1] = {{1, 1, TEXTID_NONE}};

swupdatelistpg::swupdatelistpg(cmnctl::screenman* sm, swupdatepg* update)
    : treelayout(sm, kTitle, 1, ROWS), m_pUpdate(update) {}

// Runs before the base class is destroyed, so the buttons go while their group still exists.
swupdatelistpg::~swupdatelistpg() { ClearButtons(); }

void swupdatelistpg::ClearButtons() {
  for (cmnctl::menubtn* b : m_apButtons) b->DeleteThis();
  m_apButtons.clear();
}

void swupdatelistpg::RebuildList() {
  std::vector<widestr> names;
  {
    updatefilescan scan;
    for (widestr name; scan.Next(name);) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const widestr& x, const widestr& y) { return x.IsLess(y); });
  // The old buttons go first, since the new ones reuse their ids.
  ClearButtons();
  const uint32_t flags = m_pManager->GetOrientation();
  for (size_t k = 0; k < names.size(); ++k) {
    auto* b = new cmnctl::menubtn(m_pManager, flags, &GetGroup(), BUTTON_ID + static_cast<uint32_t>(k));
    b->SetText(names[k]);
    b->SetAlign(0);
    m_apButtons.push_back(b);
  }
}

int32_t swupdatelistpg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  if (value != 1) return -1;
  const screenmetrics& m = m_pManager->GetMetrics();
  const int32_t unit = (flags & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY;
  const int32_t step = unit + m.iGap;
  for (size_t k = 0; k < m_apButtons.size(); ++k) {
    orient::point at = p;
    // With a unit of 50 and a gap of 4, button 2 is offset by 108, and three buttons return 162,
    // trailing gap included.
    orient::OffsetPoint(&at, flags, 0, static_cast<int32_t>(k) * step);
    orient::SetRectAtPoint(flags, m_apButtons[k], at, w, unit, 0);
  }
  return static_cast<int32_t>(m_apButtons.size()) * step;
}

bool swupdatelistpg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0 && code == MSG_SHOW) {
    // Without a stick the message ends here: nothing is rebuilt and the base class does not see
    // it.
    if (!filesys::IsUsbMounted()) {
      vMenuTemplate.Back();
      return true;
    }
    RebuildList();
  }
  if (stackId == STACK_ID && code == MSG_CLICK && a >= BUTTON_ID && a - BUTTON_ID < m_apButtons.size()) {
    // Must come before ShowPage, because the update page reads its file name when it is shown.
    if (m_pUpdate) m_pUpdate->SetFile(m_apButtons[a - BUTTON_ID]->GetText());
    pages::ShowPage(pages::PAGE_SWUPDATE);
  }
  return treelayout::OnMessage(stackId, source, code, a, b);
}

void swupdatelistpg::OnFrame(uint32_t stackId) {
  if (stackId == STACK_ID && !filesys::IsUsbMounted()) vMenuTemplate.Back();
}
