/*
 * Edits one colour through two views kept in step: a hue and saturation field with a value strip,
 * and a slider with a number field for each of red, green and blue. Open stores the opening
 * context, so it has to run before the page gets MSG_SHOW, which takes the start colour from
 * there. Input from either view reaches OnMessage and ends in SetColor, which updates the other
 * controls, the new swatch and m_Color. MSG_MENU_BACK hands m_Color to the stored callback.
 */
#include "pages/colorpg.h"

#include <algorithm>

#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "lighting.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 198;  // "Choose Color"
constexpr textid kRed = 195, kGreen = 196, kBlue = 197;
constexpr uint32_t kCursorBody = 0xFFD4D4D4u, kCursorBorder = 0xFFB0B0B0u;

// The opening context; it outlives the page.
struct colorcontext {
  uint8_t m_uPreview = 0;
  rgbcolor m_Start;
  colorpg::callback m_pfnDone = nullptr;
  uint32_t m_uValue = 0;
  // Set while SetColor writes to the sliders and fields, whose own messages would otherwise start
  // another SetColor.
  uint8_t m_uBusy = 0;
};
colorcontext vColorContext;

// The point of the input event in the parent's coordinates.
void LocalPoint(const control* c, const inputevent& ev, int32_t* x, int32_t* y) {
  *x = static_cast<int32_t>(ev.m_fX);
  *y = static_cast<int32_t>(ev.m_fY);
  control::ScreenToLocal(c->GetParent(), x, y);
}

// p clamped into [start, start + length) and scaled to 0..255.
uint32_t Scale(int32_t p, int32_t start, int32_t length) {
  if (length <= 0) return 0;
  // Clamping to the last point keeps the result within a byte: with length 512, the last offset
  // 511 gives 511 * 256 / 512 = 255. The 64-bit offset keeps the product from overflowing.
  const int64_t o = std::min(std::max(p, start), start + length - 1) - start;
  return static_cast<uint32_t>(o * 256 / length);
}

// The shared input rule of the picker and the strip: a press inside a shown
// control takes a drag-only gesture; its drag events report the clamped
// point and end the gesture once the finger left the control.
uint32_t PickInput(control* c, inputevent& ev, const rect& inner, uint32_t id, bool twoAxes) {
  int32_t x, y;
  LocalPoint(c, ev, &x, &y);
  const bool inside = rect::Contains(c->GetRect(), x, y);
  switch (ev.m_uType) {
    case inputevent::PRESS:
      if (!c->IsVisible() || !inside) return 0;
      ev.m_pTarget = c;
      ev.m_uWanted = inputevent::WANT_DRAG;
      return 1;
    case inputevent::DRAGSTART:
    case inputevent::DRAGMOVE: {
      // The low byte carries x and the next one y: 128 and 64 give 128 + 64 * 256 = 16512, which
      // OnMessage splits into saturation 128 and hue 64. The message also goes out for a point
      // outside, so a quick swipe past the edge still reaches the end value.
      uint32_t b = Scale(x, inner.x, inner.w);
      if (twoAxes) b |= Scale(y, inner.y, inner.h) << 8;
      control::SendMessage(c, MSGMODE_BUBBLE, c, MSG_CLICK, id, static_cast<int32_t>(b));
      return inside ? 1 : 0;
    }
    default: return 1;
  }
}

// The part of the repaint clip inside the drawn area, in buffer coordinates,
// one rectangle at a time.
template <typename Fill> void ForClipIn(gfxdc& dc, const rect& inner, Fill fill) {
  rgniter it(&dc.GetClip());
  rect r;
  while (it.Next(&r)) {
    if (rect::Intersect(r, inner)) fill(r);
  }
}

}  // namespace

colorpgpicker::colorpgpicker(control* parent, uint32_t id) : control(parent, 1), m_uId(id) {}

