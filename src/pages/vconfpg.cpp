/*
 * Lets the user pick the brand or flavor of one valve, its water type and its ratio. Show takes
 * the valve from the page argument, checks it and fills the page; clicks then write straight into
 * the valve's setting record. Each surface, for a cell or the preview, has a wanted id and a shown
 * id. FillGrid and ShowSelection set the wanted one and reuse pictures already held, and OnFrame
 * loads what still differs, one picture at a time, once the page has been idle long enough. While
 * the ratio is edited, the grid panel is hidden and moved away.
 */
#include "pages/vconfpg.h"

#include <chrono>
#include <thread>

#include "base/strutil.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 4;  // "Valve {1}"
constexpr textid kUnused = 56;
constexpr textid kDefault = 57;  // "{1}\r\n{2}"
constexpr textid kIce = 46;
constexpr textid kNoIce = 47;
constexpr textid kBrands = 58;
constexpr textid kFlavors = 59;
constexpr textid kWater = 60;
constexpr textid kRatio = 61;
constexpr textid kRatioSuffix = 62;  // ":1"
constexpr textid kNoGroup = 63;
constexpr uint32_t kMenuPictures = IMGCAT_BRAND_MENU | IMGCAT_FLAVOR_MENU;
constexpr int32_t kPanelX = 70;
// The panel is 768 px high, so at this y it ends at -232, wholly off the screen.
constexpr int32_t kPanelAway = -1000;
constexpr int32_t kThumb = 100;
constexpr uint32_t kPerRow = 4;
constexpr uint32_t kRows = 4;
constexpr uint32_t kNetOff = 0;  // takes no touches

// Shared by all instances of the page, as it is a file-level variable and not a member.
vconfpg::fetchfn vFetch = images::Fetch;

void Caption(cmnctl::txtlabel& l, const rect& r, textid text) {
  l.SetRect(r);
  l.SetPaddingY(5);
  l.SetAlignment(1, TEXTALIGN_GLYPHBOTTOM);
  l.SetTextId(text);
}

// src stretched onto a new 100 x 100 surface; false when src is empty or
// the surface cannot be had.
bool Thumb(gfxdc* out, const gfxdc& src) {
  if (src.GetWidth() <= 0 || src.GetHeight() <= 0) return false;
  // Drawn into a local surface first, so a failure leaves out as it was.
  gfxdc thumb;
  if (!thumb.TryCreate(kThumb, kThumb)) return false;
  rect from{0, 0, src.GetWidth(), src.GetHeight()};
  rect to{0, 0, kThumb, kThumb};
  thumb.Blit(GFXSTRETCH | GFXMOV, &src, from, to, 255);
  out->Assign(thumb);
  return true;
}

}  // namespace

// The built-in picture of a cell without one, at the cells' size.
gfxdc& vconfpg::UnusedPicture() {
  gfxdc& builtin = images::GetImage(IMGCAT_BUILTIN, IMG_MENU_UNUSEDV);
  // The scaled copy is made once and kept until Show clears the flag. When scaling fails the flag
  // stays 0, so the unscaled built-in picture is returned and the next call tries again.
  if (m_uUnusedMade) return m_Unused;
  if (builtin.GetWidth() == kThumb && builtin.GetHeight() == kThumb)
    m_Unused.Assign(builtin);
  else if (!Thumb(&m_Unused, builtin))
    return builtin;
  m_uUnusedMade = 1;
  return m_Unused;
}

void vconfpg::SetFetchFunction(fetchfn fetch) { vFetch = fetch ? fetch : images::Fetch; }

