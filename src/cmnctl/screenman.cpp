/*
 * Docks panels and keypads along the screen's edges, computes the client rectangle they leave
 * free, and moves the input focus between fields. Changes funnel into RequestLayout, whose passes
 * run Walk over m_vPanels; focus and key changes usually go first through ChooseAndShow, which
 * picks one keypad by score and hides the others. Walk also answers "what if" queries without
 * storing anything. Since panels and fields are called back in the middle of these loops, the code
 * works on snapshots and looks each entry up again after a call.
 */
#include "cmnctl/screenman.h"

#include <algorithm>

#include "cmnctl/genimg.h"
#include "cmnctl/orient.h"
#include "linux/assertion.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr const char* kFile = "cmnctl/screenman";

// The screen manager's weight of each requested class bit, bit 0 first.
constexpr uint8_t kChooseWeights[32] = {20, 30, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 0};
// A keypad's own weight of each class bit it offers, bit 0 first.
constexpr uint8_t kKeypadWeights[32] = {10, 26, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1,  1,  1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 6, 0, 0, 0};

// Each step adds the weight of the lowest set bit and then clears that bit. With kChooseWeights,
// bits 5 (bits 0 and 2) give 20 + 5 = 25. For 0 the loop body never runs, which matters because
// __builtin_ctz(0) is undefined.
uint32_t WeightOf(const uint8_t (&weights)[32], uint32_t bits) {
  uint32_t sum = 0;
  for (; bits; bits &= bits - 1) sum += weights[__builtin_ctz(bits)];
  return sum;
}

// Edges in layout order: the two that lie along the physical left and right
// sides first.
constexpr uint32_t kEdgesUnrotated[4] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};
constexpr uint32_t kEdgesRotated[4] = {EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};

bool SameRect(const rect& a, const rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// The panels of the list as it stood, for walks that call out (which may
// dock, undock or destroy panels): the caller finds each one's entry again
// before using it. Held without allocating for the usual few panels; each
// panel may carry a sort key.
template <class T>
class snapshot {
 public:
  snapshot() = default;
  template <class Pick>
  snapshot(const std::vector<screenman::panelentry>& entries, Pick pick) {
    // A null from pick leaves the entry out, so KeypadOf yields the keypads alone. The key is 0
    // throughout, which keeps docking order.
    for (const screenman::panelentry& e : entries)
      if (T* p = pick(e)) Add(p, 0);
  }
  void Add(T* p, uint64_t key) {
    // The first 16 items go into the array and the rest into the vector; item 16 is m_vMore[0], as
    // At maps it back.
    if (m_uCount < kLocal)
      m_aLocal[m_uCount] = {p, key};
    else
      m_vMore.push_back({p, key});
    ++m_uCount;
  }
  // Stable, by key (insertion: the lists are short).
  void Sort() {
    // The strict comparison never swaps equal keys, so panels with the same edge and order stay in
    // docking order.
    for (size_t i = 1; i < m_uCount; ++i)
      for (size_t j = i; j > 0 && At(j - 1).key > At(j).key; --j) std::swap(At(j - 1), At(j));
  }
  size_t Size() const { return m_uCount; }
  T* operator[](size_t i) { return At(i).p; }
  uint64_t Key(size_t i) { return At(i).key; }

 private:
  struct item {
    T* p;
    uint64_t key;
  };
  static constexpr size_t kLocal = 16;
  item& At(size_t i) { return i < kLocal ? m_aLocal[i] : m_vMore[i - kLocal]; }
  item m_aLocal[kLocal];
  std::vector<item> m_vMore;
  size_t m_uCount = 0;
};

keypad* KeypadOf(const screenman::panelentry& e) { return e.pKeypad; }

}  // namespace

// ---------------------------------------------------------------- panel ----

panel::panel(uint8_t hierarchical) : controlstack(nullptr, hierarchical, rect{0, 0, 0, 0}), m_pScreenman(nullptr) {}

// Undocks without notification because the derived part is already gone and a virtual call would
// no longer reach its override. The entry has to leave the list before the layout is requested, or
// the pass would call into a half-destroyed panel.
panel::~panel() {
  if (m_pScreenman) {
    screenman* man = m_pScreenman;
    int32_t i = man->FindEntry(this);
    if (i >= 0) man->Undock(i, false);
    m_pScreenman = nullptr;
    man->RequestLayout();
  }
}

