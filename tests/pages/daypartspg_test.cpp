// The Screen Saver Schedule page in the registry under the menu template,
// over the sample tower's media folder with one playlist more, and the
// simulated video player recording what it is sent: the commands on show, on
// a pick, on a preview tap and on the way back; the default schedule
// refusing edits and the custom one storing them; the From and To keypad
// walk; the preview exactly where the keypad docks.
#include "pages/daypartspg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/filesys.h"
#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "cmnctl/numpad.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "ssman.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/editfixture.h"
#include "support/fakepages.h"
#include "support/peerproc.h"
#include "support/rectstr.h"
#include "support/sampletower.h"
#include "sysman/seqlink.h"
#include "texttable.h"
#include "videoctl.h"
#include "videolink.h"

namespace {

using lines = std::vector<std::string>;

// The wire form of a text: UTF-32 little-endian bytes in hex.
std::string Hex32(const widestr& text) {
  std::string out;
  char b[9];
  for (const wchar_t* p = text.GetText(); *p; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    snprintf(b, sizeof b, "%02x%02x%02x%02x", c & 255, (c >> 8) & 255, (c >> 16) & 255, c >> 24);
    out += b;
  }
  return out;
}
std::string Word(uint32_t v) {
  char b[9];
  snprintf(b, sizeof b, "%02x%02x%02x%02x", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
  return b;
}
std::string PlayLine(const wchar_t* list) {
  return "48 1 " + Hex32(filesys::GetPathW(FOLDER_SLIDES, nullptr, list)) + " 01";
}
std::string WindowLine(const rect& r, uint8_t wireMode) {
  return "32 1 " + Word(static_cast<uint32_t>(r.w)) + " " + Word(static_cast<uint32_t>(r.h)) + " " +
         Word(static_cast<uint32_t>(r.x)) + " " + Word(static_cast<uint32_t>(r.y)) + " 0" +
         std::to_string(wireMode);
}

class SchedulePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    vTextTable.SetBuiltin(vTextLanguages);
    m_tower.Box().WriteFile("/var/zerbix/ss/list_noon.txt", ":daypart 12:00 13:00\n:inactive\nnoon.mp4\n");
    videolink::Init();
    videoctl::Init();
    ssman::Init();
    ssman::LoadPlaylists();
    myscrnman::CreateAll();
    m_sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, m_sm);
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n)
      if (n != pages::PAGE_DAYPARTS) set.m_apSlots[n] = m_apFakes[n] = new pagestest::fakepage(&m_journal, "p" + std::to_string(n));
    m_pPage = new daypartspg(m_sm);
    set.m_apSlots[pages::PAGE_DAYPARTS] = m_pPage;
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    pages::Start();
    pages::ShowPage(pages::PAGE_MENU);
    m_sm->ShowPanels(1);
    vMenuTemplate.SetTitle(12);
  }
  void TearDown() override {
    if (!m_sm) return;
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    ssman::Close();
    videolink::Close();
  }
  void Open() {
    vMenuTemplate.GoToPage(pages::PAGE_DAYPARTS);
    m_h.Frame(3);
  }
  void Tick() {
    videolink::Poll();
    videoctl::Tick();
  }
  // Ticks until the peer recorded n lines, then a few more to show nothing follows.
  lines Recorded(testsupport::PeerProcess& p, size_t n) {
    EXPECT_TRUE(testsupport::TickUntil([this] { Tick(); }, [&] { return p.Lines().size() >= n; }));
    for (int i = 0; i < 10; ++i) {
      Tick();
      usleep(500);
    }
    return p.Lines();
  }
  void Click(control& from, uint32_t id, int32_t b) { control::SendMessage(&from, MSGMODE_BUBBLE, &from, MSG_CLICK, id, b); }
  void Keys(const std::string& keys) {
    m_sm->SendCommandKey(cmnctl::KEYCMD_CLEAR);
    for (char c : keys) m_sm->SendCharKey(static_cast<unsigned char>(c));
    m_sm->SendCommandKey(cmnctl::KEYCMD_ENTER);
  }
  std::string Setting(const std::string& path) {
    widestr out;
    if (!vCfgSetting.GetDocument()->GetString(path.c_str(), out)) return "<missing>";
    return testsupport::TextOf(out);
  }
  static std::string Cell(int32_t row, uint32_t column) {
    cmnctl::listcell cell = {};
    daypartspg::GetCell(nullptr, row, column, &cell);
    return cell.uKind == cmnctl::listcell::KIND_TEXT ? testsupport::TextOf(widestr(cell.pText)) : "-";
  }
  static rect Screen(const control& c) {
    rect r;
    c.GetScreenRect(&r);
    return r;
  }
  static std::pair<int32_t, int32_t> Centre(const rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

  testsupport::ControlHarness m_h;
  testsupport::SampleTower m_tower;
  myscrnman* m_sm = nullptr;
  daypartspg* m_pPage = nullptr;
  pagestest::fakepage* m_apFakes[pages::PAGE_COUNT] = {};
  pagestest::journal m_journal;
};

