/*
 * Keeps the tree of controls, finds what must be repainted in each frame buffer and draws that
 * part. A stack lists its controls flat, nested ones included, while m_pParent gives the nesting;
 * each control holds one snapshot per buffer of what it last showed there. A render pass runs the
 * frame hooks, copies scrolled pixels, compares controls with their snapshots to collect a dirty
 * region and then draws clipped to it. Nested stacks use a chain of renderers, one per depth, each
 * with its own regions. Input and messages go through the same lists by way of walk, because
 * handlers may change them.
 */
#include "winman/control.h"

#include <climits>
#include <vector>

#include "linux/assertion.h"

namespace {

// Head of a list through the events now alive, copies included, so that a dying control can be
// struck out of them as target.
inputevent* vpLiveEvents = nullptr;
uint32_t vuSerials = 0;

// Effective z of nested parents; saturates so a bottom-most control stays
// at the bottom instead of wrapping to the top.
int32_t AddZ(int32_t a, int32_t b) {
  int64_t s = static_cast<int64_t>(a) + b;
  if (s > INT32_MAX) return INT32_MAX;
  if (s < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(s);
}

bool ContainsPoint(const rect& r, const inputevent& ev) {
  // Truncation toward zero, as the touch coordinates are whole pixels.
  return rect::Contains(r, static_cast<int32_t>(ev.m_fX), static_cast<int32_t>(ev.m_fY));
}

}  // namespace

// ---- inputevent ----

inputevent::inputevent()
    : m_uType(PRESS), m_pTarget(nullptr), m_auReserved{0, 0}, m_fX(0), m_fY(0), m_uWanted(0) {
  Link();
}

inputevent::inputevent(const inputevent& other)
    : m_uType(other.m_uType),
      m_pTarget(other.m_pTarget),
      m_auReserved{other.m_auReserved[0], other.m_auReserved[1]},
      m_fX(other.m_fX),
      m_fY(other.m_fY),
      m_uWanted(other.m_uWanted) {
  Link();
}

// The list links are left alone: both events are already linked at their own places, and copying
// the pointers would break the list.
inputevent& inputevent::operator=(const inputevent& other) {
  m_uType = other.m_uType;
  m_pTarget = other.m_pTarget;
  m_auReserved[0] = other.m_auReserved[0];
  m_auReserved[1] = other.m_auReserved[1];
  m_fX = other.m_fX;
  m_fY = other.m_fY;
  m_uWanted = other.m_uWanted;
  return *this;
}

inputevent::~inputevent() {
  if (m_pPrevLive) {
    m_pPrevLive->m_pNextLive = m_pNextLive;
  } else {
    vpLiveEvents = m_pNextLive;
  }
  if (m_pNextLive) m_pNextLive->m_pPrevLive = m_pPrevLive;
}

void inputevent::Link() {
  m_pPrevLive = nullptr;
  m_pNextLive = vpLiveEvents;
  if (vpLiveEvents) vpLiveEvents->m_pPrevLive = this;
  vpLiveEvents = this;
}

// Called as a control dies, so DispatchInput and the input walks find a null target instead of a
// dangling one.
void inputevent::ForgetTarget(const control* c) {
  for (inputevent* ev = vpLiveEvents; ev; ev = ev->m_pNextLive) {
    if (ev->m_pTarget == c) ev->m_pTarget = nullptr;
  }
}

// ---- control ----

control::control(control* parent, uint8_t visual)
    : m_uVisual(visual), m_uChanged(0), m_pParent(parent), m_uSerial(++vuSerials) {
  // Runs while the control is still being built: virtual calls made on it from AddChild reach the
  // base versions, and the dirty mark set there is cleared again below.
  if (parent) parent->AddChild(this);
  m_rRect = {0, 0, 0, 0};
  m_uVisible = 1;
  m_uDirty = 0;
  m_iZ = 0;
  // Starts as visible with an empty rectangle. The first pass then sees a different rectangle and
  // adds the new area.
  for (controlsnapshot& s : m_aSnapshot) s = {1, 0, 0, m_rRect};
}

control::~control() {
  // Events go first, then the list entry; RemoveChild notes the old areas so that they are
  // repainted.
  inputevent::ForgetTarget(this);
  if (m_pParent) m_pParent->RemoveChild(this);
}

void control::Draw(gfxdc&, const rect&, controlrenderer*) {}

uint32_t control::OnInput(inputevent&) { return 0; }

uint32_t control::DrawnInside(const rect& screenRect, const rect& area) const {
  rect meet = screenRect;
  if (!m_uVisual || !rect::Intersect(meet, area)) return WINMAN_DRAWS_NOTHING;
  return WINMAN_DRAWS_OTHER;
}

uint32_t control::OnMessage(control*, int32_t, uint32_t, int32_t) { return 0; }

// Combines the control's own state with its parent's snapshot for buffer b, adds the areas that
// differ from the last snapshot to dirty, and stores the new one. The parent must therefore have
// been updated earlier in the same pass, which holds because parents come before their children in
// the list. With force set the snapshot is stored but no area is added.
void control::UpdateSnapshot(rgn& dirty, uint32_t b, int32_t n, controlrenderer*, uint8_t h, uint8_t force) {
  uint8_t v = m_uVisible;
  uint8_t d = m_uDirty;
  int32_t z = m_iZ;
  rect r = m_rRect;
  if (b == WINMAN_FULL_PASS) force = 1;
  controlsnapshot& own = m_aSnapshot[b];

  uint8_t changed;
  if (m_pParent && m_pParent->m_uChanged) {
    changed = 1;
  } else {
    // In a hierarchical stack z orders siblings alone, so a changed z moves a whole subtree in the
    // drawing order. m_uChanged hands that down to the children, whose own z is the same as
    // before.
    changed = (h && own.m_iZ != z) ? 1 : 0;
  }
  m_uChanged = changed;

  if (m_pParent) {
    const controlsnapshot& p = m_pParent->m_aSnapshot[b];
    v = v && p.m_uVisible;
    d = d || p.m_uDirty;
    r.x += p.m_rRect.x;
    r.y += p.m_rRect.y;
    // In a flat stack z adds up along the parents: a child with z 2 in a parent with z 5 sorts at
    // 7.
    if (!h) z = AddZ(z, p.m_iZ);
  }

  if (!force && m_uVisual) {
    bool unchangedInPlace = false;
    if (own.m_uVisible) {
      if (v && r == own.m_rRect && !changed && own.m_iZ == z) {
        unchangedInPlace = true;
      } else {
        // Moved, hidden or reordered: the old place has to be repainted and, if still visible, the
        // new one too.
        dirty.AddRect(own.m_rRect);
        if (v) dirty.AddRect(r);
      }
    } else if (v) {
      unchangedInPlace = true;  // newly shown: the repaint test below adds r
    }
    if (unchangedInPlace) {
      bool otherDirty = false;
      for (int32_t i = 0; i < n; ++i) {
        // The dirty mark lasts for one pass, yet the other buffers still show the old look. With
        // two buffers, a mark met in the pass for 0 is kept in snapshot 0; the pass for 1 sees it
        // there and repaints; the next pass for 0 finds snapshot 1 without it and stops.
        if (static_cast<uint32_t>(i) != b && m_aSnapshot[i].m_uDirty) otherDirty = true;
      }
      if (d || !own.m_uVisible || otherDirty) dirty.AddRect(r);
    }
  }

  own = {v, d, z, r};
  m_uDirty = 0;
}

// A plain control has no list, so the request climbs to the nearest stack while the child keeps
// this control as parent. Without a stack above, the child ends up with no parent.
void control::AddChild(control* child) {
  if (m_pParent) {
    m_pParent->AddChild(child);
  } else {
    child->m_pParent = nullptr;
  }
}

void control::RemoveChild(control* child) {
  if (m_pParent) m_pParent->RemoveChild(child);
}

void control::MoveChild(control* child, controlstack* to) {
  if (m_pParent) m_pParent->MoveChild(child, to);
}

void control::AddOldAreas(rect areas[WINMAN_BUF_CNT]) {
  for (uint32_t b = 0; b < static_cast<uint32_t>(WINMAN_BUF_CNT); ++b) {
    if (m_aSnapshot[b].m_uVisible) rect::Unite(areas[b], m_aSnapshot[b].m_rRect);
  }
}

// With selfOnly set this asks whether the control is itself a stack, which a plain one answers
// with null; otherwise it looks for the nearest stack above.
controlstack* control::GetStack(uint8_t selfOnly) {
  if (selfOnly || !m_pParent) return nullptr;
  return m_pParent->GetStack(0);
}

// Attaches, detaches or moves, depending on which side has a stack; with none on either side
// nothing changes, m_pParent included.
void control::SetParent(control* newParent) {
  controlstack* oldStack = m_pParent ? m_pParent->GetStack(0) : nullptr;
  controlstack* newStack = newParent ? newParent->GetStack(0) : nullptr;
  if (newStack && !oldStack) {
    m_pParent = newParent;
    newParent->AddChild(this);
  } else if (oldStack && !newStack) {
    m_pParent->RemoveChild(this);
  } else if (oldStack && newStack) {
    // Must run before m_pParent changes, since the call reaches the old stack through the old
    // parent.
    m_pParent->MoveChild(this, newStack);
    m_pParent = newParent;
  }
}

namespace {
control::sendobserver s_pfnSendObserver = nullptr;
void* s_pSendObserverContext = nullptr;
}  // namespace

void control::SetSendObserver(sendobserver observer, void* context) {
  s_pfnSendObserver = observer;
  s_pSendObserverContext = observer ? context : nullptr;
}

uint32_t control::SendMessage(control* target, int32_t mode, control* source, int32_t code, uint32_t a,
                              int32_t b) {
  // The observer sees one call per SendMessage; deliveries to children or up the parents go
  // through Deliver and are not reported.
  if (s_pfnSendObserver) s_pfnSendObserver(s_pSendObserverContext, target, mode, source, code, a, b);
  return Deliver(target, mode, source, code, a, b);
}

// The target's handler runs first. Tree mode then passes the message down and returns the target's
// own result, dropping those of the children; bubble mode climbs the parents until one returns
// nonzero. In both modes the target is read again after its handler, so the handler must not
// delete it.
uint32_t control::Deliver(control* target, int32_t mode, control* source, int32_t code, uint32_t a, int32_t b) {
  uint32_t r = target->OnMessage(source, code, a, b);
  if (mode == MSGMODE_TREE) {
    controlstack* stack = target->GetStack(1);
    if (stack) stack->SendToChildren(MSGMODE_TREE, source, code, a, b);
    return r;
  }
  if (mode == MSGMODE_BUBBLE) {
    for (control* c = target->m_pParent; r == 0 && c; c = c->m_pParent) r = c->OnMessage(source, code, a, b);
  }
  return r;
}

// The control's own position is included: (0, 0) in a control at (10, 5) whose parent is at (100,
// 50) becomes (110, 55). A null control leaves the point as it is.
void control::LocalToScreen(const control* c, int32_t* x, int32_t* y) {
  for (; c; c = c->m_pParent) {
    *x += c->m_rRect.x;
    *y += c->m_rRect.y;
  }
}

void control::ScreenToLocal(const control* c, int32_t* x, int32_t* y) {
  for (; c; c = c->m_pParent) {
    *x -= c->m_rRect.x;
    *y -= c->m_rRect.y;
  }
}

void control::LocalToScreenRect(rect* out, const control* c, const rect& in) {
  *out = in;
  LocalToScreen(c, &out->x, &out->y);
}

void control::ScreenToLocalRect(rect* out, const control* c, const rect& in) {
  *out = in;
  ScreenToLocal(c, &out->x, &out->y);
}

// ---- controlstack ----

controlstack::controlstack(control* parent, uint8_t hierarchical, const rect& r)
    : control(parent, 1),
      m_ppChildren(new control*[10]),
      m_ppDrawOrder(new control*[10]),
      m_piMarks(new int32_t[10]),
      m_iCount(0),
      m_iCapacity(10),
      m_iHiddenFrames(0),
      m_uListChanges(0),
      m_uHierarchical(hierarchical) {
  m_rRect = r;
  for (rect& v : m_arVacated) v = {0, 0, 0, 0};
}

controlstack::~controlstack() {
  // Children are not owned, so they are just cut loose. The arrays stay filled for now, because
  // RemoveChild below collects the children's old areas from them.
  for (int32_t i = 0; i < m_iCount; ++i) m_ppChildren[i]->m_pParent = nullptr;
  // Leave the own stack while this is still a stack, so the areas of the
  // children are repainted there.
  if (m_pParent) m_pParent->RemoveChild(this);
  // Keeps the base destructor from removing this a second time.
  m_pParent = nullptr;
  delete[] m_ppChildren;
  delete[] m_ppDrawOrder;
  delete[] m_piMarks;
}

// A list as it stood when a walk began. An entry is followed only while the
// live list still holds that very control (pointer and serial, so a new
// control at a freed one's address does not pass for it).
class controlstack::walk {
 public:
  walk(const controlstack* stack, control* const* list)
      : m_pStack(stack), m_iCount(stack->m_iCount), m_uChanges(stack->m_uListChanges) {
    // Up to 32 entries live inside the object, so an ordinary walk allocates nothing.
    if (m_iCount > kInline) m_vHeap.resize(size_t(m_iCount));
    m_pEntries = m_iCount > kInline ? m_vHeap.data() : m_aInline;
    for (int32_t i = 0; i < m_iCount; ++i) m_pEntries[i] = {list[i], list[i]->m_uSerial};
  }
  walk(const walk&) = delete;
  walk& operator=(const walk&) = delete;
  int32_t GetCount() const { return m_iCount; }
  // Entry i when it may still be used, else null.
  control* Get(int32_t i) const {
    const entry& e = m_pEntries[i];
    // With no list change since the start the entry must still be there, and the search is saved.
    if (m_pStack->m_uListChanges == m_uChanges) return e.m_pControl;
    // Holds compares addresses alone, so the serial is read only from a control known to be in the
    // list.
    if (!m_pStack->Holds(e.m_pControl) || e.m_pControl->m_uSerial != e.m_uSerial) return nullptr;
    return e.m_pControl;
  }

