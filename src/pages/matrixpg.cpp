/*
 * Shows which flavors go with which brands as a grid of cells that a click toggles. Two scroll
 * positions, m_uFirstBrand and m_uFirstFlavor, pick the visible window; ShowBrands and ShowFlavors
 * label its edges, and RefreshCells copies the window's links from vCfgSetting into the grid. A
 * click arrives as a line and column, which ToggleCell maps to valves before changing the brand
 * valve's record. After a scroll both the tags and the cells must be refreshed, as neither updates
 * the other.
 */
#include "pages/matrixpg.h"

#include <algorithm>

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 183;     // "Drink Options"
constexpr textid kDefaults = 184;  // "Use Defaults"
constexpr uint32_t kCellFill = 0xFFD4D4D4;
constexpr int32_t kInset = 4;

// How many of count slots show from first on, at most max.
uint32_t Shown(uint32_t count, uint32_t first, uint32_t max) { return count > first ? std::min(count - first, max) : 0; }

}  // namespace

// Category 0 stands for no picture, and Draw then leaves the column's cells grey. This call does
// not ask for a repaint itself.
void matrix::SetColumnImage(uint32_t c, uint32_t category, uint32_t slot) {
  if (c >= COLUMNS) return;
  m_auCategories[c] = category;
  m_auSlots[c] = slot;
}

void matrix::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  dc.SetFillColorMode(kCellFill, GFXMOV);
  for (uint32_t c = 0; c < m_uColumns; ++c) {
    gfxdc* picture = m_auCategories[c] ? &images::GetImage(m_auCategories[c], m_auSlots[c]) : nullptr;
    const bool drawable = picture && picture->GetWidth() != 0 && picture->GetHeight() != 0;
    for (uint32_t r = 0; r < m_uLines; ++r) {
      // Lines run leftward from the right edge and columns run downward, in the same steps as the
      // tags that matrixpg places around the grid.
      const int32_t x = WIDTH - CELL - PITCH * int32_t(r), y = PITCH * int32_t(c);
      rect cell{x, y, CELL, CELL};  // FillRect clips it in place
      dc.FillRect(cell);
      if (!m_aCells[r][c] || !drawable) continue;
      rect src = picture->GetView();
      // Built from x and y, since FillRect may have clipped cell. The inset on both sides makes
      // the picture 8 smaller than the cell each way.
      rect dst{x + kInset, y + kInset, CELL - 2 * kInset, CELL - 2 * kInset};
      dc.Blit(GFXSTRETCH | GFXOPAQUE, picture, src, dst, 255);
    }
  }
}

matrixpg::matrixpg(cmnctl::screenman* sm)
    : m_Stack(this, STACK_ID, controlstack::FLAT, rect{0, 0, 1024, 768}),
      m_FlavorScroll(sm, sm->GetOrientation(), &m_Stack, FLAVOR_SCROLL_ID),
      m_BrandScroll(sm, sm->GetOrientation(), &m_Stack, BRAND_SCROLL_ID),
      m_Defaults(sm, sm->GetOrientation(), &m_Stack, DEFAULTS_ID),
      m_apBrands(),
      m_apFlavors(),
      m_pGrid(nullptr),
      m_uFirstBrand(0),
      m_uFirstFlavor(0) {
  m_FlavorScroll.SetRect(rect{74, 208, 49, 510});
  m_BrandScroll.SetRect(rect{124, 719, matrix::WIDTH, 49});
  m_Defaults.SetTextId(kDefaults);
  m_Defaults.SetRect(rect{879, 35, 70, 150});
  for (uint32_t i = 0; i < matrix::LINES; ++i) {
    syruptag* t = new syruptag(sm, 5, &m_Stack);
    t->SetRect(rect{781 - matrix::PITCH * int32_t(i), 35, matrix::CELL, 172});
    m_apBrands[i] = t;
  }
  for (uint32_t i = 0; i < matrix::COLUMNS; ++i) {
    syruptag* t = new syruptag(sm, 0, &m_Stack);
    t->ShowIcon(0);
    t->SetRect(rect{854, 208 + matrix::PITCH * int32_t(i), 100, matrix::CELL});
    m_apFlavors[i] = t;
  }
  m_pGrid = new matrix(&m_Stack, GRID_ID);
  m_pGrid->SetRect(rect{124, 208, matrix::WIDTH, 510});
}

matrixpg::~matrixpg() {
  // This body runs before m_Stack is destroyed, so the grid and tags go while their parent still
  // exists.
  m_pGrid->DeleteThis();
  for (syruptag* t : m_apFlavors) t->DeleteThis();
  for (syruptag* t : m_apBrands) t->DeleteThis();
}

void matrixpg::ShowBrands() {
  const uint32_t count = vCfgSetting.GetBrandCount();
  for (uint32_t i = 0; i < matrix::LINES; ++i) {
    // Summed in 64 bits so that a huge scroll position cannot wrap to a small slot: 0xFFFFFFFF + 1
    // stays above the count instead of becoming 0.
    const uint64_t slot = uint64_t(m_uFirstBrand) + i;
    if (slot < count)
      m_apBrands[i]->SetSource(syruptag::KIND_BRAND, static_cast<int32_t>(slot));
    else
      m_apBrands[i]->SetSource(syruptag::KIND_NONE, 0);
  }
}

