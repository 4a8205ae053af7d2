/*
 * Runs the clock, the time zone and the four delays through one message handler and one layout
 * function. MSG_SHOW has to come first: it sets the support flags that LayoutRow reads, fills the
 * date and time and asks for the zone name and the zone list, whose replies may come in either
 * order because ShowZone waits for both. OnFrame keeps the clock moving until m_uEditing is set. A
 * delay goes from its edits through GetDelayMs into vCfgSetting and back through ShowDelay.
 * MSG_MENU_BACK stores the delays and clears the zone state shared with the time-zone page.
 */
#include "pages/timepg.h"

#include <sys/time.h>
#include <syslog.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <cwchar>

#include "base/osutil.h"
#include "base/syscfgsystem.h"
#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/ntpstat.h"
#include "sysman/requests.h"

sysman::protocoltzlist* vTzList = nullptr;
widestr vTzName;
uint8_t vTzWanted = 0;

namespace {

constexpr textid kTitle = 145;     // "Time & Delays"
constexpr textid kDisabled = 150;
constexpr textid kEnabled = 151;
// The unit options take this id and the next two (152, 153, 154), so the three texts must stay
// consecutive and in the order of the UNIT_ constants.
constexpr textid kSeconds = 152;
constexpr textid kChange = 285;
constexpr textid kSet = 286;
constexpr textid kZoneOffset = 287;       // "{1} ({2})"
constexpr textid kSynchronised = 288;
constexpr textid kWillSynchronise = 289;
constexpr textid kZoneAbbrevOffset = 290;  // "{3} -- {1} ({2})"
constexpr int32_t kDelayRowHeight = 51;
constexpr int32_t kOffScreen = -300;
// One day in seconds; ShowZone takes an offset beyond it in either direction as unusable.
constexpr int32_t kMaxOffset = 86400;

// The enable flag and the delay of one delay setting.
struct delayaccess {
  bool (cfgsetting::*isEnabled)() const;
  void (cfgsetting::*setEnabled)(bool);
  uint32_t (cfgsetting::*get)() const;
  void (cfgsetting::*set)(uint32_t);
};

// Indexed by the DELAY_ constants, and through value - 1 by rows 1 to 4 of ROWS; a new order here
// would tie the rows to the wrong settings.
const delayaccess kDelays[timepg::DELAY_COUNT] = {
    {&cfgsetting::IsBrandTimeoutEnabled, &cfgsetting::SetBrandTimeoutEnabled, &cfgsetting::GetBrandTimeout,
     &cfgsetting::SetBrandTimeout},
    {&cfgsetting::IsScreenSaverEnabled, &cfgsetting::SetScreenSaverEnabled, &cfgsetting::GetScreenSaverDelay,
     &cfgsetting::SetScreenSaverDelay},
    {&cfgsetting::IsAutoSleepEnabled, &cfgsetting::SetAutoSleepEnabled, &cfgsetting::GetAutoSleepDelay,
     &cfgsetting::SetAutoSleepDelay},
    {&cfgsetting::IsDispenseTimeoutEnabled, &cfgsetting::SetDispenseTimeoutEnabled, &cfgsetting::GetDispenseTimeout,
     &cfgsetting::SetDispenseTimeout},
};

// Whole seconds only, the fraction is dropped; ShowClock relies on this to see a change once a
// second.
time_t WallNow() {
  struct timeval tv;
  osutil::GetWallTime(&tv);
  return static_cast<time_t>(tv.tv_sec);
}

// The logical height of a control's physical rect.
int32_t LogicalHeight(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.w : r.h; }

// The point at distance dx along logical x from the end of c.
orient::point AfterEnd(uint32_t flags, const control& c, int32_t dx) {
  orient::point pt;
  orient::AnchorPoint(&pt, flags, c.GetRect(), 2);
  orient::OffsetPoint(&pt, flags, dx, 0);
  return pt;
}

// The last point of a row of width w that starts at p.
orient::point RowEnd(uint32_t flags, const orient::point& p, int32_t w) {
  orient::point pt = p;
  // The end point belongs to the row, hence the minus one: a row of width 100 that starts at 10
  // ends at 109.
  orient::OffsetPoint(&pt, flags, w - 1, 0);
  return pt;
}

}  // namespace

