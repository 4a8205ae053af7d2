// The colour choice page: another page opens it (colorpg::Open, then
// menutemplate::GoToPage(PAGE_COLOR)) to let the technician choose one colour
// of the light ribbon. Four ways to set the colour are kept in step: the hue
// and saturation field (hue down, saturation across), the value strip, the
// red, green and blue sliders and their number fields. The start colour and
// the new colour are shown side by side; undo returns to the start colour.
// With the ribbon preview every colour on the screen goes through the sRGB
// encoding and each change shows on the ribbon at once.
//
// The chosen colour goes back through the opener's callback, once, when the
// page is left through a breadcrumb. The opening context is process-wide and
// must be filled by Open before each opening; MSG_SHOW starts again from its
// start colour. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/numedit.h"
#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "controls/borderrect.h"
#include "controls/token.h"
#include "pages/page.h"
#include "rgbcolor.h"

namespace cmnctl {
class screenman;
}

// The hue and saturation field. A press inside it takes the gesture as a
// drag only; the drag start and every drag move report the point, clamped
// into the drawn area, as MSG_CLICK (id, saturation | hue << 8) bubbling from
// the field. A drag that leaves the field ends with that clamped notice.
class colorpgpicker : public control {
 public:
  // The drawn area lies this far inside the rect on every side.
  static constexpr int32_t MARGIN = 20;

  colorpgpicker(control* parent, uint32_t id);
  ~colorpgpicker() override = default;
  void DeleteThis() override { delete this; }
  // Every pixel of the drawn area: hue from the row, saturation from the
  // column, full value, as the page's display pixel.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;

 private:
  uint32_t m_uId;
};

// The value strip: greys from black to white across, drawn inside a margin
// at the left and right. Input as the picker, reporting MSG_CLICK (id, value).
class colorpgval : public control {
 public:
  colorpgval(control* parent, uint32_t id);
  ~colorpgval() override = default;
  void DeleteThis() override { delete this; }
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;

 private:
  uint32_t m_uId;
};

class colorpg : public page {
 public:
  // The result of an opening: the chosen colour and the value Open was given.
  typedef void (*callback)(rgbcolor color, uint32_t value);

  // Control ids.
  static constexpr uint32_t ID_RED = 1;  // sliders 1 to 3, number fields 4 to 6
  static constexpr uint32_t ID_RED_FIELD = 4;
  static constexpr uint32_t ID_UNDO = 7;
  static constexpr uint32_t ID_PICKER = 8;
  static constexpr uint32_t ID_VALUE = 9;

  // Fills the opening context; the caller then goes to PAGE_COLOR.
  static void Open(rgbcolor start, callback fn, uint32_t value, uint8_t ribbonPreview);
  // The screen pixel of a colour under the current context: sRGB-encoded
  // with the ribbon preview, else the bytes as they are.
  static uint32_t ToDisplay(rgbcolor c);
  // Where a cursor's centre goes for a hue and saturation, or a value.
  static void PickerPoint(uint32_t hue, uint32_t saturation, int32_t* x, int32_t* y);
  static void StripPoint(uint32_t value, int32_t* x, int32_t* y);

  explicit colorpg(cmnctl::screenman* sm);
  ~colorpg() override = default;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  // Puts c into every control. Not from the picker, hue, saturation and value
  // are taken from c and both cursors follow. Notices the controls send back
  // meanwhile change nothing.
  void SetColor(rgbcolor c, bool fromPicker);

  rgbcolor GetColor() const { return m_Color; }
  uint32_t GetHue() const { return m_uHue; }
  uint32_t GetSaturation() const { return m_uSaturation; }
  uint32_t GetValue() const { return m_uValue; }
  bool IsEditing() const { return m_uEditing != 0; }
  pagestack& GetStack() { return m_Stack; }
  cmnctl::scrollbar& GetSlider(uint32_t channel) { return channel == 0 ? m_RedBar : channel == 1 ? m_GreenBar : m_BlueBar; }
  cmnctl::numedit& GetField(uint32_t channel) { return channel == 0 ? m_RedField : channel == 1 ? m_GreenField : m_BlueField; }
  borderrect& GetStartSwatch() { return m_StartSwatch; }
  borderrect& GetNewSwatch() { return m_NewSwatch; }
  cmnctl::menubtn& GetUndo() { return m_Undo; }
  colorpgpicker& GetPicker() { return m_Picker; }
  colorpgval& GetStrip() { return m_Strip; }
  token& GetPickerCursor() { return m_PickerCursor; }
  token& GetValueCursor() { return m_ValueCursor; }

 private:
  // The current colour with one channel (0 red, 1 green, 2 blue) replaced.
  rgbcolor WithChannel(uint32_t channel, uint32_t level) const;
  void ShowPicker(bool show);
  // Ends a number field's keypad focus and brings the picker back.
  void StopEditing();
  void MovePickerCursor();
  void MoveValueCursor();

  cmnctl::screenman* m_pManager;
  pagestack m_Stack;
  cmnctl::txtlabel m_RedLabel;
  cmnctl::txtlabel m_GreenLabel;
  cmnctl::txtlabel m_BlueLabel;
  cmnctl::scrollbar m_RedBar;
  cmnctl::scrollbar m_GreenBar;
  cmnctl::scrollbar m_BlueBar;
  cmnctl::numedit m_RedField;
  cmnctl::numedit m_GreenField;
  cmnctl::numedit m_BlueField;
  borderrect m_StartSwatch;
  borderrect m_NewSwatch;
  cmnctl::menubtn m_Undo;
  colorpgpicker m_Picker;
  colorpgval m_Strip;
  token m_PickerCursor;
  token m_ValueCursor;
  token m_Arrow;
  rgbcolor m_Color;
  uint32_t m_uHue = 0;
  uint32_t m_uSaturation = 0;
  uint32_t m_uValue = 0;
  uint8_t m_uEditing = 0;
};
