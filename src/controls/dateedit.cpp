/*
 * Edits a calendar date as text of the form YYYY-MM-DD. A key message passes through OnMessage to
 * OnChar or OnCommand, which pick their action from the key and the current text length and update
 * text and number fields together. The setters work the other way: they clamp the numbers and
 * rebuild the text through FormatValue. The day limit m_iDays follows from year and month, so it
 * has to be refreshed before a day is clamped against it.
 */
#include "controls/dateedit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cmnctl/screenman.h"
#include "msgcodes.h"

using cmnctl::screenman;

namespace {

constexpr uint32_t kKind = cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_MINUS;

constexpr int32_t kDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// A century year is leap only when its century number divides by 4: 1900 gives 19 and is not, 2000
// gives 20 and is.
bool IsLeap(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || (year / 100) % 4 == 0); }

// The decimal value of the digits text[from, from + count); anything but a
// digit counts as 0.
int32_t Number(const std::wstring& text, size_t from, size_t count) {
  int32_t v = 0;
  for (size_t i = from; i < from + count && i < text.size(); ++i)
    v = v * 10 + (text[i] >= L'0' && text[i] <= L'9' ? text[i] - L'0' : 0);
  return v;
}

// value in at least `digits` digits with leading zeros.
std::wstring Digits(int32_t value, int digits) {
  wchar_t buf[16];
  // The size passed counts wide characters, not bytes.
  swprintf(buf, sizeof buf / sizeof buf[0], L"%0*d", digits, static_cast<int>(value));
  return buf;
}

}  // namespace