// Going through the manager gets the layout run as well. SetPanelVisible answers with the
// qualified control::SetVisible, which keeps the two from calling each other forever.
void panel::SetVisible(uint8_t visible) {
  if (m_pScreenman)
    m_pScreenman->SetPanelVisible(this, visible);
  else
    control::SetVisible(visible);
}

int32_t panel::Measure(uint32_t, int32_t, uint8_t) { return 0; }

void panel::OnScreenmanChanged(screenman*, screenman*) {}

// --------------------------------------------------------------- keypad ----

keypad::keypad(uint8_t hierarchical, keypadkind kind, uint32_t places)
    : panel(hierarchical), m_uKind(kind), m_uPlaces(places) {}

// A keypad with kind 5 (digits and decimal) asked for kind 1 reports hits 10 and misses 1. *kind
// is overwritten last because both weights still need the requested value.
void keypad::ScoreRequest(keypadkind* kind, uint32_t* count, uint32_t* hits, uint32_t* misses) {
  *count = std::min(*count, m_uPlaces);
  *hits = WeightOf(kKeypadWeights, m_uKind & *kind);
  *misses = WeightOf(kKeypadWeights, m_uKind & ~*kind);
  *kind = m_uKind;
}

int32_t keypad::MeasureFor(uint32_t, int32_t, uint8_t, keypadkind, uint32_t) { return 0; }

// ------------------------------------------------------------ screenman ----

screenman::screenman(const screenmetrics& metrics, uint32_t orientation)
    : m_metrics(metrics),
      m_uOrientation(orientation),
      m_root(nullptr, controlstack::FLAT, rect{0, 0, metrics.iWidth, metrics.iHeight}),
      m_pfnLayout(nullptr),
      m_pLayoutContext(nullptr),
      m_pFocus(nullptr),
      m_uLayoutBusy(0),
      m_uLayoutPending(0),
      m_rClient{0, 0, metrics.iWidth, metrics.iHeight},
      m_pChosen(nullptr),
      m_uModeKind(0),
      m_uRequestKind(0),
      m_uShownKind(0),
      m_uFocusNesting(0),
      m_uPasses(0) {}

screenman::~screenman() {
  while (!m_vPanels.empty()) Undock(static_cast<int32_t>(m_vPanels.size()) - 1, true);
  m_pChosen = nullptr;
  genimg::Release(&m_metrics);
}

// Compares addresses only and never dereferences p, so a walk may ask about a panel that a
// callback has just destroyed.
int32_t screenman::FindEntry(const panel* p) const {
  for (size_t i = 0; i < m_vPanels.size(); ++i)
    if (m_vPanels[i].pPanel == p) return static_cast<int32_t>(i);
  return -1;
}

// The notification comes last, when the list and the panel's own pointer are already consistent,
// so the handler may dock the panel again. No layout or new keypad choice happens here; that is
// left to the callers. Indices and entry pointers taken earlier are stale afterwards.
void screenman::Undock(int32_t i, bool notify) {
  panel* p = m_vPanels[static_cast<size_t>(i)].pPanel;
  // The entry's keypad pointer, not AsKeypad: this may run from ~panel.
  if (m_pChosen && m_pChosen == m_vPanels[static_cast<size_t>(i)].pKeypad) m_pChosen = nullptr;
  m_vPanels.erase(m_vPanels.begin() + i);
  p->SetParent(nullptr);
  p->m_pScreenman = nullptr;
  if (notify) p->OnScreenmanChanged(this, nullptr);
}

// A keypad docked through this call counts as a plain panel: its entry has no pKeypad, so
// ChooseKeypad passes over it.
void screenman::AddPanel(panel* vpPanel, uint32_t edge, uint32_t order) {
  if (!vpPanel) assertion::Fail("vpPanel", kFile, __LINE__);
  AddPanelEx(vpPanel, edge, order, 0);
}

