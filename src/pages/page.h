// The page classes: what the page registry holds and shows.
//
// A page answers GetControl(0) with the control stack it shows on the primary
// screen. There are two kinds:
// - page-type pages derive from page and own a pagestack (stack id 1) that
//   routes its frame hook, input and messages to the page, tagged with the
//   stack id;
// - control-stack pages are plain controlstack subclasses held through a
//   pagedefault, which makes a control stack look like a page.
// A registry message reaches a page through SendToPage: first page::OnMessage
// with stack id 0, then the tree delivery to its control, so a page-type page
// hears it twice (stack id 0, then 1) and a control-stack page once. Every
// handler must tolerate a repeated MSG_SHOW.
//
// pagesdlgshim is the modal dialog layer: while a dialog is open it is the
// screen root, keeps the current page's control drawn below the dialog and
// gives frames and input to the dialog alone.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "winman/control.h"
#include "winman/simplecontrols.h"

class page {
 public:
  page() = default;
  page(const page&) = delete;
  page& operator=(const page&) = delete;
  virtual ~page() = default;

  // The control stack shown on that screen; every page answers screen 0 only
  // and gives null for any other.
  virtual controlstack* GetControl(uint32_t screen) = 0;
  // Once per rendered frame while the page's stack is in the tree.
  virtual void OnFrame(uint32_t stackId) { (void)stackId; }
  // handled: what the stack's controls decided. The default keeps it.
  virtual bool OnInput(uint32_t stackId, bool handled, inputevent& ev) {
    (void)stackId;
    (void)ev;
    return handled;
  }
  // Stack id 0: straight from the registry; otherwise the id of one of the
  // page's own pagestacks. Nonzero: handled (stops a bubbling notice).
  virtual bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
    (void)stackId;
    (void)source;
    (void)code;
    (void)a;
    (void)b;
    return false;
  }
};

// The control stack of a page-type page. A notice that bubbles up to it
// reaches the owner with the stack id; the owner's answer stops the climb.
class pagestack : public controlstack {
 public:
  // No parent; the owner is not owned.
  pagestack(page* owner, uint32_t stackId, uint8_t hierarchical, const rect& r);
  ~pagestack() override = default;
  void DeleteThis() override { delete this; }

  // The owner's hook, then every child's.
  void OnFrame() override;
  // A press on a hidden stack is refused at once; anything else goes to the
  // children first and then to the owner with their answer.
  uint32_t OnInput(inputevent& ev) override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  page* GetOwner() const { return m_pOwner; }
  uint32_t GetStackId() const { return m_uStackId; }

 private:
  page* m_pOwner;
  uint32_t m_uStackId;
};

// A control stack as a page. Owns the stack (may be null: then the page shows
// nothing). All behaviour is the stack's own; the page operations keep the
// defaults.
class pagedefault : public page {
 public:
  explicit pagedefault(controlstack* held) : m_pHeld(held) {}
  ~pagedefault() override;
  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? m_pHeld : nullptr; }

 private:
  controlstack* m_pHeld;
};

// The modal dialog layer, 1024 x 768, hierarchical, without parent. The
// group (z 0) receives the current page's control, the substack (z 1) the
// dialog. Neither held control is owned.
class pagesdlgshim : public controlstack {
 public:
  class substack : public controlstack {
   public:
    explicit substack(control* parent, const rect& r) : controlstack(parent, FLAT, r) {}
    ~substack() override = default;
    void DeleteThis() override { delete this; }
  };

  pagesdlgshim();
  ~pagesdlgshim() override = default;
  void DeleteThis() override { delete this; }

  // Only the substack's hooks and input: the page below gets neither.
  void OnFrame() override;
  uint32_t OnInput(inputevent& ev) override;

  // Detaches what the substack held and attaches dialog (may be null).
  void SetDialog(control* dialog);
  // Detaches what the group held and attaches pageControl (may be null).
  void SetPageControl(control* pageControl);
  control* GetDialog() const { return m_pDialog; }
  control* GetPageControl() const { return m_pPage; }

 private:
  controlgroup m_Group;
  substack m_Substack;
  control* m_pPage;
  control* m_pDialog;
};

namespace pages {
// page::OnMessage with stack id 0 and a null source, then, when the page shows
// a control on screen 0, that control's tree delivery.
void SendToPage(page* p, int32_t code, uint32_t a, int32_t b);
// The same with the given source in both steps; the tree delivery happens only
// when mode is MSGMODE_TREE.
void SendToPageFrom(page* p, int32_t mode, control* source, int32_t code, uint32_t a, int32_t b);
}  // namespace pages
