// The Lighting page: the screen backlight, the nozzle light while idle and
// while dispensing, and the ribbon light (a mono ribbon's level, or an RGB
// ribbon's animation: spectrum with speed and brightness, or a sequence of
// one or two colours chosen on the colour page). Rows for a ribbon that is
// not fitted (features "RGBRibbon" and "MonoRibbon" of the platform) show
// nothing. Every change is stored in the settings document at once and shown
// on the real lights; the menu saves or discards it when it is left.
//
// The page only touches the lights while it is shown: laying rows out sets
// the sliders, whose notices would otherwise write the lights. The
// second-screen stack is built as the layout of a second screen but the page
// framework never shows it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "cmnctl/menubtn.h"
#include "cmnctl/radio.h"
#include "controls/borderrect.h"
#include "pages/lightingadj.h"
#include "pages/treelayout.h"
#include "rgbcolor.h"
#include "winman/simplecontrols.h"

class lightingpg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 11;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];
  static constexpr uint32_t GREY_COUNT = 5;
  // Control ids.
  enum : uint32_t {
    ID_SCREEN = 0,
    ID_NOZZLE_IDLE = 1,
    ID_NOZZLE_DISPENSE = 2,
    ID_RIBBON_TYPE = 3,
    ID_SPEED = 4,
    ID_BRIGHTNESS = 5,
    ID_COLOR1 = 6,
    ID_COLOR2 = 7,
    ID_ACCSCREEN = 8,
  };

  // The second manager is not used.
  lightingpg(cmnctl::screenman* sm, cmnctl::screenman* second);
  ~lightingpg() override = default;

  // Screen 1: the second-screen stack; others as the tree layout.
  controlstack* GetControl(uint32_t screen) override;
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;
  // The colour page's result for sequence colour index.
  static void OnColorChosen(rgbcolor color, uint32_t index);

  lightingadj& GetSlider(uint32_t id);
  cmnctl::radio& GetRibbonType() { return m_RibbonType; }
  cmnctl::menubtn& GetColorButton(uint32_t i) { return i == 0 ? m_Color1 : m_Color2; }
  borderrect& GetSwatch(uint32_t i) { return i == 0 ? m_Swatch1 : m_Swatch2; }
  controlfill& GetGrey(uint32_t k) { return *m_apGrey[k]; }
  bool HasMonoRibbon() const { return m_uMono != 0; }
  bool HasRgbRibbon() const { return m_uRgb != 0; }
  bool IsActive() const { return m_uActive != 0; }

 private:
  // Places a colour button at p with its swatch inside, showing colour i.
  void PlaceColor(uint32_t flags, cmnctl::menubtn& button, borderrect& swatch, uint32_t i);
  void OnSlider(int32_t code, uint32_t id, uint32_t level);

  lightingadj m_Screen;
  lightingadj m_AccScreen;
  lightingadj m_NozzleIdle;
  lightingadj m_NozzleDispense;
  cmnctl::radio m_RibbonType;
  lightingadj m_Speed;
  lightingadj m_Brightness;
  borderrect m_Swatch1;
  cmnctl::menubtn m_Color1;
  borderrect m_Swatch2;
  cmnctl::menubtn m_Color2;
  std::unique_ptr<controlfill> m_apGrey[GREY_COUNT];
  pagestack m_Second;
  controlfill m_SecondBackground;
  std::unique_ptr<controlfill> m_apSecondGrey[GREY_COUNT];
  uint8_t m_uMono = 0;
  uint8_t m_uRgb = 0;
  uint8_t m_uActive = 0;
};
