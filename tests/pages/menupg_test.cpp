// The service menu page over the sample tower: rows by permission and
// visibility, flags, the language tap and the two exits.
#include "pages/menupg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgsetting.h"
#include "controls/flagbtn.h"
#include "datalog.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/pagerecorder.h"
#include "support/sampletower.h"
#include "support/testimages.h"
#include "texttable.h"

namespace {

using pagestest::fakepage;

// Used by the tests that change another level's permission before leaving the page.
const wchar_t* const kMaster = L"6283";
const wchar_t* const kLevel3 = L"9352";  // no technician rights
const wchar_t* const kLevel6 = L"0583";  // every right

// Casts each wide character to a char, so it suits plain ASCII texts only. A null text gives an
// empty string.
std::string Narrow(const widestr& w) {
  std::string out;
  for (const wchar_t* p = w.GetText(); p && *p; ++p) out += static_cast<char>(*p);
  return out;
}

// The sample's settings without the flavor valves.
std::string WithoutFlavors(const std::string& settings) {
  // The match runs from the valve's opening tag through its line break, so it relies on each
  // flavor valve standing on a line of its own in the sample file.
  return std::regex_replace(settings, std::regex("<valve><physical>F[0-9]+</physical><type>flavor</type>[^\n]*\n"),
                            "");
}

// There is no SetUp: each test calls Build itself, so it can choose the settings. A test that
// loops over cases calls TearDown and then Build to start each one afresh.
class MenuPage : public ::testing::Test {
 protected:
  // The order matters: the test images go into the tower's box, the locales load after them, and
  // the menu page needs the screen manager that CreateAll makes.
  void Build(const std::string& settings = "") {
    tower = std::make_unique<testsupport::SampleTower>("", settings);
    ASSERT_TRUE(tower->LoadSecurity());
    images = std::make_unique<testsupport::TestImages>(tower->Box());
    {
      testsupport::StdoutCapture quiet;
      vCfgLocale.Load();  // the flag names, now that the image library exists
    }
    datalog::Init();
    myscrnman::CreateAll();
    sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, sm);
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      // The menu is the one real page; its slot stays null here and is filled after the loop.
      if (n == pages::PAGE_MENU) continue;
      slots[n] = new fakepage(&j, "p" + std::to_string(n));
      set.m_apSlots[n] = slots[n];
    }
    menu = new menupg(sm);
    // The slot holds the wrapper, while menu keeps pointing at the page inside, which the tests
    // click and read directly.
    set.m_apSlots[pages::PAGE_MENU] = new pagedefault(menu);
    pages::SetTestPages(&set);
    pages::CreateAll();
    // The set is a local of Build, so its pointer is withdrawn as soon as CreateAll has used it.
    pages::SetTestPages(nullptr);
    pages::Start();
    ReloadFlags();
  }
  // Undoes Build in reverse order, with the tower last because the others were built on it. The
  // tests also call it in the middle of a run.
  void TearDown() override {
    // Lets a looping test call this before its first Build; resetting the tower at the end makes a
    // repeated call harmless too.
    if (!tower) return;
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    datalog::Shutdown();
    images.reset();
    tower.reset();
  }
  static void ReloadFlags() {
    testsupport::StdoutCapture quiet;
    images::Reload(IMGCAT_FLAGS);
  }
  // The login comes before the show, because the rows' states depend on the rights of the user
  // logged in.
  void Open(const wchar_t* passcode) {
    ASSERT_TRUE(secureuser::Login(passcode, SECGESTURE_NORMAL, false));
    pages::ShowPage(pages::PAGE_MENU);
    h.Frame();
  }
  // Sends the click straight to the page with the control's id, skipping touch and hit testing.
  // That way a greyed row gets the click as well and has to refuse it itself.
  void Click(uint32_t id) { control::SendMessage(menu, MSGMODE_BUBBLE, menu, MSG_CLICK, id, 0); }
  // Looks for a show message among the journal entries since the last j.clear(). The whole entry
  // is compared, so page 1 is not mistaken for page 10. Only the fake pages write here; the menu's
  // own shows are not found.
  bool ShownSince(uint32_t page) {
    const std::string want = "p" + std::to_string(page) + ":0:" + std::to_string(MSG_SHOW);
    return std::find(j.begin(), j.end(), want) != j.end();
  }
  // The queued "security" events as "type|details".
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < datalog::GetQueueCount(); ++i) {
      uint32_t kind = 0;
      // The cast is only there to call GetString; the queued document is read, not changed or
      // freed.
      xpathdoc* d = const_cast<xpathdoc*>(datalog::GetQueued(i, &kind));
      if (kind != datalog::DLOGKIND_EVENT) continue;
      widestr sub, type, details;
      d->GetString("/event/subsystem", sub);
      d->GetString("/event/type", type);
      d->GetString("/event/details", details);
      // Events of other subsystems are dropped and queue order is kept, so the tests take back()
      // as the latest security event.
      if (Narrow(sub) == "security") out.push_back(Narrow(type) + "|" + Narrow(details));
    }
    return out;
  }
  std::string Read(const std::string& file) { return tower->Box().ReadFile("/var/zerbix/" + file); }
  // Loads the file anew from the box, so it sees what was really written and not the document in
  // memory. A file that doesn't load and an expression without a result both give "(none)".
  std::string XPath(const std::string& file, const char* expr) {
    std::unique_ptr<xpathdoc> d(xpathdoc::Load(tower->Box().Path("/var/zerbix/" + file).c_str()));
    widestr out;
    if (!d || !d->GetString(expr, out)) return "(none)";
    return Narrow(out);
  }
  // Both exits take two frames: the highlight, then the work.
  void Leave(uint32_t id) {
    Click(id);
    h.Frame();
    h.Frame();
  }

  testsupport::ControlHarness h;
  std::unique_ptr<testsupport::SampleTower> tower;
  std::unique_ptr<testsupport::TestImages> images;
  myscrnman* sm = nullptr;
  menupg* menu = nullptr;
  pagestest::journal j;
  fakepage* slots[pages::PAGE_COUNT] = {};
};

