// The date edit field: year, month and day shown as YYYY-MM-DD and typed
// field by field from the left on the docked keypad (digits and minus).
//
// The separators appear by themselves; year, month and day follow every key
// and each is clamped to the calendar when it is completed (the leap rule of
// the Gregorian calendar; year 0 is a leap year). A full date takes no more
// digits until Clear or Backspace. Year and month typed after the day keep
// that day; the setters clamp it. Enter and the loss of the focus write the
// text again from the fields; Enter reports MSG_EDIT_DONE with b = 0.
// Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/editbase.h"

class dateedit : public cmnctl::editbase {
 public:
  // 0000-01-01, shown from the start; three field units along logical x.
  dateedit(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~dateedit() override;
  void DeleteThis() override { delete this; }

  // MSG_KEY (1, but not for one from the field itself); other messages as
  // the edit base.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) override;
  void FormatValue() override;
  // Nothing: the fields follow every key.
  void ParseText() override;
  void RequestKeypad() override;

  int32_t GetYear();
  int32_t GetMonth();
  int32_t GetDay();
  // Clamped to 0..9999 / 1..12 / the days of the month; the day is clamped
  // to the month; formats.
  void SetYear(int32_t year);
  void SetMonth(int32_t month);
  void SetDay(int32_t day);

  int32_t GetDaysInMonth() const { return m_iDays; }
  // Days of the month in that year (month 1..12).
  static int32_t DaysIn(int32_t year, int32_t month);

 private:
  void LookUpDays();
  void OnChar(uint32_t ch);
  void OnCommand(uint32_t command);

  int32_t m_iYear;
  int32_t m_iMonth;
  int32_t m_iDay;
  int32_t m_iDays;
};
