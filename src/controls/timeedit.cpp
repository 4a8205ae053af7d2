/*
 * Converts between seconds and editable text. FormatValue writes the text from m_uValue, OnChar
 * and OnCommand change it key by key, and ParseText reads it back. m_uEdited links the two
 * directions: typing sets it, and parsing or formatting clears it, so text that was merely
 * formatted is not read back over the value. The parser relies on fixed places, with colons at 2
 * and 5, which the typing code maintains.
 */
#include "controls/timeedit.h"

#include <cwchar>
#include <string>

#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "texttable.h"

using cmnctl::screenman;

namespace {

constexpr uint32_t kKind = cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_COLON;
constexpr uint32_t kDay = 86400;
constexpr uint32_t kHalfDay = 43200;

// The digit at place i; anything else counts as 0.
uint32_t DigitAt(const std::wstring& t, size_t i) {
  // A place past the end also gives 0, so half-typed text can be read without length checks at the
  // call.
  return i < t.size() && t[i] >= L'0' && t[i] <= L'9' ? static_cast<uint32_t>(t[i] - L'0') : 0;
}

std::wstring TwoDigits(uint32_t v) {
  const wchar_t s[3] = {static_cast<wchar_t>(L'0' + v / 10 % 10), static_cast<wchar_t>(L'0' + v % 10), 0};
  return s;
}

}  // namespace

