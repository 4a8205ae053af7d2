// The Time & Delays page: delays shown in the unit that fits and stored from
// the edits, the zone label, the rows the machine offers, the NTP notice
// against the NTP peer, and Set and the zone requests against the simulated
// system manager.
#include "pages/timepg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cfgsetting.h"
#include "pages/timefixture.h"

namespace {

using testsupport::Ascii;
using testsupport::zonerow;

// The page is built by the first Show() rather than in SetUp, so a test can set features,
// settings, zones or a peer before the page reads them.
class TimePageTest : public testsupport::TimePagesTest {
 protected:
  // Sends MSG_SHOW on every call but keeps the same page object; a test that wants a fresh page
  // resets m_page first.
  timepg& Show() {
    if (!m_page) m_page = std::make_unique<timepg>(&m_sm);
    m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    return *m_page;
  }
  void TearDown() override {
    // The page goes before the base tears down the link, the NTP state and vTzList, so it is never
    // left standing over globals that are already gone.
    m_page.reset();
    TimePagesTest::TearDown();
  }
  // Setting the selection and sending the click are separate steps: the notice is what makes the
  // page store the delay, and ID_UNIT + k tells it which delay is meant.
  void ChooseUnit(uint32_t k, uint32_t unit) {
    m_page->GetUnit(k).SetSelection(unit);
    Notify(m_page->GetUnit(k), MSG_CLICK, timepg::ID_UNIT + k, static_cast<int32_t>(unit));
  }
  // The number and unit a delay shows, as "90 s".
  std::string Shown(uint32_t k) {
    // Indexed by the unit's selection, so the order has to match UNIT_SECONDS, UNIT_MINUTES and
    // UNIT_HOURS.
    static const char* const units[] = {"s", "min", "h"};
    return std::to_string(std::lround(m_page->GetNumber(k).GetValue())) + " " +
           units[m_page->GetUnit(k).GetSelection()];
  }

