/*
 * Shows the zones of vTzList by region and turns a chosen table row into a zone request.
 * BuildRegions scans the list for region names, BuildRegionRows puts one region's list rows into
 * vTzRows in display order, and a table row indexes vTzRows to reach the list. vTzRows is valid
 * just for the list it was built from, so when vTzList has been replaced GetCell rebuilds it and
 * Accept does nothing. Accept captures the local time before it sends the request, because
 * OnSetZoneReply sets the clock from that capture.
 */
#include "pages/chgtzpg.h"

#include <sys/time.h>
#include <syslog.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "base/osutil.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"
#include "pages/ntpstat.h"
#include "pages/timepg.h"
#include "ssman.h"
#include "sysman/requests.h"
#include "texttable.h"

const sysman::protocoltzlist* vTzPageList = nullptr;
std::vector<widestr> vTzRegions;
std::vector<int32_t> vTzRows;
widestr vTzCurrentRegion;
int32_t vTzCurrentRow = -1;
widestr vTzDefaultRegion;
uint8_t vTzNoLongitudeSort = 0;
widestr vTzCellText;

namespace {

constexpr textid kTitle = 298;  // "Change Time Zone"
constexpr textid kRegion = 297;  // "Region:"
constexpr textid kAccept = 223;
constexpr textid kHeader[5] = {296, 300, 293, 295, 299};  // Zone, Abrev., Offset, Winter, Summer
constexpr uint32_t kOffsetColumns[3] = {6, 8, 10};
// Los Angeles lies near -118, so a value above this limit, such as 0 or a sign-flipped 118, shows
// that the list's longitudes cannot order the zones from west to east.
constexpr float kLosAngelesLongitude = -100.0f;

rect ScreenOf(const cmnctl::screenman* sm) {
  const screenmetrics& m = sm->GetMetrics();
  return {0, 0, m.iWidth, m.iHeight};
}

int32_t LogicalW(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.h : r.w; }
int32_t LogicalH(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.w : r.h; }

// -1, 0 or 1. NaN sorts after every number and equal to another NaN, so the
// order stays a strict weak ordering whatever the file holds.
int CompareFloat(float a, float b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : na ? 1 : -1;
  return a < b ? -1 : b < a ? 1 : 0;
}

int CompareInt(int32_t a, int32_t b) { return a < b ? -1 : b < a ? 1 : 0; }

const wchar_t* TextOr(const sysman::protocoltzlist& list, int32_t row, uint32_t column, const wchar_t* none) {
  const wchar_t* text = nullptr;
  return list.GetText(row, column, &text) ? text : none;
}

}  // namespace

