/*
 * Lays out the three items of a tree page on request: LayoutRow maps an item's value to the
 * component list, the controller list or the licence text. Each layout function positions its
 * controls from the item's start point and returns the height it used, or -1 when it showed
 * nothing. The labels of both lists share one flat array, component rows first and controller rows
 * after them. The licence height is measured once per width and kept until the text is loaded or
 * dropped.
 */
#include "pages/versionpg.h"

#include "base/filesys.h"
#include "base/strutil.h"
#include "base/syscfgsystem.h"
#include "cfgmodel.h"
#include "cmnctl/screenman.h"
#include "dispctllib/ctl.h"
#include "msgcodes.h"
#include "pour.h"

namespace {

// Past every phrase of the table: rows without a heading.
constexpr textid kNoHeading = 0xFFFFFFFFu;

constexpr textid kTitle = 274;           // "Component Versions"
constexpr textid kControllers = 275;     // "Dispense controllers"
constexpr textid kControllerName = 276;  // "DC{1}"
constexpr textid kConflict = 102;        // "Address conflict"
constexpr textid kNotFound = 103;        // "Not found"
constexpr textid kExpansion = 104;       // "Expansion"
constexpr textid kIncompatible = 13;
constexpr uint32_t kLinkDown = 3;        // ctl::GetStatus: the link is not running
constexpr uint32_t kExpansionBit = 2;    // ctlboard::uId1

struct component {
  uint32_t uIndex;  // syscfgsystem component
  textid uName;
};

// Display order.
constexpr component vVersionComponents[versionpg::COMPONENT_COUNT] = {
    {syscfgsystem::COMP_OSIMG, 170},    {syscfgsystem::COMP_SYSMAN, 168},   {syscfgsystem::COMP_SYSMODULE, 169},
    {syscfgsystem::COMP_PLATFORM, 167}, {syscfgsystem::COMP_UI, 166},       {syscfgsystem::COMP_DATALOG, 273},
};

// In a rotated layout the text's height runs along the screen's x axis, so it is found in w.
int32_t LogicalHeight(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.w : r.h; }

// Moves a copy of p, so the caller can place several labels from the same start point. Also shows
// the label, which undoes an earlier HideRow.
void Place(cmnctl::txtlabel& l, uint32_t flags, const orient::point& p, int32_t x, int32_t y, int32_t w, int32_t h) {
  orient::point at = p;
  orient::OffsetPoint(&at, flags, x, y);
  orient::SetRectAtPoint(flags, &l, at, w, h, 0);
  l.SetVisible(1);
}

}  // namespace

// The values 1, 2 and 3 are the cases that LayoutRow switches on; change both together.
const cmnctl::hierlayoutrow versionpg::ROWS[ROW_COUNT] = {{0, 1, kNoHeading}, {0, 2, kControllers}, {0, 3, kNoHeading}};

versionpg::versionpg(cmnctl::screenman* sm)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_Warning(sm, sm->GetOrientation(), &GetGroup()),
      m_Licence(sm, sm->GetOrientation(), &GetGroup()),
      m_uLicenceStale(1),
      m_iLicenceWidth(-1),
      m_iLicenceHeight(0) {
  // Index i is row * 3 + column, as GetLabel computes it, so i % 3 == 2 picks the version column.
  // The labels stay hidden until PlaceRow gives them a position.
  for (uint32_t i = 0; i < LABEL_ROWS * 3; ++i) {
    m_apLabels[i].reset(new cmnctl::txtlabel(sm, sm->GetOrientation(), &GetGroup()));
    cmnctl::txtlabel& l = *m_apLabels[i];
    l.SetBackground(0xFF606060);
    l.SetTextColour(0xFFFFFFFF);
    l.SetPaddingX(5);
    l.SetAlignment(i % 3 == 2 ? 2 : 0, TEXTALIGN_MIDDLE);
    l.SetVisible(0);
  }
  m_Warning.SetTextId(kIncompatible);
  m_Warning.SetAlignment(1, TEXTALIGN_MIDDLE);
  m_Warning.SetPaddingX(2);
  m_Warning.SetWrapMode(1);
  m_Warning.SetBackground(0xFFFFFFFF);
  m_Warning.SetTextColour(0xFFFF0000);
  m_Warning.SetVisible(0);
  m_Licence.SetMarginX(5);
  m_Licence.SetMarginY(5);
  // The long licence text scrolls over the plain backdrop: what stays in
  // view is moved, not drawn again.
  GetRows().SetCopyScroll(1);
}