  // Null until Show() is called.
  std::unique_ptr<timepg> m_page;
};

TEST_F(TimePageTest, DelayShownInTheUnitThatFits) {
  timepg& page = Show();
  // The chosen unit has to reproduce the delay closely. 5400000 ms is 1.5 h; as 2 h it would be
  // off by a third, while 90 min is exact. Zero falls through to seconds.
  const struct {
    uint32_t ms;
    const char* shown;
  } cases[] = {
      {90000, "90 s"},         // 2 minutes is more than 1 % off
      {5400000, "90 min"},     // 2 hours is too
      {86400000, "24 h"},
      {1800000, "30 min"},
      {60000, "1 min"},
      {59500, "1 min"},        // rounded to whole seconds first
      {7200000, "2 h"},
      {10000, "10 s"},
      {0, "0 s"},
  };
  // ShowDelay is called directly, so these values reach the edits without passing through the
  // settings or their limits.
  for (const auto& c : cases) {
    page.ShowDelay(timepg::DELAY_BRAND, c.ms);
    EXPECT_EQ(Shown(timepg::DELAY_BRAND), c.shown) << c.ms;
  }
}

TEST_F(TimePageTest, DelayStoredFromTheEditsReadsBackClamped) {
  timepg& page = Show();
  // The stored value is number times unit in milliseconds, then limited. 9999 h would be
  // 35996400000 ms, more than a uint32_t holds (4294967295), and has to come out as 86400000, not
  // as a wrapped product.
  const struct {
    const char* what;
    uint32_t k;
    float number;
    uint32_t unit;
    uint32_t stored;
    const char* shown;
  } cases[] = {
      {"30 minutes", timepg::DELAY_BRAND, 30, timepg::UNIT_MINUTES, 1800000, "30 min"},
      {"5 s under the saver's minimum", timepg::DELAY_SAVER, 5, timepg::UNIT_SECONDS, 10000, "10 s"},
      {"9999 hours beyond 32 bits", timepg::DELAY_SLEEP, 9999, timepg::UNIT_HOURS, 86400000, "24 h"},
      {"90 seconds", timepg::DELAY_DISPENSE, 90, timepg::UNIT_SECONDS, 90000, "90 s"},
  };
  // Indexed by the delay constant in c.k, so the entries must stay in the order DELAY_BRAND,
  // DELAY_SAVER, DELAY_SLEEP, DELAY_DISPENSE.
  uint32_t (cfgsetting::*const getters[])() const = {&cfgsetting::GetBrandTimeout, &cfgsetting::GetScreenSaverDelay,
                                                     &cfgsetting::GetAutoSleepDelay, &cfgsetting::GetDispenseTimeout};
  for (const auto& c : cases) {
    page.GetNumber(c.k).SetValue(c.number);
    // The number is read in the unit just chosen.
    ChooseUnit(c.k, c.unit);
    // Setting, edits and GetDelayMs must agree after limiting: 5 s typed for the saver is stored
    // as 10000, and the edits change to "10 s" as well.
    EXPECT_EQ((vCfgSetting.*getters[c.k])(), c.stored) << c.what;
    EXPECT_EQ(Shown(c.k), c.shown) << c.what;
    EXPECT_EQ(page.GetDelayMs(c.k), c.stored) << c.what;
  }
}

TEST_F(TimePageTest, DelayStoredOnEnterAndOnTheWayBack) {
  timepg& page = Show();
  cmnctl::numedit& brand = page.GetNumber(timepg::DELAY_BRAND);
  // No click notice goes with this selection, so the store checked below comes from Enter and not
  // from the unit choice.
  page.GetUnit(timepg::DELAY_BRAND).SetSelection(timepg::UNIT_SECONDS);
  m_sm.SetFocus(&brand);
  ASSERT_TRUE(brand.HasFocus());
  // The edit still holds the delay that was shown; clearing it makes the two digits read as 45,
  // stored as 45 * 1000 ms.
  m_sm.SendCommandKey(cmnctl::KEYCMD_CLEAR);
  m_sm.SendCharKey('4');
  m_sm.SendCharKey('5');
  m_sm.SendCommandKey(cmnctl::KEYCMD_ENTER);
  EXPECT_EQ(vCfgSetting.GetBrandTimeout(), 45000u);
  EXPECT_FALSE(brand.HasFocus()) << "Enter ends the entry";

  // Typed but not entered: the way back stores it.
  page.GetNumber(timepg::DELAY_DISPENSE).SetValue(3);
  // Again without a notice, so that the menu's way back is the one event that can store 3 * 60 *
  // 1000 = 180000 ms.
  page.GetUnit(timepg::DELAY_DISPENSE).SetSelection(timepg::UNIT_MINUTES);
  Notify(page.GetGroup(), MSG_MENU_BACK, 0, 0);
  EXPECT_EQ(vCfgSetting.GetDispenseTimeout(), 180000u);
}

TEST_F(TimePageTest, EnableChoiceShowsTheNumberAndUnit) {
  // Set before Show(), because the page takes the enable choice and the visibility of its controls
  // from the settings when shown.
  vCfgSetting.SetAutoSleepEnabled(false);
  timepg& page = Show();
  const uint32_t k = timepg::DELAY_SLEEP;
  EXPECT_EQ(page.GetEnable(k).GetSelection(), 0u);
  EXPECT_FALSE(page.GetNumber(k).IsVisible());
  EXPECT_TRUE(page.GetNumber(k).IsDisabled());
  // The unit choice is put away by position, at a negative x, so the check is on its rectangle and
  // not on IsVisible().
  EXPECT_EQ(page.GetUnit(k).GetRect().x, -300);

  page.GetEnable(k).SetSelection(1);
  Notify(page.GetEnable(k), MSG_CLICK, timepg::ID_ENABLE + k, 1);
  EXPECT_TRUE(vCfgSetting.IsAutoSleepEnabled());
  EXPECT_TRUE(page.GetNumber(k).IsVisible());
  EXPECT_FALSE(page.GetNumber(k).IsDisabled());
  // Enable, number and unit side by side on the row's line.
  const rect& enable = page.GetEnable(k).GetRect();
  const rect& number = page.GetNumber(k).GetRect();
  const rect& unit = page.GetUnit(k).GetRect();
  // The row's line runs along y here: the three controls share one x and follow each other by y.
  EXPECT_EQ(number.x, enable.x);
  EXPECT_EQ(unit.x, enable.x);
  EXPECT_GT(number.y, enable.y + enable.h);
  // The last pixel of the number is y + h - 1, so a start 2 pixels later is y + h + 1. With y 100
  // and h 50 the number ends at 149 and the unit starts at 151.
  EXPECT_EQ(unit.y, number.y + number.h + 1) << "2 pixels after the number's end";
}

TEST_F(TimePageTest, ZoneLabel) {
  // The label takes its offset from the fifth field, in seconds, not from the last two.
  // Pacific/Nowhere shows this: 90000 there is 25 hours, while its last two fields are 0.
  const std::vector<zonerow> zones = {
      {L"Asia/Kolkata", L"Asia", L"Kolkata", 88.4f, 19800, L"IST", 19800, 19800},
      {L"America/Los_Angeles", L"America", L"Los Angeles", -118.2f, -28800, L"PST", -28800, -25200},
      {L"Etc/UTC", nullptr, nullptr, 0, 0, L"UTC", 0, 0},
      {L"America/Sao_Paulo", L"America", L"Sao Paulo", -46.6f, -10800, L"-03", -10800, -10800},
      {L"Asia/Tehran", L"Asia", L"Tehran", 51.4f, 12600, L"+0330", 12600, 12600},
      {L"Pacific/Nowhere", L"Pacific", L"Nowhere", 0, 90000, L"NWT", 0, 0},
  };
  // Offsets are shown in hours: 19800 / 3600 gives "+5.50" and -28800 / 3600 gives "-8", with
  // decimals just for a broken hour.
  const struct {
    const wchar_t* zone;
    const char* label;
  } cases[] = {
      {L"Asia/Kolkata", "IST -- Kolkata (UTC+5.50)"},
      {L"America/Los_Angeles", "PST -- Los Angeles (UTC-8)"},
      {L"Etc/UTC", "UTC -- Etc/UTC (UTC+0)"},          // no display name: the zone name
      {L"America/Sao_Paulo", "Sao Paulo (UTC-3)"},     // a numeric abbreviation is left out
      {L"Asia/Tehran", "Tehran (UTC+3.50)"},
      {L"Pacific/Nowhere", "Nowhere"},                 // an offset beyond a day: the name alone
      {L"Europe/Atlantis", ""},                        // not in the list
  };
  timepg& page = Show();
  for (const auto& c : cases) {
    UseZones(zones, c.zone);
    // Starts from the disabled state, so that the 0 checked below proves ShowZone enabled the
    // button. That holds even for a zone missing from the list, since a list to choose from is
    // there.
    page.GetChange().SetState(2);
    page.ShowZone();
    EXPECT_EQ(Ascii(page.GetZone().GetText()), c.label) << Ascii(widestr(c.zone));
    EXPECT_EQ(page.GetChange().GetState(), 0u);
  }
}

TEST_F(TimePageTest, RowsWithoutTheirFeaturesArePlain) {
  // The date row depends on the system manager's "time" alone; the zone row needs both "time" and
  // the osimg's "zoneinfo".
  const struct {
    const char* what;
    bool zoneinfo;
    const wchar_t* sysman;
    bool dateRow, zoneRow;
  } cases[] = {
      {"both", true, L"time,network", true, true},
      {"no time of the system manager", true, L"network", false, false},
      {"no zone information", false, L"time", true, false},
  };
  for (const auto& c : cases) {
    Features(c.zoneinfo, true, c.sysman);
    // A new page for each case, built after Features() so that it meets the features of its own
    // case.
    timepg page(&m_sm);
    page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    EXPECT_EQ(page.GetDate().IsVisible() != 0, c.dateRow) << c.what;
    EXPECT_EQ(page.GetTime().IsVisible() != 0, c.dateRow) << c.what;
    EXPECT_EQ(page.GetZone().IsVisible() != 0, c.zoneRow) << c.what;
    EXPECT_EQ(page.GetChange().IsVisible() != 0, c.zoneRow) << c.what;
    // Showing a page with a zone row also marks the zones as wanted, which is what starts the zone
    // requests.
    EXPECT_EQ(vTzWanted, c.zoneRow ? 1 : 0) << c.what;
    EXPECT_EQ(page.GetRows().GetLabel(1)->IsVisible() != 0, c.dateRow) << c.what;
    EXPECT_EQ(page.GetRows().GetLabel(2)->IsVisible() != 0, c.zoneRow) << c.what;
    // These pages get no MSG_MENU_BACK, which would clear the flag, so a 1 from one case could
    // otherwise be taken for the result of the next.
    vTzWanted = 0;
  }
}

TEST_F(TimePageTest, ClockShownUntilAnEditIsTapped) {
  timepg& page = Show();
  // Under the harness's root the page takes part in Frame(), which is what refreshes the clock
  // texts.
  page.GetStack().SetParent(&m_h.Root());
  m_h.Frame();
  EXPECT_EQ(Ascii(page.GetDate().GetText()), "2023-11-14");
  EXPECT_EQ(Ascii(page.GetTime().GetText()), "22:13:20");
  // One hour and five seconds after 22:13:20, hence 23:13:25 below.
  m_h.Clock().SetWall(1700000000 + 3600 + 5);
  m_h.Frame();
  EXPECT_EQ(Ascii(page.GetTime().GetText()), "23:13:25");
  // Button state 2 is disabled and 0 is enabled: Set has nothing to send until an edit is tapped.
  EXPECT_EQ(page.GetSet().GetState(), 2u);

  Notify(page.GetTime(), MSG_CLICK, timepg::ID_TIME, 0);
  EXPECT_TRUE(page.IsEditing());
  EXPECT_EQ(page.GetSet().GetState(), 0u);
  // The clock now stands at 00:13:20 of the next day, so a text still following it would be seen
  // to change.
  m_h.Clock().SetWall(1700000000 + 7200);
  m_h.Frame();
  EXPECT_EQ(Ascii(page.GetTime().GetText()), "23:13:25") << "no longer overwritten";
  // Detached again so that the root does not keep a child that TearDown destroys with the page.
  page.GetStack().SetParent(nullptr);
}

// The notice and the date line against the NTP peer; the osimg of these
// cases has no "ntpd" of its own.
TEST_F(TimePageTest, NtpNoticeFollowsTheNtpPeer) {
  const struct {
    const char* what;
    const char* script;  // null: no exchange at all
    bool notice;
    textid text;
    bool editsEnabled, setShown;
  } cases[] = {
      {"never answered", nullptr, false, 0, true, true},
      {"answered, not synchronised", "reply leap 3\n", true, 289, true, true},
      {"synchronised", "reply\n", true, 288, false, false},
  };
  Features(true, false, L"time");
  for (const auto& c : cases) {
    // Forgets the answer of the previous case; without this, polling could stop at once on an old
    // result.
    ntpstat::Init();
    std::unique_ptr<testsupport::PeerProcess> ntp;
    if (c.script) {
      ntp = Ntp(c.script);
      if (!ntp) GTEST_SKIP() << "needs a network namespace of its own";
      // The answer is in before the page exists, so its very first show must already pick the
      // right notice.
      ASSERT_TRUE(testsupport::TickUntil([] { ntpstat::Poll(); }, [] { return ntpstat::IsAnswered(); })) << c.what;
    }
    timepg page(&m_sm);
    page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    EXPECT_EQ(page.GetNtpNotice().IsVisible() != 0, c.notice) << c.what;
    if (c.notice) {
      EXPECT_EQ(Ascii(page.GetNtpNotice().GetText()), Ascii(widestr(vTextTable.GetText(c.text)))) << c.what;
      // Colours are ARGB: text 289, the unsynchronised warning, is opaque red and text 288 is
      // opaque black.
      EXPECT_EQ(page.GetNtpNotice().GetTextColour(), c.text == 289 ? 0xFFFF0000u : 0xFF000000u) << c.what;
    }
    EXPECT_EQ(!page.GetDate().IsDisabled(), c.editsEnabled) << c.what;
    EXPECT_EQ(!page.GetTime().IsDisabled(), c.editsEnabled) << c.what;
    EXPECT_EQ(page.GetSet().IsVisible() != 0, c.setShown) << c.what;
    ntpstat::Close();
  }
}

TEST_F(TimePageTest, ClockBecomingSynchronisedEndsTheEditing) {
  Features(true, false, L"time");
  // Two replies in order: leap 3, NTP's mark for an unsynchronised clock, leaves the edits usable;
  // the second reply takes them away.
  auto ntp = Ntp("reply leap 3\nreply\n");
  if (!ntp) GTEST_SKIP() << "needs a network namespace of its own";
  ASSERT_TRUE(testsupport::TickUntil([] { ntpstat::Poll(); }, [] { return ntpstat::IsAnswered(); }));
  timepg& page = Show();
  Notify(page.GetDate(), MSG_CLICK, timepg::ID_DATE, 0);
  ASSERT_TRUE(page.IsEditing());
  // The next poll, 10 s on, hears the clock synchronised.
  m_h.Clock().Advance(10000);
  ASSERT_TRUE(testsupport::TickUntil([] { ntpstat::Poll(); }, [] { return ntpstat::IsSynchronised(); }));
  // Called by hand because this page is not under the harness's root, so no frame reaches it.
  page.OnFrame(timepg::STACK_ID);
  EXPECT_FALSE(page.IsEditing());
  EXPECT_TRUE(page.GetDate().IsDisabled());
  EXPECT_FALSE(page.GetSet().IsVisible());
  EXPECT_EQ(Ascii(page.GetNtpNotice().GetText()), Ascii(widestr(vTextTable.GetText(288))));
}

// ---- against the simulated system manager

class TimePagePeerTest : public TimePageTest {
 protected:
  // Shows the page with no zone support, so that only Set talks to the peer.
  timepg& ShowWithoutZones() {
    // Must come before Show(). Without the zone row the page sends no 81 or 83, which the scripts
    // below do not expect.
    Features(false, false, L"time");
    return Show();
  }
  void Type(timepg& page, int year, int month, int day, uint32_t seconds) {
    // The tap comes first: until editing starts, the edits follow the clock and typed values could
    // be overwritten.
    Notify(page.GetDate(), MSG_CLICK, timepg::ID_DATE, 0);
    page.GetDate().SetYear(year);
    page.GetDate().SetMonth(month);
    page.GetDate().SetDay(day);
    page.GetTime().SetTime(seconds);
  }
};

TEST_F(TimePagePeerTest, SetSendsTheTypedTime) {
  const struct {
    const char* what;
    const char* reply;  // null: none
  } cases[] = {
      {"accepted", "reply 80 2\n"},
      {"refused", "reply 80 4\n"},
      {"no reply", nullptr},
  };
  // 2024-02-29 13:14:15 UTC.
  const int64_t typed = 1709212455;
  for (const auto& c : cases) {
    // The script lists the exchanges in order; with a null reply it ends after expecting 80, so
    // the request stays unanswered.
    auto peer = Sysman(std::string("expect 17\nreply 17 2\nexpect 80\n") + (c.reply ? c.reply : ""));
    if (!peer) GTEST_SKIP() << "needs a network namespace of its own";
    timepg& page = ShowWithoutZones();
    // Before an edit was tapped, Set sends nothing.
    Notify(page.GetSet(), MSG_CLICK, timepg::ID_SET, 0);
    EXPECT_EQ(page.GetSet().GetState(), 2u) << c.what;

    Type(page, 2024, 2, 29, 13 * 3600 + 14 * 60 + 15);
    Notify(page.GetSet(), MSG_CLICK, timepg::ID_SET, 0);
    // State 1 marks the request as under way.
    EXPECT_EQ(page.GetSet().GetState(), 1u) << c.what;
    // The clock travels as eight bytes, low byte first: 1709212455 is 0x65E08327, so the line
    // looked for is "80 1 2783e06500000000".
    ASSERT_TRUE(TickUntil([&] { return peer->HasLine(SetTimeLine(typed)); })) << c.what;
    if (c.reply) {
      ASSERT_TRUE(TickUntil([&] { return !page.IsEditing(); })) << c.what;
    } else {
      // Ticks alone do not move the fake clock, so the request has to stay open here; it is given
      // up once 10000 ms have passed.
      for (int i = 0; i < 20; ++i) Tick();
      EXPECT_TRUE(page.IsEditing()) << c.what;
      m_h.Clock().Advance(10000);
      Tick();
      EXPECT_FALSE(page.IsEditing()) << c.what;
    }
    // Whatever the result, the edits follow the clock again.
    EXPECT_EQ(page.GetSet().GetState(), 2u) << c.what;
    // The link is closed before waiting for the peer to end; its exit status 0 is the check that
    // the script was followed.
    sysmanlink::Close();
    EXPECT_EQ(peer->Wait(), 0) << c.what;
    // Otherwise Show() in the next case would reuse this page along with its state.
    m_page.reset();
  }
}

TEST_F(TimePagePeerTest, TimeThatCannotBeConvertedIsNotSent) {
  timepg& page = ShowWithoutZones();
  // One second before 1970 in UTC: mktime answers -1, its failure value.
  Type(page, 1969, 12, 31, 23 * 3600 + 59 * 60 + 59);
  // Started after the page is shown, so the captured text comes from the Set click.
  testsupport::StderrCapture err;
  Notify(page.GetSet(), MSG_CLICK, timepg::ID_SET, 0);
  EXPECT_NE(err.Text().find("W: time 1969-12-31 23:59:59 cannot be set"), std::string::npos) << err.Text();
  EXPECT_TRUE(page.IsEditing());
  EXPECT_EQ(page.GetSet().GetState(), 0u) << "Set stays enabled";
  EXPECT_EQ(Ascii(page.GetDate().GetText()), "1969-12-31");
  // Nothing was registered: a set-time request of the test's own is taken.
  EXPECT_TRUE(sysman::RequestSetTime(0, [](void*, uint32_t) {}, nullptr));
}

TEST_F(TimePagePeerTest, ZonesAskedOnShowAndLabelled) {
  // The reply to 83 carries just a path, so the file has to be in place before the page asks.
  WriteZones({{L"Europe/Berlin", L"Europe", L"Berlin", 13.4f, 3600, L"CET", 3600, 7200}});
  auto peer = Sysman(
      "expect 17\nreply 17 2\n"
      "expect 81\nreply 81 2 t:Europe/Berlin\n"
      "expect 83\nreply 83 2 t:/usr/zerbix/zones.tbl\n");
  if (!peer) GTEST_SKIP() << "needs a network namespace of its own";
  timepg& page = Show();
  EXPECT_EQ(page.GetChange().GetState(), 2u);
  // The list is the last thing to arrive, after the zone's name from 81, so waiting for it covers
  // both.
  ASSERT_TRUE(TickUntil([&] { return vTzList != nullptr; }));
  EXPECT_EQ(Ascii(vTzName), "Europe/Berlin");
  EXPECT_EQ(Ascii(page.GetZone().GetText()), "CET -- Berlin (UTC+1)");
  EXPECT_EQ(page.GetChange().GetState(), 0u);

  // The way back drops the zone state.
  Notify(page.GetGroup(), MSG_MENU_BACK, 0, 0);
  EXPECT_EQ(vTzList, nullptr);
  EXPECT_TRUE(vTzName.IsEmpty());
  EXPECT_EQ(vTzWanted, 0);
  sysmanlink::Close();
  EXPECT_EQ(peer->Wait(), 0);
}

TEST_F(TimePagePeerTest, ZoneListThatNeverComesLeavesChangeDisabled) {
  // 81 is answered but 83 is not, which leaves a zone name without a list to look it up in.
  auto peer = Sysman("expect 17\nreply 17 2\nexpect 81\nreply 81 2 t:Europe/Berlin\nexpect 83\n");
  if (!peer) GTEST_SKIP() << "needs a network namespace of its own";
  timepg& page = Show();
  ASSERT_TRUE(TickUntil([&] { return peer->HasLine("83 1"); }));
  // The name must have been taken in as well before time moves, so that the wait below concerns
  // the list alone.
  ASSERT_TRUE(TickUntil([&] { return !vTzName.IsEmpty(); }));
  // Takes the clock to 20000 ms in two steps, ticking after each, to carry the unanswered list
  // request past its time limit.
  m_h.Clock().Advance(19999);
  Tick();
  m_h.Clock().Advance(1);
  Tick();
  Tick();
  EXPECT_EQ(vTzList, nullptr);
  EXPECT_EQ(page.GetChange().GetState(), 2u);
  // The name is known, but the label is made from the zone's row in the list, so it stays empty.
  EXPECT_TRUE(page.GetZone().GetText().IsEmpty());
  // Change leads nowhere without a list.
  Notify(page.GetChange(), MSG_CLICK, timepg::ID_CHANGE, 0);
  sysmanlink::Close();
  EXPECT_EQ(peer->Wait(), 0);
}

}  // namespace