// Saturation runs across and hue runs down, at full value whatever the strip is set to. inner must
// cover the same area as in OnInput, which uses parent coordinates; otherwise a touch would pick
// another colour than the one drawn beneath it.
void colorpgpicker::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const rect inner = {dc.GetOriginX() + MARGIN, dc.GetOriginY() + MARGIN, m_rRect.w - 2 * MARGIN,
                      m_rRect.h - 2 * MARGIN};
  if (inner.w <= 0 || inner.h <= 0) return;
  uint32_t* const pixels = dc.GetPixels();
  const int32_t stride = dc.GetStride();
  ForClipIn(dc, inner, [&](const rect& r) {
    // A wide part of a row looks its pixels up in the row's 256 colours.
    const bool table = r.w > 256;
    uint32_t colours[256];
    // The saturation of each column, worked out once for all rows.
    uint8_t sats[1024];
    const int32_t known = std::min(r.w, 1024);
    for (int32_t i = 0; i < known; ++i) sats[i] = static_cast<uint8_t>(int64_t(r.x + i - inner.x) * 255 / inner.w);
    for (int32_t py = r.y; py < r.y + r.h; ++py) {
      const uint32_t hue = static_cast<uint32_t>(int64_t(py - inner.y) * 255 / inner.h);
      // Hue is fixed along a row, so the table is refilled per row: a row of 512 pixels then needs
      // 256 conversions instead of 512, while one of 40 does its 40 directly.
      if (table)
        for (uint32_t sat = 0; sat < 256; ++sat) colours[sat] = colorpg::ToDisplay(rgbcolor::FromHsv(hue, sat, 255));
      uint32_t* row = pixels + static_cast<ptrdiff_t>(py) * stride + r.x;
      for (int32_t i = 0; i < r.w; ++i) {
        const uint32_t sat =
            i < known ? sats[i] : static_cast<uint32_t>(int64_t(r.x + i - inner.x) * 255 / inner.w);
        row[i] = table ? colours[sat] : colorpg::ToDisplay(rgbcolor::FromHsv(hue, sat, 255));
      }
    }
  });
}

uint32_t colorpgpicker::OnInput(inputevent& ev) {
  const rect inner = {m_rRect.x + MARGIN, m_rRect.y + MARGIN, m_rRect.w - 2 * MARGIN, m_rRect.h - 2 * MARGIN};
  return PickInput(this, ev, inner, m_uId, true);
}

colorpgval::colorpgval(control* parent, uint32_t id) : control(parent, 1), m_uId(id) {}

// The grey depends on the column alone, so it is converted once per column. The margin applies
// left and right but not above and below, as in OnInput.
void colorpgval::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const int32_t m = colorpgpicker::MARGIN;
  const rect inner = {dc.GetOriginX() + m, dc.GetOriginY(), m_rRect.w - 2 * m, m_rRect.h};
  if (inner.w <= 0 || inner.h <= 0) return;
  uint32_t* const pixels = dc.GetPixels();
  const int32_t stride = dc.GetStride();
  ForClipIn(dc, inner, [&](const rect& r) {
    for (int32_t px = r.x; px < r.x + r.w; ++px) {
      const uint32_t v = static_cast<uint32_t>(int64_t(px - inner.x) * 255 / inner.w);
      const uint32_t pixel = colorpg::ToDisplay(rgbcolor::Make(v, v, v));
      for (int32_t py = r.y; py < r.y + r.h; ++py) pixels[static_cast<ptrdiff_t>(py) * stride + px] = pixel;
    }
  });
}

uint32_t colorpgval::OnInput(inputevent& ev) {
  const int32_t m = colorpgpicker::MARGIN;
  const rect inner = {m_rRect.x + m, m_rRect.y, m_rRect.w - 2 * m, m_rRect.h};
  return PickInput(this, ev, inner, m_uId, false);
}

// Stores the context without showing the page. It holds one opening: a second call before the page
// is left replaces the first callback, which is then not called.
void colorpg::Open(rgbcolor start, callback fn, uint32_t value, uint8_t ribbonPreview) {
  vColorContext.m_uPreview = ribbonPreview;
  vColorContext.m_Start = start;
  vColorContext.m_pfnDone = fn;
  vColorContext.m_uValue = value;
}

// Without the preview flag the pixel is the plain RGB at full alpha, so 0x102030 becomes
// 0xFF102030. The flag is read at drawing time, so picker and strip must be repainted when it
// changes.
uint32_t colorpg::ToDisplay(rgbcolor c) { return vColorContext.m_uPreview ? c.ToPixel() : 0xFF000000u | c.GetRgb(); }

namespace {

// Label, slider and field of one channel, placed along a column.
void SetUpChannel(cmnctl::txtlabel& label, textid text, cmnctl::scrollbar& bar, cmnctl::numedit& field, int32_t x) {
  label.SetTextId(text);
  label.SetPaddingY(10);
  label.SetVAlign(TEXTALIGN_GLYPHBOTTOM);
  label.SetFont(vFont61);
  label.SetRect({x + 52, 190, 35, 448});
  bar.SetRange(287, 32, 1);
  bar.SetRect({x + 1, 190, 49, 438});
  field.SetRange(0, 255);
  field.SetPrecision(0);
  field.SetRect({x, 638, 51, 60});
}

void SetUpCursor(token& t) {
  t.SetBodyImage(IMGCAT_BUILTIN, IMG_MENU_PUCK);
  t.SetBorderImage(IMGCAT_BUILTIN, IMG_MENU_PUCK_BORDER);
  t.SetBodyColour(kCursorBody);
  t.SetBorderColour(kCursorBorder);
}

// Moves the token so that its centre lies on (x, y).
void CentreOn(token& t, int32_t x, int32_t y) {
  const rect& r = t.GetRect();
  t.Move(x - r.w / 2, y - r.h / 2);
}

}  // namespace

