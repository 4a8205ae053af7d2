// The service page "Sold Out" (slot PAGE_SOLDOUT): the valves as tiles,
// twelve at a time in three columns of four, each with a drop-down for the
// manager's override of that valve (Auto: the sensors decide, Ready: never
// sold out, Out: always sold out), written to the valve record at once. A
// tab bar switches to the sold-out sensor matrix, for levels with the
// technician right only. The new override takes effect at the next sold-out
// update (the home page runs one each time it is shown). Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"
#include "winman/simplecontrols.h"

class cfgvalve;

namespace cmnctl {
class screenman;
}

class soldoutpg : public controlstack {
 public:
  static constexpr uint32_t TILE_COUNT = 12;
  static constexpr uint32_t SCROLL_ID = 400;
  static constexpr uint32_t OVERRIDE_TAB_ID = 401;
  static constexpr uint32_t SENSORS_TAB_ID = 402;

  explicit soldoutpg(cmnctl::screenman* sm);
  ~soldoutpg() override;
  void DeleteThis() override { delete this; }

  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // The tile's texts and picture from the record, shown; null hides it.
  void FillTile(uint32_t tile, cfgvalve* record);
  void ShowTile(uint32_t tile, bool shown);
  // Every tile from the first row on, then the overrides.
  void Refresh();
  void ShowOverrides();

  controlsprite& GetPicture(uint32_t i) { return *m_apPictures[i]; }
  cmnctl::txtlabel& GetName(uint32_t i) { return *m_apNames[i]; }
  controlfill& GetBackground(uint32_t i) { return *m_apBackgrounds[i]; }
  cmnctl::dropradio& GetOverride(uint32_t i) { return *m_apOverrides[i]; }
  cmnctl::scrollbar& GetScrollbar() { return m_Scroll; }
  cmnctl::menubtn& GetSensorsTab() { return m_SensorsTab; }
  cmnctl::menubtn& GetOverrideTab() { return m_OverrideTab; }
  uint32_t GetFirstRow() const { return m_uFirstRow; }

 private:
  cmnctl::scrollbar m_Scroll;
  cmnctl::txtlabel m_Task;
  cmnctl::menubtn m_OverrideTab;
  cmnctl::menubtn m_SensorsTab;
  controlsprite* m_apPictures[TILE_COUNT];  // owned
  cmnctl::txtlabel* m_apNames[TILE_COUNT];   // owned
  controlfill* m_apBackgrounds[TILE_COUNT];  // owned
  cmnctl::dropradio* m_apOverrides[TILE_COUNT];  // owned
  uint32_t m_uFirstRow;
};
