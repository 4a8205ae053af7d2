// The service page "Drink Options" (slot PAGE_MATRIX): which flavors may be
// added to which brand. The grid has one line per brand slot, running from
// right to left, and one column per flavor slot, running down; a tap on a
// cell adds the flavor's valve to the brand valve's flavor-valve set or takes
// it out, and Use Defaults gives every valve the set its brand package asks
// for. Every change goes into the settings document at once. Up to 10 brands
// and 7 flavors show at a time, with a scrollbar per axis when there are
// more. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/scrollbar.h"
#include "controls/syruptag.h"
#include "controls/tapgrid.h"
#include "pages/page.h"

namespace cmnctl {
class screenman;
}

// The grid of 10 brand lines by 7 flavor columns, 73 px apart: a shown cell
// shows the column's flavor picture while the flavor is allowed.
class matrix : public tapgrid<10, 7, 73> {
 public:
  matrix(control* parent, uint32_t id) : tapgrid(parent, id), m_auCategories(), m_auSlots() {}
  ~matrix() override = default;
  void DeleteThis() override { delete this; }

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;

  // The picture of a column: an image category and slot; category 0 is none.
  void SetColumnImage(uint32_t c, uint32_t category, uint32_t slot);
  uint32_t GetColumnSlot(uint32_t c) const { return c < COLUMNS ? m_auSlots[c] : 0; }

 private:
  uint32_t m_auCategories[COLUMNS];
  uint32_t m_auSlots[COLUMNS];
};

class matrixpg : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  static constexpr uint32_t BRAND_SCROLL_ID = 1;
  static constexpr uint32_t FLAVOR_SCROLL_ID = 2;
  static constexpr uint32_t GRID_ID = 3;
  static constexpr uint32_t DEFAULTS_ID = 4;

  explicit matrixpg(cmnctl::screenman* sm);
  ~matrixpg() override;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;

  void ShowBrands();
  void ShowFlavors();
  void RefreshCells();
  // Grid line and column, counted from the first brand and flavor shown.
  void ToggleCell(uint32_t line, uint32_t column);
  void UseDefaults();

  pagestack& GetStack() { return m_Stack; }
  syruptag& GetBrandTag(uint32_t i) { return *m_apBrands[i]; }
  syruptag& GetFlavorTag(uint32_t i) { return *m_apFlavors[i]; }
  matrix& GetGrid() { return *m_pGrid; }
  cmnctl::scrollbar& GetBrandScroll() { return m_BrandScroll; }
  cmnctl::scrollbar& GetFlavorScroll() { return m_FlavorScroll; }
  cmnctl::menubtn& GetDefaults() { return m_Defaults; }
  uint32_t GetFirstBrand() const { return m_uFirstBrand; }
  uint32_t GetFirstFlavor() const { return m_uFirstFlavor; }

 private:
  pagestack m_Stack;
  cmnctl::scrollbar m_FlavorScroll;
  cmnctl::scrollbar m_BrandScroll;
  cmnctl::menubtn m_Defaults;
  syruptag* m_apBrands[matrix::LINES];     // owned
  syruptag* m_apFlavors[matrix::COLUMNS];  // owned
  matrix* m_pGrid;                         // owned
  uint32_t m_uFirstBrand;
  uint32_t m_uFirstFlavor;
};