void screenman::AddKeypad(keypad* vpPanel, uint32_t edge, uint32_t order) {
  if (!vpPanel) assertion::Fail("vpPanel", kFile, __LINE__);
  AddPanelEx(vpPanel, edge, order, 1);
}

void screenman::AddPanelEx(panel* p, uint32_t edge, uint32_t order, uint8_t isKeypad) {
  if (!p) return;
  keypad* k = isKeypad ? p->AsKeypad() : nullptr;
  if (isKeypad && !k) assertion::Fail("pKeypad", kFile, __LINE__);
  // A panel lives in one screen manager's list only, or its destructor
  // would leave a stale entry behind.
  if (p->m_pScreenman) p->m_pScreenman->RemovePanel(p);
  panelentry e = {};
  e.pPanel = p;
  e.pKeypad = k;
  // Forces a first measurement, so the zeroed cache fields are never taken for real values.
  e.uDirty = 1;
  e.uEdge = edge;
  e.uOrder = order;
  m_vPanels.push_back(e);
  p->SetParent(&m_root);
  p->m_pScreenman = this;
  // The qualified call is needed because m_pScreenman is already set: the virtual SetVisible would
  // request a layout before docking is complete. Docking makes no keypad choice, so even with a
  // field focused the keypad appears only at the next ChooseAndShow.
  if (k) k->control::SetVisible(0);
  p->OnScreenmanChanged(nullptr, this);
  RequestLayout();
}

void screenman::RemovePanel(panel* p) {
  int32_t i = FindEntry(p);
  if (i < 0) return;
  Undock(i, true);
  RequestLayout();
}

// Both sides are reduced to true or false, so 1 and 2 count as the same visibility. The entry is
// not marked dirty: a panel shown again at an unchanged length reuses its cached extent.
void screenman::SetPanelVisible(panel* p, uint8_t visible) {
  if (!p || (p->IsVisible() != 0) == (visible != 0)) return;
  p->control::SetVisible(visible);
  RequestLayout();
}

void screenman::InvalidatePanel(panel* p) {
  int32_t i = FindEntry(p);
  if (i >= 0) m_vPanels[static_cast<size_t>(i)].uDirty = 1;
  RequestLayout();
}

void screenman::SetLayoutCallback(layoutcallback fn, void* context) {
  m_pfnLayout = fn;
  m_pLayoutContext = context;
}

void screenman::SetParent(control* c) { m_root.SetParent(c); }

void screenman::GetScreenRect(rect* out) const { *out = {0, 0, m_metrics.iWidth, m_metrics.iHeight}; }

// ---------------------------------------------------------------- layout ----

void screenman::RequestLayout() {
  // Any number of requests during a pass collapse into one further pass. The loop ends only after
  // a pass in which nothing asked again, so a callback must not request a layout unconditionally.
  if (m_uLayoutBusy) {
    m_uLayoutPending = 1;
    return;
  }
  m_uLayoutBusy = 1;
  do {
    m_uLayoutPending = 0;
    LayoutPass();
  } while (m_uLayoutPending);
  --m_uLayoutBusy;
}

void screenman::LayoutPass() {
  ++m_uPasses;
  rect c;
  GetScreenRect(&c);
  Walk(&c, m_uModeKind | m_uRequestKind, GetKeyCount(), false, nullptr);
  if (SameRect(c, m_rClient)) return;
  // Stored before the calls, so OnClientRectChanged and the callback already read the new
  // rectangle.
  m_rClient = c;
  OnClientRectChanged();
  if (m_pfnLayout) m_pfnLayout(m_pLayoutContext, MSG_LAYOUT, 0, 0);
}