versionpg::~versionpg() {
  // The view points into the buffer: emptied first.
  m_Licence.SetText(nullptr);
}

// The view holds a pointer into m_LicenceText, so it is emptied before the buffer is cleared and
// gets the new pointer only after the last Load.
void versionpg::LoadLicences() {
  m_uLicenceStale = 1;
  m_Licence.SetText(nullptr);
  m_LicenceText.Clear();
  const char* prologue = filesys::GetPath(FOLDER_SOURCES, nullptr, L"licensesprologue.txt");
  // A prologue in the sources folder takes precedence; the default from the base folder is read
  // only when that file is absent.
  if (prologue && filesys::IsFile(prologue)) {
    m_LicenceText.Load(prologue, textfile::AUTO);
  } else if (const char* fallback = filesys::GetPath(FOLDER_BASE, nullptr, L"licensesprologuedefault.txt")) {
    m_LicenceText.Load(fallback, textfile::AUTO);
  }
  for (const wchar_t* name : {L"licenses.txt", L"licensesepilogue.txt"}) {
    if (const char* path = filesys::GetPath(FOLDER_SOURCES, nullptr, name)) m_LicenceText.Load(path, textfile::AUTO);
  }
  m_Licence.SetText(m_LicenceText.GetText());
}

void versionpg::DropLicences() {
  m_uLicenceStale = 1;
  m_Licence.SetText(nullptr);
  m_LicenceText.Clear();
}

