// The Component Versions page over the sample: the component rows that the
// system configuration reports, the controller rows against the simulated
// board, and the licence texts read on show and dropped on the way back.
#include "pages/versionpg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "arccache.h"
#include "base/syscfgsystem.h"
#include "cfgmodel.h"
#include "cmnctl/screenman.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "msgcodes.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/sampletower.h"
#include "sysman/message.h"
#include "texttable.h"
#include "winman/simplecontrols.h"

namespace {

std::wstring Text(cmnctl::txtlabel& l) { return l.GetText().GetText(); }

std::wstring Phrase(textid id) { return vTextTable.GetText(id); }

int32_t Top(control& c) {
  orient::point p;
  orient::AnchorPoint(&p, 5, c.GetRect(), 0);
  return orient::DistanceY(p, 5, orient::point{0, 0});
}

class VersionPageTest : public ::testing::Test {
 protected:
  VersionPageTest() : m_sm(vScreenMetrics, 5) {}
  void TearDown() override { m_page.reset(); }
  versionpg& Show() {
    m_page = std::make_unique<versionpg>(&m_sm);
    m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    return *m_page;
  }
  void Back() { control::SendMessage(&m_page->GetStack(), MSGMODE_BUBBLE, &m_page->GetStack(), MSG_MENU_BACK, 0, 0); }

  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  std::unique_ptr<versionpg> m_page;
};

TEST_F(VersionPageTest, ComponentsPresentTakeRowsThatCloseUp) {
  testsupport::SampleTower tower;
  versionpg& page = Show();
  // The sample reports the image, the system module and the platform, the
  // program itself always; the system manager and the data logging service
  // only once they answered.
  struct row {
    uint32_t row;
    bool shown;
    textid name;
    const wchar_t* reported;
    const wchar_t* version;
  };
  const row rows[] = {
      {0, true, 170, L"Host image", L"v2.4.17"},
      {1, false, 168, L"", L""},
      {2, true, 169, L"Host system module", L"v1.2.0"},
      {3, true, 167, L"Host platform", L"v3.1.5"},
      {4, true, 166, nullptr, nullptr},
      {5, false, 273, L"", L""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(page.GetLabel(r.row, 0).IsVisible() != 0, r.shown) << r.row;
    if (!r.shown) continue;
    EXPECT_EQ(Text(page.GetLabel(r.row, 0)), Phrase(r.name)) << r.row;
    if (r.reported) {
      EXPECT_EQ(Text(page.GetLabel(r.row, 1)), r.reported) << r.row;
      EXPECT_EQ(Text(page.GetLabel(r.row, 2)), r.version) << r.row;
    }
    // The version stands at the row's end, the name at its start.
    EXPECT_EQ(Top(page.GetLabel(r.row, 0)), Top(page.GetLabel(r.row, 2))) << r.row;
  }
  const int32_t pitch = Top(page.GetLabel(2, 0)) - Top(page.GetLabel(0, 0));
  EXPECT_EQ(pitch, 51);  // the missing system manager leaves no gap
  EXPECT_EQ(Top(page.GetLabel(3, 0)) - Top(page.GetLabel(2, 0)), pitch);

  // The components read from the configuration always report themselves,
  // even without their element (empty texts); the system manager's answer
  // brings its row, and the rows below move down by one pitch.
  std::string system = tower.Box().ReadFile("/var/system.xml");
  const size_t from = system.find("<sysmodule>"), to = system.find("</sysmodule>");
  ASSERT_NE(to, std::string::npos);
  system.erase(from, to + strlen("</sysmodule>") - from);
  tower.Box().WriteFile("/var/system.xml", system);
  {
    testsupport::StderrCapture quiet;
    syscfgsystem::Unload();
    syscfgsystem::Load();
  }
  syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01020003u, L"");
  page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  EXPECT_TRUE(page.GetLabel(1, 0).IsVisible());
  EXPECT_EQ(Text(page.GetLabel(1, 2)), L"1.02.003");
  EXPECT_TRUE(page.GetLabel(2, 0).IsVisible());
  EXPECT_EQ(Text(page.GetLabel(2, 1)), L"");
  EXPECT_EQ(Top(page.GetLabel(1, 0)) - Top(page.GetLabel(0, 0)), pitch);
  EXPECT_EQ(Top(page.GetLabel(3, 0)) - Top(page.GetLabel(1, 0)), 2 * pitch);
}

// The sample's model with another valve-controller count.
std::string ModelWithControllers(int count) {
  testsupport::SandboxRoot scratch;
  std::string cmd = std::string("cp ") + UI_SOURCE_DIR + "/data/sample/etc/zerbix/conf.xml " +
                    scratch.Path("/conf.xml");
  EXPECT_EQ(system(cmd.c_str()), 0);
  return std::regex_replace(scratch.ReadFile("/conf.xml"), std::regex("<valvectlcount>2</valvectlcount>"),
                            "<valvectlcount>" + std::to_string(count) + "</valvectlcount>");
}

TEST_F(VersionPageTest, ControllerRowsFollowTheBoards) {
  struct row {
    const char* name;
    std::vector<std::string> options;
    int controllers;
    bool running;  // wait for the link to run
    // Per shown controller row: state and version texts; fewer rows shown
    // than two means the rest are hidden.
    std::vector<std::pair<std::wstring, std::wstring>> shown;
  };
  const std::wstring notFound = L"@103", conflict = L"@102", expansion = L"@104";
  const row rows[] = {
      {"no controllers configured", {}, 0, true, {}},
      {"one board, one configured", {}, 1, true, {{L"", L"2.07.100"}}},
      {"two boards, three configured", {"--boards", "2"}, 3, true, {{L"", L"2.07.100"}, {L"", L"2.07.101"}}},
      {"second board missing", {}, 2, true, {{L"", L"2.07.100"}, {notFound, L""}}},
      {"second board in conflict", {"--conflicted", "1"}, 2, true, {{L"", L"2.07.100"}, {conflict, L""}}},
      {"expansion board", {"--boards", "2", "--expansion", "1"}, 2, true, {{L"", L"2.07.100"}, {L"", expansion}}},
      {"link not running", {"--silent"}, 2, false, {{notFound, L""}, {notFound, L""}}},
  };
  auto resolve = [](const std::wstring& s) {
    return s.size() > 1 && s[0] == L'@' ? Phrase(static_cast<textid>(std::stoi(s.substr(1)))) : s;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testsupport::SampleTower tower(ModelWithControllers(r.controllers));
    ASSERT_EQ(vCfgModel.GetValveCtlCount(), uint32_t(r.controllers));
    testsupport::BoardSim board(r.options);
    const std::string slave = board.SlavePath();
    tower.Box().MakeDir(slave.substr(0, slave.rfind('/')));
    ASSERT_EQ(symlink(slave.c_str(), tower.Box().Path(slave).c_str()), 0);
    {
      testsupport::StdoutCapture quiet;  // the controller's greeting lines
      testsupport::BoardLink link(board, m_h.Clock());
      if (r.running) {
        ASSERT_TRUE(link.RunUntil([] { return ctl::GetStatus() == 0; }, 20000)) << ctl::GetStatus();
        link.Tick(500);
      } else {
        link.Tick(500);
        ASSERT_EQ(ctl::GetStatus(), 3u);
      }
    }
    versionpg& page = Show();
    EXPECT_FALSE(page.GetWarning().IsVisible());
    EXPECT_EQ(page.GetRows().GetLabel(1)->IsVisible() != 0, !r.shown.empty());
    for (uint32_t k = 0; k < versionpg::CONTROLLER_ROWS; ++k) {
      const uint32_t rowIndex = versionpg::COMPONENT_COUNT + k;
      const bool shown = k < r.shown.size();
      EXPECT_EQ(page.GetLabel(rowIndex, 0).IsVisible() != 0, shown) << "DC" << k + 1;
      if (!shown) continue;
      EXPECT_EQ(Text(page.GetLabel(rowIndex, 0)), L"DC" + std::to_wstring(k + 1));
      EXPECT_EQ(Text(page.GetLabel(rowIndex, 1)), resolve(r.shown[k].first)) << "DC" << k + 1;
      EXPECT_EQ(Text(page.GetLabel(rowIndex, 2)), resolve(r.shown[k].second)) << "DC" << k + 1;
    }
    m_page.reset();
    linuxserial::Shutdown();
    arccache::Shutdown();
  }
}

TEST_F(VersionPageTest, LicenceTextsReadOnShowAndDroppedOnBack) {
  struct row {
    const char* name;
    bool ownPrologue, defaultPrologue, licences, epilogue;
    std::wstring text;
  };
  const row rows[] = {
      {"all three with the own prologue", true, true, true, true, L"OWN\nLIBS\nEPI\n"},
      {"the default prologue", false, true, true, true, L"DEFAULT\nLIBS\nEPI\n"},
      {"only the licences", false, false, true, false, L"LIBS\n"},
      {"nothing", false, false, false, false, L""},
  };
  testsupport::SampleTower tower;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testsupport::SandboxRoot& box = tower.Box();
    auto put = [&](bool present, const std::string& path, const std::string& text) {
      if (present)
        box.WriteFile(path, text);
      else
        std::remove(box.Path(path).c_str());
    };
    put(r.ownPrologue, "/sources/licensesprologue.txt", "OWN\n");
    put(r.defaultPrologue, "/usr/zerbix/licensesprologuedefault.txt", "DEFAULT\n");
    put(r.licences, "/sources/licenses.txt", "LIBS\n");
    put(r.epilogue, "/sources/licensesepilogue.txt", "EPI\n");
    versionpg& page = Show();
    EXPECT_EQ(std::wstring(page.GetLicence().GetText()), r.text);
    const uint32_t lines = static_cast<uint32_t>(std::count(r.text.begin(), r.text.end(), L'\n'));
    EXPECT_EQ(page.GetLicence().GetEntryCount(), lines + 1);
    // The view is as tall as its text and sits below the controller rows.
    EXPECT_EQ(page.GetLicence().GetRect().w, page.GetLicence().GetTextHeight());
    EXPECT_GT(Top(page.GetLicence()), Top(page.GetLabel(versionpg::COMPONENT_COUNT, 0)));
    Back();
    EXPECT_EQ(std::wstring(page.GetLicence().GetText()), L"");
    EXPECT_EQ(page.GetLicenceText().GetCapacity(), 0u);
  }
}

}  // namespace

namespace {

// The sample's rows and a short licence text on the turned screen, over a
// plain backdrop, with the list scrolled into the licence text.
TEST_F(VersionPageTest, MatchesTheReference) {
  testsupport::SampleTower tower;
  std::string licences;
  for (int i = 1; i <= 30; ++i)
    licences += "Licence line " + std::to_string(i) +
                ": permission is granted to use, copy and modify this software for any purpose.\n";
  tower.Box().WriteFile("/sources/licenses.txt", licences);
  // The system manager's answer stays for the process: given here too, so
  // the picture does not depend on the order of the tests.
  syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01020003u, L"");
  controlfill backdrop(&m_h.Root());
  backdrop.SetRect({0, 0, 1024, 768});
  backdrop.SetColor(0xFFC0C0C0, GFXMOV);
  versionpg& page = Show();
  page.GetStack().SetParent(&m_h.Root());
  m_h.Frame();
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/versionpg.png"));
  page.GetRows().SetScrollPos(600);
  m_h.Frame(3);
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 1024, 768}, "pages/ref/versionpg_scrolled.png"));
  page.GetStack().SetParent(nullptr);
}

}  // namespace
