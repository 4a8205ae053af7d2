// The Change Time Zone page, one menu level below the Time & Delays page: a
// region choice above a table of that region's zones (west to east, or by
// current offset when the list's longitudes are not usable), and Accept,
// which asks the system manager for the chosen zone. On success the page
// runs the screen-saver schedule again, puts the clock back to the local time
// shown before the change (unless an internet time source keeps the clock)
// and goes back one level; a failure keeps the page.
//
// The page reads the zone state that the time page owns (vTzList, vTzName)
// and keeps its tables in the process-wide state below. The menu shows
// Cancel instead of the breadcrumbs while it is open. A reply that arrives
// after the page was left changes the zone's dependants but navigates
// nowhere. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "base/widestr.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/listctl.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "pages/page.h"
#include "sysman/tzlist.h"

// The list the tables were built from (the time page's vTzList, not owned).
extern const sysman::protocoltzlist* vTzPageList;
// Region names, ascending by character code.
extern std::vector<widestr> vTzRegions;
// Zone-list rows of the region on show, in display order.
extern std::vector<int32_t> vTzRows;
// Region and row of the current zone (row -1 when it is not listed).
extern widestr vTzCurrentRegion;
extern int32_t vTzCurrentRow;
// The region whose rows are built with the regions.
extern widestr vTzDefaultRegion;
// Zones are ordered by offset rather than longitude.
extern uint8_t vTzNoLongitudeSort;
// The text of the last formatted cell.
extern widestr vTzCellText;

class chgtzpg : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  static constexpr uint32_t ID_REGION = 1;
  static constexpr uint32_t ID_TABLE = 2;
  static constexpr uint32_t ID_ACCEPT = 3;
  static constexpr int32_t COLUMN_WIDTH = 100;  // columns 1 to 4

  explicit chgtzpg(cmnctl::screenman* sm);
  ~chgtzpg() override;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;

  // The regions of vTzList and the rows of vTzDefaultRegion.
  static void BuildRegions();
  // vTzRows: the region's rows, sorted.
  static void BuildRegionRows(const widestr& region);
  // Whether zone-list row a comes before row b.
  static bool IsZoneBefore(int32_t a, int32_t b);
  // The table's cell callback (row -1 the header).
  static void GetCell(void* context, int32_t row, uint32_t column, cmnctl::listcell* cell);
  static void OnSetZoneReply(void* context, uint32_t result);
  // The region of a row: column 1, or "Other" without one.
  static widestr RegionOf(const sysman::protocoltzlist& list, int32_t row);

  pagestack& GetStack() { return m_Stack; }
  cmnctl::txtlabel& GetRegionLabel() { return m_Label; }
  cmnctl::dropradio& GetRegion() { return m_Region; }
  cmnctl::listctl& GetTable() { return m_Table; }
  cmnctl::menubtn& GetAccept() { return m_Accept; }
  bool IsAwaitingReply() const { return m_uAwaiting != 0; }

 private:
  void Layout();
  void ShowCurrentRow();
  void UpdateAccept();
  // The clock put back to the local time captured on Accept, read in the new
  // zone; not while an internet time source keeps it.
  void RestoreLocalTime();

  cmnctl::screenman* m_pManager;
  pagestack m_Stack;
  cmnctl::txtlabel m_Label;
  cmnctl::dropradio m_Region;
  cmnctl::listctl m_Table;
  cmnctl::menubtn m_Accept;
  struct tm m_Captured = {};
  // A zone change is out and the page has not been left since.
  uint8_t m_uAwaiting = 0;
};