// The second number is the value given to LayoutRow. The two headings have 0, for which it places
// no control; 1 to 4 are the delays, 5 the zone and 6 the date and time.
const cmnctl::hierlayoutrow timepg::ROWS[ROW_COUNT] = {
    {0, 0, 283}, {1, 6, 282}, {1, 5, 284}, {0, 0, 146}, {1, 1, 147}, {1, 2, 148}, {1, 3, 149}, {1, 4, 182},
};

timepg::timepg(cmnctl::screenman* sm)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_NtpNotice(sm, sm->GetOrientation(), &GetGroup()),
      m_Date(sm, sm->GetOrientation(), &GetGroup(), ID_DATE),
      m_Time(sm, sm->GetOrientation(), &GetGroup(), ID_TIME),
      m_Set(sm, sm->GetOrientation(), &GetGroup(), ID_SET),
      m_Zone(sm, sm->GetOrientation(), &GetGroup()),
      m_Change(sm, sm->GetOrientation(), &GetGroup(), ID_CHANGE) {
  const uint32_t flags = sm->GetOrientation();
  m_NtpNotice.SetWrapMode(1);
  m_NtpNotice.SetVisible(0);
  m_Time.SetShowSeconds(1);
  m_Set.SetTextId(kSet);
  // State 2 is the disabled look, state 0 the usable one. Set waits for a tap on an edit and
  // Change for the zone data.
  m_Set.SetState(2);
  m_Change.SetTextId(kChange);
  m_Change.SetState(2);
  for (uint32_t k = 0; k < DELAY_COUNT; ++k) {
    m_apEnable[k].reset(new cmnctl::dropradio(sm, flags, &GetGroup(), ID_ENABLE + k));
    m_apEnable[k]->SetOptionCount(2);
    m_apEnable[k]->SetOptionTextId(0, kDisabled);
    m_apEnable[k]->SetOptionTextId(1, kEnabled);
    m_apNumber[k].reset(new cmnctl::numedit(sm, flags, &GetGroup(), ID_NUMBER + k));
    // ShowDelay tests against the same 9999 when it picks a unit, so the two limits belong
    // together.
    m_apNumber[k]->SetRange(0, 9999);
    m_apNumber[k]->SetPrecision(0);
    m_apUnit[k].reset(new cmnctl::dropradio(sm, flags, &GetGroup(), ID_UNIT + k));
    m_apUnit[k]->SetOptionCount(3);
    for (uint32_t u = 0; u < 3; ++u) m_apUnit[k]->SetOptionTextId(u, kSeconds + u);
  }
}

timepg::~timepg() = default;

// The metrics are physical: on a rotated screen the logical x unit is the physical y unit. UnitY
// does the reverse.
int32_t timepg::UnitX() const {
  const screenmetrics& m = m_pManager->GetMetrics();
  return (m_pManager->GetOrientation() & ORIENT_ROTATE) ? m.iUnitY : m.iUnitX;
}

int32_t timepg::UnitY() const {
  const screenmetrics& m = m_pManager->GetMetrics();
  return (m_pManager->GetOrientation() & ORIENT_ROTATE) ? m.iUnitX : m.iUnitY;
}

// ---- delays

uint32_t timepg::GetDelayMs(uint32_t k) {
  const double number = m_apNumber[k]->GetValue();
  const uint32_t unit = m_apUnit[k]->GetSelection();
  // In double and clamped before the conversion: 9999 hours does not fit
  // 32 bits, and a negative or NaN value has no unsigned form.
  double ms = number * 1000.0 * (unit == UNIT_HOURS ? 3600.0 : unit == UNIT_MINUTES ? 60.0 : 1.0);
  // Written as a negation so that NaN, for which every comparison is false, also becomes 0.
  if (!(ms > 0)) ms = 0;
  if (ms > MAX_DELAY_MS) ms = MAX_DELAY_MS;
  // Adding a half rounds to the nearest millisecond; at the upper limit the sum 86400000.5 is
  // still cut to MAX_DELAY_MS.
  return static_cast<uint32_t>(ms + 0.5);
}

