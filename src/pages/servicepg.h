// The maintenance page: every valve of the machine as a tile (twelve at a
// time, rows of four, scrolled by row) and the task applied to the valve
// whose button is used: Purge runs the valve alone, up to four at once, one
// per controller slot, and a second tap stops it; Dispense runs it while its
// button is held; Calibrate opens the calibration page that suits its tech.
// Test Solenoids has the controller probe the solenoid outputs; every tile
// shows its valve's solenoid state.
//
// Runs are started only from the page: a purge from its tap, a held dispense
// from the per-frame hook while the hold lasts. The held valve is forgotten
// on every way out of a hold (its end, the menu going back, the page shown
// again, a task tap), so a lost hold end never starts a dispense by itself.
// Every slot is stopped when the menu goes back. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/radio.h"
#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"

class cfgvalve;
class valvetile;
class widestr;

namespace cmnctl {
class screenman;
}

class servicepg : public controlstack {
 public:
  static constexpr uint32_t TILE_COUNT = 12;
  static constexpr uint32_t SLOT_COUNT = 4;
  static constexpr uint32_t TASK_ID = 100;
  static constexpr uint32_t TEST_ID = 101;
  static constexpr uint32_t SCROLL_ID = 400;
  enum : uint32_t { TASK_PURGE = 0, TASK_DISPENSE = 1, TASK_CALIBRATE = 2 };

  explicit servicepg(cmnctl::screenman* sm);
  ~servicepg() override;
  void DeleteThis() override { delete this; }

  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  virtual void OnShow();
  virtual void OnRowMessage(control* source, int32_t code, uint32_t a, int32_t b);
  virtual void OnTaskMessage(control* source, int32_t code, uint32_t a, int32_t b);
  virtual void StartSolenoidTest();

  // Kept for callers to come; the page itself does these steps inline.
  void SetTask(uint32_t task);
  void RefillRows();

  uint32_t GetTask() const { return m_uTask; }
  uint32_t GetFirstRow() const { return m_uFirstRow; }
  uint8_t IsTesting() const { return m_uTesting; }
  int32_t GetSlotValve(uint32_t k) const { return m_aiSlotValve[k]; }
  int32_t GetHeldValve() const { return m_iHeldValve; }
  valvetile& GetTile(uint32_t i) const { return *m_apTiles[i]; }
  cmnctl::txtlabel& GetStatus(uint32_t i) const { return *m_apStatus[i]; }
  cmnctl::radio& GetTaskRadio() { return m_Task; }
  cmnctl::scrollbar& GetScrollbar() { return m_Scroll; }
  cmnctl::menubtn& GetTestButton() { return m_Test; }

 private:
  void FillRows();
  void FillRow(uint32_t tile, const cfgvalve& v, const widestr& name);
  void SetRowVisible(uint32_t tile, bool shown);
  void UpdateRowButtons();
  void ApplyTaskToButtons();
  void ShowStatus(uint32_t tile, uint32_t valve);
  uint32_t ShownValves() const;
  bool IsRunning(int32_t valve) const;

  cmnctl::radio m_Task;
  cmnctl::txtlabel m_TaskLabel;
  cmnctl::scrollbar m_Scroll;
  cmnctl::menubtn m_Test;
  valvetile* m_apTiles[TILE_COUNT];           // owned
  cmnctl::txtlabel* m_apStatus[TILE_COUNT];   // owned
  uint32_t m_uTask;
  uint32_t m_uFirstRow;
  uint8_t m_uTesting;
  int32_t m_aiSlotValve[SLOT_COUNT];
  int32_t m_iHeldValve;
};
