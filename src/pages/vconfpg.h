// The valve page: what the valve given as page argument pours. A brand valve
// offers the brands of the brand database in a grid by category, the water
// type it is mixed with (only types that have a water valve) and its ratio
// with one-tap "No Ice" and "Ice" defaults; a flavor valve the flavors of the
// first category and the ratio. Every choice is written to the valve record
// at once. The grid's pictures are fetched one at a time, only after 100 ms
// without a touch, scaled once to 100 x 100 and copied to every cell that
// shows them; scrolling by one or two rows reuses what is loaded. Leaving
// reloads the brand and flavor menu pictures. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/numedit.h"
#include "cmnctl/radio.h"
#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "controls/clicknet.h"
#include "linux/linuxgfx.h"
#include "imgref.h"
#include "winman/control.h"
#include "winman/simplecontrols.h"

class cfgvalve;
class cfgsyrupcat;
class cfgsyrupdb;

namespace cmnctl {
class screenman;
}

class vconfpg : public controlstack {
 public:
  static constexpr uint32_t CELL_COUNT = 16;
  static constexpr uint32_t PREVIEW = 16;  // the surface of the preview
  static constexpr uint32_t WATER_ID = 100;
  static constexpr uint32_t RATIO_ID = 101;
  static constexpr uint32_t NOICE_ID = 102;
  static constexpr uint32_t ICE_ID = 103;
  static constexpr uint32_t WATERAREA_ID = 104;
  static constexpr uint32_t SCROLL_ID = 200;
  static constexpr uint32_t CATEGORY_ID = 203;
  static constexpr uint32_t IDLE_MS = 100;

  // The picture source, images::Fetch unless a test replaces it.
  typedef uint32_t (*fetchfn)(uint32_t category, uint32_t slot, imgrequest* request);
  static void SetFetchFunction(fetchfn fetch);

  explicit vconfpg(cmnctl::screenman* sm);
  // Waits for a fetch in flight: its answer is written into this page.
  ~vconfpg() override;
  void DeleteThis() override { delete this; }

  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // The preview and the texts, water and ratio controls for database index id
  // (-1: none).
  void ShowSelection(int32_t id);
  void ShowWaterAndRatio(bool water, bool ratio);
  // The grid from category row `row` on.
  void FillGrid(uint32_t row);

  cfgvalve* GetRecord() const { return m_pRecord; }
  int32_t GetShownId(uint32_t k) const { return m_aiShown[k]; }
  int32_t GetWantedId(uint32_t k) const { return m_aiWanted[k]; }
  int32_t GetPendingId() const { return m_iPending; }
  bool IsEditing() const { return m_uEditing != 0; }
  gfxdc& GetSurface(uint32_t k) { return m_aSurfaces[k]; }
  uint32_t GetWaterType(uint32_t i) const { return m_auWaterTypes[i]; }
  controlsprite& GetCellPicture(uint32_t k) { return *m_apCellPictures[k]; }
  cmnctl::txtlabel& GetCellName(uint32_t k) { return *m_apCellNames[k]; }
  clicknet& GetCellNet(uint32_t k) { return *m_apCellNets[k]; }
  cmnctl::txtlabel& GetName() { return m_Name; }
  cmnctl::txtlabel& GetPanelTitle() { return m_PanelTitle; }
  cmnctl::txtlabel& GetWaterLabel() { return m_WaterLabel; }
  cmnctl::txtlabel& GetRatioLabel() { return m_RatioLabel; }
  cmnctl::dropradio& GetWater() { return m_Water; }
  clicknet& GetWaterArea() { return m_WaterArea; }
  cmnctl::numedit& GetRatio() { return m_Ratio; }
  cmnctl::menubtn& GetNoIce() { return m_NoIce; }
  cmnctl::menubtn& GetIce() { return m_Ice; }
  cmnctl::radio& GetCategory() { return m_Category; }
  cmnctl::scrollbar& GetScrollbar() { return m_Scroll; }
  controlstack& GetPanel() { return m_Panel; }

 private:
  void Show();
  void CloseEdit();
  void Unused(uint32_t k);
  void SelectCategory(uint32_t n);
  void InvalidateSurface(uint32_t k);
  cfgsyrupdb& Database() const;
  gfxdc& UnusedPicture();

  controlsprite m_Preview;
  cmnctl::txtlabel m_Name;
  cmnctl::txtlabel m_WaterLabel;
  cmnctl::dropradio m_Water;
  uint32_t m_auWaterTypes[3];
  clicknet m_WaterArea;
  cmnctl::txtlabel m_RatioLabel;
  cmnctl::numedit m_Ratio;
  cmnctl::txtlabel m_RatioSuffix;
  cmnctl::menubtn m_NoIce;
  cmnctl::menubtn m_Ice;
  controlstack m_Panel;
  cmnctl::txtlabel m_PanelTitle;
  controlfill m_Background;
  cmnctl::scrollbar m_Scroll;
  cmnctl::radio m_Category;
  controlsprite* m_apCellPictures[CELL_COUNT];  // owned
  cmnctl::txtlabel* m_apCellNames[CELL_COUNT];  // owned
  clicknet* m_apCellNets[CELL_COUNT];           // owned
  gfxdc m_aSurfaces[CELL_COUNT + 1];
  int32_t m_aiShown[CELL_COUNT + 1];
  int32_t m_aiWanted[CELL_COUNT + 1];
  uint8_t m_uEditing;
  uint8_t m_uBrand;
  cfgvalve* m_pRecord;
  uint32_t m_uCategoryCount;
  uint32_t m_uFirstRow;
  cfgsyrupcat* m_pCategory;
  imgrequest m_Request;
  int32_t m_iPending;
  gfxdc m_Fetched;
  gfxdc m_Unused;  // the built-in unused picture at 100 x 100
  uint8_t m_uUnusedMade;
};
