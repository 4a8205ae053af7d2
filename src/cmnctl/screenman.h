// The screen manager: one screen's arrangement of the common controls.
//
// It keeps its own copy of the screen metrics (every control built with it
// reads that copy), a root stack that holds the panels docked along the four
// logical edges (menu bars, keypads) and that the application attaches under
// the shown page's control, the client rectangle the panels leave free, the
// input focus, the command keys and the choice of the keypad shown for the
// focused field. It is not a control itself.
//
// Layout: every change that can move a panel requests a layout. A pass stacks
// the visible panels edge by edge (the two edges that lie along the physical
// left and right sides first), nearest the border for order 0, in docking
// order within one order, and trims the client rectangle by each panel's
// extent. A panel is measured again only when its entry is dirty, its length
// along the edge changed or, for keypads, the request kind or the number of
// command keys changed; otherwise its cached extent is used. A request made
// while a pass runs (from a Measure, OnClientRectChanged or the layout
// callback) is run as one further pass once the current one ends. When a pass
// changed the client rectangle, OnClientRectChanged and then the layout
// callback (context, MSG_LAYOUT, 0, 0) are called.
//
// Focus: SetFocus sends MSG_FOCUS_OUT (direct, no sender) to the field losing
// the focus before MSG_FOCUS_IN to the field getting it; the field answers
// MSG_FOCUS_IN by asking for its keypad (SetKeypadRequest) and adding its
// command keys (AddKey with a null target: keys that follow the focus and go
// with it). Calls made from those handlers are nested: only the outermost one
// chooses the keypad and lays out. The keypad chosen is the docked keypad
// whose offer best meets mode kind | request kind and the key count (see
// ChooseKeypad); only that keypad is visible.
//
// Main thread only. Panels are not owned: a panel undocks itself when it is
// destroyed, and the screen manager undocks every panel when it is.
#pragma once

#include <cstdint>
#include <vector>

#include "cmnctl/screenmetrics.h"
#include "texttable.h"
#include "winman/control.h"

namespace cmnctl {

// Character classes a field asks for and a keypad offers (a bit set).
using keypadkind = uint32_t;
constexpr keypadkind KEYPAD_DIGITS = 1;
constexpr keypadkind KEYPAD_DECIMAL = 4;  // the decimal separator
constexpr keypadkind KEYPAD_POINT = 32;   // "."
constexpr keypadkind KEYPAD_COMMA = 64;   // ","
constexpr keypadkind KEYPAD_MINUS = 128;
constexpr keypadkind KEYPAD_COLON = 0x2000;  // ":"

// Commands of SendCommandKey (b of MSG_KEY with a = 1).
constexpr uint32_t KEYCMD_ENTER = 0;
constexpr uint32_t KEYCMD_CLEAR = 1;
constexpr uint32_t KEYCMD_BACKSPACE = 2;

class screenman;
class keypad;

// A bar that a screen manager docks at an edge. While docked its parent is
// the screen manager's root stack; OnScreenmanChanged tells it when it is
// docked and undocked (not when it is destroyed).
class panel : public controlstack {
 public:
  // Without parent and with an empty rectangle.
  explicit panel(uint8_t hierarchical);
  // Undocks the panel (a layout is requested; OnScreenmanChanged is not
  // called) before the stack goes.
  ~panel() override;
  void DeleteThis() override { delete this; }

  // Docked: the screen manager's SetPanelVisible; else control::SetVisible.
  void SetVisible(uint8_t visible) override;
  // The panel's extent across the edge for a length along it; prospective 1
  // asks without laying anything out. Base: 0.
  virtual int32_t Measure(uint32_t edge, int32_t length, uint8_t prospective);
  // Docked (null, new) or undocked (old, null). Base: nothing.
  virtual void OnScreenmanChanged(screenman* oldMan, screenman* newMan);
  // This panel as a keypad, or null.
  virtual keypad* AsKeypad() { return nullptr; }

  screenman* GetScreenman() const { return m_pScreenman; }

