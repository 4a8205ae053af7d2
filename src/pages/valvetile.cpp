/*
 * Builds and fills the tile that stands for one valve, from controls the tile makes as children of
 * the page and deletes itself. The constructor sets the fixed looks, Place puts the parts around
 * one origin, and Fill turns a valve's record into texts, colours and a picture and ends by
 * showing the tile. ShownValves and PlaceTaskSelector serve the pages that show such tiles in a
 * grid.
 */
#include "pages/valvetile.h"

#include "base/strutil.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "cmnctl/radio.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "images.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPanel = 0xFF606060u;
// The valve name's background by function: none, water, brand, flavor.
constexpr uint32_t kFunctionColour[cfgvalve::FUNCTION_COUNT] = {0xFF000000u, 0xFF00A0A0u, 0xFF0000A0u,
                                                                0xFFA000A0u};
constexpr textid kNoWater = 80;  // "No Compatible Water"
constexpr textid kUnused = 56;
constexpr textid kNotApplicable = 125;

cmnctl::txtlabel* Label(cmnctl::screenman* sm, control* page, uint32_t along, uint32_t cross) {
  cmnctl::txtlabel* l = new cmnctl::txtlabel(sm, sm->GetOrientation(), page);
  l->SetFont(vFont43);
  l->SetAlignment(along, cross);
  return l;
}

// The paddings 5 and 5, one line: the corner labels.
cmnctl::txtlabel* CornerLabel(cmnctl::screenman* sm, control* page, uint32_t along, uint32_t cross) {
  cmnctl::txtlabel* l = Label(sm, page, along, cross);
  l->SetPaddingX(5);
  l->SetPaddingY(5);
  l->SetWrapMode(0);
  return l;
}

// The result indexes the water text and icon tables, so a carbonation beyond their range falls
// back to entry 0.
uint32_t WaterType(const cfgvalve& v) { return v.GetCarbonation() < cfgcarb::COUNT ? v.GetCarbonation() : 0u; }

gfxdc* Builtin(uint32_t slot) { return &images::GetImage(IMGCAT_BUILTIN, slot); }

}  // namespace

valvetile::valvetile(cmnctl::screenman* sm, control* page, uint32_t id)
    : m_pIcon(new controlsprite(page)),
      m_pBackground(new controlfill(page)),
      m_pName(Label(sm, page, 1, TEXTALIGN_MIDDLE)),
      m_pValve(CornerLabel(sm, page, 0, TEXTALIGN_GLYPHTOP)),
      m_pRatio(CornerLabel(sm, page, 0, TEXTALIGN_GLYPHBOTTOM)),
      m_pWater(CornerLabel(sm, page, 2, TEXTALIGN_GLYPHBOTTOM)),
      m_pButton(new cmnctl::menubtn(sm, sm->GetOrientation(), page, id)) {
  // The icon lies inside the panel's rectangle, so the two need different depths.
  m_pIcon->SetZ(1);
  m_pBackground->SetZ(0);
  m_pBackground->SetColor(kPanel, 0);
  m_pName->SetTextColour(kWhite);
  m_pName->SetPaddingX(2);
  m_pRatio->SetTextColour(kWhite);
  m_pWater->SetTextColour(kWhite);
  m_pValve->SetTextColour(kWhite);
  Place(0, 0);
}

valvetile::~valvetile() {
  m_pButton->DeleteThis();
  m_pWater->DeleteThis();
  m_pRatio->DeleteThis();
  m_pValve->DeleteThis();
  m_pName->DeleteThis();
  m_pBackground->DeleteThis();
  m_pIcon->DeleteThis();
}

// Along x from the origin, the panel covers 50 to 230 and the valve label the 25 px after it.
// Inside the panel come the ratio and water strip (50 to 75), the icon (75 to 175) and the name
// (175 to 230). The ratio and water labels split the strip's 150 px into halves of 75.
void valvetile::Place(int32_t x0, int32_t y0) {
  m_pButton->Move(x0, y0);
  m_pBackground->SetRect(rect{x0 + 50, y0, 180, 150});
  m_pIcon->SetRect(rect{x0 + 75, y0 + 25, 100, 100});
  m_pName->SetRect(rect{x0 + 175, y0, 55, 150});
  m_pValve->SetRect(rect{x0 + 230, y0, 25, 150});
  m_pRatio->SetRect(rect{x0 + 50, y0, 25, 75});
  m_pWater->SetRect(rect{x0 + 50, y0 + 75, 25, 75});
}