TEST_F(SchedulePageTest, PlayerHearsTheShowAPickATapAndTheWayBack) {
  testsupport::PeerProcess peer(testsupport::SimProgram("videopeer"), "serve\n");
  ASSERT_TRUE(peer.IsReady());
  ASSERT_TRUE(testsupport::TickUntil([this] { Tick(); }, [] { return videolink::IsConnected(); }));
  const size_t start = Recorded(peer, 4).size();
  Open();
  // The preview window and the player shown; the default playlist is the one
  // the player has from start-up.
  const rect p = m_pPage->GetPreview().GetRect();
  lines l = Recorded(peer, start + 2);
  ASSERT_EQ(l.size(), start + 2);
  EXPECT_EQ(lines(l.begin() + start, l.end()), (lines{WindowLine(p, videoctl::WireMode(5)), "49 1 01"}));
  // Row 1 is the first playlist by name.
  Click(m_pPage->GetList(), daypartspg::ID_LIST, 1);
  EXPECT_EQ(m_pPage->GetSelected(), 0);
  l = Recorded(peer, start + 3);
  EXPECT_EQ(l.back(), PlayLine(L"list_evening.txt"));
  // A tap on the preview itself: the player's command 2.
  const auto mid = Centre(p);
  m_h.Tap(mid.first, mid.second);
  l = Recorded(peer, start + 4);
  EXPECT_EQ(l.back(), "50 1");
  // The breadcrumb: the normal window and playlist back, the player stopped,
  // then the menu.
  m_journal.clear();
  const auto crumb = Centre(Screen(*vMenuTemplate.GetBottom()->GetButton(0)));
  m_h.Tap(crumb.first, crumb.second);
  l = Recorded(peer, start + 7);
  ASSERT_EQ(l.size(), start + 7);
  EXPECT_EQ(lines(l.begin() + start + 4, l.end()),
            (lines{WindowLine({0, 0, 100, 100}, 0), PlayLine(L"list.txt"), "49 1 00"}));
  EXPECT_NE(std::find(m_journal.begin(), m_journal.end(), "p1:0:" + std::to_string(MSG_SHOW)), m_journal.end());
}

