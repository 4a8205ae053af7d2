// The service-menu template: the two bars docked on the primary screen
// manager while the service menu is in use, and the navigation between its
// levels.
//
// The top bar shows the title of the current level; the bottom bar holds the
// breadcrumb trail (arrow button i returns to level i and remembers the page
// of that level), a Cancel button some pages show instead of the trail, and
// the status icons. Depth 0 is the menu page itself. Invariant: the buttons
// of levels 0 to depth - 1 are visible and tappable, every other one hidden;
// each button is the dependant of the one before, so the trail hangs as a
// chain from button 0 at (11, 81).
//
// A breadcrumb tap sends MSG_MENU_BACK (a = its level), a Cancel tap
// MSG_MENU_CANCEL, bubbling from the bottom bar; the screen manager is
// parented under the shown page, so the shown page receives it and answers
// MSG_MENU_BACK with UnwindToLevel(a).
//
// One process-wide instance, vMenuTemplate. Leaving the menu hides the bars
// but keeps the depth. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "controls/arrowbtn.h"
#include "texttable.h"

class myscrnman;
class msgcenter;

// Both bars are 70 px across their edge.
constexpr int32_t MENUTEMPLATE_BAR_EXTENT = 70;

class menutemplatetoppanel : public cmnctl::panel {
 public:
  // The title label in vFont95, no wrap, 20 px vertical padding, centred
  // along and top across; the bar hidden.
  explicit menutemplatetoppanel(myscrnman* sm);
  ~menutemplatetoppanel() override;
  void DeleteThis() override { delete this; }
  // 70; unless prospective, the label takes the orientation and rectangle of
  // the edge.
  int32_t Measure(uint32_t edge, int32_t length, uint8_t prospective) override;

  cmnctl::txtlabel& GetTitle() { return m_Title; }

 private:
  myscrnman* m_pManager;
  cmnctl::txtlabel m_Title;
};

class menutemplatebotpanel : public cmnctl::panel {
 public:
  static constexpr uint32_t CANCEL_ID = 400;
  static constexpr int32_t TRAIL_X = 11;
  static constexpr int32_t TRAIL_Y = 81;

  // Button 0 (hidden, page PAGE_MENU), Cancel (hidden), the status icons;
  // the bar hidden.
  explicit menutemplatebotpanel(myscrnman* sm);
  ~menutemplatebotpanel() override;
  void DeleteThis() override { delete this; }
  // A breadcrumb tap: MSG_MENU_BACK (a = level); Cancel: MSG_MENU_CANCEL;
  // both bubbling from the bar (1). Others 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  // 70; unless prospective, places the trail, Cancel and the status icons.
  int32_t Measure(uint32_t edge, int32_t length, uint8_t prospective) override;

  // The button of a level, or null when none was made yet.
  arrowbtn* GetButton(uint32_t level) const { return level < m_vButtons.size() ? m_vButtons[level] : nullptr; }
  // The button of a level, made (hidden, chained to the one before) when
  // missing.
  arrowbtn* MakeButton(uint32_t level);
  uint32_t GetButtonCount() const { return static_cast<uint32_t>(m_vButtons.size()); }
  uint32_t GetPage(uint32_t level) const { return level < m_vPages.size() ? m_vPages[level] : 0; }
  void SetPage(uint32_t level, uint32_t page);
  cmnctl::menubtn& GetCancel() { return m_Cancel; }
  msgcenter& GetStatusIcons() { return *m_pStatus; }

 private:
  myscrnman* m_pManager;
  std::vector<arrowbtn*> m_vButtons;  // owned; entry i has id i
  std::vector<uint32_t> m_vPages;     // the page remembered by level i
  cmnctl::menubtn m_Cancel;
  msgcenter* m_pStatus;  // owned
};

class menutemplate {
 public:
  menutemplate() = default;
  menutemplate(const menutemplate&) = delete;
  menutemplate& operator=(const menutemplate&) = delete;
  // Deletes both bars.
  ~menutemplate();

  // Clears the panels of the old manager and deletes the old bars; with a
  // manager, builds both bars for it (hidden) and docks them (top at edge 0,
  // bottom at edge 1). Depth 0.
  static void Create(menutemplate& tmpl, myscrnman* manager);

  // The title of the current level on the top bar and its breadcrumb.
  void SetTitle(textid id);
  void SetTitleText(const widestr& text);
  // Argument index (0..3, larger is fatal) of the title's template.
  void SetTitleParam(uint32_t uIdx, const widestr& text);
  void SetTitleParamId(uint32_t uIdx, textid id);

  // One level deeper to page n (only the page is shown without bars).
  void GoToPage(uint32_t n);
  // Back to level k and its page; nothing when k >= depth.
  void UnwindToLevel(uint32_t k);
  // One level back; nothing at depth 0.
  void Back();
  // The trail hidden, Cancel hidden or shown; the next GoToPage or
  // UnwindToLevel brings the trail back.
  void HideBreadcrumbs();
  void HideBreadcrumbsShowCancel();

  uint32_t GetDepth() const { return m_uDepth; }
  myscrnman* GetManager() const { return m_pManager; }
  menutemplatetoppanel* GetTop() const { return m_pTop; }
  menutemplatebotpanel* GetBottom() const { return m_pBottom; }

 private:
  void ShowTrail();
  void HideTrail(uint8_t showCancel);

  myscrnman* m_pManager = nullptr;
  menutemplatetoppanel* m_pTop = nullptr;
  menutemplatebotpanel* m_pBottom = nullptr;
  uint32_t m_uDepth = 0;
};

extern menutemplate vMenuTemplate;
