// Exact decimal prices: a signed 64-bit count of millionths (1.5 is 1500000),
// and the general conversion between text and a 64-bit integer carrying a
// given number of decimals (its exponent; a negative exponent means trailing
// zeros: 5 with exponent -2 is 500). No floating point except where a double
// is asked for.
//
// Errors are reported through errno: EINVAL for more than 19 decimals (or an
// exponent outside -19..19 when formatting), ERANGE for numbers that do not
// fit and texts without digits. A rescaling whose power of ten lies outside
// the table of 10^0..10^18 ends the process through the assertion report.
#pragma once

#include <cstdint>

#include "base/widestr.h"

class price {
 public:
  price() : m_iValue(0) {}
  explicit price(int64_t millionths) : m_iValue(millionths) {}

  int64_t GetValue() const { return m_iValue; }

  // Reads the text with 6 decimals (ParseScaled). out always gets the value
  // read; true when it fits and nothing but white space follows the number.
  static bool Parse(price& out, const wchar_t* text);
  // Decimal text without trailing zeros: 1500000 gives 1.5, 0 gives 0,
  // -250000 gives -0.25.
  static widestr Format(const price& p);
  static bool IsEqual(const price& a, const price& b) { return a.m_iValue == b.m_iValue; }
  static bool IsLess(const price& a, const price& b) { return a.m_iValue < b.m_iValue; }

  // The text as a number with that many decimals, rounded half away from zero
  // at the first dropped digit. Leading white space and a sign are accepted;
  // whatever follows the number is ignored. More integer digits than
  // 19 - decimals, or a value beyond the 64-bit range: ERANGE and the limit
  // of the sign. No digits: ERANGE and 0.
  static int64_t ParseScaled(const wchar_t* text, int32_t decimals);
  // The same, also giving where the number ends.
  static int64_t ParseScaled(const wchar_t* text, int32_t decimals, const wchar_t** end);
  // The text of value carrying exponent decimals, shown with that many places
  // (rounded half away from zero; a negative count shows as many as needed).
  static widestr FormatScaled(int64_t value, int32_t exponent, int32_t decimals);

  // Rescales to 6 decimals, rounding half away from zero when decimals drop.
  // Results beyond the 64-bit range saturate.
  static price FromScaled(int64_t value, int32_t exponent);
  static void GetScaled(const price& p, int64_t* value, int32_t* exponent);
  // The value with that many decimals, rounding half away from zero.
  static int64_t ToScaled(const price& p, int32_t decimals);
  // value * factor in double, moved away from zero to the next whole
  // millionth; saturates beyond the 64-bit range; a NaN product changes nothing.
  void MultiplyFloat(double factor);
  static double Ratio(const price& a, const price& b);
  // Rounds to a multiple of 10^exponent units, half away from zero / away
  // from zero; nothing when exponent + 6 < 1. A multiple beyond the 64-bit
  // range becomes the nearest one toward zero.
  void RoundTo(int32_t exponent);
  void RoundAway(int32_t exponent);
  // Multiplies the count (saturating) or divides it, truncating; dividing by
  // 0, or the most negative count by -1, changes nothing and gives false.
  void Multiply(int32_t factor);
  bool Divide(int32_t divisor);

 private:
  int64_t m_iValue;
};
