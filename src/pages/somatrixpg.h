// The second "Sold Out" page (slot PAGE_SOMATRIX): which of the ten sold-out
// sensor inputs make which targets sold out. The grid has one line per
// target (every valve, then the extra targets of the settings: CO2, shown as
// "CO2 Low") running from right to left, and one column per sensor running
// down; a tap on a cell adds or removes that target from that sensor, Clear
// All empties every sensor's list. Every change is written to the settings
// document and the sold-out state recomputed at once. The tags beside the
// grid name targets and sensors and turn red while a target or a sensor
// reads sold out. The tab radio goes back to the override page. Main thread
// only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/radio.h"
#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "controls/syruptag.h"
#include "controls/tapgrid.h"
#include "pages/page.h"

namespace cmnctl {
class screenman;
}

// The grid of 14 target lines by 10 sensor columns, 51 px apart: each shown
// cell tells whether that sensor drives that target.
class somatrix : public tapgrid<14, 10, 51> {
 public:
  somatrix(control* parent, uint32_t id) : tapgrid(parent, id) {}
  ~somatrix() override = default;
  void DeleteThis() override { delete this; }

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
};

class somatrixpg : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  static constexpr uint32_t TARGET_SCROLL_ID = 1;
  static constexpr uint32_t SENSOR_SCROLL_ID = 2;
  static constexpr uint32_t GRID_ID = 3;
  static constexpr uint32_t CLEAR_ID = 4;
  static constexpr uint32_t TAB_ID = 401;
  static constexpr uint32_t SENSORS = 10;
  static constexpr uint32_t RED = 0xFFC00000;

  explicit somatrixpg(cmnctl::screenman* sm);
  ~somatrixpg() override;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;

  void ShowTargets();
  void ShowSensors();
  void RefreshCells();
  // Target index (valves first, then the extra targets) and sensor.
  void ToggleCell(uint32_t targetIndex, uint32_t sensor);
  void ClearAll();

  pagestack& GetStack() { return m_Stack; }
  syruptag& GetTargetTag(uint32_t i) { return *m_apTargets[i]; }
  syruptag& GetSensorTag(uint32_t i) { return *m_apSensors[i]; }
  somatrix& GetGrid() { return *m_pGrid; }
  cmnctl::scrollbar& GetTargetScroll() { return m_TargetScroll; }
  cmnctl::scrollbar& GetSensorScroll() { return m_SensorScroll; }
  cmnctl::menubtn& GetClear() { return m_Clear; }
  cmnctl::radio& GetTabs() { return m_Tabs; }
  uint32_t GetFirstTarget() const { return m_uFirstTarget; }

 private:
  // The target of a target index: a valve index, or an extra target (-1 is
  // CO2); false beyond both.
  static bool TargetOf(uint64_t index, int32_t* target);

  pagestack m_Stack;
  cmnctl::scrollbar m_SensorScroll;
  cmnctl::scrollbar m_TargetScroll;
  cmnctl::menubtn m_Clear;
  cmnctl::txtlabel m_Task;
  cmnctl::radio m_Tabs;
  syruptag* m_apTargets[somatrix::LINES];  // owned
  syruptag* m_apSensors[SENSORS];          // owned
  somatrix* m_pGrid;                       // owned
  uint32_t m_uFirstTarget;
  uint32_t m_uFirstSensor;
};
