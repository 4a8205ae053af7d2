// The service-menu template: its bars and the navigation between levels.
#include "pages/menutemplate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/msgcenter.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "texttable.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using pagestest::fakepage;
using testsupport::noticelog;

// Keeps the low byte of each wide character, which is enough for the plain ASCII texts compared
// here. A null text pointer gives an empty string.
std::string Narrow(const widestr& w) {
  std::string out;
  for (const wchar_t* p = w.GetText(); p && *p; ++p) out += static_cast<char>(*p);
  return out;
}

// Runs the global vMenuTemplate on the primary screen manager over a full set of fake pages. A
// test begins at depth 0, with the menu page shown, the panels visible and the title "Menu".
class MenuTemplate : public ::testing::Test {
 protected:
  // The order matters: the texts and the screen managers come first, because the template is
  // created on a manager, and the pages are created and started before the menu page can be shown.
  void SetUp() override {
    vTextTable.SetBuiltin(vTextLanguages);
    myscrnman::CreateAll();
    sm = myscrnman::Get(0);
    menutemplate::Create(vMenuTemplate, sm);
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      slots[n] = new fakepage(&j, "p" + std::to_string(n));
      // Notes the number of the page that got MSG_SHOW with id 0. n is captured by value, since
      // the loop variable has moved on by the time the callback runs.
      slots[n]->m_fnOnMessage = [this, n](uint32_t id, int32_t code) {
        if (id == 0 && code == MSG_SHOW) shown = static_cast<int32_t>(n);
      };
      set.m_apSlots[n] = slots[n];
    }
    pages::SetTestPages(&set);
    pages::CreateAll();
    // The set is a local of SetUp, so its pointer is taken back before the function returns.
    pages::SetTestPages(nullptr);
    pages::Start();
    pages::ShowPage(pages::PAGE_MENU);
    sm->ShowPanels(1);
    vMenuTemplate.SetTitle(12);
  }
  // The template is global and outlives the test. Creating it again on a null manager cuts its tie
  // to sm before DestroyAll deletes the managers.
  void TearDown() override {
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
  }

  menutemplatebotpanel& Bottom() { return *vMenuTemplate.GetBottom(); }
  // The breadcrumb states, one digit a button, then "c" when Cancel shows.
  std::string States() {
    // At depth 1 with two buttons this gives "03": the level above reads 0 and the current one 3.
    // After Back from depth 2 it gives "033", because the button of the level that was left stays
    // in the list.
    std::string out;
    for (uint32_t i = 0; i < Bottom().GetButtonCount(); ++i) out += std::to_string(Bottom().GetButton(i)->GetState());
    if (Bottom().GetCancel().GetState() != cmnctl::menubtn::STATE_HIDDEN) out += "c";
    return out;
  }
  std::string Title() { return Narrow(vMenuTemplate.GetTop()->GetTitle().GetText()); }
  std::string Crumb(uint32_t level) { return Narrow(Bottom().GetButton(level)->GetText()); }

  testsupport::ControlHarness h;
  myscrnman* sm = nullptr;
  pagestest::journal j;
  fakepage* slots[pages::PAGE_COUNT] = {};
  int32_t shown = -1;
};