colorpg::colorpg(cmnctl::screenman* sm)
    : m_pManager(sm),
      m_Stack(this, 1, controlstack::FLAT, rect{0, 0, sm->GetMetrics().iWidth, sm->GetMetrics().iHeight}),
      m_RedLabel(sm, sm->GetOrientation(), &m_Stack),
      m_GreenLabel(sm, sm->GetOrientation(), &m_Stack),
      m_BlueLabel(sm, sm->GetOrientation(), &m_Stack),
      m_RedBar(sm, sm->GetOrientation(), &m_Stack, ID_RED),
      m_GreenBar(sm, sm->GetOrientation(), &m_Stack, ID_RED + 1),
      m_BlueBar(sm, sm->GetOrientation(), &m_Stack, ID_RED + 2),
      m_RedField(sm, sm->GetOrientation(), &m_Stack, ID_RED_FIELD),
      m_GreenField(sm, sm->GetOrientation(), &m_Stack, ID_RED_FIELD + 1),
      m_BlueField(sm, sm->GetOrientation(), &m_Stack, ID_RED_FIELD + 2),
      m_StartSwatch(&m_Stack),
      m_NewSwatch(&m_Stack),
      m_Undo(sm, sm->GetOrientation(), &m_Stack, ID_UNDO),
      m_Picker(&m_Stack, ID_PICKER),
      m_Strip(&m_Stack, ID_VALUE),
      m_PickerCursor(&m_Stack),
      m_ValueCursor(&m_Stack),
      m_Arrow(&m_Stack) {
  SetUpChannel(m_RedLabel, kRed, m_RedBar, m_RedField, 875);
  SetUpChannel(m_GreenLabel, kGreen, m_GreenBar, m_GreenField, 769);
  SetUpChannel(m_BlueLabel, kBlue, m_BlueBar, m_BlueField, 663);
  m_StartSwatch.SetRect({856, 70, 100, 100});
  m_NewSwatch.SetRect({723, 70, 100, 100});
  m_Undo.SetIconRef(IMGCAT_BUILTIN, IMG_MENU_UNDO);
  m_Undo.SetRect({664, 70, 49, 100});
  // PickerPoint and StripPoint repeat these positions as numbers: 111 is 91 + 20, 90 is 70 + 20,
  // and 653 is the strip's middle, 628 + 25. A changed rectangle needs them changed too.
  m_Picker.SetRect({91, 70, 552, 552});
  m_Strip.SetRect({91, 628, 552, 50});
  SetUpCursor(m_PickerCursor);
  SetUpCursor(m_ValueCursor);
  m_Arrow.SetBodyImage(IMGCAT_BUILTIN, IMG_MENU_CCHOOSE_ARROW);
  m_Arrow.SetBodyColour(0xFF000000u);
  m_Arrow.Move(824, 106);
  MovePickerCursor();
  MoveValueCursor();
}

// Two pixels per level: saturation 100 and hue 50 give (311, 190). A drag to x 311 over an inner
// width of 512 starting at 111 gives 200 * 256 / 512 = 100 again, so the cursor stays under the
// finger.
void colorpg::PickerPoint(uint32_t hue, uint32_t saturation, int32_t* x, int32_t* y) {
  *x = 111 + 2 * static_cast<int32_t>(saturation & 255);
  *y = 90 + 2 * static_cast<int32_t>(hue & 255);
}

void colorpg::StripPoint(uint32_t value, int32_t* x, int32_t* y) {
  *x = 111 + 2 * static_cast<int32_t>(value & 255);
  *y = 653;
}

void colorpg::MovePickerCursor() {
  int32_t x, y;
  PickerPoint(m_uHue, m_uSaturation, &x, &y);
  CentreOn(m_PickerCursor, x, y);
}

void colorpg::MoveValueCursor() {
  int32_t x, y;
  StripPoint(m_uValue, &x, &y);
  CentreOn(m_ValueCursor, x, y);
}

void colorpg::SetColor(rgbcolor c, bool fromPicker) {
  if (vColorContext.m_uBusy) return;
  vColorContext.m_uBusy = 1;
  const uint32_t levels[3] = {c.GetRed(), c.GetGreen(), c.GetBlue()};
  for (uint32_t i = 0; i < 3; ++i) {
    GetSlider(i).SetPosition(levels[i]);
    GetField(i).SetValue(static_cast<float>(levels[i]));
  }
  // The picker's hue, saturation and value are kept as chosen, since the way back through RGB can
  // lose them: at value 0 each hue is the same black, and a hue read from it would make the cursor
  // jump.
  if (!fromPicker) {
    m_uHue = c.GetHue();
    m_uSaturation = c.GetSaturation();
    m_uValue = c.GetValue();
    MovePickerCursor();
    MoveValueCursor();
  }
  m_NewSwatch.SetFillColour(ToDisplay(c));
  m_Color = c;
  if (vColorContext.m_uPreview) lighting::PreviewColor(c);
  vColorContext.m_uBusy = 0;
}

