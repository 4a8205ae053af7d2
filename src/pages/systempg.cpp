/*
 * Lays out six rows of radios over vCfgSetting and turns taps into calls of its setters. LayoutRow
 * is the reading direction: for every row but the interface one it copies the setting into the
 * radio, then either places it and returns the height used or hides it and returns -1. OnMessage
 * is the writing direction: the radio's id picks the setter and the tapped option's index is the
 * value. The option order given in the constructor must therefore agree with the selections made
 * in LayoutRow.
 */
#include "pages/systempg.h"

#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "msgcodes.h"

namespace {

constexpr textid kTitle = 179;        // "System"
constexpr textid kDisabled = 150;
constexpr textid kEnabled = 151;
constexpr textid kIfAvailable = 181;  // "(if available)"
constexpr textid k24Hour = 313;
constexpr textid k12Hour = 312;
constexpr uint32_t kBackgroundImages = 8;

// The order matters: first becomes option 0, which the yes/no settings store as false, and second
// becomes option 1, stored as true.
void TwoWay(cmnctl::radio& r, textid first, textid second) {
  r.SetOptionCount(2);
  r.SetOptionTextId(0, first);
  r.SetOptionTextId(1, second);
}

}  // namespace

// The second number of a row is the case label in LayoutRow, not its position: the background (5)
// stands above the volume unit (4), and 6 and 7 are not used.
const cmnctl::hierlayoutrow systempg::ROWS[ROW_COUNT] = {
    {1, 1, 48}, {1, 2, 249}, {1, 3, 180}, {1, 5, 246}, {1, 4, 188}, {1, 8, 309},
};

systempg::systempg(cmnctl::screenman* sm)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_Interface(sm, sm->GetOrientation(), &GetGroup(), ID_INTERFACE),
      m_Portions(sm, sm->GetOrientation(), &GetGroup(), ID_PORTIONS),
      m_NutritionNote(sm, sm->GetOrientation(), &GetGroup()),
      m_Nutrition(sm, sm->GetOrientation(), &GetGroup(), ID_NUTRITION),
      m_Volume(sm, sm->GetOrientation(), &GetGroup(), ID_VOLUME),
      m_TimeFormat(sm, sm->GetOrientation(), &GetGroup(), ID_TIMEFORMAT),
      m_Background(sm, sm->GetOrientation(), &GetGroup(), ID_BACKGROUND) {
  TwoWay(m_Portions, kDisabled, kEnabled);
  m_NutritionNote.SetTextId(kIfAvailable);
  m_NutritionNote.SetPaddingY(5);
  m_NutritionNote.SetAlignment(0, TEXTALIGN_BOTTOM);
  m_NutritionNote.SetFont(&bmpfont::vFontData43);
  TwoWay(m_Nutrition, kDisabled, kEnabled);
  // The option index is the stored unit itself, so these two texts must stay in the order of the
  // unit numbers 0 and 1.
  TwoWay(m_Volume, vCfgSetting.GetVolumeUnitTextId(0), vCfgSetting.GetVolumeUnitTextId(1));
  TwoWay(m_TimeFormat, k24Hour, k12Hour);
  TwoWay(m_Background, kDisabled, kEnabled);
}

int32_t systempg::Place(cmnctl::radio& choice, uint32_t flags, const orient::point& p) {
  orient::MoveToPoint(flags, &choice, p, 0);
  choice.SetVisible(1);
  // The anchor is the last pixel row of the radio, so the height is the distance plus one: a radio
  // from y 100 to y 147 gives 47 + 1 = 48.
  orient::point bottom;
  orient::AnchorPoint(&bottom, flags, choice.GetRect(), 6);
  return orient::DistanceY(bottom, flags, p) + 1;
}

int32_t systempg::Hide(control& c, int32_t x, int32_t y) {
  c.Move(x, y);
  c.SetVisible(0);
  // The same answer as for an unknown row: nothing is shown, so no height is used.
  return -1;
}

