// Edit fields: touch fields that take the input focus from their screen
// manager, show their text with a blinking caret while focused and receive
// characters and commands from the docked keypad.
//
// editmirrorable is a control whose content can also be drawn and touched
// through mirror controls (editproxy) elsewhere on the screen; it keeps their
// list and tells them when the field moves. editbase adds the text, the id,
// the three states (0 disabled, 1 enabled, 2 focused), the focus handling,
// the caret blink and the drawing of a field; concrete fields supply the
// keypad request, the formatting of their value into the text and the parsing
// of the typed text back into the value.
//
// Focus: MSG_FOCUS_IN from the screen manager makes an enabled field ask for
// its keypad (RequestKeypad), become focused with the caret on, and send
// MSG_SHOW_CONTROL and then MSG_EDIT_BEGIN (a = id) bubbling from itself; a
// disabled field hands the focus straight back and sends nothing.
// MSG_FOCUS_OUT parses the typed text, formats the value again, makes the
// field enabled and sends MSG_EDIT_DONE (a = id, b = 1). A tap gives an
// enabled field the focus and then reports MSG_CLICK (a = id).
//
// Destruction detaches every proxy and takes the focus away from the field;
// by then the field's own handlers are gone, so that MSG_FOCUS_OUT sends no
// notice. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"
#include "winman/control.h"

namespace cmnctl {

class screenman;
class editproxy;

class editmirrorable : public control {
 public:
  // A visual control without proxies.
  editmirrorable(screenman* sm, uint32_t flags, control* parent);
  // Detaches the proxies (last first) and releases the focus.
  ~editmirrorable() override;
  void DeleteThis() override { delete this; }

  // Nothing when equal; else stored, and every proxy sends MSG_EDIT_MOVED.
  void SetRect(const rect& r) override;
  // DrawContent with this control, its screen manager and flags.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // OnContentInput with this control and its screen rect.
  uint32_t OnInput(inputevent& ev) override;

  // Draws the content into dc for the control drawing it (the field or a
  // proxy) at its screen rect r. Base: nothing.
  virtual void DrawContent(gfxdc& dc, const rect& r, control* drawing, screenman* sm, uint32_t flags);
  // A touch on the field or a proxy (touched, at its screen rect). Base: 0.
  virtual uint32_t OnContentInput(inputevent& ev, control* touched, const rect& r, screenman* sm, uint32_t flags);

  // Marks the field and every proxy for redrawing.
  void Invalidate();
  // Appends the proxy and makes this field its target; it is redrawn and
  // sends MSG_PROXY_ATTACH.
  void AttachProxy(editproxy* proxy);
  // When listed: the proxy is redrawn, sends MSG_PROXY_DETACH, loses its
  // target and leaves the list.
  void DetachProxy(editproxy* proxy);

  screenman* GetScreenman() const { return m_pScreenman; }
  uint32_t GetFlags() const { return m_uFlags; }
  uint32_t GetProxyCount() const { return static_cast<uint32_t>(m_vProxies.size()); }

 protected:
  screenman* m_pScreenman;
  uint32_t m_uFlags;

 private:
  std::vector<editproxy*> m_vProxies;
};

class editbase : public editmirrorable {
 public:
  static constexpr uint32_t STATE_DISABLED = 0;
  static constexpr uint32_t STATE_ENABLED = 1;
  static constexpr uint32_t STATE_FOCUSED = 2;
  // How long the caret stays on or off.
  static constexpr uint32_t BLINK_MS = 700;
  // a of MSG_KEY: b holds a character or a command (KEYCMD_...).
  static constexpr uint32_t KEY_CHAR = 0;
  static constexpr uint32_t KEY_COMMAND = 1;