// Rows as one letter each: n normal, s selected, g greyed, h hidden.
std::string Rows(const menupg& m) {
  std::string out;
  // The state's number indexes the literal, so the letters must stay in the order of states 0 to
  // 3; state 2, for example, gives g.
  for (uint32_t r = 0; r < menupg::ROW_COUNT; ++r) out += "nsgh"[m.GetRow(r).GetState()];
  return out;
}

TEST_F(MenuPage, RowsByPermissionAndVisibility) {
  struct Case {
    const char* what;
    bool flavors;
    const wchar_t* passcode;
    // Lacking technician rights greys rows 0, 6, 7, 8 and 12, while lacking flavor valves hides
    // row 7 altogether.
    std::string rows;  // rows 0 to 14
  };
  // The sample keeps the interface lock to itself (Portions, row 3, hidden),
  // its system manager has no "time" feature (row 5 hidden) and no data-log
  // service runs (row 11 hidden); Payment (row 9) is never shown.
  const Case cases[] = {
      {"every right", true, kLevel6, "nnnhnhnnnhnhnnn"},
      {"no technician", true, kLevel3, "gnnhnhggghnhgnn"},
      {"no flavor slot", false, kLevel6, "nnnhnhnhnhnhnnn"},
      {"master", true, kMaster, "nnnhnhnnnhnhnnn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    j.clear();
    if (c.flavors) {
      Build();
    } else {
      std::string settings;
      {
        // This tower lives only long enough to hand over its settings text; it is gone before
        // Build makes the next one.
        testsupport::SampleTower sample;
        settings = WithoutFlavors(sample.Box().ReadFile("/var/zerbix/settings.xml"));
      }
      Build(settings);
    }
    Open(c.passcode);
    EXPECT_EQ(Rows(*menu), c.rows);
    // Visible rows close up per column: the first of each at 874, 90 apart.
    int32_t next[2] = {874, 874};
    for (uint32_t r = 0; r < menupg::ROW_COUNT; ++r) {
      const rect& at = menu->GetRow(r).GetRect();
      if (menu->GetRow(r).GetState() == cmnctl::menubtn::STATE_HIDDEN) {
        // Hidden rows are parked left of the screen and leave next alone, so the row after them
        // takes the place they would have had.
        EXPECT_EQ(at.x, -400) << r;
        continue;
      }
      const uint32_t col = menupg::ROWS[r].uColumn;
      // The third visible row of a column, for example, is expected at 874 - 2 * 90 = 694.
      EXPECT_EQ(at.x, next[col]) << r;
      EXPECT_EQ(at.y, col ? 398 : 70) << r;
      next[col] -= 90;
    }
    // A greyed row does nothing; an allowed one goes one level deeper.
    j.clear();
    Click(0);
    EXPECT_EQ(ShownSince(pages::PAGE_SYSTEM), c.rows[0] == 'n');
    EXPECT_EQ(vMenuTemplate.GetDepth(), c.rows[0] == 'n' ? 1u : 0u);
    // Depth and login are state outside the fixture, so both are put back before the next case.
    vMenuTemplate.UnwindToLevel(0);
    secureuser::Logout();
  }
}

TEST_F(MenuPage, ShowSetsTitleBarsAndAccessLabel) {
  Build();
  Open(kLevel6);
  EXPECT_EQ(Narrow(vMenuTemplate.GetTop()->GetTitle().GetText()), "Menu");
  EXPECT_TRUE(sm->GetTopPanel()->IsVisible());
  EXPECT_TRUE(sm->GetBottomPanel()->IsVisible());
  const std::string access = Narrow(menu->GetAccessLabel().GetText());
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(access.rfind("Current access: ", 0), 0u) << access;
  // Some level name must follow the prefix; which one is left open.
  EXPECT_GT(access.size(), std::string("Current access: ").size());
  const std::string version = Narrow(menu->GetVersionLabel().GetText());
  // The whole label must match, including the space at its end.
  EXPECT_TRUE(std::regex_match(version, std::regex("UI Version: v[0-9]+\\.[0-9]{2}\\.[0-9]{3} "))) << version;
}

// The flag centres for a number of extra locales (locales 1 and up).
TEST_F(MenuPage, FlagLayout) {
  struct Case {
    uint32_t extra;
    std::vector<std::pair<int32_t, int32_t>> centres;  // flags 1 to min(extra, 19)
    bool warned;
  };
  // Eight flags at step 82 start at 384 - 287 = 97 and end at 671, centred on 384.
  auto column = [](int32_t x, int32_t y0, int32_t step, int32_t n) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 0; k < n; ++k) out.push_back({x, y0 + step * k});
    return out;
  };
  // Flags fill the first column before the second. With nine, the first holds y 96 to 672 at step
  // 144 and the second starts at 168, halfway between two of them.
  auto join = [](std::vector<std::pair<int32_t, int32_t>> a, const std::vector<std::pair<int32_t, int32_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {1, {{215, 384}}, false},
      {8, column(215, 384 - 82 * 7 / 2, 82, 8), false},
      {9, join(column(244, 96, 144, 5), column(186, 168, 144, 4)), false},
      {19, join(column(244, 96, 64, 10), column(186, 128, 64, 9)), false},
      {20, join(column(244, 96, 64, 10), column(186, 128, 64, 9)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    TearDown();
    Build();
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<locales>\n";
    const std::string flag = tower->Box().ReadFile("/usr/zerbix/images/flags/us.tga");
    // Every locale gets a copy of the same flag picture and the same language, since only the
    // number of flags matters here.
    for (uint32_t i = 1; i <= c.extra; ++i) {
      const std::string id = "l" + std::to_string(i);
      xml += "  <locale><id>" + id + "</id><lang>en</lang></locale>\n";
      tower->Box().WriteFile("/usr/zerbix/images/flags/" + id + ".tga", flag);
    }
    tower->Box().WriteFile("/usr/zerbix/locale.xml", xml + "</locales>\n");
    // Capturing starts before the load and is read after the page is shown, so the warning is
    // counted whichever step gives it.
    testsupport::StderrCapture err;
    {
      testsupport::StdoutCapture quiet;
      vCfgLocale.Load();
    }
    ReloadFlags();
    // Locale 0 is not in the file but counts too, so 20 entries make 21.
    ASSERT_EQ(vCfgLocale.GetCount(), c.extra + 1);
    Open(kLevel6);
    std::vector<std::pair<int32_t, int32_t>> got;
    // The second bound holds back flags that have no locale; the first stops at the page's last
    // flag, so 20 extra locales still give 19 centres.
    for (uint32_t i = 1; i < menupg::FLAG_COUNT && i <= c.extra; ++i)
      got.push_back({menu->GetFlag(i).GetCentreX(), menu->GetFlag(i).GetCentreY()});
    EXPECT_EQ(got, c.centres);
    for (uint32_t i = 0; i < menupg::FLAG_COUNT; ++i) {
      // Flag 0 and those past the last locale are hidden (3), flag 1 is selected (1) as the locale
      // in use, the rest are normal (0).
      const uint32_t want = i == 0 || i > c.extra ? 3 : i == 1 ? 1 : 0;
      EXPECT_EQ(menu->GetFlag(i).GetState(), want) << i;
    }
    const std::string log = err.Text();
    size_t warnings = 0;
    // Steps through every warning but counts only number 21, so other warnings don't fail the
    // case.
    for (size_t at = log.find("W: "); at != std::string::npos; at = log.find("W: ", at + 1))
      warnings += log.compare(at, 6, "W: 21 ") == 0;
    EXPECT_EQ(warnings, c.warned ? 1u : 0u) << log;
  }
}

TEST_F(MenuPage, LanguageTapSwitchesTextsAndFlags) {
  Build();
  Open(kLevel6);
  const std::string english = Narrow(menu->GetRow(1).GetText());
  EXPECT_EQ(english, "Lighting");
  {
    testsupport::StdoutCapture quiet;
    rect r;
    // A real tap at the flag's centre on the screen, so hit testing is covered here, unlike with
    // Click.
    menu->GetFlag(2).GetScreenRect(&r);
    h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }
  EXPECT_EQ(vCfgSetting.GetLocale(), 2u);
  EXPECT_EQ(vCfgLocale.GetCurrent(), 2u);
  // The page is not shown again in between: the tap itself must renew the texts.
  EXPECT_NE(Narrow(menu->GetRow(1).GetText()), english);
  EXPECT_EQ(menu->GetFlag(2).GetState(), flagbtn::STATE_SELECTED);
  EXPECT_EQ(menu->GetFlag(1).GetState(), flagbtn::STATE_NORMAL);
}

TEST_F(MenuPage, SaveWritesBothFilesLogsOutAndGoesHome) {
  Build();
  Open(kMaster);
  // Gives security.xml a change to save; the language click below does the same for settings.xml.
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPermission(PERM_TECH, true));
  {
    testsupport::StdoutCapture quiet;
    Click(menupg::FLAG_ID + 3);
  }
  j.clear();
  testsupport::PageRecorder sent;
  Click(menupg::SAVE_ID);
  Click(menupg::DISCARD_ID);  // swallowed: an exit is pending
  // The first exit chosen stands, and the later click does not replace it.
  EXPECT_EQ(menu->GetExitPending(), menupg::EXIT_SAVE);
  // The first frame only highlights the button; the main page must not show until the second.
  h.Frame();
  EXPECT_EQ(menu->GetSave().GetState(), cmnctl::menubtn::STATE_SELECTED);
  EXPECT_FALSE(ShownSince(pages::PAGE_MAIN));
  {
    testsupport::StdoutCapture quiet;
    h.Frame();
  }
  EXPECT_TRUE(ShownSince(pages::PAGE_MAIN));
  EXPECT_EQ(menu->GetExitPending(), menupg::EXIT_NONE);
  // Exactly one, so the swallowed second click sent no exit of its own.
  EXPECT_EQ(sent.Count(MSG_MENU_EXIT), 1);
  EXPECT_FALSE(sm->GetTopPanel()->IsVisible());
  EXPECT_EQ(secureuser::GetCurrentLevel(), static_cast<uint32_t>(SECLEVEL_LOCK));
  EXPECT_EQ(Events().back(), "logout|save");
  EXPECT_EQ(XPath("settings.xml", "/settings/locale"), "es");
  EXPECT_EQ(XPath("security.xml", "/security/users/level3/permissions/tech"), "allow");
}

