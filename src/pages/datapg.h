// The Data Management page (slot PAGE_DATA): seven items updated from the USB
// stick (all settings, security, background image, screen-saver files,
// brands, flavors, software) and two saved to it (all settings, security).
// Each item is a row of a static table: a button when the row is offered, a
// tick or cross telling whether its source is present, and a status label
// that takes the button's place while the item runs and then shows the
// outcome until the next refresh (a new show or a change of the stick).
//
// A tap makes the item pending; the next frame puts up the "please wait"
// notice and the frame after that starts the item. Its copies, removals and
// flushes run as programs in child processes that later frames check, so
// the loop goes on meanwhile; the page ignores taps and the breadcrumbs
// until the item has ended and its outcome is shown. Security updates
// are imported (not copied) after a confirmation box; the software row leads
// to the update pages.
//
// Replacing data never loses the old copy: a folder is copied beside the
// live one and swapped in by renames only after the copy succeeded; a
// settings file from the stick must parse as a settings document before it
// replaces the live one; single files go through a temporary file and a
// rename. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "controls/scaleimg.h"
#include "texttable.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}
class swupdatepg;

class datapg : public controlstack {
 public:
  static constexpr uint32_t UPDATE_COUNT = 7;
  static constexpr uint32_t SAVE_COUNT = 2;
  static constexpr uint32_t UPDATE_ID = 100;
  static constexpr uint32_t SAVE_ID = 300;
  static constexpr uint32_t BACKGROUND_REPLY = 500;
  // Outcomes of an item.
  enum : uint32_t {
    OUTCOME_OK = 0,
    OUTCOME_REMOVE = 1,   // the old folder could not be put aside
    OUTCOME_COPYDIR = 2,  // the new folder could not be copied or put in place
    OUTCOME_COPY = 3,     // the file could not be copied or saved
    OUTCOME_INVALID = 4,  // the new file is not a valid document
  };

  struct item {
    uint32_t uDirFolder;
    const wchar_t* pDirSub;
    const wchar_t* pDirName;
    uint8_t uIsDir;
    uint8_t uIsFile;
    uint32_t uFileFolder;
    const wchar_t* pFileSub;
    const wchar_t* pFileName;
    textid uName;
    uint32_t uPermission;
    uint32_t (*pAction)(datapg* page);  // null: none
    bool (*pAvailable)();               // null: always offered
  };

  // Not owned; may be null (the software row then only leads on).
  datapg(cmnctl::screenman* sm, swupdatepg* update);
  ~datapg() override;
  void DeleteThis() override { delete this; }

  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  // The mount check, the pending item's notice or run, then the children.
  void OnFrame() override;

  // Whether the item's source is present (the stick for an update, the
  // dispenser for a save).
  static bool IsItemAvailable(uint32_t index, uint8_t save);
  void RefreshRows();
  // Runs one item to its end and shows its outcome on the item's label.
  void RunItem(uint32_t index, uint8_t save);
  // Starts one item; the frames go on with it and show its outcome at the end.
  void StartItem(uint32_t index, uint8_t save);
  bool IsRunning() const { return m_pRun != nullptr; }
  void RefreshIfMountChanged(uint8_t force);

  // The actions of the item tables.
  static uint32_t ReloadSettings(datapg* page);
  static uint32_t ApplyBackground(datapg* page);
  static uint32_t ReloadPlaylists(datapg* page);
  static uint32_t ReloadBrands(datapg* page);
  static uint32_t ReloadFlavors(datapg* page);
  static uint32_t SaveSettings(datapg* page);
  static uint32_t SaveSecurity(datapg* page);
  static bool IsBackgroundAllowed();

  cmnctl::menubtn& GetButton(uint32_t index, uint8_t save) { return *Row(index, save).pButton; }
  cmnctl::txtlabel& GetStatus(uint32_t index, uint8_t save) { return *Row(index, save).pStatus; }
  scaleimg& GetMark(uint32_t index, uint8_t save) { return *Row(index, save).pMark; }
  uint32_t GetPending() const { return m_uPending; }

 private:
  struct row {
    cmnctl::menubtn* pButton;
    cmnctl::txtlabel* pStatus;
    scaleimg* pMark;
  };
  row& Row(uint32_t index, uint8_t save) { return save ? m_aSave[index] : m_aUpdate[index]; }
  void MakeRow(row& r, const item& it, uint32_t id, const rect& place, int32_t markX, int32_t markY);
  class itemrun;
  void ShowNotice();
  void ShowOutcome(uint32_t index, uint8_t save, uint32_t outcome);
  // Advances the running item (wait: to its end) and shows its outcome once
  // it has ended.
  void FinishRun(bool wait);
  uint32_t OnClick(uint32_t id);

  cmnctl::screenman* m_pManager;
  swupdatepg* m_pUpdate;
  cmnctl::txtlabel m_UpdateHeader;
  cmnctl::txtlabel m_SaveHeader;
  row m_aUpdate[UPDATE_COUNT];
  row m_aSave[SAVE_COUNT];
  uint8_t m_uMounted;
  uint32_t m_uPending;  // 0 none, 1..7 update item + 1, 200.. 200 + save item
  uint8_t m_uNotice;
  std::unique_ptr<itemrun> m_pRun;
};

extern const datapg::item vDataUpdateItems[datapg::UPDATE_COUNT];
extern const datapg::item vDataSaveItems[datapg::SAVE_COUNT];
