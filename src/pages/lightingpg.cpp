/*
 * Edits the light settings through a tree of rows and mirrors them on the lights. LayoutRow fills
 * the controls from vCfgSetting, and OnMessage turns clicks and slider notices into writes to the
 * same settings, with lighting::SetState making the lights follow. The ribbon flags are read on
 * MSG_SHOW and decide which ribbon rows appear and what the brightness slider edits, so they must
 * be set before rows are laid out. m_uActive gates the slider writes from showing the page until
 * it is left.
 */
#include "pages/lightingpg.h"

#include "base/syscfgsystem.h"
#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "lighting.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/colorpg.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 0;  // "Lighting"
constexpr uint32_t kPlatform = 3;
constexpr uint32_t kSecondStack = 2;

// The grey of bar k: 0, 63, 127, 191, 255.
uint32_t Grey(uint32_t k) { return 0xFF000000u + (255 * k / 4) * 0x010101u; }

std::unique_ptr<controlfill> GreyBar(control* parent, uint32_t k) {
  auto bar = std::make_unique<controlfill>(parent);
  bar->SetColor(Grey(k), GFXMOV);
  bar->SetZ(0);
  return bar;
}

// Returns a reference into vCfgSetting, so a setter called on it changes the settings directly,
// with no copy to write back.
cfglightseq& Sequence() { return vCfgSetting.GetLightSequence(LIGHT_RIBBON, UI_IDLE); }

// The row height down to the control's last row of pixels.
int32_t HeightTo(uint32_t flags, const control& c, const orient::point& p) {
  // Anchor 6 lies on the last row itself, hence the added one: a last row 39 below p makes a
  // height of 40.
  orient::point bottom;
  orient::AnchorPoint(&bottom, flags, c.GetRect(), 6);
  return orient::DistanceY(bottom, flags, p) + 1;
}

// A row control at p, w long; a slider then takes its own thickness.
void PlaceAt(uint32_t flags, control& c, const orient::point& p, int32_t w) {
  orient::SetRectAtPoint(flags, &c, p, w, 1, 0);
}

int32_t PlaceSlider(uint32_t flags, lightingadj& s, uint32_t level, const orient::point& p, int32_t w) {
  s.GetBar().SetPosition(level);
  PlaceAt(flags, s, p, w);
  s.SetVisible(1);
  return HeightTo(flags, s, p);
}

int32_t Plain(control& c) {
  c.SetVisible(0);
  return -1;
}

}  // namespace

// The middle numbers 1 to 8 match the cases in LayoutRow; a new value here needs a case there, or
// it falls to the default and gets -1.
const cmnctl::hierlayoutrow lightingpg::ROWS[ROW_COUNT] = {
    {0, 0, 18}, {1, 1, TEXTID_NONE}, {1, 8, 264}, {0, 0, 19},  {1, 2, 20},  {1, 3, 21},
    {0, 0, 156}, {1, 4, TEXTID_NONE}, {1, 5, 189}, {1, 6, 191}, {1, 7, 190},
};

lightingpg::lightingpg(cmnctl::screenman* sm, cmnctl::screenman*)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_Screen(sm, sm->GetOrientation(), &GetGroup(), ID_SCREEN),
      m_AccScreen(sm, sm->GetOrientation(), &GetGroup(), ID_ACCSCREEN),
      m_NozzleIdle(sm, sm->GetOrientation(), &GetGroup(), ID_NOZZLE_IDLE),
      m_NozzleDispense(sm, sm->GetOrientation(), &GetGroup(), ID_NOZZLE_DISPENSE),
      m_RibbonType(sm, sm->GetOrientation(), &GetGroup(), ID_RIBBON_TYPE),
      m_Speed(sm, sm->GetOrientation(), &GetGroup(), ID_SPEED),
      m_Brightness(sm, sm->GetOrientation(), &GetGroup(), ID_BRIGHTNESS),
      m_Swatch1(&GetGroup()),
      m_Color1(sm, sm->GetOrientation(), &GetGroup(), ID_COLOR1),
      m_Swatch2(&GetGroup()),
      m_Color2(sm, sm->GetOrientation(), &GetGroup(), ID_COLOR2),
      m_Second(this, kSecondStack, controlstack::FLAT, rect{0, 0, 480, 272}),
      m_SecondBackground(&m_Second) {
  m_AccScreen.SetVisible(0);
  m_RibbonType.SetOptionCount(3);
  m_RibbonType.SetOptionTextId(0, 192);  // "Spectrum"
  m_RibbonType.SetOptionTextId(1, 193);  // "One Color"
  m_RibbonType.SetOptionTextId(2, 194);  // "Two Colors"
  m_Swatch1.SetZ(2);
  m_Swatch2.SetZ(2);
  for (uint32_t k = 0; k < GREY_COUNT; ++k) m_apGrey[k] = GreyBar(&GetGroup(), k);
  m_SecondBackground.SetColor(0xFFB0B0B0u, GFXMOV);
  for (uint32_t k = 0; k < GREY_COUNT; ++k) {
    m_apSecondGrey[k] = GreyBar(&m_Second, k);
    // The bars run right to left, black first, edge to edge: x is 352, 277, 202, 127 and 52, each
    // 75 wide.
    m_apSecondGrey[k]->SetRect({352 - 75 * static_cast<int32_t>(k), 52, 75, 168});
  }
}