 private:
  struct entry {
    control* m_pControl;
    uint32_t m_uSerial;
  };
  static constexpr int32_t kInline = 32;
  const controlstack* m_pStack;
  int32_t m_iCount;
  uint32_t m_uChanges;
  entry* m_pEntries;
  entry m_aInline[kInline];
  std::vector<entry> m_vHeap;
};

bool controlstack::Holds(const control* c) const {
  for (int32_t i = 0; i < m_iCount; ++i) {
    if (m_ppChildren[i] == c) return true;
  }
  return false;
}

void controlstack::OnFrame() {
  // Controls added by a hook during this walk are not visited until the next one.
  walk w(this, m_ppChildren);
  for (int32_t i = 0; i < w.GetCount(); ++i) {
    if (control* c = w.Get(i)) c->OnFrame();
  }
}

void controlstack::SendToChildren(int32_t mode, control* source, int32_t code, uint32_t a, int32_t b) {
  walk w(this, m_ppChildren);
  for (int32_t i = 0; i < w.GetCount(); ++i) {
    if (control* c = w.Get(i)) Deliver(c, mode, source, code, a, b);
  }
}

// Clears the count in nested stacks as well, as any of them may have stopped updating after being
// hidden for long.
void controlstack::ResetHiddenCount() {
  m_iHiddenFrames = 0;
  for (int32_t i = 0; i < m_iCount; ++i) {
    controlstack* s = m_ppChildren[i]->GetStack(1);
    if (s) s->ResetHiddenCount();
  }
}

// The three arrays share one capacity and grow together, by doubling: 10, 20, 40.
void controlstack::Grow() {
  int32_t cap = m_iCapacity * 2;
  control** children = new control*[cap];
  control** order = new control*[cap];
  int32_t* marks = new int32_t[cap];
  for (int32_t i = 0; i < m_iCount; ++i) {
    children[i] = m_ppChildren[i];
    order[i] = m_ppDrawOrder[i];
    marks[i] = m_piMarks[i];
  }
  delete[] m_ppChildren;
  delete[] m_ppDrawOrder;
  delete[] m_piMarks;
  m_ppChildren = children;
  m_ppDrawOrder = order;
  m_piMarks = marks;
  m_iCapacity = cap;
}

void controlstack::ClearMarks() {
  for (int32_t i = 0; i < m_iCount; ++i) m_piMarks[i] = 0;
}

void controlstack::AddChild(control* child) {
  controlstack* s = child->GetStack(1);
  if (s) s->ResetHiddenCount();
  if (m_iCount == m_iCapacity) Grow();
  m_ppChildren[m_iCount] = child;
  m_ppDrawOrder[m_iCount] = child;
  m_piMarks[m_iCount] = 0;
  // Makes the next pass paint the child at its new place even if its snapshots happen to match.
  child->m_uDirty = 1;
  ++m_iCount;
  ++m_uListChanges;
}

// Marks child and its descendants in this list, searching forward only, since descendants stand
// behind their parents. In a list A, B, C with B inside A and C inside B, marking A marks all
// three. An unknown child marks nothing.
void controlstack::MarkSubtree(control* child, int32_t from) {
  int32_t i = from;
  while (i < m_iCount && m_ppChildren[i] != child) ++i;
  if (i >= m_iCount) return;
  m_piMarks[i] = 1;
  for (int32_t j = i + 1; j < m_iCount; ++j) {
    if (m_ppChildren[j]->m_pParent == child) MarkSubtree(m_ppChildren[j], j);
  }
}

// Takes out the child with its whole subtree and gathers, for each buffer, the area they last
// covered; the next pass for that buffer repaints it.
void controlstack::RemoveChild(control* child) {
  ++m_uListChanges;
  ClearMarks();
  MarkSubtree(child, 0);
  int32_t kept = 0;
  for (int32_t i = 0; i < m_iCount; ++i) {
    control* c = m_ppChildren[i];
    if (m_piMarks[i]) {
      c->AddOldAreas(m_arVacated);
      // Nested controls lose their parent too, so adding the top one again does not bring them
      // back.
      c->m_pParent = nullptr;
    } else {
      m_ppChildren[kept++] = c;
    }
  }
  m_iCount = kept;
  for (uint32_t b = 0; b < static_cast<uint32_t>(WINMAN_BUF_CNT); ++b) rect::Intersect(m_arVacated[b], m_aSnapshot[b].m_rRect);
  for (int32_t i = 0; i < m_iCount; ++i) {
    // The draw order is rebuilt in list order and sorted by z in the next snapshot pass.
    m_ppDrawOrder[i] = m_ppChildren[i];
    m_piMarks[i] = 0;
  }
}

void controlstack::MoveChild(control* child, controlstack* to) {
  ++m_uListChanges;
  ClearMarks();
  MarkSubtree(child, 0);
  // The target may be this very stack. Then the moved entries are appended behind oldCount and the
  // old ones dropped: A, A1, B with A moved becomes A, A1, B, A, A1 and then B, A, A1.
  int32_t oldCount = m_iCount;
  // AddChild on this stack appends (and may reallocate): index afresh each time.
  for (int32_t i = 0; i < oldCount; ++i) {
    if (m_piMarks[i]) to->AddChild(m_ppChildren[i]);
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < m_iCount; ++i) {
    control* c = m_ppChildren[i];
    bool moved = i < oldCount && m_piMarks[i];
    if (moved) {
      // Within one stack no area needs noting, because the next pass compares the kept snapshots
      // with the new state.
      if (to != this) c->AddOldAreas(m_arVacated);
    } else {
      m_ppChildren[kept++] = c;
    }
  }
  m_iCount = kept;
  for (int32_t i = 0; i < m_iCount; ++i) {
    m_ppDrawOrder[i] = m_ppChildren[i];
    m_piMarks[i] = 0;
  }
}

// Gives the areas its children last showed, clipped to the stack, together with vacated areas
// still waiting for repaint, rather than the stack's full rectangle.
void controlstack::AddOldAreas(rect areas[WINMAN_BUF_CNT]) {
  for (uint32_t b = 0; b < static_cast<uint32_t>(WINMAN_BUF_CNT); ++b) {
    if (m_aSnapshot[b].m_uVisible) rect::Unite(areas[b], m_arVacated[b]);
  }
  for (uint32_t b = 0; b < static_cast<uint32_t>(WINMAN_BUF_CNT); ++b) {
    rect box{0, 0, 0, 0};
    for (int32_t i = 0; i < m_iCount; ++i) {
      const controlsnapshot& s = m_ppChildren[i]->m_aSnapshot[b];
      if (s.m_uVisible) rect::Unite(box, s.m_rRect);
    }
    rect::Intersect(box, m_aSnapshot[b].m_rRect);
    rect::Unite(areas[b], box);
  }
}

void controlstack::UpdateSnapshot(rgn& dirty, uint32_t b, int32_t n, controlrenderer* renderer, uint8_t h,
                                  uint8_t) {
  // Read before the base call overwrites it; ComputeDirty needs both the old and the new
  // rectangle.
  rect oldRect = m_aSnapshot[b].m_rRect;
  control::UpdateSnapshot(dirty, b, n, renderer, h, 1);
  if (b < static_cast<uint32_t>(WINMAN_BUF_CNT)) {
    dirty.AddRect(m_arVacated[b]);
    m_arVacated[b] = {0, 0, 0, 0};
    // Counts passes in a row with the stack hidden. For the first n the children are still
    // updated, so the snapshots of each buffer in use learn that they are gone; after that the
    // subtree is skipped. With n = 2 the third hidden pass returns early, and the count is held at
    // n + 1.
    m_iHiddenFrames = m_aSnapshot[b].m_uVisible ? 0 : m_iHiddenFrames + 1;
    if (m_iHiddenFrames > n) {
      m_iHiddenFrames = n + 1;
      return;
    }
  } else if (!m_aSnapshot[b].m_uVisible) {
    return;
  }
  renderer->GetNext()->ComputeDirty(*renderer->GetCurrent(), this, b, n, oldRect);
  SortDrawOrder(b);
}

void controlstack::SortDrawOrder(uint32_t b) {
  // The marks hold the keys; one pass when nothing moved.
  for (int32_t i = 0; i < m_iCount; ++i) m_piMarks[i] = m_ppDrawOrder[i]->m_aSnapshot[b].m_iZ;
  // Insertion sort, lowest z first, so the highest is drawn last and lies on top: 0, 5, 2 becomes
  // 0, 2, 5. Equal keys keep their order, because just a strictly greater one is moved up.
  for (int32_t i = 1; i < m_iCount; ++i) {
    int32_t key = m_piMarks[i];
    control* c = m_ppDrawOrder[i];
    int32_t j = i - 1;
    while (j >= 0 && m_piMarks[j] > key) {
      m_piMarks[j + 1] = m_piMarks[j];
      m_ppDrawOrder[j + 1] = m_ppDrawOrder[j];
      --j;
    }
    m_piMarks[j + 1] = key;
    m_ppDrawOrder[j + 1] = c;
  }
  ClearMarks();
}

void controlstack::Draw(gfxdc&, const rect&, controlrenderer* renderer) {
  if (!m_uVisible) return;
  renderer->GetNext()->DrawChildren(renderer->GetCurrent(), renderer->GetTarget(), this, renderer->GetBuffer());
}

// Each control from the top: visible up to this stack, and under the point.
uint32_t controlstack::OnInput(inputevent& ev) {
  // Other event types do not search for a control; DispatchInput sends them to the target found by
  // the press.
  if (ev.m_uType != inputevent::PRESS || !m_uVisible) return 0;
  rect sr;
  GetScreenRect(&sr);
  if (!ContainsPoint(sr, ev)) return 0;
  if (m_uHierarchical) return InputToChildren(ev, this);
  walk w(this, m_ppDrawOrder);
  for (int32_t i = w.GetCount() - 1; i >= 0; --i) {
    control* c = w.Get(i);
    if (!c) continue;
    bool shown = true;
    for (const control* k = c; k && k != this; k = k->m_pParent) {
      if (!k->m_uVisible) {
        shown = false;
        break;
      }
    }
    if (!shown) continue;
    c->GetScreenRect(&sr);
    if (!ContainsPoint(sr, ev)) continue;
    // The handler works on a copy, so a control that declines leaves ev untouched. An accepted
    // copy brings back the target, which may be a deeper control set by a nested stack, or null if
    // the target was destroyed meanwhile.
    inputevent copy(ev);
    copy.m_pTarget = c;
    uint32_t r = c->OnInput(copy);
    if (r) {
      ev = copy;
      return r;
    }
  }
  return 0;
}

// Asks a control's children before the control itself, as they are drawn over it. The point is not
// tested against the parent before going down, so a child that sticks out of it can still be hit.
uint32_t controlstack::InputToChildren(inputevent& ev, control* parent) {
  walk w(this, m_ppDrawOrder);
  for (int32_t i = w.GetCount() - 1; i >= 0; --i) {
    control* c = w.Get(i);
    if (!c || c->m_pParent != parent || !c->m_uVisible) continue;
    uint32_t r = InputToChildren(ev, c);
    if (r) return r;
    // The children's handlers may have removed it.
    if (!w.Get(i)) continue;
    rect sr;
    c->GetScreenRect(&sr);
    if (!ContainsPoint(sr, ev)) continue;
    inputevent copy(ev);
    copy.m_pTarget = c;
    r = c->OnInput(copy);
    if (r) {
      ev = copy;
      return r;
    }
  }
  return 0;
}

// ---- renderers ----

controlrenderer::~controlrenderer() {
  if (m_pNext) m_pNext->DeleteThis();
}

controlrenderer* controlrenderer::GetNext() {
  // Made on first use and kept. Stacks of the same depth share it, so its regions hold good only
  // while one stack is being handled.
  if (!m_pNext) m_pNext = new controlrendereractual();
  return m_pNext;
}

void controlrendereractual::ComputeDirty(rgn& parentDirty, controlstack* stack, uint32_t buffer,
                                         int32_t frameCount, const rect& oldRect) {
  m_uBuffer = buffer;
  m_iFrameCount = frameCount;
  // Set before the children are updated, because nested stacks add their areas to the current
  // region of the renderer they are given.
  m_pCurrent = &m_rgnA;
  const rect& newRect = stack->GetSnapshot(buffer).m_rRect;
  // What old and new rectangle share can stay apart from the children's changes; the rest is
  // repainted whole. Moving a 100 x 100 stack from x 0 to x 20 keeps x 20 to 100 and adds the
  // strips 0 to 20 and 100 to 120.
  rect keep = oldRect;
  rect::Intersect(keep, newRect);
  m_rgnB.Clear();
  m_rgnB.AddRect(oldRect);
  m_rgnB.AddRect(newRect);
  m_rgnB.SubtractRect(keep);
  parentDirty.AddRgn(m_rgnB);
  m_rgnA.Clear();
  // No handler runs in the snapshot pass, so the list stays as it is.
  for (int32_t i = 0; i < stack->m_iCount; ++i) {
    stack->m_ppChildren[i]->UpdateSnapshot(m_rgnA, buffer, frameCount, this, stack->m_uHierarchical, 0);
  }
  m_rgnA.IntersectRect(keep);
  parentDirty.AddRgn(m_rgnA);
}

void controlrendereractual::DrawChildren(rgn* dirty, gfxdc* target, controlstack* stack, uint32_t buffer) {
  m_pTarget = target;
  m_uBuffer = buffer;
  m_pCurrent = &m_rgnA;
  if (stack->m_uHierarchical) {
    // Draws each control directly followed by its subtree, so z decides among siblings and cannot
    // lift a child out of its parent's place.
    DrawSubtree(stack, stack, dirty);
    return;
  }
  for (int32_t i = 0; i < stack->m_iCount; ++i) {
    control* c = stack->m_ppDrawOrder[i];
    // Goes by the snapshot rather than the live state, to match the dirty region worked out from
    // it.
    if (c->IsVisual() && c->GetSnapshot(buffer).m_uVisible) DrawOne(c, dirty);
  }
}

void controlrendereractual::DrawSubtree(controlstack* stack, const control* parent, rgn* dirty) {
  for (int32_t i = 0; i < stack->m_iCount; ++i) {
    control* c = stack->m_ppDrawOrder[i];
    if (c->GetParent() != parent) continue;
    if (c->IsVisual() && c->GetSnapshot(m_uBuffer).m_uVisible) DrawOne(c, dirty);
    DrawSubtree(stack, c, dirty);
  }
}

void controlrendereractual::DrawOne(control* c, rgn* dirty) {
  const controlsnapshot& s = c->GetSnapshot(m_uBuffer);
  // Narrows the dirty region to the control. A nested stack picks this region up through
  // GetCurrent as the limit for its own children.
  m_rgnA.Assign(*dirty);
  m_rgnA.IntersectRect(s.m_rRect);
  if (m_rgnA.IsEmpty()) return;
  m_dcSurface.Assign(*m_pTarget);
  m_dcSurface.SetClipRgn(m_rgnA);
  // The control draws with its own top left corner as 0, 0.
  m_dcSurface.SetOrigin(s.m_rRect.x, s.m_rRect.y);
  c->Draw(m_dcSurface, s.m_rRect, this);
}

// ---- controlset ----

namespace {

struct copyscroll {
  controlstack* pClient;
  control* pContent;
};
// Local static, so the list exists at its first use whatever the order of start-up. It holds plain
// pointers: an entry must be removed before its controls are destroyed.
std::vector<copyscroll>& CopyScrolls() {
  static std::vector<copyscroll> list;
  return list;
}

// c and every control above it visible now.
bool ShownNow(const control* c) {
  for (; c; c = c->GetParent())
    if (!c->IsVisible()) return false;
  return true;
}

bool Under(const control* c, const control* top) {
  for (; c; c = c->GetParent())
    if (c == top) return true;
  return false;
}

bool SameSnapshot(const controlsnapshot& a, const controlsnapshot& b) {
  return a.m_uVisible == b.m_uVisible && a.m_iZ == b.m_iZ && a.m_rRect == b.m_rRect;
}

// Moves r by (dx, dy).
rect Moved(const rect& r, int32_t dx, int32_t dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

}  // namespace

void controlset::AddCopyScroll(controlstack* client, control* content) {
  // Keeps one entry per client; a second registration replaces the first.
  RemoveCopyScroll(client);
  CopyScrolls().push_back({client, content});
}

void controlset::RemoveCopyScroll(const controlstack* client) {
  std::vector<copyscroll>& list = CopyScrolls();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].pClient == client) {
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

// Buffer b may take the area's pixels of buffer s (b itself or another): every
// control outside content that either buffer or the next frame shows inside
// area draws nothing or flat there, and shows the same in both buffers; the
// content holds no stack.
bool controlset::MovesByCopy(controlstack* client, control* content, uint32_t b, uint32_t s, const rect& area) {
  std::vector<controlstack*>& stacks = m_vStacks;
  // A work list that starts with the root and grows as nested stacks are met. It is walked by
  // index because push_back may move the storage.
  stacks.assign(1, m_pRoot);
  for (size_t k = 0; k < stacks.size(); ++k) {
    controlstack* st = stacks[k];
    for (int32_t i = 0; i < st->GetCount(); ++i) {
      control* c = st->GetChild(i);
      controlstack* inner = c->GetStack(1);
      if (st == client && Under(c, content)) {
        // CopyScrolled shifts the snapshots in the client's own list, so those inside a nested
        // stack would be left behind.
        if (inner) return false;
        continue;
      }
      if (inner && inner != st) stacks.push_back(inner);
      const controlsnapshot& was = c->m_aSnapshot[b];
      const controlsnapshot& from = c->m_aSnapshot[s];
      const uint32_t inB = was.m_uVisible ? c->DrawnInside(was.m_rRect, area) : WINMAN_DRAWS_NOTHING;
      const uint32_t inS = from.m_uVisible ? c->DrawnInside(from.m_rRect, area) : WINMAN_DRAWS_NOTHING;
      if (inB == WINMAN_DRAWS_OTHER || inS == WINMAN_DRAWS_OTHER) return false;
      if ((inB != WINMAN_DRAWS_NOTHING || inS != WINMAN_DRAWS_NOTHING) && !SameSnapshot(was, from)) return false;
      rect now;
      c->GetScreenRect(&now);
      if (ShownNow(c) && c->DrawnInside(now, area) == WINMAN_DRAWS_OTHER) return false;
    }
  }
  return true;
}

void controlset::ForgetDrawn() {
  // A released entry has no pixels and is therefore passed over as a copy source.
  for (gfxdc& d : m_adcDrawn) d.ReleaseBuffer();
}

void controlset::CopyScrolled(gfxdc* target, uint32_t b) {
  if (b >= static_cast<uint32_t>(WINMAN_BUF_CNT) || !target->GetPixels()) return;
  for (const copyscroll& m : CopyScrolls()) {
    controlstack* client = m.pClient;
    control* content = m.pContent;
    if (!Under(client, m_pRoot) || !Under(content, client) || !ShownNow(content)) continue;
    rect area, now;
    client->GetScreenRect(&area);
    content->GetScreenRect(&now);
    const rect view = target->GetView();
    rect inView = area;
    if (!rect::Intersect(inView, view) || !(inView == area)) continue;
    // The buffer whose pixels need the least moving: this one, or one drawn
    // since (its own target, not this one).
    uint32_t src = WINMAN_BUF_CNT;
    int32_t dx = 0, dy = 0, best = INT32_MAX;
    for (uint32_t s = 0; s < static_cast<uint32_t>(WINMAN_BUF_CNT); ++s) {
      const uint32_t* pixels = m_adcDrawn[s].GetPixels();
      // Buffer b qualifies if it was last drawn on this same target, another buffer if it lies on
      // a different one.
      if (!pixels || (s == b) != (pixels == target->GetPixels())) continue;
      const controlsnapshot& shown = client->m_aSnapshot[s];
      const controlsnapshot& was = content->m_aSnapshot[s];
      if (!shown.m_uVisible || !was.m_uVisible || !(shown.m_rRect == area)) continue;
      if (s != b && !(client->m_aSnapshot[b].m_rRect == area)) continue;
      const int32_t ex = now.x - was.m_rRect.x, ey = now.y - was.m_rRect.y;
      const int32_t ax = ex < 0 ? -ex : ex, ay = ey < 0 ? -ey : ey;
      // A shift as large as the area leaves nothing to copy, and no shift within the same buffer
      // needs no copy. Among the rest the smallest total shift wins, the first one found on a tie.
      if (ax >= area.w || ay >= area.h || (s == b && ax + ay == 0) || ax + ay >= best) continue;
      // Tested last, as it goes through the whole tree.
      if (!MovesByCopy(client, content, b, s, area)) continue;
      src = s, dx = ex, dy = ey, best = ax + ay;
    }
    if (src == WINMAN_BUF_CNT) continue;

    // The pixels that stay inside the area; within one buffer through the
    // scratch surface (the two places overlap).
    const rect from{area.x + (dx < 0 ? -dx : 0), area.y + (dy < 0 ? -dy : 0), area.w - (dx < 0 ? -dx : dx),
                    area.h - (dy < 0 ? -dy : dy)};
    m_dcCopy.Assign(*target);
    m_dcCopy.SetOrigin(0, 0);
    rect clip = view;
    m_dcCopy.SetClipRect(clip);
    if (src == b) {
      // The scratch surface grows to the largest size asked for in each direction. If that fails,
      // the content is left to the ordinary repaint.
      if (m_dcScratch.GetWidth() < from.w || m_dcScratch.GetHeight() < from.h) {
        const int32_t w = m_dcScratch.GetWidth() > from.w ? m_dcScratch.GetWidth() : from.w;
        const int32_t h = m_dcScratch.GetHeight() > from.h ? m_dcScratch.GetHeight() : from.h;
        if (!m_dcScratch.TryCreate(w, h)) {
          m_dcCopy.ReleaseBuffer();
          continue;
        }
      }
      rect out = from, in{0, 0, from.w, from.h}, back{0, 0, from.w, from.h}, to = Moved(from, dx, dy);
      m_dcScratch.Blit(GFXMOV, &m_dcCopy, out, in, 255);
      m_dcCopy.Blit(GFXMOV, &m_dcScratch, back, to, 255);
    } else {
      m_adcDrawn[src].SetOrigin(0, 0);
      rect out = from, to = Moved(from, dx, dy);
      m_dcCopy.Blit(GFXMOV, &m_adcDrawn[src], out, to, 255);
    }
    m_dcCopy.ReleaseBuffer();

    // The buffer now shows the content as src showed it, moved to where it
    // is; the uncovered strip is repainted.
    for (int32_t i = 0; i < client->GetCount(); ++i) {
      control* c = client->GetChild(i);
      if (!Under(c, content)) continue;
      controlsnapshot& own = c->m_aSnapshot[b];
      // Takes over the snapshot that matches the copied pixels, moved along with them, so the
      // update that follows finds the content in place and does not repaint it for the move.
      own = c->m_aSnapshot[src];
      own.m_rRect = Moved(own.m_rRect, dx, dy);
    }
    rgn strip;
    // For a 200 x 100 area scrolled by dy = -30, rows 30 to 99 move to 0 to 69 and rows 70 to 99
    // form the strip to repaint.
    strip.Set(area);
    strip.SubtractRect(Moved(from, dx, dy));
    m_rgnDirty.AddRgn(strip);
  }
}

void controlset::Render(gfxdc* target, const rgn* extra) {
  // Advances even without a root, so the index keeps step with the calls.
  m_uCurrent = (m_uCurrent + 1) % static_cast<uint32_t>(m_iFrameCount);
  if (!m_pRoot) return;
  RenderPass(target, m_uCurrent, extra);
}

void controlset::RenderAll(gfxdc* target) {
  if (m_pRoot) RenderPass(target, WINMAN_FULL_PASS, nullptr);
}

void controlset::RenderBuffer(gfxdc* target, uint32_t buffer, const rgn* extra) {
  if (m_pRoot) RenderPass(target, buffer, extra);
}

void controlset::RenderPass(gfxdc* target, uint32_t buffer, const rgn* extra) {
  m_pTarget = target;
  m_uBuffer = buffer;
  m_pCurrent = &m_rgnDirty;
  if (extra) {
    m_rgnDirty.Assign(*extra);
  } else if (buffer == WINMAN_FULL_PASS) {
    m_rgnDirty.Set(m_pRoot->GetRect());
  } else {
    m_rgnDirty.Clear();
  }
  // Hooks run first, so what they change is already in this pass.
  m_pRoot->OnFrame();
  // A frame hook may have shown another page.
  if (m_pRoot) {
    // Has to come before the snapshot update, because it rewrites the snapshots being compared and
    // adds its strip to the dirty region.
    CopyScrolled(target, buffer);
    m_pRoot->UpdateSnapshot(m_rgnDirty, buffer, m_iFrameCount, this, 0, 0);
    m_pRoot->Draw(*target, rect{0, 0, 0, 0}, this);
  }
  m_rgnDirty.Clear();
  // What each buffer index shows holds while its target is drawn by it alone.
  for (uint32_t i = 0; i < static_cast<uint32_t>(WINMAN_BUF_CNT); ++i)
    if (m_adcDrawn[i].GetPixels() == target->GetPixels()) m_adcDrawn[i].ReleaseBuffer();
  // Remembers the surface as a source for later scroll copies. A full pass has no buffer index and
  // is not recorded.
  if (buffer < static_cast<uint32_t>(WINMAN_BUF_CNT) && m_pRoot) m_adcDrawn[buffer].Assign(*target);
}

void controlset::SetRoot(controlstack* root) {
  // What the buffers show is no longer known to match the snapshots.
  ForgetDrawn();
  m_pRoot = root;
  if (root) {
    // A root hidden for long would otherwise skip its children; the invalidation then marks the
    // whole tree for repaint in each buffer.
    root->ResetHiddenCount();
    root->Invalidate();
  }
}

uint32_t controlset::DispatchInput(inputevent& ev) {
  // A press looks for its control and leaves it in ev; later events go straight to that target,
  // wherever the point is by then, and are dropped if it is null.
  if (ev.m_uType == inputevent::PRESS) return m_pRoot ? m_pRoot->OnInput(ev) : 0;
  return ev.m_pTarget ? ev.m_pTarget->OnInput(ev) : 0;
}

void controlset::SetFrameCount(int32_t iFrameCount) {
  UI_ASSERT(iFrameCount>0, "winman/control");
  UI_ASSERT(iFrameCount<=WINMAN_BUF_CNT, "winman/control");
  if (iFrameCount == m_iFrameCount) return;
  m_iFrameCount = iFrameCount;
  m_uCurrent = 0;
  // Buffers newly in use may hold outdated snapshots, so setting the same root again forces a full
  // repaint.
  if (m_pRoot) SetRoot(m_pRoot);
}
