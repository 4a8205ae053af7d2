// The time-zone page: the zone order (with its NaN rule, checked as a strict
// weak ordering), regions with "Other", the table's cells, and Accept against
// the simulated system manager, including a reply that comes after Cancel.
#include "pages/chgtzpg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "pages/timefixture.h"
#include "support/fakepages.h"

namespace {

using pagestest::fakepage;
using testsupport::Ascii;
using testsupport::zonerow;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Ten zones of one region, written to come out in the order of their
// display names "0" to "9" once sorted by longitude.
const std::vector<zonerow> kTen = {
    {L"Z/Six", L"Z", L"6", 10.0f, 3600, L"B", 3600, 7200},
    {L"Z/Nine", L"Z", L"9", kNaN, -3600, L"A", 0, 0},          // NaN last, whatever its offset
    {L"Z/Zero", L"Z", L"0", -150.0f, 7200, L"A", 0, 0},
    {L"Z/Four", L"Z", L"4", 10.0f, 0, L"A", 3600, 7200},        // equal longitude: offset first
    {L"Z/Two", L"Z", L"2", -10.0f, 0, L"A", 0, 0},
    {L"Z/Eight", L"Z", L"8", 120.0f, 0, L"A", 0, 0},
    {L"Z/Five", L"Z", L"5", 10.0f, 3600, L"A", 0, 7200},        // then the winter offset
    {L"Z/Three", L"Z", L"3", 10.0f, 0, L"B", 3600, 7200},       // then the name ("3" < "4")
    {L"Z/One", L"Z", L"1", -10.0f, -3600, L"A", 0, 0},
    {L"Z/Seven", L"Z", L"7", 10.0f, 3600, L"A", 3600, 10800},   // then the summer offset
};

class ZonePageTest : public testsupport::TimePagesTest {
 protected:
  // The display names of the rows on show, in order.
  std::string Order() {
    std::string s;
    for (int32_t r : vTzRows) s += Ascii(widestr(timepg::DisplayName(*vTzPageList, r)));
    return s;
  }
  std::string Cell(int32_t row, uint32_t column) {
    cmnctl::listcell cell{cmnctl::listcell::KIND_NONE, 0, nullptr, nullptr};
    chgtzpg::GetCell(nullptr, row, column, &cell);
    return cell.pText ? Ascii(widestr(cell.pText)) : "<none>";
  }
  void SetUp() override {
    TimePagesTest::SetUp();
    vTzNoLongitudeSort = 0;
    vTzDefaultRegion = widestr();
  }
};

TEST_F(ZonePageTest, ZonesWestToEastThenByOffsetsAndName) {
  UseZones(kTen, L"Z/Four");
  chgtzpg::BuildRegions();
  EXPECT_EQ(Order(), "0123456789");
  EXPECT_EQ(vTzCurrentRow, 3);
  EXPECT_EQ(Ascii(vTzCurrentRegion), "Z");
  EXPECT_EQ(vTzNoLongitudeSort, 0);
}

TEST_F(ZonePageTest, LosAngelesEastOfMinus100SortsByOffset) {
  std::vector<zonerow> zones = {
      {L"America/Los_Angeles", L"America", L"LA", -99.0f, -28800, L"PST", -28800, -25200},
      {L"America/New_York", L"America", L"NY", -160.0f, -18000, L"EST", -18000, -14400},
      {L"America/Chicago", L"America", L"CH", -170.0f, -21600, L"CST", -21600, -18000},
  };
  const struct {
    const char* what;
    float laLongitude;
    const char* order;
    uint8_t flag;
  } cases[] = {
      {"above -100: by offset", -99.0f, "LACHNY", 1},
      {"exactly -100: by longitude", -100.0f, "CHNYLA", 0},
      {"west of it: by longitude", -118.2f, "CHNYLA", 0},
  };
  for (const auto& c : cases) {
    zones[0].longitude = c.laLongitude;
    UseZones(zones, L"America/New_York");
    chgtzpg::BuildRegions();
    EXPECT_EQ(Order(), c.order) << c.what;
    EXPECT_EQ(vTzNoLongitudeSort, c.flag) << c.what;
  }
  // A list without that row keeps what the last build found.
  vTzNoLongitudeSort = 1;
  UseZones({zones[1], zones[2]}, L"America/New_York");
  chgtzpg::BuildRegions();
  EXPECT_EQ(vTzNoLongitudeSort, 1);
  EXPECT_EQ(Order(), "CHNY");
}

// Random rows over few values (NaN among the longitudes, equal cells often):
// irreflexive, asymmetric, transitive, and incomparability transitive, as
// std::sort needs.
TEST_F(ZonePageTest, OrderIsAStrictWeakOrdering) {
  std::mt19937 rng(32);
  const float longitudes[] = {kNaN, -10.0f, 0.0f, 10.0f};
  const wchar_t* const names[] = {L"a", L"b", L""};
  for (int round = 0; round < 4; ++round) {
    std::vector<zonerow> rows;
    for (int i = 0; i < 24; ++i)
      rows.push_back({L"R/x", L"R", names[rng() % 3], longitudes[rng() % 4], static_cast<int32_t>(rng() % 3) * 3600,
                      L"A", static_cast<int32_t>(rng() % 2), static_cast<int32_t>(rng() % 2)});
    UseZones(rows, L"R/x");
    vTzPageList = vTzList;
    vTzNoLongitudeSort = round % 2;
    const int32_t n = static_cast<int32_t>(rows.size());
    auto less = &chgtzpg::IsZoneBefore;
    auto same = [&](int32_t a, int32_t b) { return !less(a, b) && !less(b, a); };
    for (int32_t a = 0; a < n; ++a) {
      ASSERT_FALSE(less(a, a)) << a;
      for (int32_t b = 0; b < n; ++b) {
        ASSERT_FALSE(less(a, b) && less(b, a)) << a << " " << b;
        for (int32_t c = 0; c < n; ++c) {
          if (less(a, b) && less(b, c)) {
            ASSERT_TRUE(less(a, c)) << a << " " << b << " " << c;
          }
          if (same(a, b) && same(b, c)) {
            ASSERT_TRUE(same(a, c)) << a << " " << b << " " << c;
          }
        }
      }
    }
  }
}

TEST_F(ZonePageTest, RegionsSortedWithOtherForZonesWithoutOne) {
  UseZones({{L"Europe/Berlin", L"Europe", L"Berlin", 13.4f, 3600, L"CET", 3600, 7200},
            {L"Etc/UTC", nullptr, nullptr, 0, 0, L"UTC", 0, 0},
            {L"Asia/Kolkata", L"Asia", L"Kolkata", 88.4f, 19800, L"IST", 19800, 19800},
            {L"America/Caracas", L"America", L"Caracas", -66.9f, -12600, L"-0330", -12600, -12600}},
           L"Etc/UTC");
  chgtzpg::BuildRegions();
  std::vector<std::string> regions;
  for (const widestr& r : vTzRegions) regions.push_back(Ascii(r));
  EXPECT_EQ(regions, (std::vector<std::string>{"America", "Asia", "Europe", "Other"}));
  EXPECT_EQ(Ascii(vTzCurrentRegion), "Other");

  // The table's cells: the header, names, abbreviations and offsets.
  chgtzpg::BuildRegionRows(widestr(L"Other"));
  EXPECT_EQ(Cell(-1, 0) + "|" + Cell(-1, 4), "Zone|Summer");
  EXPECT_EQ(Cell(0, 0), "Etc/UTC") << "no display name: the zone name";
  EXPECT_EQ(Cell(0, 1) + " " + Cell(0, 2), "UTC UTC+0");
  chgtzpg::BuildRegionRows(widestr(L"America"));
  EXPECT_EQ(Cell(0, 0) + "|" + Cell(0, 1) + "|" + Cell(0, 2) + "|" + Cell(0, 4), "Caracas||UTC-3.50|UTC-3.50");
  EXPECT_EQ(Cell(1, 0), "") << "beyond the region's rows";
}

// ---- the page in the menu, against the simulated system manager

class ZonePagePeerTest : public ZonePageTest {
 protected:
  void SetUp() override {
    ZonePageTest::SetUp();
    myscrnman::CreateAll();
    menutemplate::Create(vMenuTemplate, myscrnman::Get(0));
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      m_apSlots[n] = new fakepage(&m_journal, "p" + std::to_string(n));
      set.m_apSlots[n] = m_apSlots[n];
    }
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    pages::Start();
    pages::ShowPage(pages::PAGE_MENU);
    vMenuTemplate.GoToPage(pages::PAGE_TIME);
    vMenuTemplate.GoToPage(pages::PAGE_CHGTZ);
    m_page = std::make_unique<chgtzpg>(myscrnman::Get(0));
  }
  void TearDown() override {
    m_page.reset();
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    ZonePageTest::TearDown();
  }
  void Show() { m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0); }
  void Accept() { Notify(m_page->GetAccept(), MSG_CLICK, chgtzpg::ID_ACCEPT, 0); }

  pagestest::journal m_journal;
  fakepage* m_apSlots[pages::PAGE_COUNT] = {};
  std::unique_ptr<chgtzpg> m_page;
};