// Picks the largest unit whose rounded count is within 1 % of the delay. 90000 ms gives s = 90, m
// = 2 and h = 0; 2 minutes are 33 % off, so it shows 90 seconds. 5400000 ms gives m = 90 and h =
// 2; 2 hours are 33 % off but 90 minutes fit exactly. 0 ms ends as 0 seconds.
void timepg::ShowDelay(uint32_t k, uint32_t ms) {
  const uint64_t s = (static_cast<uint64_t>(ms) + 500) / 1000;
  const uint64_t m = (s + 30) / 60;
  const uint64_t h = (s + 1800) / 3600;
  // The 1 % tests in floating point: with integer division 90 s would read
  // as 2 minutes (120 / 90 is 1).
  float number;
  uint32_t unit;
  // The division cannot meet a zero: h > 0 needs at least 1800 seconds, so m is at least 30. In
  // the same way m > 0 below needs s of at least 30.
  if (h > 0 && (m > 9999 || std::fabs(static_cast<double>(h) * 60.0 / static_cast<double>(m) - 1.0) < 0.01)) {
    // Computed from ms, not from the rounded h, so a delay accepted within the 1 % keeps its exact
    // value in the edit.
    number = static_cast<float>(ms / 3600000.0);
    unit = UNIT_HOURS;
  } else if (m > 0 && (s > 9999 || std::fabs(static_cast<double>(m) * 60.0 / static_cast<double>(s) - 1.0) < 0.01)) {
    number = static_cast<float>(ms / 60000.0);
    unit = UNIT_MINUTES;
  } else {
    number = static_cast<float>(ms / 1000.0);
    unit = UNIT_SECONDS;
  }
  m_apNumber[k]->SetValue(number);
  m_apUnit[k]->SetSelection(unit);
}

void timepg::StoreDelay(uint32_t k) {
  (vCfgSetting.*kDelays[k].set)(GetDelayMs(k));
  // Reading back may also change the unit on the screen: 120 typed as seconds is stored as 120000
  // ms and comes back as 2 minutes.
  ShowDelay(k, (vCfgSetting.*kDelays[k].get)());
}

void timepg::ReleaseNumberFocus() {
  for (auto& n : m_apNumber) m_pManager->ReleaseFocus(n.get());
}

// ---- time zone

widestr timepg::FormatOffset(int32_t seconds) {
  char text[16];
  // Whole hours print without decimals; others print as decimal hours, not as minutes: 20700
  // seconds become UTC+5.75.
  if (seconds % 3600 == 0)
    snprintf(text, sizeof text, "UTC%+d", seconds / 3600);
  else
    snprintf(text, sizeof text, "UTC%+.2f", seconds / 3600.0);
  // Limits the text to 11 characters. Offsets within a day need at most 9, so only larger
  // arguments are cut.
  text[11] = 0;
  return widestr(text);
}

bool timepg::IsNumericAbbreviation(const wchar_t* text) {
  // A lone sign does not count as numeric, and null or a text without a leading sign is refused
  // before the digits are looked at.
  if (!text || (text[0] != L'+' && text[0] != L'-') || !text[1]) return false;
  for (const wchar_t* p = text + 1; *p; ++p)
    if (*p < L'0' || *p > L'9') return false;
  return true;
}

const wchar_t* timepg::DisplayName(const sysman::protocoltzlist& list, int32_t row) {
  const wchar_t* text = nullptr;
  // An empty column 3 falls through to column 0, which is returned even when it is empty.
  if (list.GetText(row, 3, &text) && text[0]) return text;
  if (list.GetText(row, 0, &text)) return text;
  return L"";
}