TEST_F(SchedulePageTest, DefaultScheduleRefusesEditsAndTheCustomOneStoresThem) {
  Open();
  ASSERT_EQ(ssman::GetPlaylistCount(), 3u);
  EXPECT_EQ(m_pPage->GetSchedule().GetSelection(), 0u);
  // Row 0, the default playlist: its name only, no detail controls.
  EXPECT_EQ(testsupport::TextOf(m_pPage->GetName().GetText()), "list.txt");
  EXPECT_FALSE(m_pPage->GetActive().IsVisible() || m_pPage->GetFrom().IsVisible() || m_pPage->GetToLabel().IsVisible());
  Click(m_pPage->GetList(), daypartspg::ID_LIST, 3);  // list_noon.txt, inactive
  EXPECT_EQ(testsupport::TextOf(m_pPage->GetName().GetText()), "list_noon.txt");
  EXPECT_TRUE(m_pPage->GetFrom().IsDisabled() && m_pPage->GetTo().IsDisabled());
  ASSERT_EQ(m_pPage->GetActive().GetOptionCount(), 1u);
  EXPECT_EQ(testsupport::TextOf(m_pPage->GetActive().GetOptionText(0)), "Disabled");
  // A time put in anyway is refused by the saver.
  m_pPage->GetFrom().SetTime(9 * 3600);
  control::SendMessage(&m_pPage->GetFrom(), MSGMODE_BUBBLE, &m_pPage->GetFrom(), MSG_EDIT_DONE, daypartspg::ID_FROM, 0);
  EXPECT_EQ(ssman::GetPlaylistStart(2), 12 * 3600u);
  EXPECT_EQ(Cell(3, 2), "12:00");
  EXPECT_EQ(Setting("/settings/ssdayparts/daypart[file='list_noon.txt']/from"), "<missing>");
  // Custom: the same playlist again, now editable.
  Click(m_pPage->GetSchedule(), daypartspg::ID_SCHEDULE, 1);
  EXPECT_TRUE(ssman::IsScheduleCustom());
  EXPECT_EQ(m_pPage->GetSelected(), 2);
  EXPECT_FALSE(m_pPage->GetFrom().IsDisabled() || m_pPage->GetTo().IsDisabled());
  ASSERT_EQ(m_pPage->GetActive().GetOptionCount(), 2u);
  EXPECT_EQ(m_pPage->GetActive().GetSelection(), 0u);
  // From, Enter: stored, and the keypad moves on to To; the video window
  // stays hidden while a time is typed.
  m_sm->SetFocus(&m_pPage->GetFrom());
  EXPECT_FALSE(m_pPage->GetVideoWindow().IsVisible());
  Keys("1230");
  EXPECT_EQ(Setting("/settings/ssdayparts/daypart[file='list_noon.txt']/from"), "12:30:00");
  EXPECT_EQ(Cell(3, 2), "12:30");
  EXPECT_EQ(m_sm->GetFocus(), &m_pPage->GetTo());
  EXPECT_TRUE(vNumpad.IsVisible());
  EXPECT_FALSE(m_pPage->GetVideoWindow().IsVisible());
  // To, Enter: stored, and the keypad closes.
  Keys("1345");
  EXPECT_EQ(Setting("/settings/ssdayparts/daypart[file='list_noon.txt']/to"), "13:45:00");
  EXPECT_EQ(m_sm->GetFocus(), nullptr);
  EXPECT_FALSE(vNumpad.IsVisible());
  EXPECT_TRUE(m_pPage->GetVideoWindow().IsVisible());
  // The active switch.
  Click(m_pPage->GetActive(), daypartspg::ID_ACTIVE, 1);
  EXPECT_TRUE(ssman::IsPlaylistActive(2));
  EXPECT_EQ(Setting("/settings/ssdayparts/daypart[file='list_noon.txt']/active"), "");
  EXPECT_EQ(Cell(3, 1), "Yes");
  // Shown again, the choice reads the custom schedule back.
  Open();
  EXPECT_EQ(m_pPage->GetSchedule().GetSelection(), 1u);
  EXPECT_EQ(m_pPage->GetSelected(), -1);
}

TEST_F(SchedulePageTest, PreviewLiesWhereTheKeypadDocks) {
  ssman::SetScheduleCustom(true);
  Open();
  const rect p = Screen(m_pPage->GetPreview());
  const rect tap = Screen(m_pPage->GetPreviewTap());
  EXPECT_EQ(testsupport::RectText(tap), testsupport::RectText(p));
  Click(m_pPage->GetList(), daypartspg::ID_LIST, 1);
  m_sm->SetFocus(&m_pPage->GetFrom());
  m_h.Frame(3);
  ASSERT_TRUE(vNumpad.IsVisible());
  // The keypad takes the preview's place, the preview narrowed by one field
  // unit at each end along the keypad.
  const rect pad = Screen(vNumpad);
  const int32_t unit = vScreenMetrics.iUnitY;
  EXPECT_EQ(testsupport::RectText(p), testsupport::RectText(rect{pad.x, pad.y + unit, pad.w, pad.h - 2 * unit}));
  // Nothing of the tap area reaches the menu's bars.
  rect bar = Screen(*vMenuTemplate.GetBottom());
  EXPECT_FALSE(rect::Intersect(bar, tap));
  bar = Screen(*vMenuTemplate.GetTop());
  EXPECT_FALSE(rect::Intersect(bar, tap));
}

TEST_F(SchedulePageTest, CellsOfTheList) {
  Open();
  EXPECT_EQ(m_pPage->GetList().GetRowCount(), 4u);
  const std::vector<std::vector<std::string>> rows = {
      {"Playlist", "Enabled", "From", "To", "-"},
      {"list.txt", "-", "-", "-", "-"},
      {"list_evening.txt", "Yes", "17:00", "23:30", "-"},
      {"list_morning.txt", "Yes", "06:00", "11:00", "-"},
      {"list_noon.txt", "No", "12:00", "13:00", "-"},
      {"-", "-", "-", "-", "-"},
  };
  for (int32_t r = -1; r <= 4; ++r)
    for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(Cell(r, c), rows[static_cast<size_t>(r + 1)][c]) << r << "," << c;
}

}  // namespace
