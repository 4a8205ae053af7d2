// The control tree, its touch events and its renderer.
//
// Every visible element is a control; an element that owns others is a
// controlstack. Each control has a parent link (the control it is positioned
// in and whose visibility it inherits). Only stacks keep child lists: the
// nearest enclosing stack holds one flat list of every control below it, down
// to and including the next nested stacks, with ancestors always before their
// descendants. A stack owns none of its children: destroying a control removes
// it (and its subtree) from its stack; destroying a stack detaches its list.
//
// Repainting: a control keeps a snapshot of what each of the three frame
// buffers last showed of it (effective visibility, whether it was drawn dirty,
// effective z, screen rect), and a fourth for a full repaint. Each rendered
// frame compares the current state with the snapshot of the buffer being drawn
// and repaints exactly the areas that differ, so a change is painted once in
// each buffer in turn. Geometry, z and visibility changes need no call; a
// setter that changes what a control paints calls Invalidate.
//
// Walks that call out (message delivery, frame hooks, hit tests) go over the
// list as it stood when they began and, once a handler has changed it, offer
// an entry only while it is still in the live list: a handler may add,
// remove, move or destroy controls, every control that stays is called once
// and a removed one not at all; controls added during a walk are not part of
// it. A destroyed control is taken out of every touch event still in flight,
// so no later event of its gesture reaches it.
//
// Main thread only; nothing here locks.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/rectrgn.h"
#include "linux/linuxgfx.h"

constexpr int32_t WINMAN_BUF_CNT = 3;     // frame buffers in the rotation
constexpr int32_t WINMAN_SNAP_CNT = 4;    // one snapshot per buffer and the full repaint
constexpr uint32_t WINMAN_FULL_PASS = 3;  // buffer index of the full repaint

// Delivery modes of control::SendMessage.
constexpr int32_t MSGMODE_TREE = 0;    // the target, then every control below it once
constexpr int32_t MSGMODE_DIRECT = 1;  // the target only
constexpr int32_t MSGMODE_BUBBLE = 2;  // the target, then its ancestors until one returns nonzero

class control;
class controlstack;
class controlrenderer;

// A touch gesture event handed to control::OnInput.
struct inputevent {
  static constexpr uint32_t PRESS = 0;
  static constexpr uint32_t MOVE = 1;
  static constexpr uint32_t DRAGMOVE = 2;
  static constexpr uint32_t RELEASE = 3;
  static constexpr uint32_t TAP = 10;
  static constexpr uint32_t DRAGSTART = 11;
  // Wanted-gesture bits.
  static constexpr uint32_t WANT_TAP = 1;
  static constexpr uint32_t WANT_DRAG = 2;

  uint32_t m_uType;
  // Null in a press until a control accepts it; the accepting control in every
  // later event of the gesture; null again once that control is destroyed.
  control* m_pTarget;
  uint32_t m_auReserved[2];
  // Screen point (press, move, drag move), the press point (tap, drag start)
  // or the velocity in pixels per second (release).
  float m_fX;
  float m_fY;
  uint32_t m_uWanted;

  inputevent();
  inputevent(const inputevent& other);
  inputevent& operator=(const inputevent& other);
  ~inputevent();

  // Clears the target of every live event that names c.
  static void ForgetTarget(const control* c);

 private:
  void Link();
  // Every live event is on one list, so a destroyed control can be taken out.
  inputevent* m_pPrevLive;
  inputevent* m_pNextLive;
};

// What a control's own drawing puts inside a screen area (DrawnInside).
constexpr uint32_t WINMAN_DRAWS_NOTHING = 0;  // every pixel there stays as it was
constexpr uint32_t WINMAN_DRAWS_FLAT = 1;     // alike over the whole area: equal pixels stay equal
constexpr uint32_t WINMAN_DRAWS_OTHER = 2;    // anything else, or not known

struct controlsnapshot {
  uint8_t m_uVisible;  // effective visibility
  uint8_t m_uDirty;    // repainted because it or an ancestor was dirty
  int32_t m_iZ;        // effective z
  rect m_rRect;        // screen rect
};

class control {
 public:
  // Attaches to parent (its AddChild) when given; rect 0, 0, 0, 0, visible,
  // not dirty, z 0. visual 0 makes a grouping node that is never drawn and
  // never marks areas (its children are handled normally).
  control(control* parent, uint8_t visual);
  control(const control&) = delete;
  control& operator=(const control&) = delete;
  // Removes the control and its subtree from its stack and from every touch
  // event in flight.
  virtual ~control();
  virtual void DeleteThis() { delete this; }

