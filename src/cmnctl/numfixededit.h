// The fixed-point number edit field: a signed 64-bit value carrying a number
// of decimals (its exponent) within a range.
//
// Keys only build the text (digits, one point, a minus as the first
// character); Enter and the loss of the focus read it back with
// price::ParseScaled, clamp it into the range and format it again with
// price::FormatScaled and the shown decimals. Enter reports MSG_EDIT_DONE with
// b = 0. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/editbase.h"

class numfixededit : public cmnctl::editbase {
 public:
  // Range 0 to 9999, exponent and shown decimals 0, value 0 (text 0).
  numfixededit(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~numfixededit() override;
  void DeleteThis() override { delete this; }

  // MSG_KEY (1, but not for one from the field itself); other messages as
  // the edit base.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) override;
  // Clamps (and keeps) the value, then the text.
  void FormatValue() override;
  // Only when typed: the text's value clamped into the range.
  void ParseText() override;
  void RequestKeypad() override;

  // Reads pending typed text first.
  int64_t GetValue();
  // Each stores and formats.
  void SetValue(int64_t value);
  void SetDecimals(uint32_t decimals);
  void SetExponent(int32_t exponent);
  // Ignored when the maximum is below the minimum; formats.
  void SetRange(int64_t minimum, int64_t maximum);
  // The value into the range; the text stays.
  void ClampValue();

  // The value as held, without reading pending typed text.
  int64_t GetHeldValue() const { return m_iValue; }

 private:
  uint32_t Kind() const;

  int64_t m_iValue;
  int64_t m_iMin;
  int64_t m_iMax;
  uint32_t m_uDecimals;
  int32_t m_iExponent;
};
