// The update package list (slot PAGE_SWUPDATELIST): one button per update
// package on the USB stick, sorted by character code, rebuilt each time the
// page is shown. A tap hands the package to the update page, which replaces
// this page at the same menu level. The page leaves by itself when the stick
// goes. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cmnctl/menubtn.h"
#include "pages/treelayout.h"

class swupdatepg;

class swupdatelistpg : public treelayout {
 public:
  static constexpr uint32_t BUTTON_ID = 100;
  static const cmnctl::hierlayoutrow ROWS[1];

  // update is not owned; may be null (a tap then only shows the page).
  swupdatelistpg(cmnctl::screenman* sm, swupdatepg* update);
  ~swupdatelistpg() override;

  void OnFrame(uint32_t stackId) override;
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;

  // The buttons for the packages on the stick now.
  void RebuildList();
  void ClearButtons();

  uint32_t GetButtonCount() const { return static_cast<uint32_t>(m_apButtons.size()); }
  cmnctl::menubtn& GetButton(uint32_t k) { return *m_apButtons[k]; }

 private:
  swupdatepg* m_pUpdate;
  std::vector<cmnctl::menubtn*> m_apButtons;  // owned
};
