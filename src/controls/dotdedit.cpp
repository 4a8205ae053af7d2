/*
 * Edits a dotted IPv4 address, turning keys into text and text into a 32-bit number. OnChar builds
 * the text octet by octet and tracks its place in m_uOctet, m_uDigits and m_uOctetValue, while the
 * number itself changes only through ParseText or SetAddress. Those counters are separate from the
 * text, so formatting a new address does not move them.
 */
#include "controls/dotdedit.h"

#include <cstdio>

#include "cmnctl/screenman.h"
#include "msgcodes.h"

using cmnctl::screenman;

namespace {

constexpr uint32_t kKind = cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_DECIMAL;

}  // namespace

dotdedit::dotdedit(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editbase(sm, flags, parent, id), m_uAddress(0), m_uOctet(0), m_uDigits(0), m_uOctetValue(0) {
  SetLeftAlign(1);
  SetSizeInUnits(9, 2);
  FormatValue();
}

dotdedit::~dotdedit() = default;

uint32_t dotdedit::GetKeypadKind(uint32_t* kind, uint32_t* count) {
  *kind = kKind;
  *count = 0;
  return kKind;
}

void dotdedit::RequestKeypad() { m_pScreenman->SetKeypadRequest(kKind); }

void dotdedit::FormatValue() {
  char buf[16];
  snprintf(buf, sizeof buf, "%u.%u.%u.%u", m_uAddress & 0xFF, m_uAddress >> 8 & 0xFF, m_uAddress >> 16 & 0xFF,
           m_uAddress >> 24);
  m_vText = widestr(buf);
  Invalidate();
}

uint32_t dotdedit::Parse(const wchar_t* text) {
  uint32_t dots = 0;
  for (const wchar_t* p = text; *p; ++p) dots += *p == L'.';
  if (dots != 3) return 0;
  uint32_t address = 0;
  const wchar_t* p = text;
  for (uint32_t octet = 0; octet < 4; ++octet) {
    uint32_t value = 0, digits = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p, ++digits) {
      if (digits == 3) return 0;
      value = value * 10 + static_cast<uint32_t>(*p - L'0');
    }
    if (digits == 0) return 0;
    // The fourth octet must end the text, so trailing characters make the whole address 0.
    if (*p != (octet < 3 ? L'.' : L'\0')) return 0;
    if (octet < 3) ++p;
    address |= (value & 0xFF) << (8 * octet);
  }
  return address;
}

void dotdedit::ParseText() { m_uAddress = Parse(m_vText.GetText()); }

uint32_t dotdedit::GetAddress() {
  // An incomplete entry such as "192.168" therefore returns 0 and also replaces the held address
  // with 0.
  ParseText();
  return m_uAddress;
}

void dotdedit::SetAddress(uint32_t address) {
  m_uAddress = address;
  FormatValue();
}

// Callers must make sure that m_uOctet is at most 2, which keeps it within 0 to 3.
void dotdedit::CloseOctet() {
  m_uDigits = 0;
  m_uOctetValue = 0;
  ++m_uOctet;
  AppendChar(L'.');
}

void dotdedit::OnChar(uint32_t ch) {
  if (ch == '.') {
    if (m_uOctet > 2) return;
    if (m_uDigits == 0) AppendChar(L'0');
    CloseOctet();
    return;
  }
  if (ch < '0' || ch > '9' || m_uOctet > 3) return;
  if (m_uDigits < 3) {
    const uint32_t n = m_uOctetValue * 10 + (ch - '0');
    // A digit that would exceed 255 is dropped without being counted: after "25" a 6 is ignored,
    // but a 5 is still accepted.
    if (n > 255) return;
    m_uOctetValue = n;
    ++m_uDigits;
    AppendChar(static_cast<wchar_t>(ch));
  } else if (m_uOctet < 3) {
    // A fourth digit closes the octet and is itself dropped.
    CloseOctet();
  }
}

uint32_t dotdedit::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code != MSG_KEY) return editbase::OnMessage(source, code, a, b);
  if (source == this) return 0;
  if (a == KEY_CHAR) OnChar(static_cast<uint32_t>(b));
  if (a != KEY_COMMAND) return 1;
  if (b == static_cast<int32_t>(cmnctl::KEYCMD_CLEAR)) {
    // The counters must restart with the empty text, or the next digit would count towards the old
    // octet.
    m_uOctet = 0;
    m_uDigits = 0;
    m_uOctetValue = 0;
    ChangeText(widestr());
  } else if (b == static_cast<int32_t>(cmnctl::KEYCMD_ENTER)) {
    FinishEntry();
    m_pScreenman->ReleaseFocus(this);
  }
  return 1;
}
