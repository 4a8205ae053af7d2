/*
 * Maps a window of twelve tiles onto the valve records and writes the chosen override back to
 * them. Showing the page or scrolling takes the first row from the scrollbar, then Refresh fills
 * or hides the tiles and ShowOverrides sets the drop-downs from the records. Tile i stands for
 * valve 4 * m_uFirstRow + i, and a click is mapped back the same way, so a new first row must be
 * followed by Refresh.
 */
#include "pages/soldoutpg.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "secureuser.h"

namespace {

constexpr textid kTitle = 1;  // "Sold Out"
constexpr textid kTask = 40;
constexpr textid kOverride = 281;
constexpr textid kSensors = 122;
constexpr textid kUnused = 56;
constexpr textid kModes[3] = {24, 25, 26};  // "Auto", "Ready", "Out"
constexpr uint32_t kTileFill = 0xFF606060;
constexpr uint32_t kRows = 4;

// Tiles fill a column before the next one starts: tile 6 is column 1, row 2, which puts its
// picture at 799 - 240 = 559 and 94 + 320 = 414.
int32_t Column(uint32_t i) { return static_cast<int32_t>(i / kRows); }
int32_t Row(uint32_t i) { return static_cast<int32_t>(i % kRows); }

}  // namespace

soldoutpg::soldoutpg(cmnctl::screenman* sm)
    : controlstack(nullptr, controlstack::FLAT, rect{0, 0, 1024, 768}),
      m_Scroll(sm, sm->GetOrientation(), this, SCROLL_ID),
      m_Task(sm, sm->GetOrientation(), this),
      m_OverrideTab(sm, sm->GetOrientation(), this, OVERRIDE_TAB_ID),
      m_SensorsTab(sm, sm->GetOrientation(), this, SENSORS_TAB_ID),
      m_apPictures(),
      m_apNames(),
      m_apBackgrounds(),
      m_apOverrides(),
      m_uFirstRow(0) {
  const uint32_t flags = sm->GetOrientation();
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    const int32_t c = Column(i), r = Row(i);
    m_apPictures[i] = new controlsprite(this);
    m_apPictures[i]->SetZ(1);
    m_apPictures[i]->SetRect(rect{799 - 240 * c, 94 + 160 * r, 100, 100});
    m_apBackgrounds[i] = new controlfill(this);
    m_apBackgrounds[i]->SetZ(0);
    m_apBackgrounds[i]->SetColor(kTileFill, 0);
    // The picture and the name lie inside this rectangle: for tile 0 it spans x 774 to 954, with
    // the picture from 799 to 899 and the name from 899 to 954.
    m_apBackgrounds[i]->SetRect(rect{774 - 240 * c, 69 + 160 * r, 180, 150});
    cmnctl::txtlabel* name = new cmnctl::txtlabel(sm, flags, this);
    name->SetTextColour(0xFFFFFFFF);
    name->SetPaddingX(2);
    name->SetFont(vFont43);
    name->SetAlignment(1, TEXTALIGN_MIDDLE);
    name->SetRect(rect{899 - 240 * c, 69 + 160 * r, 55, 150});
    m_apNames[i] = name;
    // The tile index serves as the control id that comes back in OnMessage, well below the
    // scrollbar and tab ids from 400 up.
    cmnctl::dropradio* d = new cmnctl::dropradio(sm, flags, this, i);
    d->SetOptionCount(3);
    // The order of the options must match the stored override values, since OnMessage writes the
    // chosen index as the mode and ShowOverrides selects by the mode.
    for (uint32_t o = 0; o < 3; ++o) d->SetOptionTextId(o, kModes[o]);
    d->Move(724 - 240 * c, 69 + 160 * r);
    m_apOverrides[i] = d;
  }
  m_Scroll.SetRect(rect{244, 718, 710, 50});
  m_Task.SetTextId(kTask);
  m_Task.SetTextDirection(0);
  m_Task.SetAlignment(0, TEXTALIGN_MIDDLE);
  m_Task.SetPaddingX(10);
  m_Task.SetRect(rect{663, 0, 311, 50});
  m_OverrideTab.SetTextId(kOverride);
  m_OverrideTab.SetTextDirection(0);
  m_OverrideTab.SetState(cmnctl::menubtn::STATE_SELECTED);
  m_OverrideTab.SetRect(rect{513, 0, 150, 50});
  m_SensorsTab.SetTextId(kSensors);
  m_SensorsTab.SetTextDirection(0);
  m_SensorsTab.SetRect(rect{362, 0, 150, 50});
}

soldoutpg::~soldoutpg() {
  // The page owns these controls and releases them while it is still their complete parent, before
  // its members and base are destroyed.
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    m_apOverrides[i]->DeleteThis();
    m_apNames[i]->DeleteThis();
    m_apBackgrounds[i]->DeleteThis();
    m_apPictures[i]->DeleteThis();
  }
}

void soldoutpg::ShowTile(uint32_t tile, bool shown) {
  if (tile >= TILE_COUNT) return;
  const uint8_t v = shown ? 1 : 0;
  m_apPictures[tile]->SetVisible(v);
  m_apBackgrounds[tile]->SetVisible(v);
  m_apNames[tile]->SetVisible(v);
  m_apOverrides[tile]->SetVisible(v);
  Invalidate();
}