// The stack is declared before the controls, so it exists when they take its address. Column 0
// gets its width in Layout, as it depends on the content width.
chgtzpg::chgtzpg(cmnctl::screenman* sm)
    : m_pManager(sm),
      m_Stack(this, STACK_ID, controlstack::FLAT, ScreenOf(sm)),
      m_Label(sm, sm->GetOrientation(), &m_Stack),
      m_Region(sm, sm->GetOrientation(), &m_Stack, ID_REGION),
      m_Table(sm, sm->GetOrientation(), &m_Stack, ID_TABLE),
      m_Accept(sm, sm->GetOrientation(), &m_Stack, ID_ACCEPT) {
  const uint32_t flags = sm->GetOrientation();
  const screenmetrics& m = sm->GetMetrics();
  const textstyle& style = m.aStyles[4];
  const int32_t ux = (flags & ORIENT_ROTATE) ? m.iUnitY : m.iUnitX;
  const int32_t uy = (flags & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY;
  m_Label.SetTextId(kRegion);
  m_Label.SetFont(style.pFont);
  m_Label.SetPaddingX(style.iPaddingX);
  m_Label.SetPaddingY(style.iPaddingY);
  rect face;
  orient::SizeRect(&face, flags, 5 * ux, uy);
  m_Region.SetSize(face.w, face.h);
  m_Table.SetColumnCount(5);
  for (uint32_t c = 1; c < 5; ++c) m_Table.SetColumn(c, COLUMN_WIDTH, nullptr);
  m_Table.SetHeader(1);
  m_Table.SetRowHeight(uy / 2, uy);
  m_Table.SetScrollbarOverlay(1);
  m_Table.SetScrollbarAlways(1);
  m_Table.SetCellCallback(&chgtzpg::GetCell, this);
  m_Accept.SetTextId(kAccept);
  m_Accept.SetState(2);
}

chgtzpg::~chgtzpg() = default;

// ---- tables

widestr chgtzpg::RegionOf(const sysman::protocoltzlist& list, int32_t row) {
  const wchar_t* region = TextOr(list, row, 1, L"");
  return widestr(region[0] ? region : L"Other");
}

// One pass collects the region names and looks for the current zone, whose region and row are
// reset first so that an unlisted vTzName leaves row -1. If the name occurs twice, the later row
// wins.
void chgtzpg::BuildRegions() {
  vTzPageList = vTzList;
  vTzCurrentRegion = widestr();
  vTzCurrentRow = -1;
  vTzRegions.clear();
  if (vTzList) {
    const int32_t rows = static_cast<int32_t>(vTzList->GetRowCount());
    for (int32_t r = 0; r < rows; ++r) {
      const widestr region = RegionOf(*vTzList, r);
      if (std::find(vTzRegions.begin(), vTzRegions.end(), region) == vTzRegions.end()) vTzRegions.push_back(region);
      const wchar_t* name = TextOr(*vTzList, r, 0, nullptr);
      if (!name) continue;
      if (vTzName.IsEqualText(name)) {
        vTzCurrentRegion = region;
        vTzCurrentRow = r;
      }
      if (wcscmp(name, L"America/Los_Angeles") == 0) {
        float longitude = 0;
        vTzNoLongitudeSort = vTzList->GetFloat(r, 5, &longitude) && longitude > kLosAngelesLongitude;
      }
    }
  }
  std::sort(vTzRegions.begin(), vTzRegions.end(), [](const widestr& a, const widestr& b) { return a.IsLess(b); });
  if (vTzRegions.empty()) {
    vTzDefaultRegion = widestr();
  } else if (std::find(vTzRegions.begin(), vTzRegions.end(), vTzDefaultRegion) == vTzRegions.end()) {
    // The region last shown survives a new list that still has it; otherwise the first in sort
    // order takes over, so the rows built below belong to a listed region.
    vTzDefaultRegion = vTzRegions.front();
  }
  BuildRegionRows(vTzDefaultRegion);
}

// region may be vTzDefaultRegion itself, as when BuildRegions calls this, so the assignment must
// cope with self-assignment. Without a list the rows stay empty. The sort is not stable: zones
// that tie on every key may come out in any order.
void chgtzpg::BuildRegionRows(const widestr& region) {
  // The region on show is the one a newer list is built for.
  vTzDefaultRegion = region;
  vTzRows.clear();
  if (!vTzPageList) return;
  const int32_t rows = static_cast<int32_t>(vTzPageList->GetRowCount());
  for (int32_t r = 0; r < rows; ++r)
    if (RegionOf(*vTzPageList, r) == region) vTzRows.push_back(r);
  std::sort(vTzRows.begin(), vTzRows.end(), &chgtzpg::IsZoneBefore);
}

// Keys are tried in turn until one differs: longitude, then list columns 6, 8 and 10, then the
// text of column 3. A zone at -118 comes before one at -74; with equal longitudes, a column 6
// value of -8 comes before -5.
bool chgtzpg::IsZoneBefore(int32_t a, int32_t b) {
  const sysman::protocoltzlist* list = vTzPageList;
  if (!list) return false;
  float fa, fb;
  if (!vTzNoLongitudeSort && list->GetFloat(a, 5, &fa) && list->GetFloat(b, 5, &fb)) {
    if (int c = CompareFloat(fa, fb)) return c < 0;
  }
  for (uint32_t column : kOffsetColumns) {
    int32_t ia, ib;
    if (list->GetInteger(a, column, &ia) && list->GetInteger(b, column, &ib)) {
      if (int c = CompareInt(ia, ib)) return c < 0;
    }
  }
  // A text cell can fail to read in one row alone: such a name counts as
  // empty, so the order stays transitive.
  if (list->HasColumn(3)) return wcscmp(TextOr(*list, a, 3, L""), TextOr(*list, b, 3, L"")) < 0;
  return false;
}

void chgtzpg::GetCell(void*, int32_t row, uint32_t column, cmnctl::listcell* cell) {
  if (column >= 5) return;
  cell->uKind = cmnctl::listcell::KIND_TEXT;
  if (row < 0) {
    cell->pText = vTextTable.GetText(kHeader[column]);
    return;
  }
  // vTzRows indexes the old list once vTzList is replaced, so it is rebuilt before a row is looked
  // up. The table keeps its old row count, and the range test below leaves surplus rows blank.
  if (vTzPageList != vTzList) BuildRegions();
  cell->pText = L"";
  if (!vTzPageList || static_cast<size_t>(row) >= vTzRows.size()) return;
  const int32_t zone = vTzRows[static_cast<size_t>(row)];
  if (column == 0) {
    cell->pText = timepg::DisplayName(*vTzPageList, zone);
  } else if (column == 1) {
    const wchar_t* abbrev = TextOr(*vTzPageList, zone, 7, L"");
    if (!timepg::IsNumericAbbreviation(abbrev)) cell->pText = abbrev;
  } else {
    int32_t offset;
    if (!vTzPageList->GetInteger(zone, kOffsetColumns[column - 2], &offset)) return;
    // The cell points at this shared buffer, so the text lasts until the next offset cell is
    // formatted; the table must be done with it by then.
    vTzCellText = timepg::FormatOffset(offset);
    cell->pText = vTzCellText.GetText();
  }
}

// ---- layout and state

void chgtzpg::Layout() {
  const uint32_t flags = m_pManager->GetOrientation();
  const screenmetrics& m = m_pManager->GetMetrics();
  const int32_t ux = (flags & ORIENT_ROTATE) ? m.iUnitY : m.iUnitX;
  const int32_t uy = (flags & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY;
  rect content;
  m_pManager->GetClientRect(&content);
  orient::InflateX(&content, flags, content, 1, -2 * ux);
  orient::point top;
  orient::AnchorPoint(&top, flags, content, 0);

  // The label measured within the content width.
  orient::SetRectAtPoint(flags, &m_Label, top, LogicalW(flags, content), uy, 0);
  rect text;
  m_Label.GetTextRect(&text);
  const int32_t labelW = LogicalW(flags, text), labelH = LogicalH(flags, text);
  const int32_t dropW = LogicalW(flags, m_Region.GetRect()), dropH = LogicalH(flags, m_Region.GetRect());
  orient::SetRectAtPoint(flags, &m_Label, top, labelW, labelH, 0);
  int32_t used;
  // In a content width of 700, a label of 200 and a choice of 400 share a line; a label of 350
  // makes 750 and puts the choice underneath. So does a label taller than the choice.
  if (labelW + dropW <= LogicalW(flags, content) && labelH <= dropH) {
    orient::point after;
    orient::AnchorPoint(&after, flags, m_Label.GetRect(), 2);
    orient::OffsetPoint(&after, flags, 1, 0);
    orient::MoveToPoint(flags, &m_Region, after, 0);
    used = dropH;
  } else {
    orient::point below = top;
    orient::OffsetPoint(&below, flags, 0, labelH);
    orient::MoveToPoint(flags, &m_Region, below, 0);
    used = labelH + dropH;
  }
  orient::InflateAtEdge(&content, flags, content, 0, -(used + uy / 3));

  orient::point bottom;
  orient::AnchorPoint(&bottom, flags, content, 7);
  orient::MoveToPoint(flags, &m_Accept, bottom, 7);
  orient::InflateAtEdge(&content, flags, content, 1, -(LogicalH(flags, m_Accept.GetRect()) + uy / 3));

  m_Table.SetRect(content);
  // The first column takes what the four fixed ones leave: with a width of 900 and a gap of 2 that
  // is 900 - 4 * 102 = 492.
  m_Table.SetColumn(0, LogicalW(flags, content) - 4 * (COLUMN_WIDTH + m.iGap), nullptr);
}

void chgtzpg::UpdateAccept() { m_Accept.SetState(m_Table.GetSelection() >= 0 ? 0 : 2); }

// The selection is cleared first, so a region without the current zone shows none and Accept gets
// state 2. A vTzCurrentRow of -1 matches no entry, as vTzRows holds rows from 0 up.
void chgtzpg::ShowCurrentRow() {
  m_Table.SetRowCount(static_cast<uint32_t>(vTzRows.size()));
  m_Table.SetSelection(-1);
  for (size_t i = 0; i < vTzRows.size(); ++i)
    if (vTzRows[i] == vTzCurrentRow) m_Table.SetSelection(static_cast<int32_t>(i));
  UpdateAccept();
}

void chgtzpg::RestoreLocalTime() {
  if (ntpstat::IsSynchronised()) return;
  // mktime normalises its argument, so it works on a copy. It reads the fields in the zone now in
  // force: 14:00 captured at UTC-8 was 22:00 UTC, but read at UTC-5 it becomes 19:00 UTC, and the
  // clock shows 14:00 again.
  struct tm local = m_Captured;
  const time_t clock = mktime(&local);
  if (clock == static_cast<time_t>(-1)) {
    syslog(LOG_WARNING, "W: local time not put back after the zone change\n");
    return;
  }
  sysman::RequestSetTime(static_cast<int64_t>(clock), [](void*, uint32_t) {}, nullptr);
}

void chgtzpg::OnSetZoneReply(void* context, uint32_t result) {
  chgtzpg* page = static_cast<chgtzpg*>(context);
  // Read before it is cleared, as it tells whether the user is still waiting on this page. Going
  // back after they have left would close whichever page is open by then.
  const bool shown = page->m_uAwaiting != 0;
  page->m_uAwaiting = 0;
  if (result != sysman::RESULT_OK) {
    // A late failure: the page was left, nothing to enable.
    if (shown) page->UpdateAccept();
    return;
  }
  // The zone did change, also when the reply comes late.
  ssman::Schedule();
  page->RestoreLocalTime();
  if (shown) vMenuTemplate.Back();
}

bool chgtzpg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    m_uAwaiting = 0;
    if (vTzName.IsEmpty() || !vTzList) {
      vMenuTemplate.Back();
      return true;
    }
    vMenuTemplate.SetTitle(kTitle);
    vMenuTemplate.HideBreadcrumbsShowCancel();
    Layout();
    BuildRegions();
    if (vTzRegions.empty()) {
      m_Region.SetOptionCount(1);
      m_Region.SetOptionText(0, widestr());
      m_Region.SetSelection(0);
    } else {
      m_Region.SetOptionCount(static_cast<uint32_t>(vTzRegions.size()));
      uint32_t selected = 0;
      for (uint32_t i = 0; i < vTzRegions.size(); ++i) {
        m_Region.SetOptionText(i, vTzRegions[i]);
        if (vTzRegions[i] == vTzCurrentRegion) selected = i;
      }
      m_Region.SetSelection(selected);
      // BuildRegions built the rows of vTzDefaultRegion, which can be a region viewed earlier; the
      // page opens on the current zone's region instead.
      BuildRegionRows(vTzRegions[selected]);
    }
    ShowCurrentRow();
    return true;
  }
  if (stackId != STACK_ID) return false;
  if (code == MSG_CLICK) {
    if (a == ID_REGION) {
      if (b >= 0 && static_cast<size_t>(b) < vTzRegions.size()) {
        BuildRegionRows(vTzRegions[static_cast<size_t>(b)]);
        ShowCurrentRow();
      }
    } else if (a == ID_TABLE) {
      UpdateAccept();
    } else if (a == ID_ACCEPT) {
      const int32_t row = m_Table.GetSelection();
      const wchar_t* name = nullptr;
      if (row >= 0 && static_cast<size_t>(row) < vTzRows.size() && vTzList && vTzPageList == vTzList &&
          vTzList->GetText(vTzRows[static_cast<size_t>(row)], 0, &name)) {
        struct timeval tv;
        osutil::GetWallTime(&tv);
        const time_t now = static_cast<time_t>(tv.tv_sec);
        // Captured before the request, because the same clock gives other local fields once the
        // zone has changed. The -1 lets mktime work out daylight saving for the new zone instead
        // of carrying over the old zone's.
        if (localtime_r(&now, &m_Captured)) m_Captured.tm_isdst = -1;
        if (sysman::RequestSetTimeZone(widestr(name), &chgtzpg::OnSetZoneReply, this)) m_uAwaiting = 1;
        m_Accept.SetState(2);
      }
    }
    return true;
  }
  if (code == MSG_MENU_CANCEL) {
    m_uAwaiting = 0;
    vMenuTemplate.Back();
    return true;
  }
  return false;
}