  // Empty text, enabled, caret off, text at the end; two field units along
  // logical x by one.
  editbase(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~editbase() override;

  // Caret blink while focused.
  void OnFrame() override;
  // MSG_FOCUS_IN and MSG_FOCUS_OUT (1); other codes 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  void DrawContent(gfxdc& dc, const rect& r, control* drawing, screenman* sm, uint32_t flags) override;
  // A press asks for a tap; the tap focuses the field and reports MSG_CLICK.
  // A disabled field takes no touches.
  uint32_t OnContentInput(inputevent& ev, control* touched, const rect& r, screenman* sm, uint32_t flags) override;

  // Empties the text and gives the field the focus.
  virtual void StartEdit();
  // The keypad kind the field asks for, and in *count its command keys.
  virtual uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) = 0;
  // The value into the text (clearing the edited flag); redraws.
  virtual void FormatValue() = 0;
  // The typed text into the value.
  virtual void ParseText() = 0;
  // Asks the screen manager for the keypad and adds the command keys.
  virtual void RequestKeypad() = 0;

  // 1: the focus goes, the field is disabled. 0: a disabled field becomes
  // enabled. Redraws in both cases.
  void SetDisabled(uint8_t disabled);
  bool IsDisabled() const { return m_uState == STATE_DISABLED; }
  bool HasFocus() const { return m_uState == STATE_FOCUSED; }
  // 1 shows the text from the start of the field instead of its end.
  void SetLeftAlign(uint8_t left);
  // While focused: caret on, blinking again from now. No redraw.
  void RestartBlink();

  const widestr& GetText() const { return m_vText; }
  uint32_t GetId() const { return m_uId; }
  uint32_t GetState() const { return m_uState; }
  bool IsCaretOn() const { return m_uCaretOn != 0; }
  bool IsLeftAlign() const { return m_uLeftAlign != 0; }

 protected:
  // Sets the rect to logical size num/den field units along logical x by one.
  void SetSizeInUnits(int32_t num, int32_t den);
  // The text becomes t; the caret restarts and the field redraws.
  void ChangeText(const widestr& t);
  // The text with c appended, or cut to n characters (a copy shared with
  // others is left to them); both as ChangeText.
  void AppendChar(wchar_t c);
  void CutText(uint32_t n);
  // The field's frame (black while focused) over its whole screen rect r and
  // its face inside a frame of g pixels (grey, light grey or white by state);
  // the clip is left at the face. dc's origin lies at r's top-left.
  void DrawFace(gfxdc& dc, const rect& r, int32_t g) const;
  // MSG_EDIT_DONE (a = id) bubbling from the field.
  void SendDone(int32_t b);
  // Enter: the typed text into the value, the value into the text, then
  // MSG_EDIT_DONE with b = 0; the focus stays.
  void FinishEntry();
  // A MSG_KEY of the number fields: digits (no more than maxDigits without a
  // point, a leading minus counting as one), one point, a minus only as the
  // first character (it alone does not count as typing); Clear leaves "-"
  // when clearToMinus, else nothing; Backspace; Enter.
  void NumberKey(uint32_t kind, uint32_t key, uint32_t maxDigits, bool clearToMinus);

  widestr m_vText;
  uint32_t m_uId;
  uint32_t m_uState;
  uint32_t m_uBlinkStart;
  uint8_t m_uCaretOn;
  uint8_t m_uLeftAlign;
  uint8_t m_uEdited;        // typed since the value was last formatted
  uint8_t m_uSignedFormat;  // used by the number fields' formatting
};

// Shows another field's content in its own rect and passes touches on it to
// that field.
class editproxy : public control {
 public:
  editproxy(screenman* sm, uint32_t flags, control* parent);
  // Leaves its target's list first.
  ~editproxy() override;
  void DeleteThis() override { delete this; }

  // The target's DrawContent / OnContentInput with this proxy; without a
  // target nothing / 0.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;

  // Detaches from the old target, attaches to the new one (null: none).
  void SetTarget(editmirrorable* edit);
  editmirrorable* GetTarget() const { return m_pTarget; }

 private:
  friend class editmirrorable;
  editmirrorable* m_pTarget;
  screenman* m_pScreenman;
  uint32_t m_uFlags;
};

}  // namespace cmnctl