TEST_F(MenuPage, DiscardRestoresBothFiles) {
  Build();
  // Taken before any change, so that the files can be compared whole afterwards.
  const std::string settings = Read("settings.xml"), security = Read("security.xml");
  Open(kMaster);
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPermission(PERM_TECH, true));
  {
    testsupport::StdoutCapture quiet;
    Click(menupg::FLAG_ID + 3);
    Leave(menupg::DISCARD_ID);
  }
  EXPECT_TRUE(ShownSince(pages::PAGE_MAIN));
  EXPECT_EQ(Events().back(), "logout|discard");
  EXPECT_EQ(Read("settings.xml"), settings);
  EXPECT_EQ(Read("security.xml"), security);
  // The language and the permission must be back in memory too, not only in the files.
  EXPECT_EQ(vCfgSetting.GetLocale(), 1u);
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL3).HasPermission(PERM_TECH));
  EXPECT_EQ(secureuser::GetCurrentLevel(), static_cast<uint32_t>(SECLEVEL_LOCK));
}

TEST_F(MenuPage, FailedSaveStillExitsAndNamesTheFile) {
  for (const char* file : {"settings", "security"}) {
    SCOPED_TRACE(file);
    TearDown();
    j.clear();
    Build();
    const std::string before = Read(std::string(file) + ".xml");
    // A directory standing at the .tmp name makes the save of this one file fail.
    tower->Box().MakeDir(std::string("/var/zerbix/") + file + ".tmp");
    Open(kMaster);
    ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPermission(PERM_TECH, true));
    {
      testsupport::StdoutCapture quiet;
      Click(menupg::FLAG_ID + 3);
    }
    // Started after the changes, so it holds only what the exit prints.
    testsupport::StderrCapture err;
    {
      testsupport::StdoutCapture quiet;
      Leave(menupg::SAVE_ID);
    }
    const std::string log = err.Text();
    EXPECT_NE(log.find(std::string("E: Save and Exit: ") + file + ".xml was not saved"), std::string::npos) << log;
    // A failed save must leave the old file as it was.
    EXPECT_EQ(Read(std::string(file) + ".xml"), before);
    EXPECT_TRUE(ShownSince(pages::PAGE_MAIN));
    EXPECT_EQ(secureuser::GetCurrentLevel(), static_cast<uint32_t>(SECLEVEL_LOCK));
    EXPECT_EQ(Events().back(), "logout|save");
  }
}

// The menu as the level-6 user sees it (all but the version and access
// labels, whose texts change with the build), then one level deeper with
// the breadcrumb back.
TEST_F(MenuPage, ShownAgainstReferences) {
  Build();
  Open(kLevel6);
  h.Frame(3);  // every buffer drawn
  EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {150, 0, 874, 768}, "pages/ref/menupg_level6.png"));
  // The strip left of the first picture, x 60 to 149, compared on its own.
  EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {60, 60, 90, 650}, "pages/ref/menupg_exits.png"));
  // Opens the system page one level deeper. That page is a fake, so only the corner with the
  // breadcrumb is compared.
  Click(0);
  h.Frame(3);
  EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {0, 0, 80, 200}, "pages/ref/menupg_crumb.png"));
}

}  // namespace