dateedit::dateedit(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editbase(sm, flags, parent, id), m_iYear(0), m_iMonth(1), m_iDay(1), m_iDays(31) {
  SetLeftAlign(1);
  SetSizeInUnits(3, 1);
  FormatValue();
}

dateedit::~dateedit() = default;

// The index month - 1 needs a month of 1 to 12; DaysIn(2024, 2) reads the leap row and gives 29.
int32_t dateedit::DaysIn(int32_t year, int32_t month) { return kDays[IsLeap(year) ? 1 : 0][month - 1]; }

void dateedit::LookUpDays() { m_iDays = DaysIn(m_iYear, m_iMonth); }

uint32_t dateedit::GetKeypadKind(uint32_t* kind, uint32_t* count) {
  *kind = kKind;
  *count = 0;
  return kKind;
}

void dateedit::RequestKeypad() { m_pScreenman->SetKeypadRequest(kKind); }

void dateedit::FormatValue() {
  m_vText = widestr((Digits(m_iYear, 4) + L"-" + Digits(m_iMonth, 2) + L"-" + Digits(m_iDay, 2)).c_str());
  Invalidate();
}

void dateedit::ParseText() {}

int32_t dateedit::GetYear() {
  ParseText();
  return m_iYear;
}

int32_t dateedit::GetMonth() {
  ParseText();
  return m_iMonth;
}

int32_t dateedit::GetDay() {
  ParseText();
  return m_iDay;
}

void dateedit::SetYear(int32_t year) {
  m_iYear = std::min(std::max(year, 0), 9999);
  // The limit must be renewed before the day is clamped: 2024-02-29 set to year 2023 gets a limit
  // of 28 and becomes 2023-02-28.
  LookUpDays();
  m_iDay = std::min(std::max(m_iDay, 1), m_iDays);
  FormatValue();
}

void dateedit::SetMonth(int32_t month) {
  m_iMonth = std::min(std::max(month, 1), 12);
  LookUpDays();
  m_iDay = std::min(std::max(m_iDay, 1), m_iDays);
  FormatValue();
}

void dateedit::SetDay(int32_t day) {
  m_iDay = std::min(std::max(day, 1), m_iDays);
  FormatValue();
}

// The text length tells which digit comes next. Typing skips lengths 4 and 7, because the
// separator is added together with the digit before it; at those lengths and at 10 a digit is
// ignored.
void dateedit::OnChar(uint32_t ch) {
  const std::wstring t(m_vText.GetText());
  const size_t L = t.size();
  if (ch >= '0' && ch <= '9') {
    const wchar_t c = static_cast<wchar_t>(ch);
    const int32_t d = static_cast<int32_t>(ch - '0');
    std::wstring n;
    switch (L) {
      case 0:
      case 1:
      case 2:
        n = t + c;
        m_iYear = Number(n, 0, n.size());
        break;
      case 3:
        n = t + c + L"-";
        m_iYear = Number(n, 0, 4);
        break;
      case 5:
        n = t + c;
        m_iMonth = std::max(d, 1);
        break;
      // The second month digit is joined to the first and clamped, and the text is rebuilt from
      // the result: 1 then 9 gives 19, so "12-" is written.
      case 6:
        m_iMonth = std::min(std::max(Number(t, 5, 1) * 10 + d, 1), 12);
        n = t.substr(0, 5) + Digits(m_iMonth, 2) + L"-";
        break;
      case 8:
        n = t + c;
        m_iDay = std::min(std::max(d, 1), m_iDays);
        break;
      // The second day digit works the same way against m_iDays: in February 2023, 3 then 1 gives
      // 31 and becomes 28.
      case 9:
        m_iDay = std::min(std::max(Number(t, 8, 1) * 10 + d, 1), m_iDays);
        n = t.substr(0, 8) + Digits(m_iDay, 2);
        break;
      default: return;
    }
    // At lengths 8 and 9 only the day changes, so the limit stays valid.
    if (L < 8) LookUpDays();
    ChangeText(widestr(n.c_str()));
    return;
  }
  // Minus completes a short year or a one-digit month with leading zeros: "24" becomes "0024-" and
  // "2024-3" becomes "2024-03-". Elsewhere it does nothing.
  if (ch == '-') {
    if (L <= 3)
      ChangeText(widestr((Digits(m_iYear, 4) + L"-").c_str()));
    else if (L == 6)
      ChangeText(widestr((t.substr(0, 5) + Digits(m_iMonth, 2) + L"-").c_str()));
  }
}

void dateedit::OnCommand(uint32_t command) {
  const size_t L = m_vText.GetLength();
  switch (command) {
    case cmnctl::KEYCMD_CLEAR:
      m_iYear = 0;
      m_iMonth = 1;
      m_iDay = 1;
      // Matches January, so no lookup is needed.
      m_iDays = 31;
      ChangeText(widestr());
      return;
    case cmnctl::KEYCMD_ENTER: FinishEntry(); return;
    case cmnctl::KEYCMD_BACKSPACE: break;
    default: return;
  }
  // A copy of the text before the cut; the numbers below are read from it.
  const std::wstring t(m_vText.GetText());
  switch (L) {
    case 1:
    case 2:
    case 3:
      CutText(static_cast<uint32_t>(L - 1));
      m_iYear = Number(t, 0, L - 1);
      LookUpDays();
      break;
    // Removes the separator and the digit before it in one step: "2024-" becomes "202" and the
    // year 202.
    case 5:
      CutText(3);
      m_iYear = Number(t, 0, 3);
      LookUpDays();
      break;
    case 6:
      CutText(5);
      m_iMonth = 1;
      LookUpDays();
      break;
    case 8:
      CutText(6);
      m_iMonth = std::min(std::max(Number(t, 5, 1), 1), 12);
      LookUpDays();
      break;
    case 9:
    // At length 10 the first day digit remains and is read again; at length 9 the count is 0, so
    // Number gives 0 and the day becomes 1.
    case 10:
      CutText(static_cast<uint32_t>(L - 1));
      m_iDay = std::min(std::max(Number(t, 8, L - 9), 1), m_iDays);
      break;
    default: break;
  }
}

uint32_t dateedit::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code != MSG_KEY) return editbase::OnMessage(source, code, a, b);
  if (source == this) return 0;
  if (a == KEY_CHAR) OnChar(static_cast<uint32_t>(b));
  if (a == KEY_COMMAND) OnCommand(static_cast<uint32_t>(b));
  return 1;
}
