/*
 * Checks how a price, an int64_t count of millionths, is read from text, written as text, moved
 * between decimal scales and calculated with. Most tests walk a table of inputs and expected
 * results, so a new edge case is one more row. ParseScaled and FormatScaled report trouble through
 * errno, and their loops clear it before the calls they judge. Two rules run through the tables:
 * halves round away from zero, and results beyond the int64_t range stop at INT64_MAX or INT64_MIN
 * instead of wrapping.
 */
#include "price.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <string>

namespace {

// Copies the text into a std::wstring, so that the comparison is by content and the copy outlives
// the temporary that Format returns.
std::wstring W(const widestr& s) { return s.GetText(); }

// A false result does not mean an untouched price: text without digits stores 0, too large a
// number stores the limit of its sign, and trailing text keeps the number before it.
TEST(Price, ParseTable) {
  struct {
    const wchar_t* text;
    int64_t value;
    bool ok;
  } cases[] = {
      {L"2.5", 2500000, true},
      {L"-0.0000005", -1, true},  // half away from zero
      {L"0.0000004", 0, true},
      {L"1.23456749", 1234567, true},
      {L"1.2345675", 1234568, true},
      {L".5", 500000, true},
      {L"5.", 5000000, true},
      {L"  +12 \t", 12000000, true},
      {L"007", 7000000, true},
      {L"0.9999995", 1000000, true},  // carry through every place
      {L"-0.9999995", -1000000, true},
      {L"9223372036854.775807", INT64_MAX, true},
      {L"-9223372036854.775808", INT64_MIN, true},
      {L"9223372036854.7758075", INT64_MAX, false},  // rounds past the range
      {L"9999999999999", INT64_MAX, false},           // 13 digits: too large once scaled
      {L"-9999999999999", INT64_MIN, false},
      {L"10000000000000", INT64_MAX, false},  // 14 digits: too many
      {L"-10000000000000", INT64_MIN, false},
      {L"9999999999999.9999995", INT64_MAX, false},  // carry out of all 19 places
      {L"", 0, false},
      {L".", 0, false},
      {L"+", 0, false},
      {L"-.", 0, false},
      {L"abc", 0, false},
      {nullptr, 0, false},
      // Trailing text is refused; the value read is still stored.
      {L"12abc", 12000000, false},
      {L"1.5.5", 1500000, false},
      {L"1e3", 1000000, false},
  };
  for (const auto& c : cases) {
    // No row expects 42, so a Parse that returned without storing anything would fail the value
    // check.
    price p(42);
    EXPECT_EQ(price::Parse(p, c.text), c.ok) << (c.text ? c.text : L"(null)");
    EXPECT_EQ(p.GetValue(), c.value) << (c.text ? c.text : L"(null)");
  }
}

// With negative decimals the number is divided: "1250" at -2 is 12.5 and gives 13, "1234" gives
// 12. Unlike Parse, trailing text is no error here. The digit count decides ERANGE, so "0.1" at 19
// places is refused although 10^18 would fit.
TEST(Price, ParseScaledWithOtherDecimals) {
  struct {
    const wchar_t* text;
    int32_t decimals;
    int64_t value;
    int err;
  } cases[] = {
      {L"12abc", 0, 12, 0},
      {L"2.5", 0, 3, 0},
      {L"-2.5", 0, -3, 0},
      {L"2.49", 0, 2, 0},
      {L"1.5", 2, 150, 0},
      {L"1", 19, INT64_MAX, ERANGE},  // no integer digit fits
      {L".1234567890123456789", 19, 1234567890123456789, 0},
      {L"0.1", 19, INT64_MAX, ERANGE},  // a leading zero counts as a digit
      {L"1234", -2, 12, 0},
      {L"1250", -2, 13, 0},
      {L"-1250", -2, -13, 0},
      {L"500", -3, 1, 0},
      {L"499", -3, 0, 0},
      {L"99", -3, 0, 0},
      {L"1234567890123456789012", -3, 1234567890123456789, 0},
      {L"9999999999999999999999", -3, INT64_MAX, ERANGE},
      {L"1", 20, 0, EINVAL},
      {L"1", INT32_MIN, 0, 0},
  };
  for (const auto& c : cases) {
    // Successful library calls do not clear errno, so a value left by the row before would be
    // taken for this row's result.
    errno = 0;
    EXPECT_EQ(price::ParseScaled(c.text, c.decimals), c.value) << c.text << " " << c.decimals;
    EXPECT_EQ(errno, c.err) << c.text << " " << c.decimals;
  }
}

// Format drops trailing zeros of the fraction only: 1500000 gives "1.5", while 100000000 keeps the
// zeros of "100". INT64_MIN needs its own row because its magnitude does not fit in an int64_t.
TEST(Price, FormatTable) {
  struct {
    int64_t value;
    const wchar_t* text;
  } cases[] = {
      {1500000, L"1.5"},     {0, L"0"},   {-250000, L"-0.25"}, {12000000, L"12"}, {1, L"0.000001"},
      {-1000000, L"-1"},     {INT64_MAX, L"9223372036854.775807"}, {INT64_MIN, L"-9223372036854.775808"},
      {100000000, L"100"},
  };
  for (const auto& c : cases) EXPECT_EQ(W(price::Format(price(c.value))), c.text) << c.value;
}

// The text stands for value x 10^-exponent: 5 with exponent -2 is 500. Zero or more decimals fix
// the number of places, padded or rounded, so 1995000 with exponent 6 and 2 decimals gives "2.00".
// Decimals of -1 show the exact value without trailing zeros.
TEST(Price, FormatScaledTable) {
  struct {
    int64_t value;
    int32_t exponent, decimals;
    const wchar_t* text;
  } cases[] = {
      {1500000, 6, 2, L"1.50"},
      {1995000, 6, 2, L"2.00"},
      {1994999, 6, 2, L"1.99"},
      {-1995000, 6, 2, L"-2.00"},
      {5, -2, -1, L"500"},
      {5, -2, 2, L"500.00"},
      {5, 0, 0, L"5"},
      {15, 1, 0, L"2"},
      {-15, 1, 0, L"-2"},
      {14, 1, 0, L"1"},
      {999999, 6, 3, L"1.000"},
      {INT64_MAX, 0, 2, L"9223372036854775807.00"},
      {INT64_MAX, 19, 18, L"0.922337203685477581"},
      {INT64_MAX, 1, 0, L"922337203685477581"},
      {INT64_MIN, 0, -1, L"-9223372036854775808"},
      {25, 2, 8, L"0.25000000"},
      {120, 3, -1, L"0.12"},
      {7, -19, -1, L"70000000000000000000"},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(W(price::FormatScaled(c.value, c.exponent, c.decimals)), c.text)
        << c.value << " " << c.exponent << " " << c.decimals;
    EXPECT_EQ(errno, 0);
  }
  // Exponents 19 and -19 work in the table above; one step further gives an empty text and EINVAL.
  // The INT32 limits also catch a range check that negates the exponent.
  for (int32_t e : {20, -20, INT32_MAX, INT32_MIN}) {
    errno = 0;
    EXPECT_TRUE(price::FormatScaled(1, e, 2).IsEmpty()) << e;
    EXPECT_EQ(errno, EINVAL) << e;
  }
}

// Format and Parse are inverse on any count of millionths.
TEST(Price, FormatParsesBack) {
  // A xorshift generator with a fixed seed, so a failure repeats on the next run. The seed must
  // not be zero, because xorshift would then stay at zero.
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 2000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The shift keeps the sign and varies the size: i % 64 = 0 uses all 64 bits, 63 leaves only 0
    // or -1. Without it nearly all values would be huge.
    int64_t v = static_cast<int64_t>(x) >> (i % 64);
    price p;
    ASSERT_TRUE(price::Parse(p, price::Format(price(v)).GetText())) << v;
    ASSERT_EQ(p.GetValue(), v);
  }
}