// Starts from the rectangle in c and cuts a strip off it for each panel, so later panels see only
// what earlier ones left. Prospective walks may use the cache, but they neither write it nor move
// a panel.
void screenman::Walk(rect* c, keypadkind kind, uint32_t count, bool prospective, const keypad* chosen) {
  const bool rotated = (m_uOrientation & ORIENT_ROTATE) != 0;
  const uint32_t* edges = rotated ? kEdgesRotated : kEdgesUnrotated;
  // The panels in layout order: edge by edge, nearest the border first, in
  // docking order within one order.
  uint64_t rank[4];
  // The sort key holds the edge's rank in the upper 32 bits and the order in the lower: rank 2,
  // order 1 gives 0x200000001. Edges of 4 and above have no rank, so such panels stay docked but
  // are not placed.
  for (uint64_t k = 0; k < 4; ++k) rank[edges[k]] = k;
  snapshot<panel> todo;
  for (const panelentry& e : m_vPanels)
    if (e.uEdge < 4) todo.Add(e.pPanel, rank[e.uEdge] << 32 | e.uOrder);
  todo.Sort();
  for (size_t t = 0; t < todo.Size(); ++t) {
    panel* p = todo[t];
    int32_t i = FindEntry(p);
    if (i < 0) continue;
    panelentry* e = &m_vPanels[static_cast<size_t>(i)];
    // Docked again elsewhere meanwhile: the pass that asked for comes next.
    if (e->uEdge >= 4 || (rank[e->uEdge] << 32 | e->uOrder) != todo.Key(t)) continue;
    const uint32_t edge = e->uEdge;
    // A prospective walk counts the keypad that would be chosen, even if hidden now, and ignores
    // the other keypads. Plain panels, and everything in a real pass, go by current visibility.
    if (prospective ? (e->pKeypad ? e->pKeypad != chosen : !p->IsVisible()) : !p->IsVisible()) continue;
    // Edges 0 and 1 form one pair, 2 and 3 the other. Rotation swaps which pair runs along c->w
    // and so which side is length and which is depth.
    const bool along = (edge / 2) == (rotated ? 1u : 0u);
    const int32_t length = along ? c->w : c->h;
    const int32_t depth = along ? c->h : c->w;
    const bool valid = !e->uDirty && e->iCachedLength == length &&
                       (!e->pKeypad || (e->uCachedKeys == count && e->uCachedKind == kind));
    int32_t extent;
    if (valid) {
      extent = e->iCachedExtent;
      if (!prospective && e->pKeypad && e->uKeysStale) {
        // Cleared before the call, so a mark set during RefreshKeys survives to the next pass. A
        // keypad marked while hidden catches up here without being measured again.
        e->uKeysStale = 0;
        e->pKeypad->RefreshKeys();
      }
    } else {
      keypad* k = e->pKeypad;
      extent = k ? k->MeasureFor(edge, length, prospective ? 1 : 0, kind, count)
                 : p->Measure(edge, length, prospective ? 1 : 0);
      if (extent < 0) extent = 0;
      if (!prospective) {
        // Measuring may have changed the list, so e could dangle; the entry is looked up again
        // before the cache is written.
        i = FindEntry(p);
        if (i >= 0) {
          e = &m_vPanels[static_cast<size_t>(i)];
          e->iCachedLength = length;
          e->iCachedExtent = extent;
          e->uCachedKeys = count;
          e->uCachedKind = kind;
          e->uDirty = 0;
          e->uKeysStale = 0;
        }
      }
    }
    // The cap comes after caching, so the full extent is kept for when there is more room. An
    // extent of 60 with a depth of 40 takes 40 and leaves nothing for later panels on that axis.
    extent = std::min(extent, depth);
    if (!prospective && FindEntry(p) >= 0) {
      rect strip;
      orient::EdgeStrip(&strip, m_uOrientation, *c, edge, extent);
      p->SetRect(strip);
    }
    orient::InflateAtEdge(c, m_uOrientation, *c, edge, -extent);
  }
}

void screenman::GetClientRectFor(rect* out, keypadkind kind, uint32_t count) {
  // The standing mode classes are not added to kind here; a caller who wants them counted passes
  // them in.
  keypad* chosen = ChooseKeypad(kind, count);
  GetScreenRect(out);
  Walk(out, kind, count, true, chosen);
}

// --------------------------------------------------------- keypad choice ----

