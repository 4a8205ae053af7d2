// The valve configuration page: the valves as tiles, twelve at a time
// (columns of four, scrolled by row), each with its function, brand or
// flavor, ratio and water type, and a task selector for what a tile's button
// does: Configure opens the valve page of a brand or flavor valve, Valve Type
// the valve type page; Water Btns turns the page into a board on which the
// soda and water tokens are dragged onto water-valve tiles (or home) to
// assign the dispenser's two water buttons. A drop-down sets the ratio mode
// of all valves.
//
// A dropped token is written to the settings on the page's second frame
// after the drop; a second drop before then replaces the pending change, and
// a change still pending when the page is left waits for its next showing.
// The page lies at the screen origin, as its drag surfaces need. Main thread
// only.
#pragma once

#include <cstdint>

#include "cmnctl/dropradio.h"
#include "cmnctl/radio.h"
#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"

class cfgvalve;
class drag;
class token;
class valvetile;
class widestr;

namespace cmnctl {
class screenman;
}

class configpg : public controlstack {
 public:
  static constexpr uint32_t TILE_COUNT = 12;
  static constexpr uint32_t TASK_ID = 100;
  static constexpr uint32_t RATIO_ID = 101;
  static constexpr uint32_t SCROLL_ID = 400;
  static constexpr uint32_t SODA_ID = 400;  // the water surfaces: 400 + button
  enum : uint32_t { TASK_CONFIGURE = 0, TASK_TYPE = 1, TASK_WATER = 2 };
  enum : uint32_t { BUTTON_SODA = 0, BUTTON_WATER = 1, BUTTON_COUNT = 2 };

  explicit configpg(cmnctl::screenman* sm);
  ~configpg() override;
  void DeleteThis() override { delete this; }

  // The children's hooks, then the pending water-button change.
  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  virtual void OnShow();
  virtual void OnTileClick(int32_t code, uint32_t tile);
  virtual void OnTaskClick(int32_t code, int32_t task);
  virtual void OnRatioClick(int32_t code, int32_t mode);

  int32_t GetTask() const { return m_iTask; }
  uint32_t GetFirstRow() const { return m_uFirstRow; }
  bool IsPending() const { return m_uPending != 0; }
  uint32_t GetPendingButton() const { return m_uPendingButton; }
  int32_t GetPendingValve() const { return m_iPendingValve; }
  valvetile& GetTile(uint32_t i) const { return *m_apTiles[i]; }
  drag& GetSurface(uint32_t w) const { return *m_apSurfaces[w]; }
  token& GetMarker(uint32_t w) const { return *m_apMarkers[w]; }
  cmnctl::txtlabel& GetWaterName(uint32_t w) const { return *m_apWaterNames[w]; }
  cmnctl::radio& GetTaskRadio() { return m_Task; }
  cmnctl::scrollbar& GetScrollbar() { return m_Scroll; }
  cmnctl::dropradio& GetRatio() { return m_Ratio; }
  cmnctl::txtlabel& GetHint() { return m_Hint; }

 private:
  void Refresh();
  void FillTile(uint32_t tile, const cfgvalve* v, const widestr& name);
  void ShowTile(uint32_t tile, bool shown);
  void UpdateButtons();
  void SetTask(uint32_t task);
  void LayoutTiles(int32_t columnStep);
  void ShowWaterButton(uint32_t w, int32_t valve);
  void PlaceWaterButton(uint32_t w, int32_t box);
  void OnDragDone(uint32_t w, int32_t box);
  void SetDropBox(uint32_t tile, bool on);
  bool IsConfigurable(const cfgvalve& v) const;
  uint32_t ShownValves() const;

  cmnctl::radio m_Task;
  cmnctl::txtlabel m_TaskLabel;
  valvetile* m_apTiles[TILE_COUNT];  // owned
  cmnctl::scrollbar m_Scroll;
  cmnctl::txtlabel m_RatioLabel;
  cmnctl::dropradio m_Ratio;
  cmnctl::txtlabel m_Hint;
  cmnctl::txtlabel m_WaterLabel;
  cmnctl::txtlabel m_SodaLabel;
  drag* m_apSurfaces[BUTTON_COUNT];            // owned
  token* m_apTokens[BUTTON_COUNT];             // owned, children of the surfaces
  token* m_apMarkers[BUTTON_COUNT];            // owned
  cmnctl::txtlabel* m_apWaterNames[BUTTON_COUNT];  // owned
  int32_t m_iTask;
  uint32_t m_uFirstRow;
  uint32_t m_uPending;
  int32_t m_iCountdown;
  uint32_t m_uPendingButton;
  int32_t m_iPendingValve;
};