// One continuous walk, not separate cases: each step starts from the state the step before it
// left, so inserting or moving a step changes what the later ones must expect.
TEST_F(MenuTemplate, NavigationTable) {
  controlgroup field(nullptr);
  struct Step {
    const char* what;
    std::function<void()> call;
    uint32_t depth;
    std::string states;
    int32_t page;  // shown by the step, -1 none
    std::string title;
  };
  // GoToPage goes one level deeper and leaves the title alone; the title changes when SetTitle is
  // called. A button is added for a level reached for the first time: the fourth comes with "to
  // Valve" at depth 3. Unwinding to 0 then keeps all four as "3333", and the third visit turns
  // that into "0333". Unwinding to the current depth and going back at depth 0 show no page.
  const Step steps[] = {
      {"menu", [] {}, 0, "3", -1, "Menu"},
      {"to System", [] { vMenuTemplate.GoToPage(pages::PAGE_SYSTEM); }, 1, "03", pages::PAGE_SYSTEM, "Menu"},
      {"title System", [] { vMenuTemplate.SetTitle(179); }, 1, "03", -1, "System"},
      {"to Valve Configuration", [] { vMenuTemplate.GoToPage(pages::PAGE_CONFIG); }, 2, "003", pages::PAGE_CONFIG,
       "System"},
      {"title", [] { vMenuTemplate.SetTitle(3); }, 2, "003", -1, "Valve Configuration"},
      {"unwind to the depth", [] { vMenuTemplate.UnwindToLevel(2); }, 2, "003", -1, "Valve Configuration"},
      {"hide", [] { vMenuTemplate.HideBreadcrumbs(); }, 2, "333", -1, "Valve Configuration"},
      {"hide, Cancel", [] { vMenuTemplate.HideBreadcrumbsShowCancel(); }, 2, "333c", -1, "Valve Configuration"},
      {"back", [] { vMenuTemplate.Back(); }, 1, "033", pages::PAGE_SYSTEM, "Valve Configuration"},
      {"to Valve Configuration again", [] { vMenuTemplate.GoToPage(pages::PAGE_CONFIG); }, 2, "003",
       pages::PAGE_CONFIG, "Valve Configuration"},
      {"to Valve", [] { vMenuTemplate.GoToPage(pages::PAGE_VCONF); }, 3, "0003", pages::PAGE_VCONF,
       "Valve Configuration"},
      {"unwind to 0", [] { vMenuTemplate.UnwindToLevel(0); }, 0, "3333", pages::PAGE_MENU, "Valve Configuration"},
      {"back at 0", [] { vMenuTemplate.Back(); }, 0, "3333", -1, "Valve Configuration"},
      {"third visit", [] { vMenuTemplate.GoToPage(pages::PAGE_SYSTEM); }, 1, "0333", pages::PAGE_SYSTEM,
       "Valve Configuration"},
  };
  for (const Step& s : steps) {
    // Reset before the call, so that -1 afterwards proves this step showed no page.
    shown = -1;
    s.call();
    EXPECT_EQ(vMenuTemplate.GetDepth(), s.depth) << s.what;
    EXPECT_EQ(States(), s.states) << s.what;
    EXPECT_EQ(shown, s.page) << s.what;
    EXPECT_EQ(Title(), s.title) << s.what;
  }
  // Each level's button kept its title and page; the first visit's buttons
  // were reused.
  EXPECT_EQ(Bottom().GetButtonCount(), 4u);
  EXPECT_EQ(Crumb(0), "Menu");
  // The third visit set no title, yet the button still reads "System" while the top bar reads
  // "Valve Configuration": a breadcrumb keeps its own text.
  EXPECT_EQ(Crumb(1), "System");
  EXPECT_EQ(Crumb(2), "Valve Configuration");
  EXPECT_EQ(Bottom().GetPage(0), pages::PAGE_MENU);
  EXPECT_EQ(Bottom().GetPage(1), pages::PAGE_SYSTEM);
  EXPECT_EQ(Bottom().GetPage(3), pages::PAGE_VCONF);
  // A button's id equals its level.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Bottom().GetButton(i)->GetId(), i);
}

// Unwinding to the level already shown is no navigation and must leave the focus alone. A real
// step in either direction clears it, so the focus does not stay on a control of the page that was
// left.
TEST_F(MenuTemplate, UnwindClearsTheFocusOnlyWhenItGoesBack) {
  controlgroup field(nullptr);
  vMenuTemplate.GoToPage(pages::PAGE_SYSTEM);
  sm->SetFocus(&field);
  vMenuTemplate.UnwindToLevel(1);
  EXPECT_EQ(sm->GetFocus(), &field);
  vMenuTemplate.UnwindToLevel(0);
  EXPECT_EQ(sm->GetFocus(), nullptr);
  sm->SetFocus(&field);
  vMenuTemplate.GoToPage(pages::PAGE_SYSTEM);
  EXPECT_EQ(sm->GetFocus(), nullptr);
}

TEST_F(MenuTemplate, BreadcrumbAndCancelTapsReachTheShownPage) {
  refresh::GetControlSet(0).SetFrameCount(1);
  vMenuTemplate.GoToPage(pages::PAGE_SYSTEM);
  vMenuTemplate.SetTitle(179);
  vMenuTemplate.GoToPage(pages::PAGE_CONFIG);
  // Run before the rectangle is read and tapped; the width check below stops the test if the
  // button has no area on the screen.
  h.Frame(2);
  rect crumb;
  Bottom().GetButton(0)->GetScreenRect(&crumb);
  ASSERT_GT(crumb.w, 0);
  noticelog log;
  // Drops the entries that the navigation above left, so the search below can match only what the
  // tap caused. An entry reads page name, id, code; p5 is the page shown last, PAGE_CONFIG.
  j.clear();
  h.Tap(crumb.x + crumb.w / 2, crumb.y + crumb.h - 5);
  auto back = log.Of(MSG_MENU_BACK, &Bottom());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].m_uA, 0u);
  EXPECT_EQ(back[0].m_iMode, MSGMODE_BUBBLE);
  // The shown page (page-type: through its stack, id 1) hears it.
  EXPECT_NE(std::find(j.begin(), j.end(), "p5:1:" + std::to_string(MSG_MENU_BACK)), j.end());

  vMenuTemplate.HideBreadcrumbsShowCancel();
  h.Frame(2);
  rect cancel;
  Bottom().GetCancel().GetScreenRect(&cancel);
  log.Clear();
  j.clear();
  // Cancel takes the breadcrumbs' place; the hidden crumb takes no tap.
  EXPECT_EQ(cancel.x, crumb.x);
  EXPECT_EQ(cancel.y, crumb.y);
  h.Tap(cancel.x + cancel.w / 2, cancel.y + cancel.h / 2);
  EXPECT_EQ(log.Count(MSG_MENU_BACK), 0);
  ASSERT_EQ(log.Count(MSG_MENU_CANCEL, &Bottom()), 1);
  EXPECT_EQ(log.Of(MSG_MENU_CANCEL)[0].m_uA, 0u);
  EXPECT_NE(std::find(j.begin(), j.end(), "p5:1:" + std::to_string(MSG_MENU_CANCEL)), j.end());
}