 private:
  friend class screenman;
  screenman* m_pScreenman;
};

// A panel that offers character classes and command-key places.
class keypad : public panel {
 public:
  keypad(uint8_t hierarchical, keypadkind kind, uint32_t places);
  ~keypad() override = default;
  void DeleteThis() override { delete this; }
  keypad* AsKeypad() override { return this; }

  // How well the keypad meets a request. In: the requested kind and key
  // count; out: the kind it offers, the count capped at its places, and its
  // own hit and miss weights. Base: the weights of its own kind's bits that
  // are requested (hits) and that are not (misses).
  virtual void ScoreRequest(keypadkind* kind, uint32_t* count, uint32_t* hits, uint32_t* misses);
  // The extent for a request kind and key count; not prospective, the keys
  // are laid out too. Base: 0.
  virtual int32_t MeasureFor(uint32_t edge, int32_t length, uint8_t prospective, keypadkind kind, uint32_t count);
  // Labels and states of the keys for the shown request. Base: nothing.
  virtual void RefreshKeys() {}
  // The focused field changed. Base: nothing.
  virtual void OnFocusChanged() {}

  keypadkind GetKind() const { return m_uKind; }
  uint32_t GetPlaces() const { return m_uPlaces; }

 private:
  keypadkind m_uKind;
  uint32_t m_uPlaces;
};

class screenman {
 public:
  using layoutcallback = void (*)(void* context, int32_t code, uint32_t a, int32_t b);

  struct panelentry {
    panel* pPanel;
    keypad* pKeypad;  // the panel when docked as a keypad, else null
    uint8_t uDirty;
    uint8_t uKeysStale;
    uint32_t uEdge;
    uint32_t uOrder;
    int32_t iCachedLength;
    int32_t iCachedExtent;
    uint32_t uCachedKeys;
    keypadkind uCachedKind;
  };

  struct keyentry {
    textid uText;
    control* pTarget;  // null: whichever field has the focus
    uint32_t uCode;    // a of the MSG_CLICK the key sends
    uint8_t uEnabled;
  };

  // Copies the record; the root stack covers the screen and has no parent;
  // the client rectangle is the whole screen.
  screenman(const screenmetrics& metrics, uint32_t orientation);
  screenman(const screenman&) = delete;
  screenman& operator=(const screenman&) = delete;
  // Undocks every panel, last first (OnScreenmanChanged (this, null), no
  // layout), and drops the generated images of its metrics record.
  virtual ~screenman();

  virtual void GetClientRect(rect* out) const { *out = m_rClient; }
  // The client rectangle that would remain were that request shown; nothing
  // is measured into the cache, moved or stored.
  virtual void GetClientRectFor(rect* out, keypadkind kind, uint32_t count);
  // Standing classes added to every request; chooses and shows.
  virtual void SetKeypadMode(keypadkind kind);
  // The focused field's request (nothing without one); chooses and shows.
  virtual void SetKeypadRequest(keypadkind kind);
  // Attaches the root stack, with every docked panel, under c.
  virtual void SetParent(control* c);
  virtual void GetScreenRect(rect* out) const;
  // After a pass changed the client rectangle, before the callback. Empty.
  virtual void OnClientRectChanged() {}
  // The keypad for a request, or null.
  virtual keypad* ChooseKeypad(keypadkind kind, uint32_t count);

  // ---- docking ----
  // Null is fatal. A panel docked here already is undocked first; so is one
  // docked at another screen manager. Docked panels take the root stack as
  // parent; a keypad stays hidden until a keypad choice shows it.
  void AddPanel(panel* p, uint32_t edge, uint32_t order);
  void AddKeypad(keypad* k, uint32_t edge, uint32_t order);
  void AddPanelEx(panel* p, uint32_t edge, uint32_t order, uint8_t isKeypad);
  // Nothing when not docked here.
  void RemovePanel(panel* p);
  // Nothing for null or an unchanged visibility.
  void SetPanelVisible(panel* p, uint8_t visible);
  // Measured again at the next pass.
  void InvalidatePanel(panel* p);
  void SetLayoutCallback(layoutcallback fn, void* context);
  // Runs a pass now, or one more after the running one.
  void RequestLayout();

