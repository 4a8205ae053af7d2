// The security page: the current access level and entry gesture, a Login
// button that opens the passcode keypad to log in again as another level, a
// chooser of the levels the current user may configure, and for the chosen
// level the Change passcode button (the change-passcode page one menu level
// deeper), the simple-gesture choice and its permissions.
//
// The page shows only what the current user may see and change, and asks
// every change of the chosen level's own operations, which enforce the
// rules: a refused change puts its choice back at once. Switching login on
// for a level without a passcode asks for one (Cancel switches login off
// again, Continue opens the change-passcode page). A level left without login
// permission, by going back or by choosing another level, is cleared.
// Changes stay in memory until the service menu is left with Save or
// Discard. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/radio.h"
#include "cmnctl/txtlabel.h"
#include "controls/security.h"
#include "pages/treelayout.h"
#include "winman/simplecontrols.h"

class secureuser;

class securitypg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 18;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];

  // One permission row: row k has the row value 100 + k and the choice id 100 + k.
  struct permrow {
    textid uText;
    uint32_t uPerm;
    uint8_t uNeedsLogin;  // shown only for a level that may log in
    uint8_t uEditable;    // shown (as a value) also when the user may not change it
  };
  static constexpr uint32_t PERM_ROWS = 11;
  static const permrow PERMS[PERM_ROWS];

  static constexpr uint32_t ID_LOGIN = 1;
  static constexpr uint32_t ID_LEVEL = 2;
  static constexpr uint32_t ID_CHANGE = 3;
  static constexpr uint32_t ID_GESTURE = 4;
  static constexpr uint32_t ID_PERM = 100;
  // Reply id of the "set a passcode" message box.
  static constexpr uint32_t REPLY_PASSCODE = 1;

  explicit securitypg(cmnctl::screenman* sm);
  ~securitypg() override;

  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;

  // The chooser's levels for the current user, then SelectLevel.
  void BuildLevelList();
  // The chooser's level becomes the selected one; rows laid out again.
  void SelectLevel();
  // Asks the selected level to change the permission of row k.
  void SetPermission(uint32_t k, bool on);

  secureuser* GetSelected() const { return m_pSelected; }
  uint32_t GetListCount() const { return m_uListCount; }
  uint32_t GetListLevel(uint32_t i) const { return i < m_uListCount ? m_auList[i] : 0; }
  bool IsChooserShown() const { return m_uChooserShown != 0; }
  security& GetKeypad() { return m_Keypad; }
  cmnctl::txtlabel& GetAccess() { return m_Access; }
  cmnctl::txtlabel& GetGestureLabel() { return m_GestureLabel; }
  cmnctl::menubtn& GetLogin() { return m_Login; }
  cmnctl::dropradio& GetChooser() { return m_Chooser; }
  cmnctl::menubtn& GetChange() { return m_Change; }
  cmnctl::txtlabel& GetGestureCaption() { return m_GestureCaption; }
  cmnctl::radio& GetGestureChoice() { return m_GestureChoice; }
  cmnctl::txtlabel& GetName(uint32_t k) { return *m_apName[k]; }
  cmnctl::txtlabel& GetValue(uint32_t k) { return *m_apValue[k]; }
  cmnctl::radio& GetChoice(uint32_t k) { return *m_apChoice[k]; }

 private:
  void ChangePasscode();
  int32_t LayoutLogin(uint32_t flags, const orient::point& p, int32_t w);
  int32_t LayoutChooser(uint32_t flags, const orient::point& p, int32_t w);
  int32_t LayoutGesture(uint32_t flags, const orient::point& p, int32_t w);
  int32_t LayoutPermission(uint32_t flags, uint32_t k, const orient::point& p, int32_t w);

  security m_Keypad;
  cmnctl::txtlabel m_Access;
  cmnctl::txtlabel m_GestureLabel;
  controlfill m_Separator;
  cmnctl::txtlabel m_LevelCaption;
  cmnctl::menubtn m_Login;
  cmnctl::dropradio m_Chooser;
  cmnctl::menubtn m_Change;
  cmnctl::txtlabel m_GestureCaption;
  cmnctl::radio m_GestureChoice;
  secureuser* m_pSelected;
  uint8_t m_uAnyEditable;
  uint8_t m_uChooserShown;
  uint32_t m_uListCount;
  uint32_t m_auList[9];
  uint32_t m_uListedFor;
  // The row controls go first when the page is destroyed.
  std::unique_ptr<cmnctl::txtlabel> m_apName[PERM_ROWS];
  std::unique_ptr<cmnctl::txtlabel> m_apValue[PERM_ROWS];
  std::unique_ptr<cmnctl::radio> m_apChoice[PERM_ROWS];
};