void soldoutpg::FillTile(uint32_t tile, cfgvalve* record) {
  if (tile >= TILE_COUNT) return;
  if (!record) {
    ShowTile(tile, false);
    return;
  }
  cmnctl::txtlabel& name = *m_apNames[tile];
  // Starts from the unused picture, so a valve without a function, or a brand or flavor valve with
  // a negative syrup id, ends up with this picture and the matching text from the last branch.
  gfxdc* picture = &images::GetImage(IMGCAT_BUILTIN, IMG_MENU_UNUSEDV);
  const int32_t syrup = record->GetSyrupId();
  const uint32_t function = record->GetFunction();
  if (function == cfgvalve::BRAND && syrup >= 0) {
    name.SetText(vCfgBrandDb.GetName(static_cast<uint32_t>(syrup)));
    picture = &images::GetImage(IMGCAT_BRAND_MENU, static_cast<uint32_t>(syrup));
  } else if (function == cfgvalve::FLAVOR && syrup >= 0) {
    name.SetText(vCfgFlavorDb.GetName(static_cast<uint32_t>(syrup)));
    picture = &images::GetImage(IMGCAT_FLAVOR_MENU, static_cast<uint32_t>(syrup));
  } else if (function == cfgvalve::WATER) {
    uint32_t carb = record->GetCarbonation();
    // The value indexes the text and icon tables, so one out of range is shown as NCARB.
    if (carb >= cfgcarb::COUNT) carb = cfgcarb::NCARB;
    name.SetTextId(vCarbText[carb]);
    picture = &images::GetImage(IMGCAT_BUILTIN, vCarbIcon[carb]);
  } else {
    name.SetTextId(kUnused);
  }
  m_apPictures[tile]->SetImage(picture);
  m_apPictures[tile]->Invalidate();
  ShowTile(tile, true);
}

void soldoutpg::Refresh() {
  // Counts the valves from the first row on, in signed 64 bits so that a first row past the end
  // gives a negative number and hides every tile instead of wrapping. With 14 valves and first row
  // 1, n is 10 and tiles 10 and 11 are hidden.
  const int64_t n = int64_t(vCfgModel.GetValveCount()) - int64_t(kRows) * m_uFirstRow;
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    if (int64_t(i) < n)
      FillTile(i, &vCfgSetting.GetValve(kRows * m_uFirstRow + i));
    else
      ShowTile(i, false);
  }
  ShowOverrides();
}

void soldoutpg::ShowOverrides() {
  const int64_t n = int64_t(vCfgModel.GetValveCount()) - int64_t(kRows) * m_uFirstRow;
  for (uint32_t i = 0; i < TILE_COUNT && int64_t(i) < n; ++i) {
    const uint32_t mode = vCfgSetting.GetValve(kRows * m_uFirstRow + i).GetSoldOutOverride();
    // A stored value beyond the last option is not used as a selection.
    if (mode <= cfgvalve::SO_OUT) m_apOverrides[i]->SetSelection(mode);
  }
}

uint32_t soldoutpg::OnMessage(control*, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_CLICK:
      if (a < TILE_COUNT) {
        // The index is checked against the valve count before the write, so a tile with no valve
        // behind it changes nothing.
        const uint64_t valve = uint64_t(kRows) * m_uFirstRow + a;
        if (b >= 0 && b <= int32_t(cfgvalve::SO_OUT) && valve < vCfgModel.GetValveCount())
          vCfgSetting.GetValve(static_cast<uint32_t>(valve)).SetSoldOutOverride(static_cast<uint32_t>(b));
      } else if (a == SENSORS_TAB_ID) {
        // The permission is asked again at the click, independently of the tab state set when the
        // page was shown.
        if (secureuser::GetCurrentUser().HasPermission(PERM_TECH)) pages::ShowPage(pages::PAGE_SOMATRIX);
      }
      return 1;
    case MSG_SHOW: {
      vMenuTemplate.SetTitle(kTitle);
      m_SensorsTab.SetState(secureuser::GetCurrentUser().HasPermission(PERM_TECH) ? cmnctl::menubtn::STATE_NORMAL
                                                                                : cmnctl::menubtn::STATE_DISABLED);
      // Rounds up, so 12 valves need 3 rows and no scrollbar, while 13 need 4 and show it. The
      // position is read only after the new range is set.
      const uint32_t rows = (vCfgModel.GetValveCount() + kRows - 1) / kRows;
      m_Scroll.SetRange(rows, 3, 0);
      m_Scroll.SetVisible(rows > 3 ? 1 : 0);
      m_uFirstRow = m_Scroll.GetPosition();
      Refresh();
      return 1;
    }
    case MSG_SCROLL:
      if (a == SCROLL_ID) {
        m_uFirstRow = m_Scroll.GetPosition();
        Refresh();
      }
      return 0;
    case MSG_MENU_BACK:
      vMenuTemplate.UnwindToLevel(a);
      return 1;
    default:
      return 0;
  }
}
