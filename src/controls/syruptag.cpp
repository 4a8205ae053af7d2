/*
 * Resolves a kind and an index to a valve number, then fills two text lines and an icon from that
 * valve's settings. SetSource does the lookup and calls FillSyrup or FillWater for the second line
 * and the icon, ShowAll for visibility and Layout for the rectangles. Targets and sold-out inputs
 * have no valve and use the first line alone. Layout reads the orientation, icon and single-line
 * flags, so their setters store the new value first and then run it again.
 */
#include "controls/syruptag.h"

#include <algorithm>

#include "base/strutil.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "gfx/bmpfont.h"
#include "images.h"

namespace {

constexpr textid kSoInput = 52;  // "SO{1}"
constexpr int32_t kFirstLine = 16;
constexpr int32_t kIconInset = 8;

void SetupLine(cmnctl::txtlabel& l, const bmpfont::fontdef* font) {
  l.SetFont(font);
  l.SetTextColour(syruptag::TEXT);
  l.SetPaddingX(1);
  l.SetPaddingY(2);
}

}  // namespace

syruptag::syruptag(cmnctl::screenman* sm, uint32_t flags, control* parent)
    : control(parent, 0),
      m_uFlags(flags),
      m_Background(this),
      m_First(sm, flags, this),
      m_Second(sm, flags, this),
      m_Icon(this, 1),
      m_uIconShown(1),
      m_uSingle(0) {
  m_Background.SetZ(0);  // a fill lies below everything unless told
  m_Background.SetColor(FILL, 0);
  SetupLine(m_First, vFont43);
  SetupLine(m_Second, vFont33);
  // Runs Layout through the override, so the flags it reads must be initialised by now.
  SetRect(rect{0, 0, 72, 172});
}

void syruptag::SetRect(const rect& r) {
  control::SetRect(r);
  Layout();
}

void syruptag::Layout() {
  const rect& r = GetRect();
  m_Background.SetRect(rect{0, 0, r.w, r.h});
  const bool turned = (m_uFlags & ORIENT_ROTATE) != 0;
  // With the default 72 x 172 and the rotate flag, lw = 172 and lh = 72: the icon takes 72, the
  // lines get 100, and the second line is 72 - 16 = 56 high.
  const int32_t lw = turned ? r.h : r.w, lh = turned ? r.w : r.h;
  const int32_t side = m_uIconShown ? lh : 0;
  // Without rotation the default size gives 72 - 172 = -100, so the length is clamped to 0.
  const int32_t length = std::max(0, lw - side);
  if (m_uSingle) {
    orient::SetRectInParent(m_uFlags, &m_First, 0, 0, length, lh, 0);
    m_Second.SetRect(rect{0, 0, 0, 0});
  } else {
    orient::SetRectInParent(m_uFlags, &m_First, 0, 0, length, kFirstLine, 0);
    orient::SetRectInParent(m_uFlags, &m_Second, 0, kFirstLine, length, lh - kFirstLine, 0);
  }
  if (m_uIconShown) {
    rect square;
    orient::AlignInRect(&square, m_uFlags, rect{0, 0, r.w, r.h}, 2, side, side);
    orient::InflateX(&square, m_uFlags, square, 1, -kIconInset);
    orient::InflateY(&square, m_uFlags, square, 1, -kIconInset);
    m_Icon.SetRect(square);
  }
}

// The background follows the first line, so first = 0 removes the whole tile. The icon also needs
// m_uIconShown, which keeps a ShowIcon(0) in force when the source changes.
void syruptag::ShowAll(uint8_t first, uint8_t second, uint8_t icon) {
  m_Background.SetVisible(first);
  m_First.SetVisible(first);
  m_Second.SetVisible(second);
  m_Icon.SetVisible(icon && m_uIconShown);
  Invalidate();
}

// The valve must already be checked against MAX_VALVES, because it is cast to unsigned here.
void syruptag::FillSyrup(int32_t valve, bool brand) {
  const int32_t syrup = vCfgSetting.GetValve(static_cast<uint32_t>(valve)).GetSyrupId();
  // No syrup is assigned: the name and picture of the previous source are cleared so that they do
  // not stay on the tag.
  if (syrup < 0) {
    m_Second.SetText(widestr());
    m_Icon.SetCanvas(nullptr);
    return;
  }
  const uint32_t id = static_cast<uint32_t>(syrup);
  m_Second.SetText(brand ? vCfgBrandDb.GetName(id) : vCfgFlavorDb.GetName(id));
  m_Icon.SetImage(brand ? IMGCAT_BRAND_MENU : IMGCAT_FLAVOR_MENU, id);
}

