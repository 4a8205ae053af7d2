/*
 * Text conversions work on digit strings and rescaling on integer powers of ten, so values stay
 * exact up to a rounding step. ParseScaled lays digits out in 19 fixed places and leaves the final
 * range check to strtoll; FormatScaled splits a zero-padded string at the decimal point, and both
 * round with CarryUp. DivideRounded, MultiplySaturated and MultipleOr keep rescaled counts inside
 * 64 bits. ParseScaled sets errno only on failure, so a caller must clear it first to recognise
 * success, as Parse does.
 */
#include "price.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include "linux/assertion.h"

namespace {

const int64_t POW10[19] = {1,
                           10,
                           100,
                           1000,
                           10000,
                           100000,
                           1000000,
                           10000000,
                           100000000,
                           1000000000,
                           10000000000,
                           100000000000,
                           1000000000000,
                           10000000000000,
                           100000000000000,
                           1000000000000000,
                           10000000000000000,
                           100000000000000000,
                           1000000000000000000};

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int64_t Limit(bool negative) { return negative ? INT64_MIN : INT64_MAX; }

// a * b, saturating at the limits of the product's sign.
int64_t MultiplySaturated(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return Limit((a < 0) != (b < 0));
  return r;
}

// q * f when it fits, else the multiple of f next to value toward zero.
int64_t MultipleOr(int64_t q, int64_t f, int64_t value) {
  int64_t r;
  // Rounding 9223372036854775807 up to the next ten does not fit, so value / 10 * 10 gives
  // 9223372036854775800.
  if (__builtin_mul_overflow(q, f, &r)) return value / f * f;
  return r;
}

// value / 10^exp rounded half away from zero (uExp checked against the table).
int64_t DivideRounded(int64_t value, int32_t exp) {
  uint32_t uExp = static_cast<uint32_t>(exp);
  UI_ASSERT(uExp<19, "price");
  int64_t f = POW10[uExp];
  int64_t q = value / f, r = value % f;
  // r >= f - r means 2r >= f. The next line mirrors it, since a remainder takes the sign of value:
  // -15 by 10 has q -1 and r -5, and 5 >= 5 makes it -2.
  if (r >= f - r) ++q;
  if (-r >= f + r) --q;
  return q;
}

// Adds one to the last of a run of decimal digits; false when it carries out.
bool CarryUp(std::string& digits) {
  // Trailing nines turn to zero on the way: 199 becomes 200, and 99 becomes 00 with false. An
  // empty run gives false too, which lets FormatScaled pass a carry straight on to the integer
  // part.
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return true;
    }
    digits[i] = '0';
  }
  return false;
}

}  // namespace

int64_t price::ParseScaled(const wchar_t* text, int32_t decimals) {
  const wchar_t* end;
  return ParseScaled(text, decimals, &end);
}

int64_t price::ParseScaled(const wchar_t* text, int32_t decimals, const wchar_t** end) {
  const wchar_t* p = text ? text : L"";
  *end = p;
  if (decimals > 19) {
    errno = EINVAL;
    return 0;
  }
  while (iswspace(static_cast<wint_t>(*p))) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  const wchar_t* intDigits = p;
  while (IsDigit(*p)) ++p;
  int64_t intCount = p - intDigits;
  if (intCount > 19 - static_cast<int64_t>(decimals)) {
    errno = ERANGE;
    return Limit(negative);
  }
  if (intCount == 0 && !(*p == L'.' && IsDigit(p[1]))) {
    errno = ERANGE;
    return 0;
  }
  const wchar_t* frac = p;
  int64_t fracCount = 0;
  if (*p == L'.') {
    frac = ++p;
    while (IsDigit(*p)) ++p;
    fracCount = p - frac;
  }
  *end = p;

  // 19 digit places; the value ends at the last one.
  std::string digits(19, '0');
  wchar_t first = L'0';  // the first dropped digit
  if (decimals >= 0) {
    // The integer part ends right before the fraction: 12.5 with 6 decimals puts 12 at places 11
    // and 12 and the 5 at 13. The zeros already there fill the rest, giving 12500000.
    size_t at = static_cast<size_t>(19 - decimals - intCount);
    for (int64_t i = 0; i < intCount; ++i) digits[at + static_cast<size_t>(i)] = static_cast<char>(intDigits[i]);
    for (int64_t i = 0; i < fracCount && i < decimals; ++i)
      digits[static_cast<size_t>(19 - decimals + i)] = static_cast<char>(frac[i]);
    if (fracCount > decimals) first = frac[decimals];
  } else {
    int64_t keep = intCount + decimals;
    if (keep < 0) return 0;
    for (int64_t i = 0; i < keep; ++i) digits[static_cast<size_t>(19 - keep + i)] = static_cast<char>(intDigits[i]);
    // With no digit left the first integer digit still decides: 500 in
    // thousands is 1.
    first = intDigits[keep];
  }
  if (first >= L'5' && !CarryUp(digits)) {
    errno = ERANGE;
    return Limit(negative);
  }
  std::string number = (negative ? "-" : "+") + digits;
  // 19 digits can still exceed the 64-bit range; strtoll then sets ERANGE and gives the limit of
  // the sign.
  return strtoll(number.c_str(), nullptr, 10);
}

