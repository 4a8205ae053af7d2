// The number edit field: a decimal number (f32) within a range, shown with a
// fixed number of decimals and retyped on the numeric keypad.
//
// Keys build the text: digits (at most the integer digits before a point, a
// leading minus counting as one of them; any number after it), one point, a
// minus only as the first character. Enter, and the loss of the focus, read
// the typed text with wcstod, clamp it into the range and format the value
// again ("%.*f", or zero-padded with a sign for negatives in the signed
// format); Enter reports MSG_EDIT_DONE with b = 0 and keeps the focus.
// The program never changes the C locale, so "." is the separator both ways.
// Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/editbase.h"

namespace cmnctl {

class numedit : public editbase {
 public:
  // Range 0 to 9999, four integer digits, one decimal, value 0 (text 0.0).
  numedit(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~numedit() override;
  void DeleteThis() override { delete this; }

  // MSG_KEY and the focus messages (1); other codes 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) override;
  void FormatValue() override;
  // Only when typed: the text's value clamped into the range.
  void ParseText() override;
  void RequestKeypad() override;

  // Stores and formats.
  void SetValue(float value);
  // Reads pending typed text first.
  float GetValue();
  // Ignored unless minimum <= maximum. The integer digits follow the larger
  // magnitude (1 below 10). Formats.
  void SetRange(float minimum, float maximum);
  void SetPrecision(uint32_t decimals);
  void SetSignedFormat(uint8_t on);

  // The value as held, without reading pending typed text.
  float GetHeldValue() const { return m_fValue; }
  float GetMinimum() const { return m_fMin; }
  float GetMaximum() const { return m_fMax; }
  uint32_t GetIntegerDigits() const { return m_uDigits; }
  uint32_t GetPrecision() const { return m_uDecimals; }

 private:
  uint32_t Kind() const;

  float m_fValue;
  float m_fMin;
  float m_fMax;
  uint32_t m_uDigits;
  uint32_t m_uDecimals;
};

}  // namespace cmnctl