// FromScaled turns a count of 10^-n units into millionths and ToScaled goes back. 15 at 7 places
// is 1.5 millionths and gives 2; 1995000 millionths at 2 places is 199.5 and gives 200. INT64_MAX
// / 5 at 5 places needs a factor of 10, which is twice the range, so it stops at the limit.
TEST(Price, Rescaling) {
  EXPECT_EQ(price::FromScaled(15, 7).GetValue(), 2);
  EXPECT_EQ(price::FromScaled(-15, 7).GetValue(), -2);
  EXPECT_EQ(price::FromScaled(14, 7).GetValue(), 1);
  EXPECT_EQ(price::FromScaled(3, 0).GetValue(), 3000000);
  EXPECT_EQ(price::FromScaled(3, -2).GetValue(), 300000000);
  EXPECT_EQ(price::FromScaled(INT64_MAX / 5, 5).GetValue(), INT64_MAX);
  EXPECT_EQ(price::FromScaled(INT64_MIN / 5, 5).GetValue(), INT64_MIN);
  EXPECT_EQ(price::ToScaled(price(1995000), 2), 200);
  EXPECT_EQ(price::ToScaled(price(-1994999), 2), -199);
  EXPECT_EQ(price::ToScaled(price(INT64_MAX), 0), 9223372036855);
  EXPECT_EQ(price::ToScaled(price(5), 8), 500);
  int64_t v = 0;
  int32_t e = 0;
  price::GetScaled(price(77), &v, &e);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(e, 6);
}