keypad* screenman::ChooseKeypad(keypadkind kind, uint32_t count) {
  // An empty request yields null, which makes ChooseAndShow hide every keypad.
  if ((kind == 0 && count == 0) || m_vPanels.empty()) return nullptr;
  uint32_t best = 0;
  keypad* chosen = nullptr;
  for (size_t i = 0; i < m_vPanels.size(); ++i) {
    keypad* k = m_vPanels[i].pKeypad;
    if (!k) continue;
    keypadkind offered = kind;
    uint32_t capped = count;
    uint32_t hits = 0, misses = 0;
    k->ScoreRequest(&offered, &capped, &hits, &misses);
    // For kind 0x81 and 2 keys, a keypad offering 0x81 with 1 place scores 21 + 5 = 26, while one
    // offering only digits with 2 places scores 20 + 10 = 30 and wins.
    const uint32_t score = WeightOf(kChooseWeights, offered & kind) + 5 * std::min(count, capped);
    // On a tie the keypad docked first stays, unless the later one has no hits but some misses. As
    // best starts at 0, this clause also lets a keypad that meets nothing of the request be chosen
    // rather than none.
    if (score > best || (score == best && hits == 0 && misses != 0)) {
      chosen = k;
      best = score;
    }
  }
  return chosen;
}

void screenman::ChooseAndShow() {
  m_pChosen = ChooseKeypad(m_uModeKind | m_uRequestKind, GetKeyCount());
  snapshot<keypad> keypads(m_vPanels, KeypadOf);
  // The qualified SetVisible avoids a layout per keypad; the single request below covers them all.
  for (size_t i = 0; i < keypads.Size(); ++i)
    if (FindEntry(keypads[i]) >= 0) keypads[i]->control::SetVisible(keypads[i] == m_pChosen ? 1 : 0);
  RequestLayout();
}

void screenman::MarkKeysStale() {
  for (panelentry& e : m_vPanels)
    if (e.pKeypad) e.uKeysStale = 1;
}

void screenman::RefreshKeypads() {
  // Keypads that are hidden are only marked, and Walk refreshes them once they are shown. The
  // marks are set before the calls below, since RefreshKeys may change the list.
  for (panelentry& e : m_vPanels)
    if (e.pKeypad) e.uKeysStale = e.pKeypad->IsVisible() ? 0 : 1;
  snapshot<keypad> visible(m_vPanels, [](const panelentry& e) {
    return e.pKeypad && e.pKeypad->IsVisible() ? e.pKeypad : nullptr;
  });
  for (size_t i = 0; i < visible.Size(); ++i)
    if (FindEntry(visible[i]) >= 0) visible[i]->RefreshKeys();
}

void screenman::SetKeypadMode(keypadkind kind) {
  m_uModeKind = kind;
  ChooseAndShow();
}

void screenman::SetKeypadRequest(keypadkind kind) {
  if (!m_pFocus) return;
  m_uRequestKind = kind;
  m_uShownKind = kind;
  ChooseAndShow();
}

// ----------------------------------------------------------------- focus ----

void screenman::HandOver(control* edit, bool give) {
  control* old = m_pFocus;
  ++m_uFocusNesting;
  if (old) {
    // Cleared before MSG_FOCUS_OUT goes out, so a SetKeypadRequest from that handler does nothing
    // and a SetFocus from it counts as a new hand-over.
    m_pFocus = nullptr;
    if (m_uShownKind != 0) {
      m_uShownKind = 0;
      MarkKeysStale();
    }
    // Deferred, because the outermost hand-over makes the choice at its end.
    RemoveKeys(nullptr, 1);
    m_uRequestKind = 0;
    control::SendMessage(old, MSGMODE_DIRECT, nullptr, MSG_FOCUS_OUT, 0, 0);
  }
  // If the MSG_FOCUS_OUT handler has already focused another field, that field keeps the focus and
  // edit gets none. m_pFocus is set before MSG_FOCUS_IN because SetKeypadRequest ignores calls
  // without a focus.
  if (give && !m_pFocus && edit) {
    m_pFocus = edit;
    control::SendMessage(edit, MSGMODE_DIRECT, nullptr, MSG_FOCUS_IN, 0, 0);
  }
  if (--m_uFocusNesting != 0) return;
  ChooseAndShow();
  // Compares with the field focused when the outermost call began, so a focus that went from A to
  // B and back to A tells the keypads nothing.
  if (m_pFocus != old) {
    snapshot<keypad> keypads(m_vPanels, KeypadOf);
    for (size_t i = 0; i < keypads.Size(); ++i)
      if (FindEntry(keypads[i]) >= 0) keypads[i]->OnFocusChanged();
  }
}