// With 1 as its last argument Measure only reports the bar's depth; with 0 it also places the
// parts along the given length.
TEST_F(MenuTemplate, BarsMeasureSeventyAndPlaceTheirParts) {
  menutemplatetoppanel& top = *vMenuTemplate.GetTop();
  // A copy, not a reference, so it still holds the old size after Measure has run.
  const rect before = top.GetTitle().GetRect();
  EXPECT_EQ(top.Measure(0, 500, 1), MENUTEMPLATE_BAR_EXTENT);
  EXPECT_EQ(top.GetTitle().GetRect().w, before.w);
  EXPECT_EQ(top.GetTitle().GetRect().h, before.h);
  // Flags 5 at edges 0 and 1, rotate toggled at 2, 5 -> 3 at edge 3.
  for (auto [edge, flags] : {std::pair{0u, 5u}, {1u, 5u}, {2u, 1u}, {3u, 3u}}) {
    EXPECT_EQ(top.Measure(edge, 900, 0), MENUTEMPLATE_BAR_EXTENT);
    EXPECT_EQ(top.GetTitle().GetOrientation(), flags) << edge;
    const rect& r = top.GetTitle().GetRect();
    // The area is compared because the title lies 900 by 70 or 70 by 900, depending on the edge.
    EXPECT_EQ(r.w * r.h, 900 * 70) << edge;
  }
  menutemplatebotpanel& bottom = Bottom();
  vMenuTemplate.GoToPage(pages::PAGE_SYSTEM);
  // Moved off its place first, so that the position checked below must come from Measure.
  bottom.GetButton(0)->Move(0, 0);
  EXPECT_EQ(bottom.Measure(1, 1024, 0), MENUTEMPLATE_BAR_EXTENT);
  EXPECT_EQ(bottom.GetButton(0)->GetRect().x, 11);
  EXPECT_EQ(bottom.GetButton(0)->GetRect().y, 81);
  // Buttons are stacked along y with a gap of one pixel: the second starts at 81 plus the first
  // one's height plus 1.
  EXPECT_EQ(bottom.GetButton(1)->GetRect().y, 81 + bottom.GetButton(0)->GetRect().h + 1);
  EXPECT_EQ(bottom.GetCancel().GetRect().x, 11);
  EXPECT_EQ(bottom.GetCancel().GetRect().y, 81);
  // The status icons sit 80 px before the middle of the bar's far end.
  const rect& icons = bottom.GetStatusIcons().GetRect();
  // 35 is half of the bar's depth of 70, and 1023 is the last pixel of the length of 1024, so the
  // icons start at y 943.
  EXPECT_EQ(icons.x, 35);
  EXPECT_EQ(icons.y, 1023 - 80);
}

// Uses no fixture, so the template has no manager and no bars here. The page must still be shown,
// the other calls must do nothing, and the depth must stay 0.
TEST(MenuTemplateBare, GoToPageWithoutBarsOnlyShowsThePage) {
  pagestest::journal j;
  pages::pageset set = {};
  for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) set.m_apSlots[n] = new fakepage(&j, "p" + std::to_string(n));
  pages::SetTestPages(&set);
  pages::CreateAll();
  pages::SetTestPages(nullptr);
  pages::Start();
  // Forgets what Start sent, so the first entry is the MSG_SHOW that GoToPage sends to
  // PAGE_SYSTEM, slot 14.
  j.clear();
  vMenuTemplate.GoToPage(pages::PAGE_SYSTEM);
  vMenuTemplate.SetTitle(179);
  vMenuTemplate.HideBreadcrumbs();
  vMenuTemplate.UnwindToLevel(0);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
  EXPECT_EQ(j.front(), "p14:0:" + std::to_string(MSG_SHOW));
  pages::DestroyAll();
}

}  // namespace
