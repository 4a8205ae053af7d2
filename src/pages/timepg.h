// The Time & Delays page: the system date and time (set through the system
// manager unless an internet time source keeps the clock), the current time
// zone with the way to the time-zone page, and four delays of the operator
// settings (brand time-out, screen saver, sleep, dispense time-out), each
// with an enable choice, a number and a unit.
//
// While no date or time edit was tapped the two edits follow the clock on
// every frame; a tap starts editing (the clock stops overwriting them and
// Set is enabled) until the set-time reply, the clock becoming synchronised
// or the next show. A delay is stored in the settings on Enter, on the loss
// of the number's focus, on a unit change and on the way back; the edits
// always show the value read back (the settings clamp it).
//
// The page also owns the process-wide time-zone state below, which the
// time-zone page reads while it runs one menu level deeper. Main thread
// only; the system-manager replies arrive from the main tick.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "base/widestr.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/numedit.h"
#include "cmnctl/txtlabel.h"
#include "controls/dateedit.h"
#include "controls/timeedit.h"
#include "pages/treelayout.h"
#include "sysman/tzlist.h"

// The zone list last received (owned), null when none.
extern sysman::protocoltzlist* vTzList;
// The current zone as the system manager reported it, empty until reported.
extern widestr vTzName;
// Zone replies are wanted: set when the page is shown with zone support,
// cleared when it is left.
extern uint8_t vTzWanted;

class timepg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 8;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];
  static constexpr uint32_t DELAY_COUNT = 4;
  // Delay indices.
  static constexpr uint32_t DELAY_BRAND = 0;
  static constexpr uint32_t DELAY_SAVER = 1;
  static constexpr uint32_t DELAY_SLEEP = 2;
  static constexpr uint32_t DELAY_DISPENSE = 3;
  // Units of the unit choices.
  static constexpr uint32_t UNIT_SECONDS = 0;
  static constexpr uint32_t UNIT_MINUTES = 1;
  static constexpr uint32_t UNIT_HOURS = 2;
  // Control ids.
  static constexpr uint32_t ID_CHANGE = 400;
  static constexpr uint32_t ID_DATE = 401;
  static constexpr uint32_t ID_TIME = 402;
  static constexpr uint32_t ID_SET = 407;
  static constexpr uint32_t ID_ENABLE = 100;  // + delay
  static constexpr uint32_t ID_NUMBER = 200;  // + delay
  static constexpr uint32_t ID_UNIT = 300;    // + delay
  // The largest delay the settings keep, in milliseconds.
  static constexpr uint32_t MAX_DELAY_MS = 86400000;

  explicit timepg(cmnctl::screenman* sm);
  ~timepg() override;

  void OnFrame(uint32_t stackId) override;
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;

  // The delay shown in the unit that says it best.
  void ShowDelay(uint32_t k, uint32_t ms);
  // The zone label from vTzName and vTzList (nothing without both).
  void ShowZone();
  // The delay typed in the edits, in milliseconds (0 .. MAX_DELAY_MS).
  uint32_t GetDelayMs(uint32_t k);
  // Shows or hides the date line and enables or disables its edits.
  void SetDateTimeEditable(uint8_t visible, uint8_t disabled);

  // System-manager replies; the context is the page.
  static void OnSetTimeReply(void* context, uint32_t result);
  static void OnZoneReply(void* context, uint32_t result, const wchar_t* zone);
  static void OnZoneListReply(void* context, uint32_t result, sysman::protocoltzlist* list);

  // The text of an offset from UTC in seconds: "UTC+5.50", "UTC-8", "UTC+0".
  static widestr FormatOffset(int32_t seconds);
  // True for an abbreviation that is only a sign and digits ("+05", "-3").
  static bool IsNumericAbbreviation(const wchar_t* text);
  // Column 3 of the row when present and not empty, else column 0 (empty
  // when neither reads).
  static const wchar_t* DisplayName(const sysman::protocoltzlist& list, int32_t row);

  cmnctl::txtlabel& GetNtpNotice() { return m_NtpNotice; }
  dateedit& GetDate() { return m_Date; }
  timeedit& GetTime() { return m_Time; }
  cmnctl::menubtn& GetSet() { return m_Set; }
  cmnctl::txtlabel& GetZone() { return m_Zone; }
  cmnctl::menubtn& GetChange() { return m_Change; }
  cmnctl::dropradio& GetEnable(uint32_t k) { return *m_apEnable[k]; }
  cmnctl::numedit& GetNumber(uint32_t k) { return *m_apNumber[k]; }
  cmnctl::dropradio& GetUnit(uint32_t k) { return *m_apUnit[k]; }
  bool IsEditing() const { return m_uEditing != 0; }

 private:
  void AskForZone();
  void StoreDelay(uint32_t k);
  void ReleaseNumberFocus();
  void SetTimeFromEdits();
  void ShowClock();
  void SetSetState(uint32_t state, uint8_t visible);
  int32_t LayoutDelay(uint32_t k, uint32_t flags, const orient::point& p);
  int32_t LayoutZone(uint32_t flags, const orient::point& p, int32_t w);
  int32_t LayoutDateTime(uint32_t flags, const orient::point& p, int32_t w);
  int32_t UnitX() const;
  int32_t UnitY() const;

  cmnctl::txtlabel m_NtpNotice;
  dateedit m_Date;
  timeedit m_Time;
  cmnctl::menubtn m_Set;
  cmnctl::txtlabel m_Zone;
  cmnctl::menubtn m_Change;
  std::unique_ptr<cmnctl::dropradio> m_apEnable[DELAY_COUNT];
  std::unique_ptr<cmnctl::numedit> m_apNumber[DELAY_COUNT];
  std::unique_ptr<cmnctl::dropradio> m_apUnit[DELAY_COUNT];
  uint8_t m_uNtpAnswered = 0;
  uint8_t m_uNtpSynchronised = 0;
  uint8_t m_uZoneSupport = 0;
  uint8_t m_uTimeSupport = 0;
  uint8_t m_uEditing = 0;
  time_t m_tShown = -1;  // the clock the edits show, -1 none
};