void timepg::ShowZone() {
  // Both zone replies end here; the first to arrive finds the other half missing and changes
  // nothing, the second fills the label.
  if (vTzName.IsEmpty() || !vTzList) return;
  // Enabled before the search, so a zone name that the list does not contain still leaves the way
  // to the time-zone page open.
  m_Change.SetState(0);
  int32_t row = -1;
  const int32_t rows = static_cast<int32_t>(vTzList->GetRowCount());
  for (int32_t r = 0; r < rows && row < 0; ++r) {
    const wchar_t* name = nullptr;
    if (vTzList->GetText(r, 0, &name) && vTzName.IsEqualText(name)) row = r;
  }
  if (row < 0) {
    m_Zone.SetText(widestr());
    return;
  }
  const widestr display(DisplayName(*vTzList, row));
  int32_t offset = 0;
  // Without a believable offset the name stands alone, with neither offset nor abbreviation.
  if (!vTzList->GetInteger(row, 6, &offset) || offset < -kMaxOffset || offset > kMaxOffset) {
    m_Zone.SetText(display);
    return;
  }
  const wchar_t* abbrev = nullptr;
  // A numeric abbreviation would only repeat the offset: "+03" is left out and UTC+3 is shown,
  // while "CET" is put in front of the name.
  const bool letters = vTzList->GetText(row, 7, &abbrev) && abbrev[0] && !IsNumericAbbreviation(abbrev);
  m_Zone.SetTextId(letters ? kZoneAbbrevOffset : kZoneOffset);
  m_Zone.SetArg(0, display);
  m_Zone.SetArg(1, FormatOffset(offset));
  // Arguments count from 0 and the placeholders from 1, so this one fills {3}, which only the text
  // with the abbreviation uses.
  m_Zone.SetArg(2, letters ? widestr(abbrev) : widestr());
}

// Blanks the label and disables Change until ShowZone runs again. It is used on each show with
// zone support and after a set-time reply.
void timepg::AskForZone() {
  vTzWanted = 1;
  m_Zone.SetText(widestr());
  m_Change.SetState(2);
  // The old list goes only when a new one is on its way; a refused request leaves it in place. The
  // zone name is treated alike below.
  if (sysman::RequestTimeZoneList(&timepg::OnZoneListReply, this, 0, 0)) {
    delete vTzList;
    vTzList = nullptr;
  }
  if (sysman::RequestTimeZone(&timepg::OnZoneReply, this)) vTzName = widestr();
}

void timepg::OnZoneReply(void* context, uint32_t result, const wchar_t* zone) {
  // The wanted flag is tested before the context is touched, so a reply that comes after the page
  // was left does not reach the page.
  if (!vTzWanted || result != sysman::RESULT_OK) return;
  vTzName = widestr(zone ? zone : L"");
  static_cast<timepg*>(context)->ShowZone();
}

// The list belongs to this function from the call on: it is either deleted at once or kept in
// vTzList, which later code deletes.
void timepg::OnZoneListReply(void* context, uint32_t result, sysman::protocoltzlist* list) {
  if (!vTzWanted || !list || result != sysman::RESULT_OK) {
    delete list;
    return;
  }
  delete vTzList;
  vTzList = list;
  // Without a name yet there is nothing to look up; OnZoneReply will then do the showing.
  if (!vTzName.IsEmpty()) static_cast<timepg*>(context)->ShowZone();
}

// ---- date and time

void timepg::SetDateTimeEditable(uint8_t visible, uint8_t disabled) {
  m_Date.SetVisible(visible);
  m_Time.SetVisible(visible);
  m_Date.SetDisabled(disabled);
  m_Time.SetDisabled(disabled);
}

