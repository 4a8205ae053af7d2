/*
 * Keeps a float and its text in step. FormatValue writes the text from the value, and ParseText
 * reads the value back only while m_uEdited marks the text as typed. The setters end in
 * FormatValue, so a new limit or format applies at once and typed text not yet read is dropped;
 * call GetValue first to keep it.
 */
#include "cmnctl/numedit.h"

#include <syslog.h>

#include <cmath>
#include <cwchar>

#include "base/strutil.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

// Clamped in double, so a typed number beyond the float range never reaches
// the narrowing.
float Clamp(double v, float minimum, float maximum) {
  if (v < minimum) return minimum;
  if (v > maximum) return maximum;
  return static_cast<float>(v);
}

}  // namespace

numedit::numedit(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : editbase(sm, flags, parent, id), m_fValue(0.0f), m_fMin(0.0f), m_fMax(9999.0f), m_uDigits(4), m_uDecimals(1) {
  FormatValue();
}

numedit::~numedit() = default;

// The minus key is requested only when the range reaches below zero.
uint32_t numedit::Kind() const { return m_fMin < 0 ? KEYPAD_DIGITS | KEYPAD_DECIMAL | KEYPAD_MINUS : KEYPAD_DIGITS | KEYPAD_DECIMAL; }

uint32_t numedit::GetKeypadKind(uint32_t* kind, uint32_t* count) {
  *kind = Kind();
  *count = 0;
  return *kind;
}

void numedit::RequestKeypad() { m_pScreenman->SetKeypadRequest(Kind()); }

void numedit::FormatValue() {
  m_fValue = Clamp(m_fValue, m_fMin, m_fMax);
  // The text now comes from the value and must not be parsed back: 1.26 shown with one decimal is
  // 1.3, and reading that would change the value.
  m_uEdited = 0;
  // The text takes the room it needs: a negative value rounding up to one
  // more digit ("-100.0" with two integer digits) is shown whole.
  widestr text;
  if (m_uSignedFormat) {
    // Room for the digits, the decimals, a point and a sign: 4 digits and 1 decimal give 7, as in
    // +0012.5. Without decimals the point falls away. The 64-bit sum cannot wrap before it is
    // capped.
    const uint64_t width = m_uDecimals > 0 ? uint64_t{m_uDigits} + m_uDecimals + 2 : uint64_t{m_uDigits} + 1;
    text = strutil::FormatFloatSigned(width > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(width), m_uDecimals,
                                      m_fValue);
    if (text.GetText()[0] == L'+') text = widestr(text.GetText() + 1);
  } else {
    text = strutil::FormatFloat(m_uDecimals, m_fValue);
  }
  if (text.IsEmpty()) {
    // An empty result counts as a failed format; the previous text then stays on show.
    syslog(LOG_ERR, "E: number field %u: value not formatted with %u decimals\n", m_uId, m_uDecimals);
  } else {
    m_vText = text;
  }
  Invalidate();
}

void numedit::ParseText() {
  if (!m_uEdited) return;
  // wcstod gives 0 for text without a number, such as a lone minus, and the clamp then applies: in
  // a range of 5 to 10 it reads as 5.
  m_fValue = Clamp(wcstod(m_vText.GetText(), nullptr), m_fMin, m_fMax);
  m_uEdited = 0;
}

void numedit::SetValue(float value) {
  m_fValue = value;
  FormatValue();
}

float numedit::GetValue() {
  ParseText();
  return m_fValue;
}

void numedit::SetRange(float minimum, float maximum) {
  // Written as a negation so that a NaN bound, which fails every comparison, is rejected too.
  if (!(minimum <= maximum)) return;
  m_fMin = minimum;
  m_fMax = maximum;
  // The larger magnitude decides, so -500 to 20 gives three digits.
  const double m = std::fmax(std::fabs(double{minimum}), std::fabs(double{maximum}));
  // Zero is kept away from log10, which would return minus infinity. For 9999 the logarithm is
  // just under 4, cut to 3, plus 1 makes 4 digits; 10 gives 2.
  const double l = m > 0 ? std::log10(m) : 0;
  // Finite floats stay below 10^39; an infinite bound gets as many digits.
  m_uDigits = l >= 1 ? static_cast<uint32_t>(std::fmin(l, 38.0)) + 1 : 1;
  FormatValue();
}

void numedit::SetPrecision(uint32_t decimals) {
  m_uDecimals = decimals;
  FormatValue();
}

void numedit::SetSignedFormat(uint8_t on) {
  m_uSignedFormat = on;
  FormatValue();
}

uint32_t numedit::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code == MSG_KEY) {
    // The last argument is true when the whole range lies below zero.
    NumberKey(a, static_cast<uint32_t>(b), m_uDigits, m_fMax < 0);
    return 1;
  }
  return editbase::OnMessage(source, code, a, b);
}

}  // namespace cmnctl