controlstack* lightingpg::GetControl(uint32_t screen) {
  return screen == 1 ? &m_Second : treelayout::GetControl(screen);
}

lightingadj& lightingpg::GetSlider(uint32_t id) {
  switch (id) {
    case ID_NOZZLE_IDLE: return m_NozzleIdle;
    case ID_NOZZLE_DISPENSE: return m_NozzleDispense;
    case ID_SPEED: return m_Speed;
    case ID_BRIGHTNESS: return m_Brightness;
    case ID_ACCSCREEN: return m_AccScreen;
    default: return m_Screen;
  }
}

// The button must already be in place, since the swatch is cut from its rect by shrinking it on
// both axes.
void lightingpg::PlaceColor(uint32_t flags, cmnctl::menubtn& button, borderrect& swatch, uint32_t i) {
  swatch.SetFillColour(Sequence().GetColor(i).ToPixel());
  rect r = button.GetRect();
  orient::InflateX(&r, flags, r, 1, -20);
  orient::InflateY(&r, flags, r, 1, -20);
  swatch.SetRect(r);
  swatch.SetVisible(1);
  button.SetState(cmnctl::menubtn::STATE_NORMAL);
}

// Returns the row's height below p, or -1 when its control is not shown. It runs again after a
// change of ribbon type, so the ribbon cases also put away what an earlier pass has shown.
int32_t lightingpg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  const cfglightseq& seq = Sequence();
  const bool sequence = seq.GetType() == cfglightseq::SEQUENCE;
  switch (value) {
    case 1: {
      PlaceSlider(flags, m_Screen, vCfgSetting.GetLight(LIGHT_SCREEN, UI_IDLE), p, w);
      // The division drops the remainder: a width of 603 gives five bars of 120 and leaves 3
      // uncovered. The row height is taken from a bar, not from the slider.
      const int32_t q = w / 5;
      for (uint32_t k = 0; k < GREY_COUNT; ++k)
        orient::SetRectBeside(flags, m_apGrey[k].get(), static_cast<int32_t>(k) * q, 25, q, 75, 0, &m_Screen, 6);
      return HeightTo(flags, *m_apGrey[0], p);
    }
    case 2: return PlaceSlider(flags, m_NozzleIdle, vCfgSetting.GetLight(LIGHT_NOZZLE, UI_IDLE), p, w);
    case 3: return PlaceSlider(flags, m_NozzleDispense, vCfgSetting.GetLight(LIGHT_NOZZLE, UI_DISPENSE), p, w);
    case 4:
      if (!m_uRgb) {
        m_RibbonType.Move(0, -1000);
        return -1;
      }
      // Spectrum is option 0, a sequence of at most one colour is 1, a longer one 2. The click
      // handler reads options 1 and 2 back as the colour count.
      m_RibbonType.SetSelection(!sequence ? 0 : seq.GetColorCount() <= 1 ? 1 : 2);
      PlaceAt(flags, m_RibbonType, p, w);
      m_RibbonType.SetVisible(1);
      return HeightTo(flags, m_RibbonType, p);
    case 5:
      if (!m_uRgb || (sequence && seq.GetColorCount() <= 1)) return Plain(m_Speed);
      return PlaceSlider(flags, m_Speed, seq.GetSpeed(), p, w);
    case 6:
      // One slider serves two settings. m_uMono is set only when m_uRgb is not, so the two tests
      // cannot both hold, and OnSlider makes the same choice when it writes.
      if (m_uMono) return PlaceSlider(flags, m_Brightness, vCfgSetting.GetLight(LIGHT_RIBBON, UI_IDLE), p, w);
      if (m_uRgb && !sequence) return PlaceSlider(flags, m_Brightness, seq.GetBrightness(), p, w);
      return Plain(m_Brightness);
    case 7:
      if (!m_uRgb || !sequence) {
        m_Swatch1.SetVisible(0);
        m_Swatch2.SetVisible(0);
        m_Color1.SetState(cmnctl::menubtn::STATE_HIDDEN);
        m_Color2.SetState(cmnctl::menubtn::STATE_HIDDEN);
        return -1;
      }
      orient::MoveToPoint(flags, &m_Color1, p, 0);
      PlaceColor(flags, m_Color1, m_Swatch1, 0);
      if (seq.GetColorCount() >= 2) {
        orient::MoveBeside(flags, &m_Color2, 25, 0, 0, &m_Color1, 2);
        PlaceColor(flags, m_Color2, m_Swatch2, 1);
      } else {
        m_Swatch2.SetVisible(0);
        m_Color2.SetState(cmnctl::menubtn::STATE_HIDDEN);
      }
      return HeightTo(flags, m_Color1, p);
    case 8: return Plain(m_AccScreen);
    default: return -1;
  }
}