bool price::Parse(price& out, const wchar_t* text) {
  errno = 0;
  const wchar_t* end;
  out.m_iValue = ParseScaled(text, 6, &end);
  if (errno != 0) return false;
  while (iswspace(static_cast<wint_t>(*end))) ++end;
  return *end == 0;
}

widestr price::FormatScaled(int64_t value, int32_t exponent, int32_t decimals) {
  if (exponent > 19 || exponent < -19) {
    errno = EINVAL;
    return widestr();
  }
  char buf[32];
  // A sign and 20 digits, so one integer digit is left even with exponent 19. The sign is skipped
  // below and put back from value at the end, which avoids negating INT64_MIN.
  snprintf(buf, sizeof buf, "%+021lld", static_cast<long long>(value));
  std::string ip(buf + 1), fp;
  if (exponent >= 1) {
    fp = ip.substr(ip.size() - static_cast<size_t>(exponent));
    ip.resize(ip.size() - static_cast<size_t>(exponent));
  } else {
    ip.append(static_cast<size_t>(-exponent), '0');
  }
  if (decimals >= 0) {
    size_t d = static_cast<size_t>(decimals);
    if (fp.size() > d) {
      bool up = fp[d] >= '5';
      fp.resize(d);
      // The carry runs from the kept decimals into the integer digits: 1999 with exponent 3 shown
      // with 2 decimals is cut to 99, which turns to 00 and lifts 1 to 2, giving 2.00.
      if (up && !CarryUp(fp) && !CarryUp(ip)) ip.insert(ip.begin(), '1');
    } else {
      fp.append(d - fp.size(), '0');
    }
  } else {
    size_t last = fp.find_last_not_of('0');
    fp.resize(last == std::string::npos ? 0 : last + 1);
  }
  size_t lead = ip.find_first_not_of('0');
  ip.erase(0, lead == std::string::npos ? ip.size() - 1 : lead);
  if (ip.empty()) ip = "0";
  std::string text = (value < 0 ? "-" : "") + ip + (fp.empty() ? "" : "." + fp);
  return widestr(text.c_str());
}

widestr price::Format(const price& p) { return FormatScaled(p.m_iValue, 6, -1); }

price price::FromScaled(int64_t value, int32_t exponent) {
  // 150 with 2 decimals has iOfs -4 and becomes 150 * 10^4 = 1500000; an exponent above 6 drops
  // places instead.
  int32_t iOfs = exponent - 6;
  UI_ASSERT(iOfs<19, "price");
  UI_ASSERT(-iOfs<19, "price");
  if (iOfs > 0) return price(DivideRounded(value, iOfs));
  return price(MultiplySaturated(value, POW10[-iOfs]));
}

void price::GetScaled(const price& p, int64_t* value, int32_t* exponent) {
  if (value) *value = p.m_iValue;
  if (exponent) *exponent = 6;
}

int64_t price::ToScaled(const price& p, int32_t decimals) {
  int32_t iOfs = decimals - 6;
  UI_ASSERT(iOfs<19, "price");
  UI_ASSERT(-iOfs<19, "price");
  if (iOfs < 0) return DivideRounded(p.m_iValue, -iOfs);
  return MultiplySaturated(p.m_iValue, POW10[iOfs]);
}

void price::MultiplyFloat(double factor) {
  double v = static_cast<double>(m_iValue) * factor;
  if (std::isnan(v)) return;
  // 3 * 0.5 is 1.5 and becomes 2, -3 * 0.5 becomes -2. Counts beyond 2^53 may already have lost
  // low digits in the conversion to double.
  v = v < 0 ? std::floor(v) : std::ceil(v);
  // 2^63 is the first double beyond the range.
  if (v >= 9223372036854775808.0)
    m_iValue = INT64_MAX;
  else if (v < -9223372036854775808.0)
    m_iValue = INT64_MIN;
  else
    m_iValue = static_cast<int64_t>(v);
}

double price::Ratio(const price& a, const price& b) {
  return static_cast<double>(a.m_iValue) / static_cast<double>(b.m_iValue);
}

void price::RoundTo(int32_t exponent) {
  // Places counted in millionths: exponent -2 gives 4, so 1234567 is rounded to a multiple of
  // 10^4, 1230000.
  int32_t uExp = exponent + 6;
  if (uExp < 1) return;
  m_iValue = MultipleOr(DivideRounded(m_iValue, uExp), POW10[uExp], m_iValue);
}

void price::RoundAway(int32_t exponent) {
  int32_t uExp = exponent + 6;
  if (uExp < 1) return;
  UI_ASSERT(uExp<19, "price");
  int64_t f = POW10[uExp];
  int64_t q = m_iValue / f, r = m_iValue % f;
  q += r > 0 ? 1 : r < 0 ? -1 : 0;
  m_iValue = MultipleOr(q, f, m_iValue);
}

void price::Multiply(int32_t factor) { m_iValue = MultiplySaturated(m_iValue, factor); }

bool price::Divide(int32_t divisor) {
  // INT64_MIN / -1 is one beyond INT64_MAX, an overflow that is undefined and can trap.
  if (divisor == 0 || (divisor == -1 && m_iValue == INT64_MIN)) return false;
  m_iValue /= divisor;
  return true;
}