  // Geometry, z and visibility setters store only; the next frame compares.
  virtual void SetRect(const rect& r) { m_rRect = r; }
  virtual void Move(int32_t x, int32_t y) {
    m_rRect.x = x;
    m_rRect.y = y;
  }
  virtual void SetZ(int32_t z) { m_iZ = z; }
  virtual void SetVisible(uint8_t visible) { m_uVisible = visible; }
  // Called once per rendered frame for every control under the root, visible
  // or not, before the snapshot pass. May change the tree.
  virtual void OnFrame() {}
  // Paints the control. dc shares the target's pixels; its origin is the
  // control's top-left on the screen (draw at local coordinates, 0, 0 is the
  // top-left) and its clip is the part of the control to repaint, which every
  // drawing call respects. screenRect is the control's screen rect for this
  // buffer; the renderer is used only by stacks. Must not change the tree,
  // block, or keep dc beyond the call.
  virtual void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer);
  // 0: not handled. A control that accepts a press returns nonzero and sets
  // the gesture bits it wants in ev.m_uWanted; every later event of that
  // gesture comes to it directly. Returning 0 from a move or drag move
  // abandons the gesture.
  virtual uint32_t OnInput(inputevent& ev);
  // Nonzero stops a bubbling message.
  virtual uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b);
  // The snapshot step for buffer b (0 to 2, or 3 for the full repaint; force
  // counts as set there) of a frame rotation of n buffers: adds to dirty the
  // screen areas where this buffer shows something other than the current
  // state, stores the state as the buffer's snapshot and clears the dirty
  // flag. h is the enclosing stack's hierarchical flag; with force nothing is
  // added. The parent's snapshot for b must already be up to date.
  virtual void UpdateSnapshot(rgn& dirty, uint32_t b, int32_t n, controlrenderer* renderer, uint8_t h,
                              uint8_t force);
  // A plain control passes these to its parent (AddChild without a parent
  // detaches the child instead).
  virtual void AddChild(control* child);
  virtual void RemoveChild(control* child);
  virtual void MoveChild(control* child, controlstack* to);
  // Unites into areas[b] (b 0 to 2) what buffer b last showed of the control.
  virtual void AddOldAreas(rect areas[WINMAN_BUF_CNT]);
  // selfOnly 1: this control when it is a stack, else null. selfOnly 0: the
  // nearest enclosing stack (this one when it is a stack).
  virtual controlstack* GetStack(uint8_t selfOnly);
  // What Draw puts inside area (screen coordinates) with the control at
  // screenRect (a WINMAN_DRAWS_ value); decides whether a scrolled area may
  // be moved by copy. Base: nothing when the rects do not meet, else OTHER;
  // a grouping node and a stack draw nothing themselves.
  virtual uint32_t DrawnInside(const rect& screenRect, const rect& area) const;

  // The control is repainted in every frame buffer in turn.
  void Invalidate() { m_uDirty = 1; }
  // Re-parents between stacks; a null or stack-less new parent detaches.
  void SetParent(control* newParent);

  static uint32_t SendMessage(control* target, int32_t mode, control* source, int32_t code, uint32_t a,
                              int32_t b);
  // Test seam: when set, sees every SendMessage call (once per call, not per
  // control reached) before it is delivered. A null observer removes it.
  typedef void (*sendobserver)(void* context, control* target, int32_t mode, control* source, int32_t code,
                               uint32_t a, int32_t b);
  static void SetSendObserver(sendobserver observer, void* context);
  // Add (subtract) the positions of c and all its ancestors; c may be null.
  static void LocalToScreen(const control* c, int32_t* x, int32_t* y);
  static void ScreenToLocal(const control* c, int32_t* x, int32_t* y);
  static void LocalToScreenRect(rect* out, const control* c, const rect& in);
  static void ScreenToLocalRect(rect* out, const control* c, const rect& in);
  // The control's rect in screen coordinates, from its current state.
  void GetScreenRect(rect* out) const { LocalToScreenRect(out, m_pParent, m_rRect); }

  control* GetParent() const { return m_pParent; }
  const rect& GetRect() const { return m_rRect; }
  int32_t GetZ() const { return m_iZ; }
  uint8_t IsVisible() const { return m_uVisible; }
  uint8_t IsVisual() const { return m_uVisual; }
  uint8_t IsDirty() const { return m_uDirty; }
  const controlsnapshot& GetSnapshot(uint32_t b) const { return m_aSnapshot[b]; }

 protected:
  friend class controlstack;
  friend class controlset;

  uint8_t m_uVisual;
  uint8_t m_uChanged;
  control* m_pParent;
  uint8_t m_uVisible;
  uint8_t m_uDirty;
  int32_t m_iZ;
  rect m_rRect;
  controlsnapshot m_aSnapshot[WINMAN_SNAP_CNT];

 private:
  // SendMessage without the observer (tree delivery recurses through it).
  static uint32_t Deliver(control* target, int32_t mode, control* source, int32_t code, uint32_t a, int32_t b);

  uint32_t m_uSerial;  // tells a control from a later one at the same address
};

