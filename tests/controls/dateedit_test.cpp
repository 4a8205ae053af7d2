// The date edit field: the fields and the text after every key, the
// calendar clamping and the setters.
#include "controls/dateedit.h"

#include <gtest/gtest.h>

#include <string>

#include "support/editfixture.h"
#include "support/rectstr.h"

namespace {

using testsupport::keyseq;
using testsupport::TextOf;

// year-month-day and, in brackets, the days of the month.
std::string Fields(dateedit& e) {
  // The numbers are not padded, unlike the text, and they show what the field holds while the text
  // is still incomplete: with "2024-0" typed the month reads 1, giving 2024-1-1 (31).
  return std::to_string(e.GetYear()) + "-" + std::to_string(e.GetMonth()) + "-" + std::to_string(e.GetDay()) +
         " (" + std::to_string(e.GetDaysInMonth()) + ")";
}

class DateEditTest : public testsupport::EditFixture {};

// Follows the text and the stored date side by side. The fourth year digit and the second month
// digit bring their dash with them, and Backspace takes such a dash away together with the digit
// before it: "2024-05-" becomes "2024-0". A month or day that is not typed, or erased again, reads
// 1, and an erased year reads 0.
TEST_F(DateEditTest, KeySequences) {
  struct row {
    int32_t year, month, day;  // set before the keys; year -1 sets nothing
    // Each step holds a key, the text expected after it and the Fields string expected after it.
    keyseq seq;
  };
  // Clamping happens as soon as a part is complete: in February 2024 the keys 3 and 1 give day 3,
  // then 31 cut to 29. Years divisible by 100 are leap years only if 400 divides them too, so the
  // same keys 2 and 9 end at 28 in 1900 but at 29 in 2000. Minus pads a short part, 99 to "0099-"
  // and 4 to "04-", and does nothing directly after a dash.
  const row rows[] = {
      {-1, 0, 0,
       {"a leap February clamps day 31 to 29",
        {{"", "0000-01-01", "0-1-1 (31)"},
         {"Clear", "", "0-1-1 (31)"},
         {"2", "2", "2-1-1 (31)"},
         {"0", "20", "20-1-1 (31)"},
         {"2", "202", "202-1-1 (31)"},
         {"4", "2024-", "2024-1-1 (31)"},
         {"0", "2024-0", "2024-1-1 (31)"},
         {"2", "2024-02-", "2024-2-1 (29)"},
         {"3", "2024-02-3", "2024-2-3 (29)"},
         {"1", "2024-02-29", "2024-2-29 (29)"},
         {"5", "2024-02-29", "2024-2-29 (29)"},
         {"Enter", "2024-02-29", "2024-2-29 (29)"}}}},
      {-1, 0, 0,
       {"1900 is no leap year",
        {{"Clear", "", "0-1-1 (31)"},
         {"1", "1", "1-1-1 (31)"},
         {"9", "19", "19-1-1 (31)"},
         {"0", "190", "190-1-1 (31)"},
         {"0", "1900-", "1900-1-1 (31)"},
         {"0", "1900-0", "1900-1-1 (31)"},
         {"2", "1900-02-", "1900-2-1 (28)"},
         {"2", "1900-02-2", "1900-2-2 (28)"},
         {"9", "1900-02-28", "1900-2-28 (28)"}}}},
      {-1, 0, 0,
       {"2000 is a leap year",
        {{"Clear", "", "0-1-1 (31)"},
         {"2", "2", "2-1-1 (31)"},
         {"0", "20", "20-1-1 (31)"},
         {"0", "200", "200-1-1 (31)"},
         {"0", "2000-", "2000-1-1 (31)"},
         {"0", "2000-0", "2000-1-1 (31)"},
         {"2", "2000-02-", "2000-2-1 (29)"},
         {"2", "2000-02-2", "2000-2-2 (29)"},
         {"9", "2000-02-29", "2000-2-29 (29)"}}}},
      {-1, 0, 0,
       {"minus pads the year, then the month",
        {{"Clear", "", "0-1-1 (31)"},
         {"9", "9", "9-1-1 (31)"},
         {"9", "99", "99-1-1 (31)"},
         {"-", "0099-", "99-1-1 (31)"},
         {"-", "0099-", "99-1-1 (31)"},
         {"4", "0099-4", "99-4-1 (30)"},
         {"-", "0099-04-", "99-4-1 (30)"},
         {"-", "0099-04-", "99-4-1 (30)"},
         {"x", "0099-04-", "99-4-1 (30)"}}}},
      {-1, 0, 0,
       {"month 13 is 12, day 00 is 01",
        {{"Clear", "", "0-1-1 (31)"},
         {"2", "2", "2-1-1 (31)"},
         {"0", "20", "20-1-1 (31)"},
         {"2", "202", "202-1-1 (31)"},
         {"4", "2024-", "2024-1-1 (31)"},
         {"1", "2024-1", "2024-1-1 (31)"},
         {"3", "2024-12-", "2024-12-1 (31)"},
         {"0", "2024-12-0", "2024-12-1 (31)"},
         {"0", "2024-12-01", "2024-12-1 (31)"}}}},
      {2024, 5, 31,
       {"Backspace from a full date down to the year",
        {{"", "2024-05-31", "2024-5-31 (31)"},
         {"Back", "2024-05-3", "2024-5-3 (31)"},
         {"Back", "2024-05-", "2024-5-1 (31)"},
         {"Back", "2024-0", "2024-1-1 (31)"},
         {"2", "2024-02-", "2024-2-1 (29)"},
         {"Back", "2024-0", "2024-1-1 (31)"},
         {"Back", "2024-", "2024-1-1 (31)"},
         {"Back", "202", "202-1-1 (31)"},
         {"Back", "20", "20-1-1 (31)"},
         {"Back", "2", "2-1-1 (31)"},
         {"Back", "", "0-1-1 (31)"},
         {"Back", "", "0-1-1 (31)"}}}},
      {2024, 1, 1,
       {"Backspace on a single month digit",
        {{"Clear", "", "0-1-1 (31)"},
         {"2", "2", "2-1-1 (31)"},
         {"0", "20", "20-1-1 (31)"},
         {"2", "202", "202-1-1 (31)"},
         {"4", "2024-", "2024-1-1 (31)"},
         {"1", "2024-1", "2024-1-1 (31)"},
         {"Back", "2024-", "2024-1-1 (31)"},
         {"Back", "202", "202-1-1 (31)"}}}},
      {2023, 1, 31,
       {"a full date takes no digits; a half-typed one is completed on Enter",
        {{"", "2023-01-31", "2023-1-31 (31)"},
         {"7", "2023-01-31", "2023-1-31 (31)"},
         {"-", "2023-01-31", "2023-1-31 (31)"},
         {"Back", "2023-01-3", "2023-1-3 (31)"},
         {"Back", "2023-01-", "2023-1-1 (31)"},
         {"Enter", "2023-01-01", "2023-1-1 (31)"}}}},
  };
  for (const row& r : rows) {
    // A new field for each row, so no half-typed date carries over into the next sequence.
    dateedit e(&m_man, FLAGS, &m_page, 3);
    if (r.year >= 0) {
      // The day goes last because it is limited by the month and year in force: a 31 set first
      // would be cut by a later change to a shorter month.
      e.SetYear(r.year);
      e.SetMonth(r.month);
      e.SetDay(r.day);
    }
    // The lambda holds the field by reference, so each call reads the date as it stands after the
    // latest key.
    RunSequence(e, r.seq, [&e] { return Fields(e); });
  }
}

// One field is used throughout, so each step builds on the date left by the one before.
// Out-of-range values are moved to the nearest valid one, and the text is written out in full,
// padded form.
TEST_F(DateEditTest, SettersClampToTheCalendar) {
  dateedit e(&m_man, FLAGS, &m_page, 3);
  e.SetYear(-5);
  EXPECT_EQ(TextOf(e.GetText()), "0000-01-01");
  e.SetYear(12345);
  EXPECT_EQ(e.GetYear(), 9999);
  e.SetYear(2023);
  // The month is still 1 here, so 31 is accepted; the change to February then pulls it down to 28,
  // as 2023 is no leap year.
  e.SetDay(31);
  e.SetMonth(2);
  EXPECT_EQ(TextOf(e.GetText()), "2023-02-28");
  e.SetDay(40);
  EXPECT_EQ(e.GetDay(), 28);
  e.SetDay(0);
  EXPECT_EQ(e.GetDay(), 1);
  e.SetMonth(13);
  EXPECT_EQ(e.GetMonth(), 12);
  e.SetMonth(0);
  EXPECT_EQ(e.GetMonth(), 1);
  e.SetMonth(2);
  // Still 2023, so this 29 is cut to 28. The day has to be set again once the year is 2024, where
  // February has 29 days.
  e.SetDay(29);
  e.SetYear(2024);
  e.SetDay(29);
  EXPECT_EQ(TextOf(e.GetText()), "2024-02-29");
  e.SetYear(2100);  // not a leap year: the day follows
  EXPECT_EQ(TextOf(e.GetText()), "2100-02-28");
}

TEST_F(DateEditTest, ShapeAndKeypad) {
  dateedit e(&m_man, FLAGS, &m_page, 3);
  EXPECT_EQ(testsupport::RectText(e.GetRect()), "{0, 0, 50, 150}");
  EXPECT_TRUE(e.IsLeftAlign());
  // The count starts at 9 so that the 0 expected below can only come from the call.
  uint32_t kind = 0, count = 9;
  EXPECT_EQ(e.GetKeypadKind(&kind, &count), 129u);
  EXPECT_EQ(count, 0u);
  // Focus passes the field's keypad kind on to the manager, which must then report the same 129
  // that GetKeypadKind returned.
  m_man.SetFocus(&e);
  EXPECT_EQ(m_man.GetRequestKind(), 129u);
  // The field keeps its text when it gets the focus.
  EXPECT_EQ(TextOf(e.GetText()), "0000-01-01");
}

}  // namespace