// RoundTo goes to the nearest multiple of 10^exponent, RoundAway to the next one away from zero if
// anything is left over: 1.24 at -1 gives 1.2 and 1.3. For INT64_MAX the next whole unit,
// 9223372036855, is out of range, so both give the one below.
TEST(Price, RoundingAndArithmetic) {
  struct {
    int64_t value;
    int32_t exponent;
    int64_t to, away;
  } cases[] = {
      {1250000, -1, 1300000, 1300000}, {1240000, -1, 1200000, 1300000}, {-1250000, -1, -1300000, -1300000},
      {-1240000, -1, -1200000, -1300000}, {1000000, 0, 1000000, 1000000}, {1234567, -6, 1234567, 1234567},
      {1500000, 0, 2000000, 2000000},   {INT64_MAX, 0, 9223372036854000000, 9223372036854000000},
      {INT64_MIN, 0, -9223372036854000000, -9223372036854000000},
  };
  for (const auto& c : cases) {
    price a(c.value), b(c.value);
    a.RoundTo(c.exponent);
    b.RoundAway(c.exponent);
    EXPECT_EQ(a.GetValue(), c.to) << c.value << " " << c.exponent;
    EXPECT_EQ(b.GetValue(), c.away) << c.value << " " << c.exponent;
  }

  // MultiplyFloat moves any fraction of a millionth away from zero: 1000000 x 1.0000001 is
  // 1000000.1 and gives 1000001. The steps after this build on each other, so their order matters.
  price m(1000000);
  m.MultiplyFloat(1.0000001);
  EXPECT_EQ(m.GetValue(), 1000001);
  m = price(-1000000);
  m.MultiplyFloat(1.0000001);
  EXPECT_EQ(m.GetValue(), -1000001);
  m = price(2000000);
  m.MultiplyFloat(0.5);
  EXPECT_EQ(m.GetValue(), 1000000);
  m.MultiplyFloat(1e300);
  EXPECT_EQ(m.GetValue(), INT64_MAX);
  m.MultiplyFloat(NAN);
  EXPECT_EQ(m.GetValue(), INT64_MAX);
  m.MultiplyFloat(-1e300);
  EXPECT_EQ(m.GetValue(), INT64_MIN);

  // Division cuts toward zero, so -7 / 2 is -3. A refused division returns false and leaves the
  // price as it was.
  price d(-7);
  EXPECT_TRUE(d.Divide(2));
  EXPECT_EQ(d.GetValue(), -3);
  EXPECT_FALSE(d.Divide(0));
  EXPECT_EQ(d.GetValue(), -3);
  d.Multiply(-4);
  EXPECT_EQ(d.GetValue(), 12);
  price lo(INT64_MIN);
  // INT64_MIN / -1 would be 2^63, one more than INT64_MAX, so it is refused like a division by
  // zero.
  EXPECT_FALSE(lo.Divide(-1));
  lo.Multiply(2);
  EXPECT_EQ(lo.GetValue(), INT64_MIN);
  EXPECT_DOUBLE_EQ(price::Ratio(price(3), price(4)), 0.75);
  EXPECT_TRUE(price::IsLess(price(-1), price(0)));
  EXPECT_TRUE(price::IsEqual(price(5), price(5)));
  EXPECT_FALSE(price::IsEqual(price(5), price(6)));
}

// Both calls are 19 powers of ten away from the six places of a price: 25 - 6 and 6 + 13. The
// process is expected to end with code 255, so each call runs in a child process of the death
// test.
TEST(PriceDeathTest, PowerTableLimitIsAsserted) {
  EXPECT_EXIT(price::FromScaled(1, 25), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(price::ToScaled(price(1), -13), ::testing::ExitedWithCode(255), "");
}

}  // namespace