// The other two channels come from m_Color: from (10, 20, 30), channel 1 at level 200 gives (10,
// 200, 30). channel has to be 0 to 2, as it indexes rgb unchecked, and the mask turns a level of
// 256 into 0.
rgbcolor colorpg::WithChannel(uint32_t channel, uint32_t level) const {
  uint32_t rgb[3] = {m_Color.GetRed(), m_Color.GetGreen(), m_Color.GetBlue()};
  rgb[channel] = level & 255;
  return rgbcolor::Make(rgb[0], rgb[1], rgb[2]);
}

void colorpg::ShowPicker(bool show) {
  const uint8_t v = show ? 1 : 0;
  m_Picker.SetVisible(v);
  m_Strip.SetVisible(v);
  m_PickerCursor.SetVisible(v);
  m_ValueCursor.SetVisible(v);
}

// Does nothing unless a field is being edited, so the slider cases can call it on each drag
// message. Taking the focus away makes a typed value count.
void colorpg::StopEditing() {
  if (!m_uEditing) return;
  m_pManager->SetFocusUnflagged(nullptr);
  m_uEditing = 0;
  ShowPicker(true);
}

bool colorpg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    vMenuTemplate.SetTitle(kTitle);
    m_StartSwatch.SetFillColour(ToDisplay(vColorContext.m_Start));
    // The display pixels follow the preview flag of this opening.
    m_Picker.Invalidate();
    m_Strip.Invalidate();
    SetColor(vColorContext.m_Start, false);
    m_uEditing = 0;
    ShowPicker(true);
    return true;
  }
  if (stackId != 1) return false;
  const uint32_t level = static_cast<uint32_t>(b) & 255;
  switch (code) {
    case MSG_CLICK:
      if (a == ID_PICKER) {
        m_uHue = static_cast<uint32_t>(b) >> 8 & 255;
        m_uSaturation = level;
        MovePickerCursor();
        SetColor(rgbcolor::FromHsv(m_uHue, m_uSaturation, m_uValue), true);
      } else if (a == ID_VALUE) {
        m_uValue = level;
        MoveValueCursor();
        SetColor(rgbcolor::FromHsv(m_uHue, m_uSaturation, m_uValue), true);
      } else if (a == ID_UNDO) {
        SetColor(vColorContext.m_Start, false);
      }
      return true;
    case MSG_SCROLL:
    case MSG_SCROLL_DRAG:
      // The sliders' answers to SetColor's own positions change nothing.
      if (vColorContext.m_uBusy) return true;
      if (a >= ID_RED && a < ID_RED + 3) {
        // Editing ends first, so that a value typed in a field is in m_Color before WithChannel
        // takes the other two channels from it.
        StopEditing();
        SetColor(WithChannel(a - ID_RED, level), false);
      }
      return true;
    case MSG_SCROLL_HOLD:
      if (!vColorContext.m_uBusy) StopEditing();
      return true;
    case MSG_EDIT_BEGIN:
      m_uEditing = 1;
      ShowPicker(false);
      return true;
    case MSG_EDIT_DONE: {
      if (a < ID_RED_FIELD || a >= ID_RED_FIELD + 3) return true;
      const uint32_t channel = a - ID_RED_FIELD;
      const float v = GetField(channel).GetValue();
      // The test for v > 0 sends negative values and NaN to 0, as converting them to an unsigned
      // type could be undefined; 12.9 is cut to 12.
      SetColor(WithChannel(channel, v > 0 ? static_cast<uint32_t>(v) : 0), false);
      // A non-zero b leaves the focus alone; with 0 it moves from red to green to blue, and after
      // blue editing ends and the picker returns.
      if (b != 0) return true;
      if (channel < 2) {
        m_pManager->SetFocus(&GetField(channel + 1));
        m_uEditing = 1;
        ShowPicker(false);
      } else {
        m_pManager->SetFocusUnflagged(nullptr);
        m_uEditing = 0;
        ShowPicker(true);
      }
      return true;
    }
    case MSG_MENU_BACK: {
      // A value typed but not yet entered counts, as a focus loss does.
      StopEditing();
      lighting::EndPreview();
      callback done = vColorContext.m_pfnDone;
      // Cleared before the call, so the callback runs at most once per Open and may itself call
      // Open without its new entry being wiped.
      vColorContext.m_pfnDone = nullptr;
      if (done) done(m_Color, vColorContext.m_uValue);
      vMenuTemplate.UnwindToLevel(a);
      return true;
    }
    default: return false;
  }
}