void lightingpg::OnColorChosen(rgbcolor color, uint32_t index) {
  // The index is the one handed to colorpg::Open, 0 or 1. The colour is stored before SetState so
  // that the lights are set with the new value.
  Sequence().SetColor(index, color);
  lighting::SetState(UI_IDLE);
}

void lightingpg::OnSlider(int32_t code, uint32_t id, uint32_t level) {
  if (!m_uActive) return;
  switch (id) {
    case ID_SCREEN:
      // One slider stands for both states, so both are written and the stored screen level is the
      // same while idle and while dispensing.
      vCfgSetting.SetLight(LIGHT_SCREEN, UI_IDLE, level);
      vCfgSetting.SetLight(LIGHT_SCREEN, UI_DISPENSE, level);
      lighting::SetState(UI_IDLE);
      break;
    case ID_NOZZLE_IDLE:
      vCfgSetting.SetLight(LIGHT_NOZZLE, UI_IDLE, level);
      lighting::SetState(UI_IDLE);
      break;
    case ID_NOZZLE_DISPENSE:
      vCfgSetting.SetLight(LIGHT_NOZZLE, UI_DISPENSE, level);
      // The nozzle shows the dispensing level while the thumb is dragged.
      if (code == MSG_SCROLL_DRAG) lighting::SetState(UI_DISPENSE);
      break;
    case ID_SPEED:
      // Speed, like the RGB brightness below, is just stored here; SetState follows when
      // MSG_SCROLL_END arrives.
      if (m_uRgb) Sequence().SetSpeed(level);
      break;
    case ID_BRIGHTNESS:
      if (m_uMono) {
        vCfgSetting.SetLight(LIGHT_RIBBON, UI_IDLE, level);
        lighting::SetState(UI_IDLE);
      } else if (m_uRgb) {
        Sequence().SetBrightness(level);
      }
      break;
    default: break;
  }
}

bool lightingpg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0 && code == MSG_SHOW) {
    m_uActive = 1;
    // The flags are set before the base class handles the message. A platform with both features
    // counts as RGB.
    m_uRgb = syscfgsystem::HasFeature(kPlatform, widestr(L"RGBRibbon")) ? 1 : 0;
    m_uMono = !m_uRgb && syscfgsystem::HasFeature(kPlatform, widestr(L"MonoRibbon")) ? 1 : 0;
    return treelayout::OnMessage(stackId, source, code, a, b);
  }
  if (stackId != STACK_ID) return treelayout::OnMessage(stackId, source, code, a, b);
  switch (code) {
    case MSG_CLICK:
      if (a == ID_COLOR1 || a == ID_COLOR2) {
        // Relies on ID_COLOR2 following ID_COLOR1: 7 - 6 gives sequence colour 1.
        const uint32_t index = a - ID_COLOR1;
        colorpg::Open(Sequence().GetColor(index), &lightingpg::OnColorChosen, index, 1);
        vMenuTemplate.GoToPage(pages::PAGE_COLOR);
        return true;
      }
      if (a == ID_RIBBON_TYPE) {
        if (!m_uRgb) return true;
        if (b == 0) {
          Sequence().SetType(cfglightseq::SPECTRUM);
        } else {
          Sequence().SetType(cfglightseq::SEQUENCE);
          Sequence().SetColorCount(static_cast<uint32_t>(b));
        }
        // Type and colour count decide what the speed, brightness and colour rows show, so the
        // rows are laid out again.
        Relayout();
        return true;
      }
      return false;
    case MSG_SCROLL:
    case MSG_SCROLL_DRAG:
      OnSlider(code, a, b > 0 ? static_cast<uint32_t>(b) : 0);
      return true;
    case MSG_SCROLL_HOLD:
      // Holding the thumb already shows the dispensing level, before any drag; MSG_SCROLL_END puts
      // the lights back to idle.
      if (a == ID_NOZZLE_DISPENSE) lighting::SetState(UI_DISPENSE);
      return true;
    case MSG_SCROLL_END:
      lighting::SetState(UI_IDLE);
      return true;
    case MSG_MENU_BACK:
      // Cleared before the base class handles the message, so slider levels that arrive from then
      // on are dropped by OnSlider.
      m_uActive = 0;
      return treelayout::OnMessage(stackId, source, code, a, b);
    default: return treelayout::OnMessage(stackId, source, code, a, b);
  }
}
