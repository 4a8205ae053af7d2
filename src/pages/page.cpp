/*
 * Joins two structures: pages, which hold behaviour, and control stacks, which are drawn and
 * receive input. A pagestack hands its hooks to its owner through a plain pointer, so the owner
 * must outlive it. The dialog layer only reparents the current page's control and the dialog, and
 * SendToPage brings registry messages to page and controls alike.
 */
#include "pages/page.h"

pagestack::pagestack(page* owner, uint32_t stackId, uint8_t hierarchical, const rect& r)
    : controlstack(nullptr, hierarchical, r), m_pOwner(owner), m_uStackId(stackId) {}

void pagestack::OnFrame() {
  m_pOwner->OnFrame(m_uStackId);
  controlstack::OnFrame();
}

uint32_t pagestack::OnInput(inputevent& ev) {
  // Only a press is refused; the rest of a gesture that began before the stack was hidden still
  // reaches the children and the owner.
  if (ev.m_uType == inputevent::PRESS && !m_uVisible) return 0;
  bool handled = controlstack::OnInput(ev) != 0;
  return m_pOwner->OnInput(m_uStackId, handled, ev) ? 1 : 0;
}

uint32_t pagestack::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  return m_pOwner->OnMessage(m_uStackId, source, code, a, b) ? 1 : 0;
}

pagedefault::~pagedefault() {
  if (m_pHeld) m_pHeld->DeleteThis();
}

pagesdlgshim::pagesdlgshim()
    : controlstack(nullptr, HIERARCHICAL, rect{0, 0, 1024, 768}),
      m_Group(this),
      m_Substack(this, rect{0, 0, 1024, 768}),
      m_pPage(nullptr),
      m_pDialog(nullptr) {
  m_Group.SetZ(0);
  m_Substack.SetZ(1);
}

void pagesdlgshim::OnFrame() { m_Substack.OnFrame(); }

uint32_t pagesdlgshim::OnInput(inputevent& ev) { return m_Substack.OnInput(ev); }

void pagesdlgshim::SetDialog(control* dialog) {
  // Detaching first also lets the same dialog be set again: it is taken off and put back.
  if (m_pDialog) m_pDialog->SetParent(nullptr);
  m_pDialog = dialog;
  if (dialog) dialog->SetParent(&m_Substack);
}

void pagesdlgshim::SetPageControl(control* pageControl) {
  if (m_pPage) m_pPage->SetParent(nullptr);
  m_pPage = pageControl;
  if (pageControl) pageControl->SetParent(&m_Group);
}

namespace pages {

void SendToPage(page* p, int32_t code, uint32_t a, int32_t b) { SendToPageFrom(p, MSGMODE_TREE, nullptr, code, a, b); }

void SendToPageFrom(page* p, int32_t mode, control* source, int32_t code, uint32_t a, int32_t b) {
  p->OnMessage(0, source, code, a, b);
  controlstack* c = p->GetControl(0);
  if (c && mode == MSGMODE_TREE) control::SendMessage(c, MSGMODE_TREE, source, code, a, b);
}

}  // namespace pages
