/*
 * Keeps a 64-bit integer and its text in step, with the price functions converting both ways.
 * m_iExponent takes part in both directions, while m_uDecimals only affects the text shown. The
 * setters format at once, which clamps the value and drops typed text not yet read.
 */
#include "cmnctl/numfixededit.h"

#include <climits>

#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "price.h"

using cmnctl::screenman;

numfixededit::numfixededit(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editbase(sm, flags, parent, id), m_iValue(0), m_iMin(0), m_iMax(9999), m_uDecimals(0), m_iExponent(0) {
  FormatValue();
}

numfixededit::~numfixededit() = default;

uint32_t numfixededit::Kind() const {
  return m_iMin < 0 ? cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_DECIMAL | cmnctl::KEYPAD_MINUS
                    : cmnctl::KEYPAD_DIGITS | cmnctl::KEYPAD_DECIMAL;
}

uint32_t numfixededit::GetKeypadKind(uint32_t* kind, uint32_t* count) {
  *kind = Kind();
  *count = 0;
  return *kind;
}

void numfixededit::RequestKeypad() { m_pScreenman->SetKeypadRequest(Kind()); }

// The two tests cannot conflict, because SetRange refuses a maximum below the minimum.
void numfixededit::ClampValue() {
  if (m_iValue < m_iMin) m_iValue = m_iMin;
  if (m_iValue > m_iMax) m_iValue = m_iMax;
}

void numfixededit::FormatValue() {
  ClampValue();
  // Text with fewer decimals than the value holds must not be parsed back, or the hidden digits
  // would be lost.
  m_uEdited = 0;
  // Capped first, because a larger count would turn negative in the signed parameter.
  const int32_t shown = m_uDecimals > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m_uDecimals);
  m_vText = price::FormatScaled(m_iValue, m_iExponent, shown);
  Invalidate();
}

void numfixededit::ParseText() {
  if (!m_uEdited) return;
  m_iValue = price::ParseScaled(m_vText.GetText(), m_iExponent);
  ClampValue();
  m_uEdited = 0;
}

int64_t numfixededit::GetValue() {
  ParseText();
  return m_iValue;
}

void numfixededit::SetValue(int64_t value) {
  m_iValue = value;
  FormatValue();
}

void numfixededit::SetDecimals(uint32_t decimals) {
  m_uDecimals = decimals;
  FormatValue();
}

void numfixededit::SetExponent(int32_t exponent) {
  // The stored integer is not rescaled, so the same integer stands for a different number
  // afterwards.
  m_iExponent = exponent;
  FormatValue();
}

void numfixededit::SetRange(int64_t minimum, int64_t maximum) {
  if (maximum < minimum) return;
  m_iMin = minimum;
  m_iMax = maximum;
  FormatValue();
}

uint32_t numfixededit::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code != MSG_KEY) return editbase::OnMessage(source, code, a, b);
  // A key message sent by the field itself is left unhandled.
  if (source == this) return 0;
  // UINT32_MAX sets no practical limit on integer digits; the range takes effect only when the
  // text is parsed.
  NumberKey(a, static_cast<uint32_t>(b), UINT32_MAX, m_iMax < 0);
  return 1;
}