void syruptag::FillWater(int32_t valve, uint32_t iconId) {
  uint32_t carb = vCfgSetting.GetValve(static_cast<uint32_t>(valve)).GetCarbonation();
  // The value indexes vCarbText and vCarbIcon, so one outside the tables is treated as NCARB.
  if (carb >= cfgcarb::COUNT) carb = cfgcarb::NCARB;
  m_Second.SetTextId(vCarbText[carb]);
  m_Icon.SetImage(IMGCAT_BUILTIN, iconId == UINT32_MAX ? vCarbIcon[carb] : iconId);
}

void syruptag::SetSource(uint32_t kind, int32_t index) {
  int32_t valve = -1;
  uint32_t as = kind;
  // Only "as" takes the valve's function; kind stays KIND_VALVE, so a valve with none of the three
  // functions still shows its name, with an empty second line and no icon.
  if (kind == KIND_VALVE) {
    if (index >= 0 && index < int32_t(MAX_VALVES)) {
      valve = index;
      const uint32_t f = vCfgSetting.GetValve(static_cast<uint32_t>(index)).GetFunction();
      as = f == cfgvalve::BRAND ? KIND_BRAND : f == cfgvalve::FLAVOR ? KIND_FLAVOR : f == cfgvalve::WATER ? KIND_WATER : KIND_NONE;
    }
  } else if (index >= 0 && kind == KIND_BRAND) {
    valve = vCfgSetting.GetBrandValve(static_cast<uint32_t>(index));
  } else if (index >= 0 && kind == KIND_WATER) {
    valve = vCfgSetting.GetWaterValve(static_cast<uint32_t>(index));
  } else if (index >= 0 && kind == KIND_FLAVOR) {
    valve = vCfgSetting.GetFlavorValve(static_cast<uint32_t>(index));
  }
  if (kind >= KIND_VALVE && kind <= KIND_FLAVOR) {
    // Catches a bad index as well as a slot lookup that gave no usable valve.
    if (valve < 0 || valve >= int32_t(MAX_VALVES)) {
      ShowAll(0, 0, 0);
      Layout();
      return;
    }
    const uint32_t v = static_cast<uint32_t>(valve);
    // An index below MAX_VALVES can still lie past the model's valve count; the name is then left
    // empty instead of being read.
    m_First.SetText(v < vCfgModel.GetValveCount() ? vCfgModel.GetValve(v).m_vPhysical : widestr());
    if (as == KIND_BRAND || as == KIND_FLAVOR) {
      FillSyrup(valve, as == KIND_BRAND);
    } else if (as == KIND_WATER) {
      // A water slot shows the soda or still-water picture; a water valve
      // the icon of its water type.
      FillWater(valve, kind == KIND_WATER
                           ? (vCfgSetting.IsSodaWaterSlot(static_cast<uint32_t>(index)) ? IMG_SODA : IMG_WATER)
                           : UINT32_MAX);
    } else {
      m_Second.SetText(widestr());
      m_Icon.SetCanvas(nullptr);
    }
    ShowAll(1, 1, 1);
  } else if (kind == KIND_TARGET) {
    widestr name = vCfgSetting.GetSoldOutTargetName(index);
    m_First.SetText(name);
    // A target without a name hides the background too, so no empty tile remains.
    const uint8_t shown = name.GetLength() ? 1 : 0;
    ShowAll(shown, 0, 0);
  } else if (kind == KIND_SOINPUT) {
    m_First.SetTextId(kSoInput);
    // Inputs count from 0 but are shown from 1: index 0 gives the argument 1.
    m_First.SetArg(0, strutil::FormatULong(static_cast<uint32_t>(index + 1)));
    ShowAll(1, 0, 0);
  } else {
    ShowAll(0, 0, 0);
  }
  Layout();
}

void syruptag::SetSingleLabel(uint8_t single) {
  // Reduced to 0 or 1 so that the comparison treats all non-zero values alike.
  single = single ? 1 : 0;
  if (single == m_uSingle) return;
  m_uSingle = single;
  Layout();
}

void syruptag::ShowIcon(uint8_t shown) {
  m_uIconShown = shown ? 1 : 0;
  m_Icon.SetVisible(m_uIconShown);
  Layout();
}

void syruptag::SetColours(uint32_t text, uint32_t fill) {
  m_Background.SetColor(fill, 0);
  m_Background.Invalidate();
  m_First.SetTextColour(text);
  m_Second.SetTextColour(text);
}

void syruptag::SetOrientation(uint32_t flags) {
  if (flags == m_uFlags) return;
  m_First.SetOrientation(flags);
  m_Second.SetOrientation(flags);
  m_uFlags = flags;
  Layout();
}