  // ---- focus ----
  void SetFocus(control* edit);
  void SetFocusUnflagged(control* edit) { SetFocus(edit); }
  // Takes the focus away when c is the focused field or one of its ancestors.
  void ReleaseFocus(control* c);
  control* GetFocus() const { return m_pFocus; }

  // ---- command keys ----
  // Replaces a key of the same target and code.
  void AddKey(control* target, uint32_t code, textid text, uint8_t enabled);
  // Every key of that target (null: the keys that follow the focus); defer 0
  // chooses and shows when any went.
  void RemoveKeys(control* target, uint8_t defer);
  uint32_t GetKeyCount() const { return static_cast<uint32_t>(m_vKeys.size()); }
  // Null at or beyond the count.
  const keyentry* GetKey(uint32_t index) const { return index < m_vKeys.size() ? &m_vKeys[index] : nullptr; }
  void SetKeyText(control* target, uint32_t code, textid text);
  void SetKeyEnabled(control* target, uint32_t code, uint8_t enabled);
  // The request the keypads label their keys for; nothing without a focus.
  void UpdateShownRequest(keypadkind kind);

  // ---- keys to the focused field (MSG_KEY, bubbling, no sender) ----
  void SendCharKey(uint32_t ch);
  // KEYCMD_ENTER, KEYCMD_CLEAR or KEYCMD_BACKSPACE.
  void SendCommandKey(uint32_t command);
  // MSG_CLICK (the key's code) to its target or the focused field; nothing
  // beyond the list.
  void PressKey(uint32_t index);

  // The metrics every control of this manager reads. Writable: a change is
  // seen by the controls from their next layout or drawing on.
  screenmetrics& GetMetrics() { return m_metrics; }
  const screenmetrics& GetMetrics() const { return m_metrics; }
  uint32_t GetOrientation() const { return m_uOrientation; }
  controlstack& GetRoot() { return m_root; }
  keypad* GetChosenKeypad() const { return m_pChosen; }
  keypadkind GetModeKind() const { return m_uModeKind; }
  keypadkind GetRequestKind() const { return m_uRequestKind; }
  keypadkind GetShownRequest() const { return m_uShownKind; }
  uint32_t GetPanelCount() const { return static_cast<uint32_t>(m_vPanels.size()); }
  // Layout passes run so far (for tests and measurements).
  uint32_t GetPassCount() const { return m_uPasses; }

 private:
  friend class panel;

  int32_t FindEntry(const panel* p) const;
  // Removes entry i: detached, screen manager cleared; notify: the panel's
  // OnScreenmanChanged (this, null).
  void Undock(int32_t i, bool notify);
  void LayoutPass();
  // One walk over the edges from the screen rect; the pass when prospective
  // is null, else GetClientRectFor with the chosen keypad.
  void Walk(rect* c, keypadkind kind, uint32_t count, bool prospective, const keypad* chosen);
  void ChooseAndShow();
  void RefreshKeypads();
  void MarkKeysStale();
  template <class T>
  void ChangeKeys(control* target, uint32_t code, T keyentry::*field, T value);
  // The focus hand-over of SetFocus and ReleaseFocus; give: E is given the focus.
  void HandOver(control* edit, bool give);

  screenmetrics m_metrics;
  uint32_t m_uOrientation;
  controlstack m_root;
  layoutcallback m_pfnLayout;
  void* m_pLayoutContext;
  control* m_pFocus;
  std::vector<panelentry> m_vPanels;
  uint32_t m_uLayoutBusy;
  uint8_t m_uLayoutPending;
  rect m_rClient;
  std::vector<keyentry> m_vKeys;
  keypad* m_pChosen;
  keypadkind m_uModeKind;
  keypadkind m_uRequestKind;
  keypadkind m_uShownKind;
  uint32_t m_uFocusNesting;
  uint32_t m_uPasses;
};

}  // namespace cmnctl