class controlstack : public control {
 public:
  static constexpr uint8_t FLAT = 0;          // effective z accumulates; draw order decides
  static constexpr uint8_t HIERARCHICAL = 1;  // z orders siblings; parent links decide

  controlstack(control* parent, uint8_t hierarchical, const rect& r);
  // Detaches every control of the list (none is deleted), then leaves the
  // own stack.
  ~controlstack() override;
  void DeleteThis() override { delete this; }

  // Per-frame hook of every control of the list, in insertion order.
  void OnFrame() override;
  // Draws the children through the renderer one depth down; dc and
  // screenRect are not used.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // Hit test of a press against the current state; every other event gives 0.
  uint32_t OnInput(inputevent& ev) override;
  void UpdateSnapshot(rgn& dirty, uint32_t b, int32_t n, controlrenderer* renderer, uint8_t h,
                      uint8_t force) override;
  void AddChild(control* child) override;
  // Removes the child's subtree, clearing its parent links; the areas it
  // showed are repainted in each buffer in turn.
  void RemoveChild(control* child) override;
  // Moves the child's subtree to the end of to's list (to may be this stack);
  // parent links stay for the caller to set.
  void MoveChild(control* child, controlstack* to) override;
  void AddOldAreas(rect areas[WINMAN_BUF_CNT]) override;
  controlstack* GetStack(uint8_t) override { return this; }
  uint32_t DrawnInside(const rect&, const rect&) const override { return WINMAN_DRAWS_NOTHING; }

  // Marks the child and its subtree in the mark array, searching from index from.
  virtual void MarkSubtree(control* child, int32_t from);
  // Hierarchical hit test below parent: children before their parent.
  virtual uint32_t InputToChildren(inputevent& ev, control* parent);

  // control::SendMessage to every control of the list, in insertion order.
  void SendToChildren(int32_t mode, control* source, int32_t code, uint32_t a, int32_t b);
  // Hidden-frame counters of this stack and every stack nested in it become 0.
  void ResetHiddenCount();

  uint8_t IsHierarchical() const { return m_uHierarchical; }
  int32_t GetCount() const { return m_iCount; }
  control* GetChild(int32_t i) const { return m_ppChildren[i]; }
  control* GetDrawn(int32_t i) const { return m_ppDrawOrder[i]; }
  int32_t GetHiddenFrames() const { return m_iHiddenFrames; }

 private:
  friend class controlrendereractual;

  void Grow();
  void ClearMarks();
  // Sorts the draw order by snapshot z of buffer b, stably from its last order.
  void SortDrawOrder(uint32_t b);
  class walk;
  // c is in the live list.
  bool Holds(const control* c) const;

  control** m_ppChildren;
  control** m_ppDrawOrder;
  int32_t* m_piMarks;
  int32_t m_iCount;
  int32_t m_iCapacity;
  int32_t m_iHiddenFrames;
  uint32_t m_uListChanges;  // counts additions, removals and moves
  uint8_t m_uHierarchical;
  rect m_arVacated[WINMAN_BUF_CNT];
};

// The per-depth chain that computes dirty areas and draws the children of the
// stacks of one nesting depth. Each renderer owns the next one.
class controlrenderer {
 public:
  controlrenderer() = default;
  controlrenderer(const controlrenderer&) = delete;
  controlrenderer& operator=(const controlrenderer&) = delete;
  virtual ~controlrenderer();
  virtual void DeleteThis() { delete this; }
  virtual void ComputeDirty(rgn& parentDirty, controlstack* stack, uint32_t buffer, int32_t frameCount,
                            const rect& oldRect) = 0;
  virtual void DrawChildren(rgn* dirty, gfxdc* target, controlstack* stack, uint32_t buffer) = 0;