const std::vector<zonerow> kEurope = {
    {L"Europe/Berlin", L"Europe", L"Berlin", 13.4f, 3600, L"CET", 3600, 7200},
    {L"Europe/Lisbon", L"Europe", L"Lisbon", -9.1f, 0, L"WET", 0, 3600},
    {L"Asia/Kolkata", L"Asia", L"Kolkata", 88.4f, 19800, L"IST", 19800, 19800},
};

TEST_F(ZonePagePeerTest, ShowsTheCurrentZoneSelectedUnderCancel) {
  UseZones(kEurope, L"Europe/Berlin");
  Show();
  EXPECT_EQ(vMenuTemplate.GetBottom()->GetCancel().GetState(), cmnctl::menubtn::STATE_NORMAL);
  EXPECT_EQ(vMenuTemplate.GetBottom()->GetButton(0)->GetState(), arrowbtn::STATE_HIDDEN);
  EXPECT_EQ(Ascii(m_page->GetRegion().GetOptionText(m_page->GetRegion().GetSelection())), "Europe");
  EXPECT_EQ(m_page->GetTable().GetRowCount(), 2u);
  EXPECT_EQ(m_page->GetTable().GetSelection(), 1) << "Lisbon lies west of Berlin";
  EXPECT_EQ(m_page->GetAccept().GetState(), 0u);
  // Another region: its rows, no selection, Accept disabled.
  Notify(m_page->GetRegion(), MSG_CLICK, chgtzpg::ID_REGION, 0);
  EXPECT_EQ(m_page->GetTable().GetRowCount(), 1u);
  EXPECT_EQ(m_page->GetTable().GetSelection(), -1);
  EXPECT_EQ(m_page->GetAccept().GetState(), 2u);

  // Without a current zone the page steps back at once.
  vTzName = widestr();
  Show();
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
}

