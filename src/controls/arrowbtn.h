// The breadcrumb button of the service menu: a triangle pointing up across
// its top and a body below it with its text, read top to bottom in lines
// broken at line feeds. Its height follows the text (text height + 10 +
// arrow height, the arrow (width + 1) / 2 rows high); a requested height is
// ignored. A dependant control hangs 1 px below it and moves with it, so a
// chain of buttons moves as one when its first button moves.
//
// States: 0 normal, 1 highlighted, 2 grey text (still tappable), 3 hidden
// and untouchable (draws nothing, a press falls through). A tap calls the
// callback with (button, MSG_CLICK, id); the default sends that notice
// bubbling from the button. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/txtctl.h"

class arrowbtn : public cmnctl::txtctl {
 public:
  using callback = void (*)(control* c, int32_t code, uint32_t a);

  static constexpr uint32_t STATE_NORMAL = 0;
  static constexpr uint32_t STATE_HIGHLIGHT = 1;
  static constexpr uint32_t STATE_GREY = 2;
  static constexpr uint32_t STATE_HIDDEN = 3;

  // On parent with vFontDefault; a null callback is DefaultNotify; state 0,
  // no text, rectangle 0, 0, 49, 35.
  arrowbtn(control* parent, uint32_t id, callback fn);
  ~arrowbtn() override;
  void DeleteThis() override { delete this; }

  // Position and width from r; the height from the text; the dependant to
  // 1 px below.
  void SetRect(const rect& r) override;
  void Move(int32_t x, int32_t y) override;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;
  // MSG_TEXT_CHANGED: measures the text, lays the button out again (1).
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // Redraws when it changes.
  void SetState(uint32_t state);
  // The control kept below; the button itself is fatal ("pDependant!=this").
  // It moves with the next SetRect or Move.
  void SetDependant(control* dependant);

  // Sends (code, a, 0) bubbling from c.
  static void DefaultNotify(control* c, int32_t code, uint32_t a);

  uint32_t GetState() const { return m_uState; }
  uint32_t GetId() const { return m_uId; }
  int32_t GetArrowHeight() const { return m_iArrowHeight; }
  int32_t GetTextHeight() const { return m_iTextHeight; }
  control* GetDependant() const { return m_pDependant; }

 private:
  callback m_pCallback;
  uint32_t m_uState;
  uint32_t m_uId;
  int32_t m_iArrowHeight;
  int32_t m_iTextHeight;
  control* m_pDependant;
};