void matrixpg::ShowFlavors() {
  const uint32_t count = vCfgSetting.GetFlavorCount();
  for (uint32_t i = 0; i < matrix::COLUMNS; ++i) {
    const uint64_t slot = uint64_t(m_uFirstFlavor) + i;
    if (slot >= count) {
      m_pGrid->SetColumnImage(i, 0, 0);
      m_apFlavors[i]->SetSource(syruptag::KIND_NONE, 0);
      continue;
    }
    // A flavor valve without a flavor has no picture: its cells stay grey.
    const int32_t valve = vCfgSetting.GetFlavorValve(static_cast<uint32_t>(slot));
    const int32_t id = valve >= 0 ? vCfgSetting.GetValve(static_cast<uint32_t>(valve)).GetSyrupId() : -1;
    if (id >= 0)
      m_pGrid->SetColumnImage(i, IMGCAT_FLAVOR_MENU, static_cast<uint32_t>(id));
    else
      m_pGrid->SetColumnImage(i, 0, 0);
    m_pGrid->Invalidate();
    m_apFlavors[i]->SetSource(syruptag::KIND_FLAVOR, static_cast<int32_t>(slot));
  }
}

void matrixpg::RefreshCells() {
  // With 10 brands and the first shown at 8, at most two lines are left to show; a first brand at
  // or past the count shows none.
  const uint32_t lines = Shown(vCfgSetting.GetBrandCount(), m_uFirstBrand, matrix::LINES);
  const uint32_t columns = Shown(vCfgSetting.GetFlavorCount(), m_uFirstFlavor, matrix::COLUMNS);
  bool changed = m_pGrid->SetShown(lines, columns);
  // The |= still calls SetCell once changed is true; a short-circuiting test would leave the later
  // cells stale.
  for (uint32_t r = 0; r < lines; ++r)
    for (uint32_t c = 0; c < columns; ++c)
      changed |= m_pGrid->SetCell(r, c, vCfgSetting.HasBrandFlavor(m_uFirstBrand + r, m_uFirstFlavor + c) ? 1 : 0);
  if (changed) m_pGrid->Invalidate();
}

void matrixpg::ToggleCell(uint32_t line, uint32_t column) {
  const uint64_t brand = uint64_t(m_uFirstBrand) + line;
  const uint64_t flavor = uint64_t(m_uFirstFlavor) + column;
  // A click past the last brand or flavor changes nothing.
  if (brand >= vCfgSetting.GetBrandCount() || flavor >= vCfgSetting.GetFlavorCount()) return;
  const int32_t bv = vCfgSetting.GetBrandValve(static_cast<uint32_t>(brand));
  const int32_t fv = vCfgSetting.GetFlavorValve(static_cast<uint32_t>(flavor));
  // A negative number means the slot has no valve, and it must be caught before the casts turn it
  // into a large index.
  if (bv < 0 || fv < 0 || uint32_t(bv) >= vCfgModel.GetValveCount()) return;
  cfgvalve& record = vCfgSetting.GetValve(static_cast<uint32_t>(bv));
  // The link lives in the brand valve's record, keyed by the flavor valve, so it belongs to the
  // valves and not to the slots on screen.
  record.SetFlavorValve(static_cast<uint32_t>(fv), !record.HasFlavorValve(static_cast<uint32_t>(fv)));
  RefreshCells();
}

void matrixpg::UseDefaults() {
  // Goes through the model's valves, not just those in the visible window.
  for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) vCfgSetting.GetValve(v).ResetFlavorValves();
  RefreshCells();
}

bool matrixpg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    vMenuTemplate.SetTitle(kTitle);
    const uint32_t flavors = vCfgSetting.GetFlavorCount(), brands = vCfgSetting.GetBrandCount();
    m_FlavorScroll.SetRange(flavors, matrix::COLUMNS, 0);
    m_FlavorScroll.SetVisible(flavors > matrix::COLUMNS ? 1 : 0);
    m_BrandScroll.SetRange(brands, matrix::LINES, 0);
    m_BrandScroll.SetVisible(brands > matrix::LINES ? 1 : 0);
    // The window returns to the start before the tags and cells are filled, because they read
    // these two positions.
    m_uFirstBrand = m_uFirstFlavor = 0;
    m_FlavorScroll.SetPosition(0);
    m_BrandScroll.SetPosition(0);
    ShowBrands();
    ShowFlavors();
    RefreshCells();
    return true;
  }
  if (stackId != STACK_ID) return false;
  switch (code) {
    case MSG_CLICK:
      if (a == GRID_ID) {
        const uint32_t ub = static_cast<uint32_t>(b);
        ToggleCell(ub >> 16, ub & 0xFFFF);
      } else if (a == DEFAULTS_ID) {
        UseDefaults();
      }
      return false;
    case MSG_SCROLL:
    case MSG_SCROLL_DRAG:
      if (a == BRAND_SCROLL_ID) {
        // A negative position counts as 0. Just the tags of the scrolled axis are renewed, but the
        // cells depend on both axes, so RefreshCells follows either.
        m_uFirstBrand = b < 0 ? 0 : static_cast<uint32_t>(b);
        ShowBrands();
      } else if (a == FLAVOR_SCROLL_ID) {
        m_uFirstFlavor = b < 0 ? 0 : static_cast<uint32_t>(b);
        ShowFlavors();
      } else {
        return false;
      }
      RefreshCells();
      return false;
    case MSG_MENU_BACK:
      vMenuTemplate.UnwindToLevel(a);
      return true;
    default:
      return false;
  }
}