int32_t systempg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  switch (value) {
    case 1: return Hide(m_Interface, -300, -300);
    case 2:
      m_Portions.SetSelection(vCfgSetting.IsCrewMode() ? 1 : 0);
      // A choice makes sense only between two permitted modes; with one of them barred the row
      // goes, although the selection was already set.
      if (!vCfgSetting.IsCrewModeAllowed() || !vCfgSetting.IsSelfModeAllowed()) return Hide(m_Portions, -300, -300);
      return Place(m_Portions, flags, p);
    case 3: {
      m_Nutrition.SetSelection(vCfgSetting.IsNutritionShown() ? 1 : 0);
      orient::point top = p;
      // The note starts 6 above the row and is 23 high, so it ends 16 below p; with the gap of 2
      // the radio starts 18 below p.
      orient::OffsetPoint(&top, flags, 0, -6);
      orient::SetRectAtPoint(flags, &m_NutritionNote, top, w, 23, 0);
      orient::point below;
      orient::AnchorPoint(&below, flags, m_NutritionNote.GetRect(), 6);
      orient::OffsetPoint(&below, flags, 0, 2);
      Place(m_Nutrition, flags, below);
      orient::point bottom;
      orient::AnchorPoint(&bottom, flags, m_Nutrition.GetRect(), 6);
      // Place measured from the point below the note, so its result is dropped and the height is
      // taken again from p to cover both controls.
      return orient::DistanceY(bottom, flags, p) + 1;
    }
    case 4: {
      // A stored unit beyond the two offered shows the first.
      const uint32_t unit = vCfgSetting.GetVolumeUnit();
      m_Volume.SetSelection(unit < m_Volume.GetOptionCount() ? unit : 0);
      return Place(m_Volume, flags, p);
    }
    case 5:
      m_Background.SetSelection(vCfgSetting.IsCustomBackground() ? 1 : 0);
      if (!vCfgSetting.IsCustomBackgroundAllowed()) return Hide(m_Background, 0, -500);
      return Place(m_Background, flags, p);
    case 8:
      if (!vCfgSetting.Is12HourClockAllowed()) return Hide(m_TimeFormat, -300, -300);
      m_TimeFormat.SetSelection(vCfgSetting.GetUse12Hour() ? 1 : 0);
      return Place(m_TimeFormat, flags, p);
    default: return -1;
  }
}

uint32_t systempg::OnUiChoice(control*, int32_t code, uint32_t, int32_t b) {
  if (code != MSG_CLICK) return 0;
  vCfgSetting.SetUiPage(static_cast<uint32_t>(b));
  // The rows are laid out again at once, so what they show follows the newly stored page layout.
  Relayout();
  return 1;
}

bool systempg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  // The click code and the two after it end here for this stack; only the click itself stores
  // anything, the other two are swallowed.
  if (stackId == STACK_ID && code >= MSG_CLICK && code <= MSG_CLICK + 2) {
    if (code != MSG_CLICK) return true;
    switch (a) {
      case ID_NUTRITION: vCfgSetting.SetNutritionShown(b != 0); break;
      case ID_PORTIONS: vCfgSetting.SetCrewMode(b != 0); break;
      case ID_INTERFACE: OnUiChoice(source, code, a, b); break;
      case ID_VOLUME: vCfgSetting.SetVolumeUnit(static_cast<uint32_t>(b)); break;
      case ID_BACKGROUND: vCfgSetting.SetCustomBackground(b != 0); break;
      case ID_TIMEFORMAT: vCfgSetting.SetUse12Hour(b != 0); break;
      default: break;
    }
    return true;
  }
  // No return here: the base class still has to handle the way back after the reload.
  if (stackId == STACK_ID && code == MSG_MENU_BACK) images::Reload(kBackgroundImages);
  return treelayout::OnMessage(stackId, source, code, a, b);
}
