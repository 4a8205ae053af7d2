/*
 * Tests the text helpers: formatting of numbers, durations, versions, clock times and prices,
 * cutting of paths and strings, and parsing. Most tests run a table of inputs and expected
 * results; W and N turn the program's strings into standard ones that compare by content. The
 * parser tests preset the output variable, because a failed parse may leave it alone, clamp it or
 * store the part it could read. The clock format is global state, so the test that changes it ends
 * by setting it back to null.
 */
#include "base/strutil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "price.h"

namespace {

std::wstring W(const widestr& s) { return s.GetText(); }
std::string N(const latinstr& s) { return s.GetText(); }

TEST(StrUtil, IntegerTexts) {
  // The magnitude of INT32_MIN does not fit a signed 32-bit integer, so simply negating it would
  // overflow.
  EXPECT_EQ(W(strutil::FormatLong(INT32_MIN)), L"-2147483648");
  EXPECT_EQ(W(strutil::FormatLong(-7)), L"-7");
  EXPECT_EQ(W(strutil::FormatULong(UINT32_MAX)), L"4294967295");
  EXPECT_EQ(N(strutil::FormatLongLatin(INT32_MAX)), "2147483647");
  EXPECT_EQ(N(strutil::FormatULongLatin(0)), "0");
  EXPECT_EQ(W(strutil::FormatHex(0x1A)), L"0000001A");
  EXPECT_EQ(W(strutil::FormatHex(0xDEADBEEF)), L"DEADBEEF");
  EXPECT_EQ(N(strutil::FormatHexLatin(0xABC)), "00000ABC");
  // The trimmed form drops leading zeros but keeps one digit for zero; FormatHex pads to eight.
  EXPECT_EQ(W(strutil::FormatHexTrim(0)), L"0");
  EXPECT_EQ(N(strutil::FormatHexTrimLatin(0xAB0)), "AB0");
}

TEST(StrUtil, RatioAndFloatTexts) {
  // The ratio is held between 1.00 and 99.99. NaN has to land at the bottom, although a plain
  // "less than 1" test is false for it. Rounding can add a digit: 9.999 gives 10.00.
  struct {
    float value;
    const wchar_t* text;
  } ratios[] = {{0.5f, L"1.00:1"}, {1.0f, L"1.00:1"}, {2.5f, L"2.50:1"},  {9.999f, L"10.00:1"},
                {12.0f, L"12.00:1"}, {99.99f, L"99.99:1"}, {100.0f, L"99.99:1"}, {NAN, L"1.00:1"},
                {-INFINITY, L"1.00:1"}, {INFINITY, L"99.99:1"}};
  for (const auto& r : ratios) EXPECT_EQ(W(strutil::FormatRatio(r.value)), r.text) << r.value;

  EXPECT_EQ(W(strutil::FormatFloat(2, -0.5f)), L"-0.50");
  // Rounding carries into a new leading digit, so the whole part cannot be written before the
  // decimals are rounded.
  EXPECT_EQ(W(strutil::FormatFloat(1, 9.96f)), L"10.0");
  EXPECT_EQ(W(strutil::FormatFloat(1, -9.96f)), L"-10.0");
  // The tie 2.5 gives 2, so halves are not simply rounded up.
  EXPECT_EQ(W(strutil::FormatFloat(0, 2.5f)), L"2");
  EXPECT_EQ(W(strutil::FormatFloat(2, 3.4e38f)).size(), 42u);  // 39 digits, point, two decimals
}

TEST(StrUtil, DurationTexts) {
  struct {
    uint32_t seconds;
    // 0 gives plain seconds, 1 minutes and seconds, 2 hours as well; -1 and 7 act like 2. The
    // first group is neither padded nor wrapped, so 3600 with 1 group is 60:00.
    int32_t groups;
    const wchar_t* text;
  } cases[] = {
      {59, 0, L"59"},          {5, 0, L"5"},           {65, 0, L"65"},           {0, 0, L"0"},
      {3599, 1, L"59:59"},     {65, 1, L"1:05"},       {3600, 1, L"60:00"},      {0, 1, L"0:00"},
      {90000, 2, L"25:00:00"}, {3600, 2, L"1:00:00"},  {216000, 2, L"60:00:00"}, {0, -1, L"0:00:00"},
      {3932160, 7, L"1092:16:00"}, {UINT32_MAX, 2, L"1193046:28:15"},
  };
  // Worked example: 3932160 is 1092 hours (3931200) plus 960 seconds, which gives 1092:16:00.
  for (const auto& c : cases)
    EXPECT_EQ(W(strutil::FormatDuration(c.seconds, c.groups)), c.text) << c.seconds << " " << c.groups;
}

TEST(StrUtil, VersionAndTimeOfDayTexts) {
  // The last argument adds the "v". The minor number is padded to two digits and the build to
  // three.
  EXPECT_EQ(W(strutil::FormatVersion(1, 39, 173, 1)), L"v1.39.173");
  EXPECT_EQ(W(strutil::FormatVersion(1, 39, 173, 0)), L"1.39.173");
  EXPECT_EQ(W(strutil::FormatVersion(2, 5, 7, 0)), L"2.05.007");
  EXPECT_EQ(W(strutil::FormatVersion(255, 255, 65535, 1)), L"v255.255.65535");  // never cut
  EXPECT_EQ(W(strutil::FormatTimeOfDay(0, 1)), L"00:00:00");
  EXPECT_EQ(W(strutil::FormatTimeOfDay(86399, 1)), L"23:59:59");
  // Whole days are dropped, and a second argument of 0 leaves out the seconds: 9:05:07 on the next
  // day gives 09:05.
  EXPECT_EQ(W(strutil::FormatTimeOfDay(86400 + 9 * 3600 + 5 * 60 + 7, 0)), L"09:05");
}

class fixedclock : public strutil::clockformat {
 public:
  bool Use12HourClock() const override { return true; }
  // The marker brings its own leading space, because FormatClock joins it straight to the digits.
  widestr GetAmText() const override { return widestr(L" vorm."); }
  widestr GetPmText() const override { return widestr(L" nachm."); }
};

class twelvehour : public strutil::clockformat {
 public:
  bool Use12HourClock() const override { return true; }
  widestr GetAmText() const override { return widestr(L"AM"); }
  widestr GetPmText() const override { return widestr(L"PM"); }
};

TEST(StrUtil, ClockFollowsTheUsersFormat) {
  // In 12-hour form, hours 0 and 12 both show as 12 and the hour has no leading zero: 46800
  // seconds is 13:00, so 1:00PM.
  struct {
    uint32_t seconds;
    uint8_t withSeconds;
    const wchar_t* h24;
    const wchar_t* h12;
  } cases[] = {
      {12 * 3600 + 5 * 60, 0, L"12:05", L"12:05PM"}, {0, 0, L"00:00", L"12:00AM"},
      {43200, 0, L"12:00", L"12:00PM"},             {46800, 0, L"13:00", L"1:00PM"},
      {9 * 3600 + 5 * 60, 1, L"09:05:00", L"9:05:00AM"}, {86400 + 23 * 3600 + 59 * 60 + 9, 1, L"23:59:09", L"11:59:09PM"},
  };
  twelvehour twelve;
  for (const auto& c : cases) {
    // Null selects the built-in 24-hour format. Both formats are set in each round, so no row
    // depends on the one before it.
    strutil::SetClockFormat(nullptr);
    EXPECT_EQ(W(strutil::FormatClock(c.seconds, c.withSeconds)), c.h24) << c.seconds;
    strutil::SetClockFormat(&twelve);
    EXPECT_EQ(W(strutil::FormatClock(c.seconds, c.withSeconds)), c.h12) << c.seconds;
  }
  fixedclock local;
  strutil::SetClockFormat(&local);
  EXPECT_EQ(W(strutil::FormatClock(46800, 0)), L"1:00 nachm.");
  strutil::SetClockFormat(nullptr);
  // After null there is still a format object to ask, and it answers 24-hour.
  EXPECT_FALSE(strutil::GetClockFormat().Use12HourClock());
}

// Taken as millionths, 1995000 is 1.995, which is rounded to 2.00 and not cut to 1.99.
TEST(StrUtil, PriceText) { EXPECT_EQ(W(strutil::FormatPrice(price(1995000))), L"\u20AC2.00"); }

TEST(StrUtil, ExtensionsAndPieces) {
  // Only the last path component counts, and in it only the last dot, so "/var/a.b/file" has no
  // extension. A leading dot counts like any other, and a trailing one gives an empty text.
  struct {
    const wchar_t* path;
    const wchar_t* ext;
  } exts[] = {{L"/images/ss/Slide.PNG", L"png"}, {L"/var/a.b/file", L""}, {L"a.tar.GZ", L"gz"},
              {L"name.", L""},                   {L"noext", L""},         {L"/x/.Hidden", L"hidden"},
              {nullptr, L""}};
  for (const auto& e : exts) EXPECT_EQ(W(strutil::GetExtension(e.path)), e.ext) << (e.path ? e.path : L"null");
  // The narrow form takes both slashes as separators, in any mix.
  EXPECT_EQ(W(strutil::GetExtensionNarrow("C:\\a.b\\file")), L"");
  EXPECT_EQ(W(strutil::GetExtensionNarrow("a/b.c\\Img.Tga")), L"tga");
  EXPECT_EQ(W(strutil::GetExtensionNarrow("a\\b.c/img")), L"");
  // Only ASCII letters are lowered: the byte C9 widens to U+00C9 and stays a capital, while X
  // becomes x.
  EXPECT_EQ(W(strutil::GetExtensionNarrow("caf\xE9.\xC9X")), L"\u00C9x");
  EXPECT_EQ(W(strutil::ToLowerAscii(L"AbZ\u00C9")), L"abz\u00C9");

  widestr t(L"abcdef");
  EXPECT_EQ(W(strutil::Left(t, 2)), L"ab");
  EXPECT_EQ(W(strutil::Left(t, 0)), L"");
  EXPECT_EQ(W(strutil::Left(t, 99)), L"abcdef");
  EXPECT_EQ(W(strutil::Right(t, 2)), L"ef");
  EXPECT_EQ(W(strutil::Right(t, 99)), L"abcdef");
  EXPECT_EQ(W(strutil::Mid(t, 1, 3)), L"bcd");
  // A count past the end is cut to what is there: from index 4 only "ef" is left.
  EXPECT_EQ(W(strutil::Mid(t, 4, 9)), L"ef");
  EXPECT_EQ(W(strutil::Mid(t, 6, 1)), L"");
  latinstr l("abcdef");
  EXPECT_EQ(N(strutil::LeftLatin(l, 3)), "abc");
  EXPECT_EQ(N(strutil::RightLatin(l, 1)), "f");
  EXPECT_EQ(N(strutil::MidLatin(l, 2, 2)), "cd");
  EXPECT_STREQ(strutil::TailFrom(L"abc", 1), L"bc");
  EXPECT_STREQ(strutil::TailFrom(L"abc", 3), L"");
  // A start past the end must give an empty text, not a pointer beyond the terminator.
  EXPECT_STREQ(strutil::TailFrom(L"abc", 9), L"");
  EXPECT_STREQ(strutil::TailFromNarrow("abc", 2), "c");
  EXPECT_STREQ(strutil::TailFromNarrow(nullptr, 0), "");
}

TEST(StrUtil, UnsignedAndSignedParsers) {
  // Trailing junk fails but still stores the number read, so "42x" gives 42. Too large a value
  // fails with UINT32_MAX. A minus sign is refused even before zero.
  struct {
    const wchar_t* text;
    bool ok;
    uint32_t value;
  } unsignedCases[] = {
      {L" 42 ", true, 42},         {L"42x", false, 42},         {L"", false, 0},
      {L"  ", false, 0},           {L"+7", true, 7},            {L"-1", false, 0},
      {L" -0", false, 0},          {L"4294967295", true, UINT32_MAX}, {L"4294967296", false, UINT32_MAX},
      {L"99999999999999999999999", false, UINT32_MAX}, {L"0x10", false, 0}, {nullptr, false, 0},
  };
  for (const auto& c : unsignedCases) {
    // No row expects 12345, so finding it would mean that a failed parse left the output
    // unwritten.
    uint32_t v = 12345;
    EXPECT_EQ(strutil::ParseULong(c.text, &v), c.ok) << (c.text ? c.text : L"null");
    EXPECT_EQ(v, c.value) << (c.text ? c.text : L"null");
  }
  // Overflow is clamped to the limit on the side of the sign, and a trailing newline passes as
  // white space.
  struct {
    const wchar_t* text;
    bool ok;
    int32_t value;
  } signedCases[] = {
      {L"-2147483648", true, INT32_MIN}, {L"2147483647\n", true, INT32_MAX}, {L"2147483648", false, INT32_MAX},
      {L"-2147483649", false, INT32_MIN}, {L"-5 x", false, -5},          {L"-", false, 0},
  };
  for (const auto& c : signedCases) {
    int32_t v = 12345;
    EXPECT_EQ(strutil::ParseLong(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(StrUtil, FloatingParsers) {
  // Only positive, finite values in the normal float range pass. 1e-40 is below the smallest
  // normal float and 3.5e38 is above FLT_MAX. Unlike the integer parsers, a failure leaves the
  // output alone, even for "2.5x".
  struct {
    const wchar_t* text;
    bool ok;
    float value;  // 7 when the output must stay unchanged
  } floats[] = {
      {L"2.5", true, 2.5f}, {L" 2.5 ", true, 2.5f}, {L"0", false, 7}, {L"-1.5", false, 7}, {L"1e-40", false, 7},
      {L"nan", false, 7},   {L"inf", false, 7},      {L"-inf", false, 7}, {L"3.5e38", false, 7}, {L"2.5x", false, 7},
      {L"", false, 7},      {L"3.4028234e38", true, FLT_MAX},
  };
  for (const auto& c : floats) {
    float v = 7;
    EXPECT_EQ(strutil::ParseFloat(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Zero and negative numbers are fine here. Failures differ: 1e-400 stores the 0 it underflows to
  // and "3x" stores 3, while overflow, NaN and infinity store nothing.
  struct {
    const wchar_t* text;
    bool ok;
    double value;  // 7 when the output must stay unchanged
  } doubles[] = {
      {L"-1.25", true, -1.25}, {L"0", true, 0}, {L"1e-400", false, 0}, {L"1e400", false, 7},
      {L"nan", false, 7},      {L"-inf", false, 7}, {L"3x", false, 3},   {L"", false, 0},
  };
  for (const auto& c : doubles) {
    double v = 7;
    EXPECT_EQ(strutil::ParseDouble(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(StrUtil, TimeOfDayParser) {
  // Hours wrap at 24, so "25:00" is 3600. A bad minute or second ends the parse but keeps the
  // fields before it: "7:75" gives 7 hours. 4294967295 modulo 24 is 15, while one more no longer
  // fits 32 bits and gives 0.
  struct {
    const wchar_t* text;
    uint32_t seconds;
  } cases[] = {
      {L"7", 25200},          {L"07:30", 27000},    {L"25:00", 3600},   {L"7:75", 25200},  {L"x", 0},
      {L"23:59:59", 86399},   {L"24", 0},           {L"1:2:3", 3723},   {L"1:2:60", 3720}, {L"1:x", 3600},
      {L"-1:00", 0},          {L"4294967296", 0},   {L"4294967295", 15 * 3600}, {L"", 0}, {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(strutil::ParseTimeOfDay(c.text), c.seconds) << (c.text ? c.text : L"null");
}

}  // namespace
