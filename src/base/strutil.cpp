/*
 * Turns numbers, times and prices into text, cuts strings and file extensions, and parses numbers
 * back. The number formatters build ASCII text in a std::string and convert it last, while the
 * cutting is done once in templates that serve both string classes. The parsers treat null as
 * empty text. Clock texts depend on the format object set through SetClockFormat, the one
 * changeable setting kept here.
 */
#include "base/strutil.h"

#include <cerrno>
#include <cstdarg>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "price.h"

namespace strutil {

namespace {

class defaultclock : public clockformat {
 public:
  bool Use12HourClock() const override { return false; }
  widestr GetAmText() const override { return widestr(L"AM"); }
  widestr GetPmText() const override { return widestr(L"PM"); }
};

const defaultclock vDefaultClock;
// Not owned, so the object given to SetClockFormat must live as long as it is in use; null selects
// vDefaultClock.
const clockformat* vpClockFormat = nullptr;

// A count as a printf field width or precision.
int ToInt(uint32_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// The ASCII texts of the formatters widen byte by byte.
widestr Wide(const std::string& s) { return widestr(s.c_str()); }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf reports the full length even when the text was cut, so up to 63 characters come from
// the stack buffer and longer text is formatted again at its exact size.
std::string Printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char small[64];
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(ap, format);
  vsnprintf(&big[0], big.size(), format, ap);
  va_end(ap);
  big.resize(static_cast<size_t>(n));
  return big;
}

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : L""; }

bool OnlySpace(const wchar_t* p) {
  while (iswspace(static_cast<wint_t>(*p))) ++p;
  return *p == 0;
}

// After READ_NONE and READ_NEGATIVE the value is 0 and end is the start of the text; after
// READ_RANGE the value is UINT32_MAX and end lies behind the digits.
enum readresult { READ_OK, READ_NONE, READ_RANGE, READ_NEGATIVE };

// An unsigned 32-bit decimal after optional white space and "+", read the same
// way on every target (wcstoul's range follows the width of long).
readresult ReadU32(const wchar_t* text, const wchar_t** end, uint32_t* value) {
  *end = text;
  *value = 0;
  const wchar_t* p = text;
  while (iswspace(static_cast<wint_t>(*p))) ++p;
  // wcstoull accepts a minus sign and wraps the negated value, so the sign must be refused before
  // the call.
  if (*p == L'-') return READ_NEGATIVE;
  wchar_t* e;
  // wcstoull leaves errno alone on success, so an old ERANGE would look like an overflow.
  errno = 0;
  unsigned long long v = wcstoull(p, &e, 10);
  if (e == p) return READ_NONE;
  *end = e;
  if (errno == ERANGE || v > UINT32_MAX) {
    *value = UINT32_MAX;
    return READ_RANGE;
  }
  *value = static_cast<uint32_t>(v);
  return READ_OK;
}

template <typename S> S LeftOf(const S& text, uint32_t n) {
  uint32_t len = text.GetLength();
  return n >= len ? text : S(text.GetText(), n);
}

template <typename S> S RightOf(const S& text, uint32_t n) {
  uint32_t len = text.GetLength();
  return n >= len ? text : S(text.GetText() + (len - n));
}

template <typename S> S MidOf(const S& text, uint32_t i, uint32_t n) {
  uint32_t len = text.GetLength();
  if (i >= len) return S();
  // Cutting at i first avoids adding i and n, so a huge n simply yields the rest; "abcdef" with 2
  // and 3 becomes "cdef", then "cde".
  return LeftOf(S(text.GetText() + i), n);
}

// Steps through the text rather than jumping, so a start past the terminator gives the empty text.
// Otherwise the result points into text and is valid only as long as that is.
template <typename Ch> const Ch* Tail(const Ch* text, uint32_t i) {
  static const Ch empty[1] = {0};
  if (!text) return empty;
  for (uint32_t k = 0; k < i; ++k) {
    if (!text[k]) return empty;
  }
  return text + i;
}

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

void SetClockFormat(const clockformat* format) { vpClockFormat = format; }

const clockformat& GetClockFormat() { return vpClockFormat ? *vpClockFormat : vDefaultClock; }

widestr FormatLong(int32_t value) { return Wide(Printf("%ld", static_cast<long>(value))); }
widestr FormatULong(uint32_t value) { return Wide(Printf("%lu", static_cast<unsigned long>(value))); }
latinstr FormatLongLatin(int32_t value) { return latinstr(Printf("%ld", static_cast<long>(value)).c_str()); }
latinstr FormatULongLatin(uint32_t value) {
  return latinstr(Printf("%lu", static_cast<unsigned long>(value)).c_str());
}
widestr FormatHex(uint32_t value) { return Wide(Printf("%08X", static_cast<unsigned>(value))); }
latinstr FormatHexLatin(uint32_t value) { return latinstr(Printf("%08X", static_cast<unsigned>(value)).c_str()); }
widestr FormatHexTrim(uint32_t value) { return Wide(Printf("%X", static_cast<unsigned>(value))); }
latinstr FormatHexTrimLatin(uint32_t value) { return latinstr(Printf("%X", static_cast<unsigned>(value)).c_str()); }

widestr FormatRatio(float value) {
  // Also a NaN gives the lowest ratio.
  if (!(value >= 1.0f)) return widestr(L"1.00:1");
  // This cap keeps n at 9999 or less, so n / 1000 below is a single digit.
  if (value > 99.99f) return widestr(L"99.99:1");
  // Rounds to hundredths: 4.567 makes n 457 and the text "4.57:1".
  float scaled = value * 100.0f + 0.5f;
  unsigned n = static_cast<unsigned>(scaled);
  std::string s;
  if (n / 1000) s.push_back(static_cast<char>('0' + n / 1000));
  s.push_back(static_cast<char>('0' + n / 100 % 10));
  s.push_back('.');
  s.push_back(static_cast<char>('0' + n / 10 % 10));
  s.push_back(static_cast<char>('0' + n % 10));
  return Wide(s + ":1");
}

widestr FormatFloat(uint32_t decimals, float value) {
  return Wide(Printf("%.*f", ToInt(decimals), static_cast<double>(value)));
}

widestr FormatFloatSigned(uint32_t width, uint32_t decimals, float value) {
  // The width counts the sign and the point: 1.5 with width 6 and 2 decimals gives "+01.50".
  return Wide(Printf("%+0*.*f", ToInt(width), ToInt(decimals), static_cast<double>(value)));
}

// Groups are split off from the right and the leading one is not reduced, so 3725 seconds give
// "3725" for groups 0, "62:05" for 1 and "1:02:05" for any other value.
widestr FormatDuration(uint32_t seconds, int32_t groups) {
  int count = groups == 0 ? 1 : groups == 1 ? 2 : 3;
  std::string right;
  for (int g = 1; g < count; ++g) {
    right = Printf(":%02u", seconds % 60) + right;
    seconds /= 60;
  }
  return Wide(Printf("%u", seconds) + right);
}

widestr FormatVersion(uint32_t major, uint32_t minor, uint32_t build, uint8_t withV) {
  return Wide(Printf(withV ? "v%u.%02u.%03u" : "%u.%02u.%03u", major, minor, build));
}

widestr FormatTimeOfDay(uint32_t seconds, uint8_t withSeconds) {
  uint32_t h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
  return Wide(withSeconds ? Printf("%02u:%02u:%02u", h, m, s) : Printf("%02u:%02u", h, m));
}

widestr FormatClock(uint32_t seconds, uint8_t withSeconds) {
  const clockformat& format = GetClockFormat();
  bool twelve = format.Use12HourClock();
  uint32_t t = seconds % 86400;
  bool afternoon = twelve && t >= 43200;
  // Noon becomes 0 here and prints as hour 12: 43200 gives "12:00" and 47100 gives "1:05", each
  // followed by the PM text.
  if (afternoon) t -= 43200;
  uint32_t h = t / 3600, m = t / 60 % 60, s = t % 60;
  std::string text;
  if (!twelve) {
    text = Printf("%02u:%02u", h, m);
  } else {
    text = Printf("%u:%02u", h == 0 ? 12 : h, m);
  }
  if (withSeconds) text += Printf(":%02u", s);
  widestr out = Wide(text);
  if (twelve) out.Append((afternoon ? format.GetPmText() : format.GetAmText()).GetText());
  return out;
}

widestr FormatPrice(const price& value) {
  return widestr::Concat(widestr(L"\u20AC"), price::FormatScaled(value.GetValue(), 6, 2).GetText());
}

widestr ToLowerAscii(const wchar_t* text) {
  std::wstring s(OrEmpty(text));
  for (wchar_t& c : s) c = LowerAscii(c);
  return widestr(s.c_str());
}

widestr GetExtension(const wchar_t* path) {
  if (!path) return widestr();
  const wchar_t* slash = wcsrchr(path, L'/');
  // Searching from the last slash ignores dots in directory names: "/a.b/c" has no extension,
  // "/a/x.tar.GZ" gives "gz".
  const wchar_t* dot = wcsrchr(slash ? slash : path, L'.');
  return dot ? ToLowerAscii(dot + 1) : widestr();
}

widestr GetExtensionNarrow(const char* path) {
  if (!path) return widestr();
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  if (!slash || (back && back > slash)) slash = back;
  const char* dot = strrchr(slash ? slash : path, '.');
  if (!dot) return widestr();
  widestr wide(dot + 1);
  return ToLowerAscii(wide.GetText());
}

const wchar_t* TailFrom(const wchar_t* text, uint32_t i) { return Tail(text, i); }
const char* TailFromNarrow(const char* text, uint32_t i) { return Tail(text, i); }

widestr Left(const widestr& text, uint32_t n) { return LeftOf(text, n); }
widestr Right(const widestr& text, uint32_t n) { return RightOf(text, n); }
widestr Mid(const widestr& text, uint32_t i, uint32_t n) { return MidOf(text, i, n); }
latinstr LeftLatin(const latinstr& text, uint32_t n) { return LeftOf(text, n); }
latinstr RightLatin(const latinstr& text, uint32_t n) { return RightOf(text, n); }
latinstr MidLatin(const latinstr& text, uint32_t i, uint32_t n) { return MidOf(text, i, n); }

// Writes *out on failure as well: 0 for no number or a minus sign, UINT32_MAX for too large a
// value, and 12 for "12x".
bool ParseULong(const wchar_t* text, uint32_t* out) {
  const wchar_t* end;
  readresult r = ReadU32(OrEmpty(text), &end, out);
  return r == READ_OK && OnlySpace(end);
}

bool ParseLong(const wchar_t* text, int32_t* out) {
  const wchar_t* p = OrEmpty(text);
  wchar_t* end;
  errno = 0;
  long long v = wcstoll(p, &end, 10);
  bool range = errno == ERANGE || v > INT32_MAX || v < INT32_MIN;
  // Beyond 64 bits wcstoll returns the limit of the same sign, so the sign of v still picks the
  // bound; "3000000000" stores 2147483647 and fails.
  if (range) v = v < 0 ? INT32_MIN : INT32_MAX;
  *out = static_cast<int32_t>(v);
  return !range && end != p && OnlySpace(end);
}

bool ParseDouble(const wchar_t* text, double* out) {
  const wchar_t* p = OrEmpty(text);
  wchar_t* end;
  errno = 0;
  double v = wcstod(p, &end);
  // Infinity, NaN and overflow leave *out unchanged, while the failures below have already stored
  // the value read, 0 when there was no number.
  if (!std::isfinite(v)) return false;
  *out = v;
  return errno != ERANGE && end != p && OnlySpace(end);
}

// Writes *out only on success, so a value the caller put there survives a failure.
bool ParseFloat(const wchar_t* text, float* out) {
  const wchar_t* p = OrEmpty(text);
  wchar_t* end;
  errno = 0;
  double v = wcstod(p, &end);
  if (errno == ERANGE || end == p || !OnlySpace(end)) return false;
  // Also refuses NaN, which neither comparison would.
  if (!(v >= FLT_MIN && v <= FLT_MAX)) return false;
  *out = static_cast<float>(v);
  return true;
}

// Reads hours, then optional minutes and seconds, and keeps what was valid so far: "7:30" gives
// 27000, "7:75" gives 25200. Hours wrap at 24, and text without a usable number gives 0, the same
// as midnight.
uint32_t ParseTimeOfDay(const wchar_t* text) {
  const wchar_t* p = OrEmpty(text);
  uint32_t part;
  if (ReadU32(p, &p, &part) != READ_OK) return 0;
  uint32_t result = part % 24 * 3600;
  if (*p != L':') return result;
  if (ReadU32(p + 1, &p, &part) != READ_OK || part > 59) return result;
  result += part * 60;
  if (*p != L':') return result;
  if (ReadU32(p + 1, &p, &part) != READ_OK || part > 59) return result;
  return result + part;
}

}  // namespace strutil