void valvetile::Fill(const cfgvalve& v, const widestr& physical) {
  // An unknown function counts as 0, which keeps the kFunctionColour lookup below in range.
  const uint32_t function = v.GetFunction() < cfgvalve::FUNCTION_COUNT ? v.GetFunction() : 0u;
  const int32_t syrup = v.GetSyrupId();
  gfxdc* icon = Builtin(IMG_MENU_UNUSEDV);
  // Cleared first because only some cases write them; a tile filled again would otherwise keep the
  // former valve's ratio or water word.
  m_pRatio->SetText(widestr());
  m_pWater->SetText(widestr());
  switch (function) {
    case cfgvalve::BRAND:
      // The water check comes before the syrup check, so a brand valve without a matching water
      // valve says so even when no syrup is set.
      if (!vCfgSetting.HasWaterValveFor(v)) {
        m_pName->SetTextId(kNoWater);
      } else if (syrup < 0) {
        m_pName->SetTextId(kUnused);
      } else {
        const uint32_t carb = WaterType(v);
        m_pName->SetText(vCfgBrandDb.GetName(static_cast<uint32_t>(syrup)));
        // Premix leaves the ratio label empty, as cleared above.
        if (carb != cfgcarb::PREMIX) m_pRatio->SetText(strutil::FormatRatio(v.GetRatio()));
        m_pWater->SetTextId(vCarbShortText[carb]);
        icon = &images::GetImage(IMGCAT_BRAND_MENU, static_cast<uint32_t>(syrup));
      }
      break;
    case cfgvalve::FLAVOR:
      if (syrup < 0) {
        m_pName->SetTextId(kUnused);
      } else {
        m_pName->SetText(vCfgFlavorDb.GetName(static_cast<uint32_t>(syrup)));
        m_pRatio->SetText(strutil::FormatRatio(v.GetRatio()));
        icon = &images::GetImage(IMGCAT_FLAVOR_MENU, static_cast<uint32_t>(syrup));
      }
      break;
    case cfgvalve::WATER: {
      const uint32_t carb = WaterType(v);
      m_pName->SetTextId(vCarbText[carb]);
      icon = Builtin(vCarbIcon[carb]);
      break;
    }
    default:
      m_pName->SetTextId(kNotApplicable);
      break;
  }
  m_pIcon->SetImage(icon);
  m_pIcon->Invalidate();
  m_pValve->SetBackground(kFunctionColour[function]);
  m_pValve->SetText(physical);
  SetShown(true);
}

void valvetile::SetShown(bool shown) {
  const uint8_t v = shown ? 1 : 0;
  m_pIcon->SetVisible(v);
  m_pBackground->SetVisible(v);
  m_pName->SetVisible(v);
  m_pValve->SetVisible(v);
  m_pRatio->SetVisible(v);
  m_pWater->SetVisible(v);
  m_pButton->SetState(shown ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_HIDDEN);
}

namespace valvetiles {

uint32_t ShownValves(uint32_t firstRow) {
  // Computed in 64 bits so a large row cannot wrap. With 30 valves, row 5 starts at valve 20 and
  // shows 10 tiles, row 0 shows the full 12, and row 8 starts at 32, past the end, and shows none.
  const uint64_t first = uint64_t{firstRow} * PER_ROW, count = vCfgModel.GetValveCount();
  if (first >= count) return 0;
  return count - first < TILE_COUNT ? static_cast<uint32_t>(count - first) : TILE_COUNT;
}

void PlaceTaskSelector(cmnctl::radio& selector, cmnctl::txtlabel& heading, const textid (&tasks)[3]) {
  selector.SetScrollable(1);
  selector.SetMargin(0);
  selector.SetPagingLayout(1);
  selector.SetOptionCount(3);
  for (uint32_t i = 0; i < 3; ++i) selector.SetOptionTextId(i, tasks[i]);
  // The selector covers x 70 to 790 and the heading goes on from there to 974, so a change to one
  // width has to be matched in the other.
  selector.SetRect(rect{70, 0, 720, 50});
  heading.SetRect(rect{790, 0, 184, 50});
  heading.SetTextDirection(0);
  heading.SetAlignment(0, TEXTALIGN_MIDDLE);
  heading.SetPaddingX(10);
  heading.SetTextId(40);  // "Task"
}

}  // namespace valvetiles