timeedit::timeedit(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editbase(sm, flags, parent, id), m_u12Hour(0), m_uShowSeconds(0), m_uPm(0), m_uValue(0) {
  SetLeftAlign(1);
  SetSizeInUnits(5, 2);
  FormatValue();
}

timeedit::~timeedit() = default;

uint32_t timeedit::GetKeypadKind(uint32_t* kind, uint32_t* count) {
  *kind = kKind;
  *count = m_u12Hour ? 2 : 0;
  return kKind;
}

void timeedit::RequestKeypad() {
  m_pScreenman->SetKeypadRequest(kKind);
  if (!m_u12Hour) return;
  m_pScreenman->AddKey(nullptr, KEY_AM, TEXT_AM, 1);
  m_pScreenman->AddKey(nullptr, KEY_PM, TEXT_PM, 1);
}

void timeedit::FormatValue() {
  // Works on a copy, so m_uValue keeps any whole days. On the 12-hour clock 45000 becomes 1800
  // after noon is taken off, hour 0 is written as 12, and the text is 12:30 with the PM phrase.
  uint32_t t = m_uValue % kDay;
  m_uPm = m_u12Hour && t >= kHalfDay;
  if (m_uPm) t -= kHalfDay;
  uint32_t h = t / 3600;
  if (m_u12Hour && h == 0) h = 12;
  std::wstring text = TwoDigits(h) + L":" + TwoDigits(t / 60 % 60);
  if (m_uShowSeconds) text += L":" + TwoDigits(t % 60);
  if (m_u12Hour) text += vTextTable.GetText(m_uPm ? TEXT_PM : TEXT_AM);
  m_vText = widestr(text.c_str());
  // Without this a later ParseText would read the shown text and lose what it leaves out: 3661
  // shown as 01:01 would come back as 3660.
  m_uEdited = 0;
  Invalidate();
}

void timeedit::ParseText() {
  if (!m_uEdited) return;
  const std::wstring t(m_vText.GetText());
  const size_t L = t.size();
  const uint32_t hours = L == 0 ? 0 : L == 1 ? DigitAt(t, 0) : DigitAt(t, 0) * 10 + DigitAt(t, 1);
  // A lone digit counts as units: "12:3" is read as 12:03.
  const uint32_t minutes = L == 4 ? DigitAt(t, 3) : L >= 5 ? DigitAt(t, 3) * 10 + DigitAt(t, 4) : 0;
  uint32_t seconds = 0;
  if (m_uShowSeconds) seconds = L == 7 ? DigitAt(t, 6) : L >= 8 ? DigitAt(t, 6) * 10 + DigitAt(t, 7) : 0;
  uint32_t v = 3600 * hours + 60 * minutes + seconds;
  if (m_u12Hour) {
    // Makes hour 12 the start of the half day: 12:30 is 45000, which leaves 1800.
    v %= kHalfDay;
    // Only a text that still carries the phrase keeps the afternoon.
    if (m_uPm && L > FullLength()) v += kHalfDay;
  }
  m_uValue = v;
  m_uEdited = 0;
}

uint32_t timeedit::GetTime() {
  ParseText();
  return m_uValue;
}

void timeedit::SetTime(uint32_t seconds) {
  m_uValue = seconds;
  FormatValue();
}

// The text is rewritten from m_uValue, not from pending typing; a caller that wants to keep the
// typing calls GetTime first.
void timeedit::SetShowSeconds(uint8_t on) {
  if (on == m_uShowSeconds) return;
  m_uShowSeconds = on;
  FormatValue();
}

void timeedit::Set12Hour(uint8_t on) {
  if (on == m_u12Hour) return;
  m_u12Hour = on;
  FormatValue();
}

void timeedit::OnChar(uint32_t ch) {
  const std::wstring t(m_vText.GetText());
  const size_t L = t.size();
  if (ch >= '0' && ch <= '9') {
    const uint32_t d = ch - '0';
    std::wstring n;
    if (L == 0 || L == 3 || (L == 6 && m_uShowSeconds)) {
      n = t + static_cast<wchar_t>(ch);
    } else if (L == 1) {
      const uint32_t v = DigitAt(t, 0) * 10 + d;
      // Wraps a finished hour: "2" then "7" is 27, which gives 03 on either clock.
      uint32_t h = m_u12Hour ? v % 12 : v % 24;
      if (m_u12Hour && h == 0) h = 12;
      n = TwoDigits(h) + L":";
    } else if (L == 4 || (L == 7 && m_uShowSeconds)) {
      // The tens digit is replaced too, since wrapping can change it: "7" then "5" is 75, which
      // becomes 15.
      n = t.substr(0, L - 1) + TwoDigits((DigitAt(t, L - 1) * 10 + d) % 60);
      if (L == 4 && m_uShowSeconds) n += L":";
    } else {
      return;
    }
    m_uEdited = 1;
    ChangeText(widestr(n.c_str()));
    return;
  }
  if (ch != ':') return;
  // The colon key completes a one-digit field: "7" becomes "07:". The text reads as the same time
  // before and after, so m_uEdited needs no change.
  if (L == 1) {
    const bool twelve = m_u12Hour && DigitAt(t, 0) == 0;
    ChangeText(widestr(twelve ? L"12:" : (L"0" + t + L":").c_str()));
  } else if (L == 4 && m_uShowSeconds) {
    ChangeText(widestr((t.substr(0, 3) + L"0" + t.substr(3, 1) + L":").c_str()));
  }
}

void timeedit::OnCommand(uint32_t command) {
  const uint32_t L = m_vText.GetLength();
  switch (command) {
    case cmnctl::KEYCMD_CLEAR:
      // Marks the empty text as typed, so that it is parsed as 0 instead of leaving the old value.
      m_uEdited = 1;
      ChangeText(widestr());
      return;
    case cmnctl::KEYCMD_ENTER: FinishEntry(); return;
    case cmnctl::KEYCMD_BACKSPACE:
      if (L == 0) return;
      m_uEdited = 1;
      // The phrase goes at once, and so does a colon with the digit before it.
      if (L > FullLength())
        CutText(FullLength());
      else if (L == 3)
        CutText(1);
      else if (L == 6 && m_uShowSeconds)
        CutText(4);
      else
        CutText(L - 1);
      return;
    default: return;
  }
}

void timeedit::OnHalfDay(uint32_t key) {
  // While the phrase is still shown the key does nothing; it must be removed before the other half
  // can be chosen.
  if (!m_u12Hour || m_vText.GetLength() > FullLength()) return;
  ParseText();
  // Typed 03:20 is 12000; PM makes it 55200, AM leaves 12000. Whole days are dropped.
  m_uValue = m_uValue % kHalfDay + (key == KEY_PM ? kHalfDay : 0);
  FormatValue();
  RestartBlink();
}

uint32_t timeedit::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code == MSG_KEY && source != this) {
    if (a == KEY_CHAR) OnChar(static_cast<uint32_t>(b));
    if (a == KEY_COMMAND) OnCommand(static_cast<uint32_t>(b));
    return 1;
  }
  if (code == MSG_CLICK && source != this) {
    if (a == KEY_AM || a == KEY_PM) OnHalfDay(a);
    return 1;
  }
  if (code == MSG_KEY) return 0;
  return editbase::OnMessage(source, code, a, b);
}