  // The renderer of the next depth, created on first use.
  controlrenderer* GetNext();
  gfxdc* GetTarget() const { return m_pTarget; }
  uint32_t GetBuffer() const { return m_uBuffer; }
  int32_t GetFrameCount() const { return m_iFrameCount; }
  rgn* GetCurrent() const { return m_pCurrent; }

 protected:
  controlrenderer* m_pNext = nullptr;
  gfxdc* m_pTarget = nullptr;
  uint32_t m_uBuffer = 0;
  int32_t m_iFrameCount = static_cast<int32_t>(WINMAN_BUF_CNT);
  rgn* m_pCurrent = nullptr;
};

class controlrendereractual : public controlrenderer {
 public:
  // The stack's own changed area (old and new rect outside their overlap) and
  // its children's changes inside the overlap go into parentDirty.
  void ComputeDirty(rgn& parentDirty, controlstack* stack, uint32_t buffer, int32_t frameCount,
                    const rect& oldRect) override;
  // Draws every visual child whose snapshot for buffer meets dirty, clipped to
  // that part, bottom first (hierarchical: each control before its children).
  void DrawChildren(rgn* dirty, gfxdc* target, controlstack* stack, uint32_t buffer) override;

 private:
  void DrawSubtree(controlstack* stack, const control* parent, rgn* dirty);
  void DrawOne(control* c, rgn* dirty);

  rgn m_rgnA;
  rgn m_rgnB;
  gfxdc m_dcSurface;
};

// One screen's control tree: renders a frame per call into the next buffer of
// the rotation, repainting only what changed there, and routes touch events.
class controlset : public controlrenderer {
 public:
  controlset() = default;
  void ComputeDirty(rgn&, controlstack*, uint32_t, int32_t, const rect&) override {}
  void DrawChildren(rgn*, gfxdc*, controlstack*, uint32_t) override {}

  // Advances the buffer index (also without a root), then runs the frame
  // hooks, the snapshot pass and the drawing into target; extra, when given,
  // is repainted too. One call must follow each flip of target.
  void Render(gfxdc* target, const rgn* extra);
  // A full repaint of the root's rect through the fourth snapshot.
  void RenderAll(gfxdc* target);
  // Render with the given buffer index instead of the next one.
  void RenderBuffer(gfxdc* target, uint32_t buffer, const rgn* extra);
  // The new tree is repainted whole in each buffer in turn. Not owned.
  void SetRoot(controlstack* root);
  controlstack* GetRoot() const { return m_pRoot; }
  // A press goes to the root's hit test, any other event to its target.
  uint32_t DispatchInput(inputevent& ev);
  // 1 to WINMAN_BUF_CNT buffers; a change restarts at index 0 and repaints all.
  void SetFrameCount(int32_t n);
  uint32_t GetCurrentBuffer() const { return m_uCurrent; }

  // Scrolled content moved by copy. content hangs under client (a stack that
  // clips it) with every control under it in client's list. When a pass of
  // buffer b finds content moved by one offset since b last showed it, client
  // in place, and every other control that draws inside client drawing
  // nothing or flat there (DrawnInside), it moves b's pixels of client by
  // that offset (an engine copy through a scratch surface) and takes the
  // moved content as unchanged, so only the uncovered strip and real changes
  // are repainted. A buffer's pixels count only while the target it was last
  // drawn into is the one drawn now. Every controlset rendering client uses
  // the registration; the caller removes it before client goes.
  static void AddCopyScroll(controlstack* client, control* content);
  static void RemoveCopyScroll(const controlstack* client);
  // Forgets what the buffers last drawn show (the targets change, or their
  // pixels go): the next copies wait until each buffer is drawn again.
  void ForgetDrawn();

 private:
  void RenderPass(gfxdc* target, uint32_t buffer, const rgn* extra);
  void CopyScrolled(gfxdc* target, uint32_t buffer);
  bool MovesByCopy(controlstack* client, control* content, uint32_t buffer, uint32_t source, const rect& area);

  controlstack* m_pRoot = nullptr;
  rgn m_rgnDirty;
  uint32_t m_uCurrent = 0;
  gfxdc m_adcDrawn[WINMAN_BUF_CNT];  // the target each buffer index was last drawn into
  std::vector<controlstack*> m_vStacks;  // (the walk of MovesByCopy)
  gfxdc m_dcScratch;
  gfxdc m_dcCopy;
};