// Null drops the focus: the old field gets MSG_FOCUS_OUT and no field gets MSG_FOCUS_IN.
void screenman::SetFocus(control* edit) {
  if (edit == m_pFocus) return;
  HandOver(edit, true);
}

void screenman::ReleaseFocus(control* c) {
  // Climbs the parent chain from the focused field, so a container has to be released while the
  // field is still attached beneath it.
  for (control* f = m_pFocus; f; f = f->GetParent()) {
    if (f == c) {
      HandOver(nullptr, false);
      return;
    }
  }
}

// ---------------------------------------------------------- command keys ----

void screenman::AddKey(control* target, uint32_t code, textid text, uint8_t enabled) {
  const size_t before = m_vKeys.size();
  // A replaced key is appended again, so its index for PressKey and GetKey can change, and
  // pointers obtained from GetKey must not be kept across this call.
  m_vKeys.erase(std::remove_if(m_vKeys.begin(), m_vKeys.end(),
                               [&](const keyentry& k) { return k.pTarget == target && k.uCode == code; }),
                m_vKeys.end());
  if (m_vKeys.size() != before) ChooseAndShow();
  m_vKeys.push_back({text, target, code, enabled});
  RequestLayout();
}

void screenman::RemoveKeys(control* target, uint8_t defer) {
  const size_t before = m_vKeys.size();
  m_vKeys.erase(
      std::remove_if(m_vKeys.begin(), m_vKeys.end(), [&](const keyentry& k) { return k.pTarget == target; }),
      m_vKeys.end());
  // With defer set, the caller has to run ChooseAndShow later, as HandOver does.
  if (m_vKeys.size() != before && !defer) ChooseAndShow();
}

// Sets a field of every key of that target and code; refreshes the keypads
// when any changed.
template <class T>
void screenman::ChangeKeys(control* target, uint32_t code, T keyentry::*field, T value) {
  // Neither text nor state alters the key count, so Walk would find its cache valid and leave the
  // labels alone; hence the direct refresh.
  bool changed = false;
  for (keyentry& k : m_vKeys)
    if (k.pTarget == target && k.uCode == code && k.*field != value) {
      k.*field = value;
      changed = true;
    }
  if (changed) RefreshKeypads();
}

void screenman::SetKeyText(control* target, uint32_t code, textid text) {
  ChangeKeys(target, code, &keyentry::uText, text);
}

void screenman::SetKeyEnabled(control* target, uint32_t code, uint8_t enabled) {
  ChangeKeys(target, code, &keyentry::uEnabled, enabled);
}

void screenman::UpdateShownRequest(keypadkind kind) {
  if (!m_pFocus) return;
  const keypadkind old = m_uShownKind;
  m_uShownKind = kind;
  // Only changes within the classes in force matter. With mode and request 0x81, going from 0x81
  // to 0x01 refreshes the keypads; adding 0x20 is stored without a refresh.
  if (((old ^ kind) & (m_uModeKind | m_uRequestKind)) != 0) RefreshKeypads();
}

void screenman::SendCharKey(uint32_t ch) {
  if (m_pFocus) control::SendMessage(m_pFocus, MSGMODE_BUBBLE, nullptr, MSG_KEY, 0, static_cast<int32_t>(ch));
}

void screenman::SendCommandKey(uint32_t command) {
  if (m_pFocus)
    control::SendMessage(m_pFocus, MSGMODE_BUBBLE, nullptr, MSG_KEY, 1, static_cast<int32_t>(command));
}

void screenman::PressKey(uint32_t index) {
  if (index >= m_vKeys.size()) return;
  // A key without its own target is resolved at the moment of the press, so it reaches whichever
  // field is focused then, or nothing if none is.
  control* target = m_vKeys[index].pTarget ? m_vKeys[index].pTarget : m_pFocus;
  if (target) control::SendMessage(target, MSGMODE_BUBBLE, nullptr, MSG_CLICK, m_vKeys[index].uCode, 0);
}

}  // namespace cmnctl
