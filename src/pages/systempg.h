// The System page: six rows of two-way choices for machine-wide settings
// (interface layout, portions, show nutrition, custom background, volume unit
// and time format). A tap on an option stores the setting at once in the
// settings document; the menu saves or discards it when it is left. Rows the
// machine does not offer are hidden. Going back reloads the background
// images, which the background choice may have changed. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/radio.h"
#include "cmnctl/txtlabel.h"
#include "pages/treelayout.h"

class systempg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 6;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];
  // Radio ids.
  static constexpr uint32_t ID_NUTRITION = 101;
  static constexpr uint32_t ID_PORTIONS = 102;
  static constexpr uint32_t ID_INTERFACE = 103;
  static constexpr uint32_t ID_VOLUME = 104;
  static constexpr uint32_t ID_BACKGROUND = 105;
  static constexpr uint32_t ID_TIMEFORMAT = 108;

  explicit systempg(cmnctl::screenman* sm);
  ~systempg() override = default;

  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;
  // The interface choice's handler: the chosen layout stored, rows again.
  uint32_t OnUiChoice(control* source, int32_t code, uint32_t a, int32_t b);

  cmnctl::radio& GetInterface() { return m_Interface; }
  cmnctl::radio& GetPortions() { return m_Portions; }
  cmnctl::txtlabel& GetNutritionNote() { return m_NutritionNote; }
  cmnctl::radio& GetNutrition() { return m_Nutrition; }
  cmnctl::radio& GetVolume() { return m_Volume; }
  cmnctl::radio& GetTimeFormat() { return m_TimeFormat; }
  cmnctl::radio& GetBackground() { return m_Background; }

 private:
  // At p, shown; the height down to its last row of pixels.
  int32_t Place(cmnctl::radio& choice, uint32_t flags, const orient::point& p);
  static int32_t Hide(control& c, int32_t x, int32_t y);

  cmnctl::radio m_Interface;
  cmnctl::radio m_Portions;
  cmnctl::txtlabel m_NutritionNote;
  cmnctl::radio m_Nutrition;
  cmnctl::radio m_Volume;
  cmnctl::radio m_TimeFormat;
  cmnctl::radio m_Background;
};