vconfpg::vconfpg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_Preview(this),
      m_Name(sm, sm->GetOrientation(), this),
      m_WaterLabel(sm, sm->GetOrientation(), this),
      m_Water(sm, sm->GetOrientation(), this, WATER_ID),
      m_auWaterTypes{},
      m_WaterArea(this, WATERAREA_ID),
      m_RatioLabel(sm, sm->GetOrientation(), this),
      m_Ratio(sm, sm->GetOrientation(), this, RATIO_ID),
      m_RatioSuffix(sm, sm->GetOrientation(), this),
      m_NoIce(sm, sm->GetOrientation(), this, NOICE_ID),
      m_Ice(sm, sm->GetOrientation(), this, ICE_ID),
      m_Panel(this, FLAT, rect{kPanelX, 0, 770, 768}),
      m_PanelTitle(sm, sm->GetOrientation(), &m_Panel),
      m_Background(&m_Panel),
      m_Scroll(sm, sm->GetOrientation(), &m_Panel, SCROLL_ID),
      m_Category(sm, sm->GetOrientation() ^ ORIENT_ROTATE, &m_Panel, CATEGORY_ID),
      m_apCellPictures{},
      m_apCellNames{},
      m_apCellNets{},
      m_aiShown{},
      m_aiWanted{},
      m_uEditing(0),
      m_uBrand(0),
      m_pRecord(nullptr),
      m_uCategoryCount(0),
      m_uFirstRow(0),
      m_pCategory(nullptr),
      m_iPending(-1),
      m_uUnusedMade(0) {
  const uint32_t flags = sm->GetOrientation();
  m_Preview.SetRect(rect{854, 22, kThumb, kThumb});
  m_Preview.SetImage(&m_aSurfaces[PREVIEW]);
  m_Name.SetRect(rect{877, 132, 55, 148});
  m_Name.SetWrapMode(1);
  Caption(m_WaterLabel, rect{927, 300, 27, 150}, kWater);
  m_Water.Move(877, 300);
  // Same rectangle as the water drop-down, laid over it, so a touch there also reaches OnMessage
  // as WATERAREA_ID and closes the ratio edit.
  m_WaterArea.SetRect(rect{877, 300, 50, 150});
  m_WaterArea.SetZ(10);
  Caption(m_RatioLabel, rect{927, 450, 27, 145}, kRatio);
  m_Ratio.SetRect(rect{877, 470, 50, 95});
  m_Ratio.SetPrecision(2);
  m_RatioSuffix.SetRect(rect{877, 565, 50, 30});
  m_RatioSuffix.SetFont(vFont61);
  m_RatioSuffix.SetTextId(kRatioSuffix);
  m_RatioSuffix.SetPaddingX(2);
  m_NoIce.Move(904, 595);
  m_NoIce.SetTextId(kDefault);
  m_NoIce.SetArgId(0, kNoIce);
  m_Ice.Move(850, 595);
  m_Ice.SetTextId(kDefault);
  m_Ice.SetArgId(0, kIce);
  m_PanelTitle.SetRect(rect{720, 50, 50, 668});
  m_PanelTitle.SetPaddingY(10);
  m_PanelTitle.SetAlignment(0, TEXTALIGN_GLYPHBOTTOM);
  m_PanelTitle.SetFont(vFont61);
  m_Background.SetRect(rect{0, 49, 720, 670});
  m_Background.SetColor(0xFFFFFFC0u, 0);
  m_Scroll.SetRect(rect{0, 719, 720, 49});
  m_Category.SetRect(rect{0, 0, 720, 50});
  m_Category.SetScrollable(1);
  m_Category.SetMargin(0);
  m_Category.SetPagingLayout(1);
  const widestr placeholder(L"\n\n");
  for (uint32_t k = 0; k < CELL_COUNT; ++k) {
    // Cells run along y first, and each further row of four lies 175 px lower in x. Cell 5 is row
    // 1, place 1, so its picture is at x 600 - 175 = 425 and y 94 + 160 = 254.
    const int32_t x = -175 * static_cast<int32_t>(k / kPerRow), y = 160 * static_cast<int32_t>(k % kPerRow);
    m_apCellPictures[k] = new controlsprite(&m_Panel);
    m_apCellPictures[k]->SetRect(rect{600 + x, 94 + y, kThumb, kThumb});
    m_apCellPictures[k]->SetImage(&m_aSurfaces[k]);
    cmnctl::txtlabel* name = new cmnctl::txtlabel(sm, flags, &m_Panel);
    name->SetRect(rect{540 + x, 69 + y, 60, 150});
    name->SetAlignment(1, TEXTALIGN_GLYPHTOP);
    name->SetPaddingY(5);
    name->SetTextColour(0xFF000000u);
    name->SetText(placeholder);
    m_apCellNames[k] = name;
    // The net's id is the cell's index, which is how OnMessage tells cell clicks (below
    // CELL_COUNT) from the other controls.
    m_apCellNets[k] = new clicknet(&m_Panel, k);
    m_apCellNets[k]->SetRect(rect{600 + x, 94 + y, kThumb, kThumb});
    m_apCellNets[k]->SetMode(clicknet::MODE_TAP);
  }
  for (uint32_t k = 0; k <= CELL_COUNT; ++k) {
    m_aSurfaces[k].Assign(UnusedPicture());
    // Shown and wanted both at -1 mean that nothing is to be loaded for this surface.
    m_aiShown[k] = m_aiWanted[k] = -1;
  }
}