TEST_F(ZonePagePeerTest, AcceptedZoneSchedulesPutsTheClockBackAndGoesBack) {
  WriteZones(kEurope);
  const struct {
    const char* what;
    const char* script;
    bool back, setTime;
  } cases[] = {
      {"accepted", "reply 82 2\nexpect 80\nreply 80 2\n", true, true},
      {"refused", "reply 82 4\n", false, false},
  };
  for (const auto& c : cases) {
    sysman::InitRequests();
    auto peer = Sysman(std::string("expect 17\nreply 17 2\nexpect 82\n") + c.script);
    if (!peer) GTEST_SKIP() << "needs a network namespace of its own";
    UseZones(kEurope, L"Europe/Berlin");
    vMenuTemplate.GoToPage(pages::PAGE_CHGTZ);
    const uint32_t depth = vMenuTemplate.GetDepth();
    Show();
    // Lisbon chosen.
    m_page->GetTable().SetSelection(0);
    Notify(m_page->GetTable(), MSG_CLICK, chgtzpg::ID_TABLE, 0);
    Accept();
    EXPECT_EQ(m_page->GetAccept().GetState(), 2u) << c.what;
    ASSERT_TRUE(TickUntil([&] { return !m_page->IsAwaitingReply(); })) << c.what;
    EXPECT_TRUE(peer->HasLineStarting("82 1 4500000075000000")) << c.what;  // "Eu..."
    EXPECT_EQ(vMenuTemplate.GetDepth(), c.back ? depth - 1 : depth) << c.what;
    EXPECT_EQ(m_page->GetAccept().GetState(), c.back ? 2u : 0u) << c.what;
    if (c.setTime) {
      // The local time of the tap, read in the zone of this process (UTC).
      ASSERT_TRUE(TickUntil([&] { return peer->HasLine(SetTimeLine(1700000000)); })) << c.what;
    }
    sysmanlink::Close();
    EXPECT_EQ(peer->Wait(), 0) << c.what;
  }
}

TEST_F(ZonePagePeerTest, LateReplyAfterCancelNavigatesNowhere) {
  auto peer = Sysman("expect 17\nreply 17 2\nexpect 82\n");
  if (!peer) GTEST_SKIP() << "needs a network namespace of its own";
  UseZones(kEurope, L"Europe/Berlin");
  Show();
  Accept();
  ASSERT_TRUE(TickUntil([&] { return peer->HasLineStarting("82 1 "); }));
  EXPECT_TRUE(m_page->IsAwaitingReply());
  m_page->OnMessage(chgtzpg::STACK_ID, nullptr, MSG_MENU_CANCEL, 0, 0);
  EXPECT_FALSE(m_page->IsAwaitingReply());
  const uint32_t depth = vMenuTemplate.GetDepth();
  EXPECT_EQ(depth, 1u);
  // The reply comes late: the zone did change, the clock is put back, but the
  // menu stays where the technician went.
  chgtzpg::OnSetZoneReply(m_page.get(), sysman::RESULT_OK);
  EXPECT_EQ(vMenuTemplate.GetDepth(), depth);
  EXPECT_FALSE(sysman::RequestSetTime(0, [](void*, uint32_t) {}, nullptr)) << "the clock is being put back";
  // A late failure does nothing at all.
  chgtzpg::OnSetZoneReply(m_page.get(), 4);
  EXPECT_EQ(vMenuTemplate.GetDepth(), depth);
  sysmanlink::Close();
}

}  // namespace
