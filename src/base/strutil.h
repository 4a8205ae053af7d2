// Number, time, version, ratio and extension texts as the screens show them
// and the configuration files hold them, and the strict number parsers.
//
// Every strict parser accepts a text only when the whole of it (apart from
// leading and trailing white space) is the number. Ranges are those of the
// 32-bit result types on every target.
#pragma once

#include <cstdint>

#include "base/latinstr.h"
#include "base/widestr.h"

class price;

namespace strutil {

// The user's clock format: filled in by the settings (12-hour flag) and the
// phrase table (the AM and PM phrases, 310 and 311, of the current language).
class clockformat {
 public:
  virtual ~clockformat() = default;
  virtual bool Use12HourClock() const = 0;
  virtual widestr GetAmText() const = 0;
  virtual widestr GetPmText() const = 0;
};
// The format FormatClock uses; null restores the default, a 24-hour clock
// (with "AM" and "PM" should it be asked). The object must outlive its use.
void SetClockFormat(const clockformat* format);
const clockformat& GetClockFormat();

widestr FormatLong(int32_t value);
widestr FormatULong(uint32_t value);
latinstr FormatLongLatin(int32_t value);
latinstr FormatULongLatin(uint32_t value);
// Exactly eight upper-case hexadecimal digits.
widestr FormatHex(uint32_t value);
latinstr FormatHexLatin(uint32_t value);
// Upper-case hexadecimal without leading zeros (0 gives "0").
widestr FormatHexTrim(uint32_t value);
latinstr FormatHexTrimLatin(uint32_t value);
// Mixing ratio "x.xx:1" (tens digit only when not 0), 1.00:1 up to 99.99:1.
widestr FormatRatio(float value);
// The value with that many decimals ("%.*f" of the value as double).
widestr FormatFloat(uint32_t decimals, float value);
// The same with a sign always and zeros padded to width ("%+0*.*f").
widestr FormatFloatSigned(uint32_t width, uint32_t decimals, float value);
// Seconds (groups 0), minutes:seconds (1) or hours:minutes:seconds (other);
// the leftmost group has no leading zero and holds all that remains (90000
// seconds in three groups give 25:00:00, 65 in one give 65).
widestr FormatDuration(uint32_t seconds, int32_t groups);
// "v1.39.173" with withV, else "1.39.173".
widestr FormatVersion(uint32_t major, uint32_t minor, uint32_t build, uint8_t withV);
// 24-hour "hh:mm:ss", or "hh:mm" when withSeconds is 0.
widestr FormatTimeOfDay(uint32_t seconds, uint8_t withSeconds);
// The time of day in the user's clock format: "hh:mm[:ss]", or on the 12-hour
// clock "h:mm[:ss]" followed by the AM or PM phrase (hour 0 is 12).
widestr FormatClock(uint32_t seconds, uint8_t withSeconds);
// "€" and the price with two decimals.
widestr FormatPrice(const price& value);

// The text after the last "." behind the last "/", A to Z folded to lower
// case; empty for null or when there is none. The narrow form also takes "\"
// as a separator and widens byte by byte.
widestr GetExtension(const wchar_t* path);
widestr GetExtensionNarrow(const char* path);
widestr ToLowerAscii(const wchar_t* text);

// The text from index i on, or the empty text when i is beyond the end.
const wchar_t* TailFrom(const wchar_t* text, uint32_t i);
const char* TailFromNarrow(const char* text, uint32_t i);
// The first / last min(n, length) characters; up to n characters from i.
widestr Left(const widestr& text, uint32_t n);
widestr Right(const widestr& text, uint32_t n);
widestr Mid(const widestr& text, uint32_t i, uint32_t n);
latinstr LeftLatin(const latinstr& text, uint32_t n);
latinstr RightLatin(const latinstr& text, uint32_t n);
latinstr MidLatin(const latinstr& text, uint32_t i, uint32_t n);

// Strict decimal parsers. ParseULong, ParseLong and ParseDouble store what
// they read also when they fail (the limit of the type when it is out of
// range; 0 for a negative text given to ParseULong); ParseFloat stores only
// on success. ParseULong refuses a sign "-". ParseDouble refuses NaN and
// infinities (and leaves out unchanged for them); ParseFloat accepts only
// normal positive floats (FLT_MIN to FLT_MAX).
bool ParseULong(const wchar_t* text, uint32_t* out);
bool ParseLong(const wchar_t* text, int32_t* out);
bool ParseDouble(const wchar_t* text, double* out);
bool ParseFloat(const wchar_t* text, float* out);
// Lenient "h[:m[:s]]" to seconds since midnight, never failing: hours are
// taken modulo 24; a part that is missing, not a number or above 59 ends the
// parse with what was read before it ("7:75" gives 25200, "x" gives 0).
uint32_t ParseTimeOfDay(const wchar_t* text);

}  // namespace strutil