vconfpg::~vconfpg() {
  // The answer of a fetch in flight goes into m_Fetched; wait for it (the
  // loader is shut down after the pages, and a load takes well under this).
  for (int i = 0; m_iPending >= 0 && !m_Request.m_bDone && i < 10000; ++i) {
    images::Poll();
    if (!m_Request.m_bDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The cell controls are children of m_Panel made with new. They go here in the body, while the
  // member m_Panel still exists.
  for (uint32_t k = 0; k < CELL_COUNT; ++k) {
    m_apCellNets[k]->DeleteThis();
    m_apCellNames[k]->DeleteThis();
    m_apCellPictures[k]->DeleteThis();
  }
}

// Depends on m_uBrand, so Show sets that flag before anything reads names, ratios or categories.
cfgsyrupdb& vconfpg::Database() const {
  if (m_uBrand) return vCfgBrandDb;
  return vCfgFlavorDb;
}

void vconfpg::InvalidateSurface(uint32_t k) {
  if (k == PREVIEW)
    m_Preview.Invalidate();
  else
    m_apCellPictures[k]->Invalidate();
}

// Leaves m_aiWanted alone: if an id is still wanted there, the -1 here makes OnFrame see a
// difference and load the picture.
void vconfpg::Unused(uint32_t k) {
  m_aSurfaces[k].Assign(UnusedPicture());
  m_aiShown[k] = -1;
  InvalidateSurface(k);
}

// Undoes MSG_EDIT_BEGIN: the panel returns to its place and the ratio field gives up the focus.
// Show also ends with it, so the page opens with the grid visible.
void vconfpg::CloseEdit() {
  m_uEditing = 0;
  m_Panel.SetVisible(1);
  m_Panel.Move(kPanelX, 0);
  if (cmnctl::screenman* sm = m_Ratio.GetScreenman()) sm->ReleaseFocus(&m_Ratio);
}

// The two preset buttons follow the ratio, since they only set that value.
void vconfpg::ShowWaterAndRatio(bool water, bool ratio) {
  const uint8_t w = water ? 1 : 0, r = ratio ? 1 : 0;
  m_WaterLabel.SetVisible(w);
  m_Water.SetVisible(w);
  // Over a shown drop-down the area only reports the touch, so the list still opens.
  m_WaterArea.SetMode(water ? clicknet::MODE_PRESS : clicknet::MODE_TAP);
  m_RatioLabel.SetVisible(r);
  m_Ratio.SetVisible(r);
  m_Ratio.SetDisabled(ratio ? 0 : 1);
  m_RatioSuffix.SetVisible(r);
  const uint32_t state = ratio ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_HIDDEN;
  m_NoIce.SetState(state);
  m_Ice.SetState(state);
}

void vconfpg::ShowSelection(int32_t id) {
  m_aiWanted[PREVIEW] = id;
  if (id != m_aiShown[PREVIEW]) {
    m_aiShown[PREVIEW] = -1;
    m_aSurfaces[PREVIEW].Assign(UnusedPicture());
    if (id >= 0)
      for (uint32_t k = 0; k < CELL_COUNT; ++k) {
        // A cell that already shows this id lends its picture, which saves a load. Without one the
        // preview keeps the unused picture until OnFrame fetches the right one.
        if (m_aiShown[k] != id) continue;
        m_aSurfaces[PREVIEW].Assign(m_aSurfaces[k]);
        m_aiShown[PREVIEW] = id;
        break;
      }
    m_Preview.Invalidate();
  }
  if (!m_pRecord) return;
  if (id < 0) {
    ShowWaterAndRatio(false, false);
    m_Name.SetTextId(kUnused);
    return;
  }
  cfgsyrupdb& db = Database();
  const uint32_t n = static_cast<uint32_t>(id);
  if (m_uBrand) {
    uint32_t p = 0;
    vCfgSetting.ChooseBrandWaterType(static_cast<uint32_t>(m_pRecord->GetIndex()), m_pRecord->GetCarbonation(), &p);
    // p is a position in m_auWaterTypes, not a water type itself, so it is limited to the array
    // before the lookup. The same position selects the drop-down's option.
    if (p > 2) p = 0;
    ShowWaterAndRatio(true, m_auWaterTypes[p] != static_cast<uint32_t>(cfgcarb::PREMIX));
    m_Water.SetSelection(p);
  } else {
    ShowWaterAndRatio(false, true);
  }
  m_Name.SetText(db.GetName(n));
  m_Ratio.SetValue(m_pRecord->GetRatio());
  // Index 0 is the ratio without ice and 1 the ratio with ice, the same order the preset clicks
  // use in OnMessage.
  m_NoIce.SetArg(1, strutil::FormatRatio(db.GetRatio(n, 0)));
  m_Ice.SetArg(1, strutil::FormatRatio(db.GetRatio(n, 1)));
}

// Shows the entries from the given row on. It first sets every cell's wanted id, name and touch
// mode, then carries over pictures that only changed place, and last gives the unused picture to
// cells whose own is still to be loaded. Without a category the count is 0 and all cells are
// hidden.
void vconfpg::FillGrid(uint32_t row) {
  const uint32_t count = m_pCategory ? m_pCategory->m_uCount : 0;
  const uint64_t first = uint64_t(row) * kPerRow;
  cfgsyrupdb& db = Database();
  for (uint32_t k = 0; k < CELL_COUNT; ++k) {
    const uint64_t i = first + k;
    // Both limits are checked, so a count larger than the entry list cannot index past its end.
    if (i < count && i < m_pCategory->m_aiEntries.size()) {
      const int32_t id = m_pCategory->m_aiEntries[static_cast<size_t>(i)];
      m_aiWanted[k] = id;
      if (id != m_aiShown[k]) m_apCellPictures[k]->Invalidate();
      m_apCellPictures[k]->SetVisible(1);
      m_apCellNames[k]->SetVisible(1);
      m_apCellNets[k]->SetMode(clicknet::MODE_TAP);
      if (id >= 0)
        m_apCellNames[k]->SetText(db.GetName(static_cast<uint32_t>(id)));
      else
        m_apCellNames[k]->SetTextId(kUnused);
    } else {
      Unused(k);
      m_aiWanted[k] = -1;
      m_apCellPictures[k]->SetVisible(0);
      m_apCellNames[k]->SetVisible(0);
      m_apCellNets[k]->SetMode(kNetOff);
    }
  }
  // One or two rows of scrolling keep the pictures that stay on the page.
  const uint32_t d = row > m_uFirstRow ? row - m_uFirstRow : m_uFirstRow - row;
  if (d == 1 || d == 2) {
    const uint32_t shift = d * kPerRow;
    auto take = [&](uint32_t k, uint32_t from) {
      // Copies only when the source holds exactly the wanted picture, so a call after a category
      // change, where the ids differ, carries nothing wrong over.
      if (m_aiWanted[k] != m_aiShown[from] || m_aiShown[k] == m_aiWanted[k]) return;
      m_aSurfaces[k].Assign(m_aSurfaces[from]);
      m_aiShown[k] = m_aiShown[from];
      m_apCellPictures[k]->Invalidate();
    };
    // The direction keeps each source intact until it has been read. One row down gives a shift of
    // 4, and cell 0 takes from cell 4 before cell 4 is overwritten; scrolling up runs from the
    // last cell down for the same reason.
    if (row > m_uFirstRow) {
      for (uint32_t k = 0; k + shift < CELL_COUNT; ++k) take(k, k + shift);
    } else {
      for (uint32_t k = CELL_COUNT; k-- > shift;) take(k, k - shift);
    }
  }
  m_uFirstRow = row;
  for (uint32_t k = 0; k < CELL_COUNT; ++k)
    if (m_aiWanted[k] != m_aiShown[k]) Unused(k);
  // Restarts the idle time that OnFrame waits for, so no new load starts while the user keeps
  // scrolling.
  pages::ResetIdleTime();
}

void vconfpg::SelectCategory(uint32_t n) {
  if (n >= m_uCategoryCount) return;
  m_pCategory = Database().GetCategory(n);
  // Rows are rounded up so that a partly filled last row can be reached: 17 entries give (17 + 3)
  // / 4 = 5 rows.
  m_Scroll.SetRange((m_pCategory->m_uCount + kPerRow - 1) / kPerRow, kRows, 0);
  m_Scroll.SetPosition(0);
  FillGrid(0);
}

void vconfpg::Show() {
  // Stays null if a check below sends the user back, and OnFrame and OnMessage then start no loads
  // and change no setting.
  m_pRecord = nullptr;
  const int32_t arg = pages::GetPageArg();
  // A valve the model does not have is no valve at all.
  if (arg < 0 || static_cast<uint32_t>(arg) >= vCfgModel.GetValveCount()) {
    vMenuTemplate.Back();
    return;
  }
  const uint32_t valve = static_cast<uint32_t>(arg);
  vMenuTemplate.SetTitle(kTitle);
  vMenuTemplate.SetTitleParam(0, vCfgModel.GetValve(valve).m_vPhysical);
  cfgvalve& rec = vCfgSetting.GetValve(valve);
  const uint32_t function = rec.GetFunction();
  if (function != cfgvalve::BRAND && function != cfgvalve::FLAVOR) {
    vMenuTemplate.Back();
    return;
  }
  m_uBrand = function == cfgvalve::BRAND ? 1 : 0;
  m_PanelTitle.SetTextId(m_uBrand ? kBrands : kFlavors);
  if (m_uBrand)
    m_Ratio.SetRange(vCfgModel.m_fRatioMin, vCfgModel.m_fRatioMax);
  else
    m_Ratio.SetRange(vCfgModel.m_fFlavRatioMin, vCfgModel.m_fFlavRatioMax);
  m_Category.SetVisible(m_uBrand);
  if (m_uBrand) {
    // Fills m_auWaterTypes, which the drop-down's options, ShowSelection and the water click all
    // index by the same position.
    const uint32_t n = vCfgSetting.GetBrandWaterTypes(valve, m_auWaterTypes);
    if (n == 0) {
      vMenuTemplate.Back();
      return;
    }
    m_Water.SetOptionCount(n);
    for (uint32_t i = 0; i < n; ++i)
      m_Water.SetOptionTextId(i, vCarbShortText[m_auWaterTypes[i] < cfgcarb::COUNT ? m_auWaterTypes[i] : 0]);
  }
  // Set only after all checks have passed and before ShowSelection, which stops after the preview
  // when there is no record.
  m_pRecord = &rec;
  m_uUnusedMade = 0;  // the built-in picture may have changed with the locale
  for (uint32_t k = 0; k <= CELL_COUNT; ++k) {
    Unused(k);
    m_aiWanted[k] = -1;
  }
  ShowSelection(rec.GetSyrupId());
  cfgsyrupdb& db = Database();
  m_uCategoryCount = db.GetCategoryCount();
  // The selector keeps at least one option, so the entry for no group can be shown even without
  // categories. Category 0 has that fixed text, and names are read from 1 on.
  m_Category.SetOptionCount(m_uCategoryCount ? m_uCategoryCount : 1);
  m_Category.SetOptionTextId(0, kNoGroup);
  for (uint32_t i = 1; i < m_uCategoryCount; ++i) m_Category.SetOptionText(i, db.GetCategory(i)->GetName());
  m_Category.SetSelection(0);
  m_pCategory = nullptr;
  // With the first row at 0, the FillGrid(0) below sees no scroll distance and carries no pictures
  // over.
  m_uFirstRow = 0;
  if (m_uCategoryCount) {
    SelectCategory(0);
  } else {
    m_Scroll.SetRange(0, kRows, 0);
    FillGrid(0);
  }
  CloseEdit();
}

// Runs the picture loading as a small state machine on m_iPending: -1 means no request is out,
// otherwise it is the id being fetched. A finished answer is handed out first, and only then may
// the next request start, since all requests share m_Request and m_Fetched.
void vconfpg::OnFrame() {
  if (m_iPending >= 0 && !m_Request.m_bDone) {
    controlstack::OnFrame();
    return;
  }
  if (m_iPending >= 0) {
    // Scaled once, then shared by every surface that waits for it.
    gfxdc thumb;
    if (Thumb(&thumb, m_Fetched)) {
      for (uint32_t k = 0; k <= CELL_COUNT; ++k) {
        // Compared with what is wanted now, not when the fetch began, so a picture scrolled out of
        // view meanwhile is dropped.
        if (m_aiWanted[k] != m_iPending) continue;
        m_aSurfaces[k].Assign(thumb);
        m_aiShown[k] = m_iPending;
        InvalidateSurface(k);
      }
    }
    m_Fetched.Assign(vEmptyImage);
    m_iPending = -1;
  }
  if (m_pRecord && pages::GetIdleTime() > IDLE_MS) {
    int32_t id = -1;
    // The preview goes before the cells, so the chosen syrup's picture is loaded first.
    if (m_aiShown[PREVIEW] != m_aiWanted[PREVIEW]) {
      id = m_aiWanted[PREVIEW];
    } else {
      for (uint32_t k = 0; k < CELL_COUNT && id < 0; ++k)
        if (m_aiShown[k] != m_aiWanted[k]) id = m_aiWanted[k];
    }
    if (id >= 0) {
      m_Request.m_pTarget = &m_Fetched;
      // Cleared before the call, since clearing it afterwards could wipe out an answer already
      // given.
      m_Request.m_bDone = 0;
      // When the fetch is refused m_iPending stays -1, and a later frame asks again.
      if (vFetch(m_uBrand ? IMGCAT_BRAND_MENU : IMGCAT_FLAVOR_MENU, static_cast<uint32_t>(id), &m_Request))
        m_iPending = id;
    }
  }
  controlstack::OnFrame();
}

uint32_t vconfpg::OnMessage(control*, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_SHOW:
      Show();
      return 1;
    case MSG_CLICK:
      if (!m_pRecord) return 1;
      if (a < CELL_COUNT) {
        // The record is changed first because ShowSelection reads carbonation and ratio back from
        // it. An unused cell passes -1, which clears the valve's syrup.
        m_pRecord->SetSyrupId(m_aiWanted[a]);
        ShowSelection(m_aiWanted[a]);
      } else if (a == WATER_ID) {
        // b is an option's position; the checks keep it within both the array and the options in
        // use.
        if (b < 0 || b > 2 || static_cast<uint32_t>(b) >= m_Water.GetOptionCount()) return 1;
        const uint32_t t = m_auWaterTypes[b];
        m_pRecord->SetCarbonation(t);
        ShowWaterAndRatio(true, t != static_cast<uint32_t>(cfgcarb::PREMIX));
      } else if (a == NOICE_ID || a == ICE_ID) {
        // ShowSelection hides these buttons while no syrup is set, so the id converted here
        // belongs to a chosen syrup.
        m_pRecord->SetRatio(Database().GetRatio(static_cast<uint32_t>(m_pRecord->GetSyrupId()), a == ICE_ID ? 1 : 0));
        m_Ratio.SetValue(m_pRecord->GetRatio());
        CloseEdit();
      } else if (a == WATERAREA_ID) {
        CloseEdit();
      } else if (a == CATEGORY_ID) {
        if (b >= 0) SelectCategory(static_cast<uint32_t>(b));
      }
      return 1;
    case MSG_SCROLL:
    case MSG_SCROLL_DRAG:
      // b is the new first row, not a distance; FillGrid works out the distance from m_uFirstRow.
      if (a == SCROLL_ID && m_pRecord && b >= 0) FillGrid(static_cast<uint32_t>(b));
      return 0;
    case MSG_MENU_BACK:
      images::Reload(kMenuPictures);
      vMenuTemplate.UnwindToLevel(a);
      return 1;
    case MSG_EDIT_BEGIN:
      m_uEditing = 1;
      m_Panel.SetVisible(0);
      m_Panel.Move(kPanelX, kPanelAway);
      return 0;
    case MSG_EDIT_DONE:
      if (!m_pRecord) return 0;
      // The ratio is stored whatever b is; only b == 0 also ends the edit and brings the grid
      // back.
      if (b == 0) CloseEdit();
      m_pRecord->SetRatio(m_Ratio.GetValue());
      return 0;
    default:
      return 0;
  }
}