void timepg::ShowClock() {
  const time_t now = WallNow();
  // The edits change (and are drawn again) once a second, not every frame.
  if (now == m_tShown) return;
  // Noted before the conversion, so a time that localtime_r refuses is tried again only in the
  // next second.
  m_tShown = now;
  struct tm local;
  if (!localtime_r(&now, &local)) return;
  m_Date.SetYear(local.tm_year + 1900);
  m_Date.SetMonth(local.tm_mon + 1);
  m_Date.SetDay(local.tm_mday);
  // The time edit works in seconds since midnight: 13:05:09 is 46800 + 300 + 9 = 47109.
  m_Time.SetTime(static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

// The reverse of ShowClock: the year loses 1900, the month counts from 0 and 47109 seconds split
// into 13, 5 and 9.
void timepg::SetTimeFromEdits() {
  struct tm local = {};
  local.tm_year = m_Date.GetYear() - 1900;
  local.tm_mon = m_Date.GetMonth() - 1;
  local.tm_mday = m_Date.GetDay();
  const uint32_t seconds = m_Time.GetTime();
  local.tm_hour = static_cast<int>(seconds / 3600);
  local.tm_min = static_cast<int>(seconds / 60 % 60);
  local.tm_sec = static_cast<int>(seconds % 60);
  // Lets mktime find out from the zone rules whether summer time applies; a fixed 0 would put
  // summer times an hour off.
  local.tm_isdst = -1;
  const time_t clock = mktime(&local);
  // -1 is also the failure (a date beyond what time_t holds on the board):
  // nothing is sent, the typed values stay and Set stays enabled.
  if (clock == static_cast<time_t>(-1)) {
    syslog(LOG_WARNING, "W: time %04d-%02d-%02d %02u:%02u:%02u cannot be set\n", m_Date.GetYear(),
           m_Date.GetMonth(), m_Date.GetDay(), seconds / 3600, seconds / 60 % 60, seconds % 60);
    return;
  }
  // State 1 lasts until the reply. m_uEditing stays set meanwhile, so the clock does not overwrite
  // the typed values; a refused request leaves Set as it was.
  if (sysman::RequestSetTime(static_cast<int64_t>(clock), &timepg::OnSetTimeReply, this)) SetSetState(1, m_Set.IsVisible());
}

// The result is not looked at: in either case editing ends and the next frame shows the system
// clock again.
void timepg::OnSetTimeReply(void* context, uint32_t) {
  timepg* page = static_cast<timepg*>(context);
  page->SetSetState(2, page->m_Set.IsVisible());
  page->m_uEditing = 0;
  if (page->m_uZoneSupport) page->AskForZone();
}

void timepg::OnFrame(uint32_t stackId) {
  if (stackId != STACK_ID) return;
  if (!m_uEditing) ShowClock();
  // Goes one way only: once synchronised, the source is not asked again until the next show.
  if (!m_uNtpSynchronised && ntpstat::IsSynchronised()) {
    // A half-typed time is given up here, since the clock now has another master.
    m_uEditing = 0;
    m_uNtpSynchronised = 1;
    Relayout();
  }
}

// ---- layout

// A state other than hidden would show the button again: the visibility is
// set after the state.
void timepg::SetSetState(uint32_t state, uint8_t visible) {
  m_Set.SetState(state);
  m_Set.SetVisible(visible);
}

int32_t timepg::LayoutDelay(uint32_t k, uint32_t flags, const orient::point& p) {
  const int32_t ux = UnitX(), uy = UnitY();
  cmnctl::dropradio& enable = *m_apEnable[k];
  cmnctl::numedit& number = *m_apNumber[k];
  cmnctl::dropradio& unit = *m_apUnit[k];
  orient::MoveToPoint(flags, &enable, p, 0);
  // The number gets its place even when the delay is off; it must come before the unit, which is
  // placed from the number's end.
  orient::SetRectAtPoint(flags, &number, AfterEnd(flags, enable, ux / 2), ux * 3 / 2, uy, 0);
  if (!(vCfgSetting.*kDelays[k].isEnabled)()) {
    enable.SetSelection(0);
    number.SetVisible(0);
    number.SetDisabled(1);
    // A disabled delay has its unit choice moved out of sight rather than made invisible; the next
    // layout with the delay enabled brings it back.
    unit.Move(kOffScreen, kOffScreen);
  } else {
    enable.SetSelection(1);
    number.SetVisible(1);
    number.SetDisabled(0);
    orient::MoveToPoint(flags, &unit, AfterEnd(flags, number, 2), 0);
  }
  // Needed for disabled delays too: the way back stores all four from their edits, and an edit
  // that was never filled would overwrite the stored delay.
  ShowDelay(k, (vCfgSetting.*kDelays[k].get)());
  return kDelayRowHeight;
}

int32_t timepg::LayoutZone(uint32_t flags, const orient::point& p, int32_t w) {
  if (!m_uZoneSupport) {
    m_Zone.SetVisible(0);
    m_Change.SetVisible(0);
    return -1;
  }
  const int32_t ux = UnitX(), uy = UnitY();
  m_Zone.SetVisible(1);
  m_Change.SetVisible(1);
  // Label and button share the row without a gap: with w = 600 and a unit of 60 the label takes
  // 420 and the button, set from the row's end, 180.
  orient::SetRectAtPoint(flags, &m_Zone, p, w - 3 * ux, uy, 0);
  orient::SetRectAtPoint(flags, &m_Change, RowEnd(flags, p, w), 3 * ux, uy, 2);
  return uy;
}

int32_t timepg::LayoutDateTime(uint32_t flags, const orient::point& p, int32_t w) {
  if (!m_uTimeSupport) {
    SetDateTimeEditable(0, 0);
    m_Set.SetVisible(0);
    m_NtpNotice.SetVisible(0);
    return -1;
  }
  const int32_t ux = UnitX(), uy = UnitY();
  int32_t notice = 0;
  // Without an internet time source there is no notice and the edits stay usable; the other branch
  // shows the notice and locks the edits once the clock is synchronised.
  if (!m_uNtpAnswered) {
    SetDateTimeEditable(1, 0);
    // Every layout sets the button's state anew, so it is derived from m_uEditing; a layout during
    // editing would otherwise disable Set.
    SetSetState(m_uEditing ? 0 : 2, 1);
    m_NtpNotice.SetVisible(0);
  } else {
    const bool synced = m_uNtpSynchronised != 0;
    m_NtpNotice.SetTextId(synced ? kSynchronised : kWillSynchronise);
    m_NtpNotice.SetTextColour(synced ? 0xFF000000u : 0xFFFF0000u);
    m_NtpNotice.SetVisible(1);
    SetDateTimeEditable(1, synced ? 1 : 0);
    SetSetState(m_uEditing ? 0 : 2, synced ? 0 : 1);
    // Measured at a generous height, then given the height its text needs.
    orient::SetRectAtPoint(flags, &m_NtpNotice, p, w, 200, 0);
    rect text;
    m_NtpNotice.GetTextRect(&text);
    notice = LogicalHeight(flags, text);
    orient::SetRectAtPoint(flags, &m_NtpNotice, p, w, notice, 0);
  }
  orient::point line = p;
  // The date line starts below the notice, or at p itself when there is none and notice is still
  // 0.
  orient::OffsetPoint(&line, flags, 0, notice);
  orient::MoveToPoint(flags, &m_Date, line, 0);
  // Three and a half units with the 12-hour clock, otherwise two and a half. Multiplying before
  // halving keeps odd units exact: 7 * 61 / 2 is 213, while 7 * (61 / 2) would give 210.
  const int32_t timeW = (vCfgSetting.Use12HourClock() ? 7 : 5) * ux / 2;
  orient::SetRectAtPoint(flags, &m_Time, AfterEnd(flags, m_Date, ux / 2 + 1), timeW, uy, 0);
  orient::SetRectAtPoint(flags, &m_Set, RowEnd(flags, line, w), 3 * ux, uy, 2);
  return notice + uy;
}

int32_t timepg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  if (value >= 1 && value <= DELAY_COUNT) return LayoutDelay(value - 1, flags, p);
  if (value == 5) return LayoutZone(flags, p, w);
  if (value == 6) return LayoutDateTime(flags, p, w);
  return -1;
}

// ---- messages

bool timepg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0 && code == MSG_SHOW) {
    // The zone needs both features, the clock only the second, so zone support implies time
    // support.
    m_uZoneSupport = syscfgsystem::HasFeature(syscfgsystem::COMP_OSIMG, widestr(L"zoneinfo")) &&
                     syscfgsystem::HasFeature(syscfgsystem::COMP_SYSMAN, widestr(L"time"));
    m_uTimeSupport = syscfgsystem::HasFeature(syscfgsystem::COMP_SYSMAN, widestr(L"time"));
    m_uNtpAnswered =
        syscfgsystem::HasFeature(syscfgsystem::COMP_OSIMG, widestr(L"ntpd")) || ntpstat::IsAnswered();
    m_uNtpSynchronised = ntpstat::IsSynchronised();
    m_uEditing = 0;
    // No clock reading equals -1 in practice, so the ShowClock below fills the edits even if this
    // second was shown before.
    m_tShown = -1;
    m_Time.Set12Hour(vCfgSetting.Use12HourClock());
    ShowClock();
    if (m_uZoneSupport) AskForZone();
    return treelayout::OnMessage(stackId, source, code, a, b);
  }
  if (stackId != STACK_ID) return treelayout::OnMessage(stackId, source, code, a, b);
  switch (code) {
    case MSG_CLICK:
      if (a == ID_SET) {
        m_pManager->SetFocusUnflagged(nullptr);
        // Set sends nothing unless an edit was tapped since the last show, reply or
        // synchronisation.
        if (m_uEditing) SetTimeFromEdits();
      } else if (a == ID_DATE || a == ID_TIME) {
        m_uEditing = 1;
        // Makes the first frame after editing rewrite the edits, even within the second that was
        // shown last.
        m_tShown = -1;
        SetSetState(0, m_Set.IsVisible());
      } else if (a == ID_CHANGE) {
        // The time-zone page reads both, so it is not opened until both are there.
        if (!vTzName.IsEmpty() && vTzList) vMenuTemplate.GoToPage(pages::PAGE_CHGTZ);
      } else if (a >= ID_ENABLE && a < ID_ENABLE + DELAY_COUNT) {
        (vCfgSetting.*kDelays[a - ID_ENABLE].setEnabled)(b != 0);
        // The number and the unit appear or vanish with the enable choice, which LayoutDelay
        // decides.
        Relayout();
      } else if (a >= ID_UNIT && a < ID_UNIT + DELAY_COUNT) {
        // The number stays and is read in the new unit: 5 changed from minutes to hours is stored
        // as 18000000 ms.
        StoreDelay(a - ID_UNIT);
      } else if (a >= ID_NUMBER && a < ID_NUMBER + DELAY_COUNT) {
        // The number field's own tap: it has the focus now.
      } else {
        ReleaseNumberFocus();
      }
      return true;
    case MSG_EDIT_DONE:
      // Ending the date with b equal to 0 leads on to the time; for a delay number the value is
      // stored whatever b is.
      if (a == ID_DATE && b == 0) {
        m_pManager->SetFocus(&m_Time);
      } else if (a == ID_TIME && b == 0) {
        m_pManager->ReleaseFocus(&m_Time);
      } else if (a >= ID_NUMBER && a < ID_NUMBER + DELAY_COUNT) {
        StoreDelay(a - ID_NUMBER);
        ReleaseNumberFocus();
      }
      return true;
    case MSG_DROP_OPEN:
      ReleaseNumberFocus();
      return true;
    case MSG_MENU_BACK:
      // Also catches a number still being typed, whose edit has not reported its end.
      for (uint32_t k = 0; k < DELAY_COUNT; ++k) StoreDelay(k);
      // Cleared together with the list and the name, so that a late reply is dropped instead of
      // filling the shared state again.
      vTzWanted = 0;
      delete vTzList;
      vTzList = nullptr;
      vTzName = widestr();
      // The page leaves by itself here; unlike other codes, this one is not passed on to
      // treelayout.
      vMenuTemplate.UnwindToLevel(a);
      return true;
    default:
      return treelayout::OnMessage(stackId, source, code, a, b);
  }
}
