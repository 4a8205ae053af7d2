// The number and fixed-point number edit fields: what each key does to the
// text and the value, the range and digit rules, and the formatting.
#include "cmnctl/numedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cmnctl/numfixededit.h"
#include "msgcodes.h"
#include "support/editfixture.h"
#include "support/rectstr.h"

namespace {

using cmnctl::numedit;
using testsupport::keyseq;
using testsupport::TextOf;

// %g keeps six significant digits and drops trailing zeros, so a held 1.2567f reads "1.2567"
// instead of the longer digits of the widened double.
std::string Num(float v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

class NumEditTest : public testsupport::EditFixture {};

// Each row plays its steps on a new field; a step names the key, then the text and the held value
// expected after it. The held value waits for Enter: in the first row it stays 0 until "1234" is
// entered.
TEST_F(NumEditTest, KeySequences) {
  struct setup {
    float min, max;
    uint32_t decimals;
    uint8_t signedFormat;
    // False leaves SetValue uncalled, so the row also shows what SetRange does to the starting
    // value: in the range -20 to -5 the field opens at -5.
    bool setValue;
    float value;
    // Calls StartEdit directly instead of emptying the text with Clear. It matters on Enter: a
    // lone minus after StartEdit keeps the held 7, while after Clear it reads as 0 and is clamped.
    bool startEdit = false;
  };
  struct row {
    setup s;
    keyseq seq;
  };
  // The range limits the integer digits during typing, but its bounds are applied on Enter: with a
  // maximum of 9.5 a second 9 is refused, yet "9.9" can be typed and becomes 9.5. The decimals
  // round the text alone, so "1.2567" shows as 1.3 and is held as 1.2567.
  const row rows[] = {
      {{0, 9999, 1, 0, false, 0},
       {"four integer digits, Enter adds the decimal",
        {{"", "0.0", "0"},
         {"Clear", "", "0"},
         {"1", "1", "0"},
         {"2", "12", "0"},
         {"3", "123", "0"},
         {"4", "1234", "0"},
         {"5", "1234", "0"},
         {"Enter", "1234.0", "1234"}}}},
      {{0, 9999, 1, 0, false, 0},
       {"one point, decimals without limit until Enter rounds them",
        {{"Clear", "", "0"},
         {"1", "1", "0"},
         {".", "1.", "0"},
         {".", "1.", "0"},
         {"2", "1.2", "0"},
         {"5", "1.25", "0"},
         {"6", "1.256", "0"},
         {"7", "1.2567", "0"},
         {"x", "1.2567", "0"},
         {"Enter", "1.3", "1.2567"}}}},
      {{0, 9.5f, 1, 0, false, 0},
       {"a range below 10 takes one digit; Enter clamps to the maximum",
        {{"Clear", "", "0"},
         {"9", "9", "0"},
         {"9", "9", "0"},
         {".", "9.", "0"},
         {"9", "9.9", "0"},
         {"Enter", "9.5", "9.5"}}}},
      {{0, 9999, 1, 0, true, 12.5f},
       {"Backspace on the shown value, then Enter on nothing",
        {{"", "12.5", "12.5"},
         {"Back", "12.", "12.5"},
         {"Back", "12", "12.5"},
         {"Back", "1", "12.5"},
         {"Back", "", "12.5"},
         {"Back", "", "12.5"},
         {"Enter", "0.0", "0"}}}},
      {{-50, 20, 1, 0, false, 0},
       {"minus only on an empty text",
        {{"Clear", "", "0"},
         {"-", "-", "0"},
         {"-", "-", "0"},
         {"1", "-1", "0"},
         {"-", "-1", "0"},
         {".", "-1.", "0"},
         {"5", "-1.5", "0"},
         {"Enter", "-1.5", "-1.5"}}}},
      {{1, 10, 1, 0, true, 5},
       {"a lone minus reads as 0 and is clamped",
        {{"", "5.0", "5"}, {"Clear", "", "5"}, {"-", "-", "5"}, {"Enter", "1.0", "1"}}}},
      {{0, 9999, 1, 0, true, 7, true},
       {"a minus alone on a started edit is not typing",
        {{"", "", "7"}, {"-", "-", "7"}, {"Enter", "7.0", "7"}}}},
      {{-20, -5, 0, 0, false, 0},
       {"Clear below zero leaves the minus",
        {{"", "-5", "-5"}, {"Clear", "-", "-5"}, {"7", "-7", "-5"}, {"1", "-7", "-5"}, {"Enter", "-7", "-7"}}}},
      // The text takes the room it needs when rounding adds a digit.
      {{-99.96f, 0, 1, 0, true, -99.96f},
       {"a negative value rounding up a digit",
        {{"", "-100.0", "-99.96"}, {"Back", "-100.", "-99.96"}, {"Enter", "-100.0", "-99.96"}}}},
      {{-99.96f, 99.96f, 1, 1, true, 99.96f},
       {"the signed form rounding up a digit",
        {{"", "100.0", "99.96"},
         {"Clear", "", "99.96"},
         {"-", "-", "99.96"},
         {"9", "-9", "99.96"},
         {".", "-9.", "99.96"},
         {"5", "-9.5", "99.96"},
         {"Enter", "-09.5", "-9.5"}}}},
      // A leading minus takes one of the integer digits' places, so -50
      // cannot be typed in -50 to 20.
      {{-50, 20, 1, 0, false, 0},
       {"kept: -50 untypable in -50 to 20",
        {{"Clear", "", "0"}, {"-", "-", "0"}, {"5", "-5", "0"}, {"0", "-5", "0"}, {"Enter", "-5.0", "-5"}}}},
  };
  for (const row& r : rows) {
    numedit e(&m_man, FLAGS, &m_page, 7);
    e.SetRange(r.s.min, r.s.max);
    e.SetPrecision(r.s.decimals);
    e.SetSignedFormat(r.s.signedFormat);
    // SetValue clamps to the range in force, so the range has to be set first.
    if (r.s.setValue) e.SetValue(r.s.value);
    if (r.s.startEdit) e.StartEdit();
    // The check reads GetHeldValue because GetValue would interpret the text being typed, and the
    // expected value would then change before Enter.
    RunSequence(e, r.seq, [&e] { return Num(e.GetHeldValue()); });
  }
}

// The digit count comes from the bound with the longer integer part: -50 to 20 gives 2, -1000 to 0
// gives 4, and 0 to 0 still gives 1. A minimum below zero adds 0x80 to the kind, turning 5 into
// 0x85.
TEST_F(NumEditTest, RangeSetsDigitsAndKeypad) {
  numedit e(&m_man, FLAGS, &m_page, 7);
  uint32_t kind = 0, count = 9;
  EXPECT_EQ(e.GetKeypadKind(&kind, &count), 5u);
  EXPECT_EQ(count, 0u);
  struct row {
    float min, max;
    uint32_t digits, kind;
  };
  const row rows[] = {
      {-50, 20, 2, 0x85}, {0, 9.5f, 1, 5}, {0, 0, 1, 5}, {0, 10, 2, 5}, {-1000, 0, 4, 0x85}, {0, 99999, 5, 5},
  };
  for (const row& r : rows) {
    e.SetRange(r.min, r.max);
    EXPECT_EQ(e.GetIntegerDigits(), r.digits) << r.min << " " << r.max;
    EXPECT_EQ(e.GetKeypadKind(&kind, &count), r.kind) << r.min << " " << r.max;
  }
  e.SetRange(5, 1);  // ignored
  EXPECT_EQ(e.GetMinimum(), 0);
  EXPECT_EQ(e.GetMaximum(), 99999);

  // The focused field asks the keypad for its kind.
  e.SetRange(-50, 20);
  m_man.SetFocus(&e);
  EXPECT_EQ(m_man.GetRequestKind(), 0x85u);
  EXPECT_EQ(m_man.GetChosenKeypad(), &m_pad);
  EXPECT_TRUE(m_pad.IsVisible());
}

// Rounding comes after clamping and may add a digit: 99.96 is inside its range and still prints as
// "100.0". 2.5 without decimals gives "2" because an exact tie goes to the even digit, while
// 12.345f is stored slightly above the tie and gives "12.35". The signed form pads to the range's
// two integer digits, so -7 is "-07".
TEST_F(NumEditTest, Formatting) {
  struct row {
    float min, max, value;
    uint32_t decimals;
    uint8_t signedFormat;
    const char* text;
  };
  const row rows[] = {
      {0, 9999, 12.345f, 2, 0, "12.35"},
      {0, 9999, 2.5f, 0, 0, "2"},
      {-99, 99, 3.5f, 1, 1, "03.5"},
      {-99, 99, -3.5f, 1, 1, "-03.5"},
      {-99, 99, 7, 0, 1, "07"},
      {-99, 99, -7, 0, 1, "-07"},
      {0, 20, 25, 1, 0, "20.0"},
      {-5, 20, -8, 1, 0, "-5.0"},
      {-99.96f, 0, -99.96f, 1, 0, "-100.0"},
      {-99.96f, 99.96f, 99.96f, 1, 1, "100.0"},
      {-99.96f, 99.96f, -99.96f, 1, 1, "-100.0"},
      {0, 1e6f, 999999.9f, 0, 0, "1000000"},
  };
  for (const row& r : rows) {
    numedit e(&m_man, FLAGS, &m_page, 7);
    e.SetRange(r.min, r.max);
    e.SetPrecision(r.decimals);
    e.SetSignedFormat(r.signedFormat);
    e.SetValue(r.value);
    EXPECT_EQ(TextOf(e.GetText()), r.text) << r.value;
  }
}

TEST_F(NumEditTest, GetValueReadsPendingText) {
  numedit e(&m_man, FLAGS, &m_page, 7);
  m_man.SetFocus(&e);
  Key("Clear");
  Key("4");
  Key("2");
  EXPECT_EQ(e.GetHeldValue(), 0);
  EXPECT_EQ(e.GetValue(), 42);
  EXPECT_EQ(TextOf(e.GetText()), "42");  // the text waits for Enter or the focus loss
}

// Backspace cuts the field's own text; a copy sharing it keeps its text.
TEST_F(NumEditTest, BackspaceLeavesSharedCopiesAlone) {
  numedit e(&m_man, FLAGS, &m_page, 7);
  e.SetValue(12.5f);
  m_man.SetFocus(&e);
  const widestr shown = e.GetText();
  // Without a shared block the checks below would pass even if Backspace cut the text in place, so
  // the test stops here when the copy is not shared.
  ASSERT_EQ(shown.GetBlock(), e.GetText().GetBlock());
  Key("Back");
  EXPECT_EQ(TextOf(shown), "12.5");
  EXPECT_EQ(TextOf(e.GetText()), "12.");
  // The first Backspace left the field with a text of its own, and this copy shares that one
  // again. The next cut must leave the shared block alone too, not just the first cut after
  // SetValue.
  const widestr second = e.GetText();
  Key("Back");
  Key("Back");
  EXPECT_EQ(TextOf(second), "12.");
  EXPECT_EQ(TextOf(e.GetText()), "1");
}

// The logical size is 100 by 50 in both cases; with FLAGS the sides swap, so the physical rect is
// 50 wide and 100 high.
TEST_F(NumEditTest, ShapeFollowsTheFlags) {
  numedit rotated(&m_man, FLAGS, &m_page, 1);
  EXPECT_EQ(testsupport::RectText(rotated.GetRect()), "{0, 0, 50, 100}");
  numedit plain(&m_man, 0, &m_page, 2);
  EXPECT_EQ(testsupport::RectText(plain.GetRect()), "{0, 0, 100, 50}");
}

// ------------------------------------------------------- fixed-point field ----

class NumFixedEditTest : public testsupport::EditFixture {};

// The held value is a whole number scaled by the exponent: with exponent 2, 150 shows as 1.50.
// Typing has no digit limit here, unlike in the float field. Enter scales and rounds the text:
// "-1.255" is -125.5 and becomes -126, away from zero, and "-3" with exponent 1 is -30, which the
// maximum of -100 replaces.
TEST_F(NumFixedEditTest, KeySequences) {
  struct setup {
    int64_t min, max;
    uint32_t decimals;
    int32_t exponent;
    int64_t value;
  };
  struct row {
    setup s;
    keyseq seq;
  };
  const row rows[] = {
      {{0, 9999, 0, 0, 0},
       {"digits without limit, Enter clamps",
        {{"", "0", "0"},
         {"Clear", "", "0"},
         {"1", "1", "0"},
         {"2", "12", "0"},
         {"3", "123", "0"},
         {"4", "1234", "0"},
         {"5", "12345", "0"},
         {"Enter", "9999", "9999"}}}},
      {{-10000, 10000, 2, 2, 150},
       {"two decimals carried and shown",
        {{"", "1.50", "150"},
         {"Clear", "", "150"},
         {"-", "-", "150"},
         {"1", "-1", "150"},
         {"-", "-1", "150"},
         {".", "-1.", "150"},
         {".", "-1.", "150"},
         {"2", "-1.2", "150"},
         {"5", "-1.25", "150"},
         {"5", "-1.255", "150"},
         {"Enter", "-1.26", "-126"},
         {"Back", "-1.2", "-126"},
         {"Enter", "-1.20", "-120"}}}},
      {{-500, -100, 1, 1, -200},
       {"Clear below zero leaves the minus",
        {{"", "-20.0", "-200"}, {"Clear", "-", "-200"}, {"3", "-3", "-200"}, {"Enter", "-10.0", "-100"}}}},
      {{0, 9999, 0, 0, 25},
       {"Backspace down to nothing, which reads as 0",
        {{"", "25", "25"}, {"Back", "2", "25"}, {"Back", "", "25"}, {"Back", "", "25"}, {"Enter", "0", "0"}}}},
  };
  for (const row& r : rows) {
    numfixededit e(&m_man, FLAGS, &m_page, 7);
    // The range comes before the value: a new field clamps to 0 to 9999, so -200 would be cut to 0
    // if it were set first.
    e.SetRange(r.s.min, r.s.max);
    e.SetExponent(r.s.exponent);
    e.SetDecimals(r.s.decimals);
    e.SetValue(r.s.value);
    RunSequence(e, r.seq, [&e] { return std::to_string(e.GetHeldValue()); });
  }
}

TEST_F(NumFixedEditTest, RangeAndKeypad) {
  numfixededit e(&m_man, FLAGS, &m_page, 7);
  uint32_t kind = 0, count = 9;
  EXPECT_EQ(e.GetKeypadKind(&kind, &count), 5u);
  e.SetValue(-5);  // clamped into 0..9999
  EXPECT_EQ(e.GetHeldValue(), 0);
  e.SetRange(-10, 10);
  EXPECT_EQ(e.GetKeypadKind(&kind, &count), 133u);
  EXPECT_EQ(count, 0u);
  e.SetValue(-5);
  EXPECT_EQ(TextOf(e.GetText()), "-5");
  e.SetRange(3, 2);  // ignored
  EXPECT_EQ(e.GetHeldValue(), -5);
  // The new range is applied to the held value at once: -5 becomes 0 and the text follows without
  // any key.
  e.SetRange(0, 3);
  EXPECT_EQ(TextOf(e.GetText()), "0");

  // GetValue reads and clamps the typed text; the text waits for Enter.
  m_man.SetFocus(&e);
  Key("Clear");
  Key("7");
  EXPECT_EQ(e.GetValue(), 3);
  EXPECT_EQ(TextOf(e.GetText()), "7");
}

}  // namespace
