// The time edit field: the text and the seconds after every key on both
// clocks, with and without seconds, the AM and PM command keys and how they
// follow the focus.
#include "controls/timeedit.h"

#include <gtest/gtest.h>

#include <string>

#include "msgcodes.h"
#include "support/editfixture.h"
#include "support/rectstr.h"

namespace {

using testsupport::keyseq;
using testsupport::TextOf;

// Drives a time edit field through the shared keypad and checks two things after each key: the
// text shown, which follows typing at once, and the held seconds, which change when an entry is
// completed. The key table covers typing, erasing and completing on both clocks, and the other
// tests set values directly, move the focus or tap the screen. All of them share the fixture's
// focus manager, page and keypad, and a field takes keys only once it has the focus. The AM and PM
// keys live in the manager's key list, which is filled when a 12-hour field gains the focus.
class TimeEditTest : public testsupport::EditFixture {};

TEST_F(TimeEditTest, KeySequences) {
  struct row {
    uint8_t twelve, seconds;
    // Seconds since midnight the field starts with; 50000 is 13 h 53 min 20 s and shows as
    // 01:53:20PM.
    uint32_t value;
    // Each step is a key, the text after it and the held seconds as a string. A step with an empty
    // key checks the state before anything is typed.
    keyseq seq;
  };
  // Overlarge parts wrap instead of being refused: hour 25 becomes 01 and minute 75 becomes 15,
  // and Enter then holds 1 * 3600 + 15 * 60 = 4500. On the 12-hour clock 13 becomes 01. With no
  // phrase in the text Enter takes the morning, so 12:30 gives 1800 even where 45000 was held
  // before.
  const row rows[] = {
      {0, 0, 0,
       {"24-hour fields wrap when completed",
        {{"", "00:00", "0"},
         {"Clear", "", "0"},
         {"2", "2", "0"},
         {"5", "01:", "0"},
         {"7", "01:7", "0"},
         {"5", "01:15", "0"},
         {"5", "01:15", "0"},
         {":", "01:15", "0"},
         {"Enter", "01:15", "4500"}}}},
      {0, 0, 0,
       {"a single minute digit counts as minutes",
        {{"Clear", "", "0"}, {"0", "0", "0"}, {"9", "09:", "0"}, {"3", "09:3", "0"}, {"Enter", "09:03", "32580"}}}},
      {0, 0, 3600,
       {"the colon completes the hour; Backspace takes the colon with its digit",
        {{"", "01:00", "3600"},
         {"Back", "01:0", "3600"},
         {"Back", "01:", "3600"},
         {"Back", "0", "3600"},
         {"Back", "", "3600"},
         {"Back", "", "3600"},
         {"5", "5", "3600"},
         {":", "05:", "3600"},
         {"Enter", "05:00", "18000"}}}},
      {1, 0, 0,
       {"12-hour hours wrap at 12, 0 written 12",
        {{"", "12:00AM", "0"},
         {"Clear", "", "0"},
         {"1", "1", "0"},
         {"3", "01:", "0"},
         {"Back", "0", "0"},
         {"Clear", "", "0"},
         {"1", "1", "0"},
         {"2", "12:", "0"},
         {"Clear", "", "0"},
         {"0", "0", "0"},
         {":", "12:", "0"}}}},
      {1, 0, 0,
       {"the AM and PM keys set the half of the day",
        {{"Clear", "", "0"},
         {"1", "1", "0"},
         {"2", "12:", "0"},
         {"3", "12:3", "0"},
         {"0", "12:30", "0"},
         {"AM", "12:30AM", "1800"},
         {"PM", "12:30AM", "1800"},
         {"Back", "12:30", "1800"},
         {"PM", "12:30PM", "45000"},
         {"Back", "12:30", "45000"},
         {"Enter", "12:30AM", "1800"}}}},
      {1, 0, 46800,
       {"the phrase keeps the afternoon until it is erased",
        {{"", "01:00PM", "46800"},
         {"Enter", "01:00PM", "46800"},
         {"5", "01:00PM", "46800"},
         {"Back", "01:00", "46800"},
         {"Back", "01:0", "46800"},
         {"5", "01:05", "46800"},
         {"PM", "01:05PM", "47100"}}}},
      {0, 1, 0,
       {"seconds typed and erased",
        {{"", "00:00:00", "0"},
         {"Clear", "", "0"},
         {"1", "1", "0"},
         {"2", "12:", "0"},
         {"3", "12:3", "0"},
         {"4", "12:34:", "0"},
         {"5", "12:34:5", "0"},
         {"9", "12:34:59", "0"},
         {"9", "12:34:59", "0"},
         {"Enter", "12:34:59", "45299"},
         {"Back", "12:34:5", "45299"},
         {"Back", "12:34:", "45299"},
         {"Back", "12:3", "45299"},
         {":", "12:03:", "45299"},
         {"7", "12:03:7", "45299"},
         {"Enter", "12:03:07", "43387"}}}},
      {1, 1, 50000,
       {"12-hour with seconds",
        {{"", "01:53:20PM", "50000"},
         {"Back", "01:53:20", "50000"},
         {"AM", "01:53:20AM", "6800"},
         {"Clear", "", "6800"},
         {"0", "0", "6800"},
         {"5", "05:", "6800"},
         {"PM", "05:00:00PM", "61200"}}}},
  };
  for (const row& r : rows) {
    // A new field for each row keeps half-typed text and held seconds from leaking into the next
    // one.
    timeedit e(&m_man, FLAGS, &m_page, 4);
    e.Set12Hour(r.twelve);
    e.SetShowSeconds(r.seconds);
    e.SetTime(r.value);
    // The callback supplies the third column. It reads the held seconds and not the text, so a
    // digit that changed the value too early would be noticed.
    RunSequence(e, r.seq, [&e] { return std::to_string(e.GetHeldTime()); });
  }
}

TEST_F(TimeEditTest, ValueIsKeptAsSet) {
  timeedit e(&m_man, FLAGS, &m_page, 4);
  // 90000 is a day and an hour (86400 + 3600): the text wraps to 01:00 while the value stays
  // whole.
  e.SetTime(90000);
  EXPECT_EQ(TextOf(e.GetText()), "01:00");
  EXPECT_EQ(e.GetTime(), 90000u);
  // Gaining and losing the focus without a key must not read the text back, which would turn 90000
  // into 3600.
  m_man.SetFocus(&e);
  m_man.ReleaseFocus(&e);
  EXPECT_EQ(e.GetTime(), 90000u);
  e.Set12Hour(1);
  e.SetTime(0);
  EXPECT_EQ(TextOf(e.GetText()), "12:00AM");
  e.SetTime(46800);
  EXPECT_EQ(TextOf(e.GetText()), "01:00PM");
  EXPECT_TRUE(e.IsPm());
  // The text is rebuilt at once here, with no further SetTime.
  e.SetShowSeconds(1);
  EXPECT_EQ(TextOf(e.GetText()), "01:00:00PM");
}

// The AM and PM keys come with the focus of a 12-hour field and go with it.
TEST_F(TimeEditTest, CommandKeysFollowTheFocus) {
  timeedit twelve(&m_man, FLAGS, &m_page, 4);
  twelve.Set12Hour(1);
  timeedit plain(&m_man, FLAGS, &m_page, 5);
  uint32_t kind = 0, count = 0;
  // Both clocks ask for the same keypad kind; only the count of command keys tells them apart.
  EXPECT_EQ(twelve.GetKeypadKind(&kind, &count), 8193u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(plain.GetKeypadKind(&kind, &count), 8193u);
  EXPECT_EQ(count, 0u);

  m_man.SetFocus(&twelve);
  ASSERT_EQ(m_man.GetKeyCount(), 2u);
  EXPECT_EQ(m_man.GetKey(0)->uCode, timeedit::KEY_AM);
  EXPECT_EQ(m_man.GetKey(0)->uText, 310u);
  EXPECT_EQ(m_man.GetKey(1)->uCode, timeedit::KEY_PM);
  EXPECT_EQ(m_man.GetKey(1)->uText, 311u);
  EXPECT_EQ(m_man.GetKey(0)->pTarget, nullptr);
  EXPECT_EQ(m_man.GetRequestKind(), 8193u);
  // The keypad shows them in its command places.
  EXPECT_TRUE(m_pad.GetKey(15)->IsVisible());
  EXPECT_EQ(TextOf(m_pad.GetKey(16)->GetText()), "PM");

  m_man.SetFocus(&plain);
  EXPECT_EQ(m_man.GetKeyCount(), 0u);
  EXPECT_FALSE(m_pad.GetKey(15)->IsVisible());

  // A change of clock takes effect at the next focus.
  plain.Set12Hour(1);
  EXPECT_EQ(m_man.GetKeyCount(), 0u);
  // The focus has to leave the field and come back, because the key list is filled only when the
  // focus arrives.
  m_man.SetFocus(&twelve);
  m_man.SetFocus(&plain);
  EXPECT_EQ(m_man.GetKeyCount(), 2u);
  m_man.ReleaseFocus(&plain);
  EXPECT_EQ(m_man.GetKeyCount(), 0u);
}

TEST_F(TimeEditTest, PmKeyTappedOnTheKeypad) {
  // Id 1 is also the AM key's code: the field's own tap must not count as it.
  timeedit e(&m_man, FLAGS, &m_page, 1);
  e.Set12Hour(1);
  e.Move(600, 100);
  e.SetTime(3600);
  m_man.SetFocus(&e);
  // Erases the phrase first: on a complete text such as 01:00AM the PM key changes nothing.
  Key("Back");
  testsupport::noticelog log;
  const rect& pad = m_pad.GetRect();
  const rect& k = m_pad.GetKey(16)->GetRect();  // the second command place
  // The key's rect is relative to the keypad, so the keypad's origin is added to reach the middle
  // of the key on screen.
  m_h.Tap(pad.x + k.x + k.w / 2, pad.y + k.y + k.h / 2);
  EXPECT_EQ(TextOf(e.GetText()), "01:00PM");
  // The afternoon adds twelve hours: 3600 + 43200 = 46800.
  EXPECT_EQ(e.GetTime(), 46800u);

  // The field's own tap notice climbs on to the page untouched.
  Key("Back");
  log.Clear();
  m_h.Tap(625, 150);
  ASSERT_EQ(log.Count(MSG_CLICK, &e), 1);
  EXPECT_EQ(log.Of(MSG_CLICK, &e)[0].m_uA, 1u);
  // Had the tap been taken for the AM key, the text would now read 01:00AM.
  EXPECT_EQ(TextOf(e.GetText()), "01:00");
}

TEST_F(TimeEditTest, Shape) {
  timeedit e(&m_man, FLAGS, &m_page, 4);
  EXPECT_EQ(testsupport::RectText(e.GetRect()), "{0, 0, 50, 125}");
  EXPECT_TRUE(e.IsLeftAlign());
}

}  // namespace