// The columns and two gaps add up to w. With w = 800 and a gap of 10 the name takes 0 to 250, the
// middle column 260 to 640 and the version 650 to 800.
void versionpg::PlaceRow(uint32_t row, uint32_t flags, const orient::point& p, int32_t w, int32_t y) {
  const screenmetrics& m = m_pManager->GetMetrics();
  const int32_t uy = (flags & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY, gap = m.iGap;
  Place(GetLabel(row, 0), flags, p, 0, y, 250, uy);
  Place(GetLabel(row, 1), flags, p, 250 + gap, y, w - 400 - 2 * gap, uy);
  Place(GetLabel(row, 2), flags, p, w - 150, y, 150, uy);
}

void versionpg::HideRow(uint32_t row) {
  for (uint32_t c = 0; c < 3; ++c) GetLabel(row, c).SetVisible(0);
}

int32_t versionpg::LayoutComponents(uint32_t flags, const orient::point& p, int32_t w) {
  const screenmetrics& m = m_pManager->GetMetrics();
  const int32_t pitch = ((flags & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY) + m.iGap;
  // Counts placed rows rather than components, so an absent component leaves no hole. The last gap
  // is taken off the result: three rows of unit 40 and gap 10 give 3 * 50 - 10 = 140.
  int32_t shown = 0;
  for (uint32_t i = 0; i < COMPONENT_COUNT; ++i) {
    const component& c = vVersionComponents[i];
    if (!syscfgsystem::IsPresent(c.uIndex)) {
      HideRow(i);
      continue;
    }
    GetLabel(i, 0).SetTextId(c.uName);
    GetLabel(i, 1).SetText(syscfgsystem::GetName(c.uIndex));
    GetLabel(i, 2).SetText(syscfgsystem::GetVersion(c.uIndex));
    PlaceRow(i, flags, p, w, shown * pitch);
    ++shown;
  }
  return shown ? shown * pitch - m.iGap : -1;
}

int32_t versionpg::LayoutControllers(uint32_t flags, const orient::point& p, int32_t w) {
  const screenmetrics& m = m_pManager->GetMetrics();
  const int32_t pitch = ((flags & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY) + m.iGap;
  const uint32_t status = ctl::GetStatus();
  int32_t start = 0;
  bool any = false;
  if (status == 0 && !pour::CanDispense()) {
    // The height of 200 serves only for measuring: the text needs the width w to wrap, and the
    // label is then set to the height that the wrapped text takes.
    orient::SetRectAtPoint(flags, &m_Warning, p, w, 200, 0);
    rect measured;
    m_Warning.GetTextRect(&measured);
    const int32_t h = LogicalHeight(flags, measured);
    orient::SetRectAtPoint(flags, &m_Warning, p, w, h, 0);
    m_Warning.SetVisible(1);
    start = h + m.iGap;
    any = true;
  } else {
    m_Warning.SetVisible(0);
  }

  uint32_t count = vCfgModel.GetValveCtlCount();
  // Labels exist for CONTROLLER_ROWS boards only; a larger count would index past the array.
  if (count > CONTROLLER_ROWS) count = CONTROLLER_ROWS;
  int32_t shown = 0;
  for (uint32_t k = 1; k <= CONTROLLER_ROWS; ++k) {
    // k counts from 1, as in the shown name, while the board calls take k - 1. The label rows
    // follow the six components: k = 1 gives row 6, k = 2 gives row 7.
    const uint32_t row = COMPONENT_COUNT - 1 + k;
    if (k > count) {
      HideRow(row);
      continue;
    }
    cmnctl::txtlabel& name = GetLabel(row, 0);
    cmnctl::txtlabel& state = GetLabel(row, 1);
    cmnctl::txtlabel& version = GetLabel(row, 2);
    name.SetTextId(kControllerName);
    name.SetArg(0, strutil::FormatULong(k));
    // With the link down the boards are not queried. Each branch sets both state and version,
    // because the labels still hold the texts of the previous layout.
    if (status == kLinkDown) {
      state.SetTextId(kNotFound);
      version.SetText(widestr());
    } else if (ctl::IsBoardPresent(k - 1)) {
      state.SetText(widestr());
      const ctlboard* board = ctl::GetBoardInfo(k - 1);
      if (board && (board->uId1 & kExpansionBit))
        version.SetTextId(kExpansion);
      else if (board)
        version.SetText(strutil::FormatVersion(board->uMajor, board->uMinor, board->uBuild, 0));
      else
        version.SetText(widestr());
    } else if (ctl::IsBoardConflicted(k - 1)) {
      state.SetTextId(kConflict);
      version.SetText(widestr());
    } else {
      state.SetTextId(kNotFound);
      version.SetText(widestr());
    }
    PlaceRow(row, flags, p, w, start + shown * pitch);
    ++shown;
    any = true;
  }
  if (!any) return -1;
  // start already contains the gap below the warning, so a warning without boards yields exactly
  // its own height.
  return start + shown * pitch - m.iGap;
}

int32_t versionpg::LayoutLicence(uint32_t flags, const orient::point& p, int32_t w) {
  if (m_uLicenceStale || w != m_iLicenceWidth) {
    // The view must have its final width before GetTextHeight can wrap the text; the zero height
    // is replaced below.
    orient::SetRectAtPoint(flags, &m_Licence, p, w, 0, 0);
    m_iLicenceHeight = m_Licence.GetTextHeight();
    m_iLicenceWidth = w;
    m_uLicenceStale = 0;
  }
  // Done on every call, as the start point can change while the cached height stays valid.
  orient::SetRectAtPoint(flags, &m_Licence, p, w, m_iLicenceHeight, 0);
  return m_iLicenceHeight;
}

int32_t versionpg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  switch (value) {
    case 1: return LayoutComponents(flags, p, w);
    case 2: return LayoutControllers(flags, p, w);
    case 3: return LayoutLicence(flags, p, w);
    default: return -1;
  }
}

bool versionpg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  // The texts are loaded before the base class handles the message, so a layout that it starts can
  // already measure them.
  if (stackId == 0 && code == MSG_SHOW) {
    LoadLicences();
    return treelayout::OnMessage(stackId, source, code, a, b);
  }
  if (stackId == STACK_ID && code == MSG_MENU_BACK) DropLicences();
  return treelayout::OnMessage(stackId, source, code, a, b);
}
