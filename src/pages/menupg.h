// The service menu page (slot PAGE_MENU, menu depth 0): one button per
// service page the machine offers, greyed where the logged-in level lacks the
// row's permission; a flag per language; the program version and the access
// level; and the two ways out, save settings and exit or discard changes and
// exit.
//
// Leaving: the chosen exit button is drawn highlighted for one frame, then
// the settings and security files are saved (or read again), the images
// reloaded, the user logged out, the "logout" event logged with "save" or
// "discard", MSG_MENU_EXIT sent to every page, the bars hidden and the home
// page shown. A failed save does not keep the user in the menu: the exit goes
// on and one "E: " line names the file that kept its old content. Taps while
// an exit is pending are swallowed.
//
// The menu has flags for locales 1 to 19; a longer locale list is laid out
// up to 19 with one "W: " line. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "texttable.h"
#include "winman/control.h"

class myscrnman;
class flagbtn;

class menupg : public controlstack {
 public:
  static constexpr uint32_t ROW_COUNT = 15;
  static constexpr uint32_t FLAG_COUNT = 20;
  static constexpr uint32_t SAVE_ID = 200;
  static constexpr uint32_t DISCARD_ID = 201;
  static constexpr uint32_t FLAG_ID = 500;
  static constexpr uint32_t EXIT_NONE = 0;
  static constexpr uint32_t EXIT_SAVE = 101;
  static constexpr uint32_t EXIT_DISCARD = 102;

  struct row {
    uint32_t uColumn;  // 0 left, 1 right
    uint32_t uPage;
    textid uText;
    uint32_t uPermission;
    bool (*pVisible)();  // null: always
  };
  static const row ROWS[ROW_COUNT];

  explicit menupg(myscrnman* sm);
  ~menupg() override;
  void DeleteThis() override { delete this; }

  // The exit work, then the children's hooks.
  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  cmnctl::menubtn& GetRow(uint32_t r) const { return *m_apRows[r]; }
  flagbtn& GetFlag(uint32_t i) const { return *m_apFlags[i]; }
  cmnctl::menubtn& GetSave() { return m_Save; }
  cmnctl::menubtn& GetDiscard() { return m_Discard; }
  cmnctl::txtlabel& GetVersionLabel() { return m_Version; }
  cmnctl::txtlabel& GetAccessLabel() { return m_Access; }
  uint32_t GetExitPending() const { return m_uExitPending; }

 private:
  void Show();
  void LayoutRows();
  void LayoutFlags();
  void SetFlagStates();
  void ShowAccess();
  void Exit();

  myscrnman* m_pManager;
  cmnctl::menubtn* m_apRows[ROW_COUNT];  // owned
  flagbtn* m_apFlags[FLAG_COUNT];        // owned
  cmnctl::menubtn m_Save;
  cmnctl::menubtn m_Discard;
  cmnctl::txtlabel m_Version;
  cmnctl::txtlabel m_Access;
  uint32_t m_uExitPending;
  uint8_t m_uExitConfirmed;
  uint8_t m_uControllerCheck;
  uint8_t m_uFlagsWarned;
};
