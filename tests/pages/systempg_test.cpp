// The System page over the sample: which rows show for the machine and the
// language, a choice stored in the settings document but not in the file,
// and the background images reloaded on the way back.
#include "pages/systempg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "support/ctlharness.h"
#include "support/pagerecorder.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/simplecontrols.h"

namespace {

// The first language whose clock has no 12-hour form, or the count.
uint32_t LanguageWithout12Hour() {
  // The search leaves the language it stopped at selected, so callers must select the one they
  // want afterwards; TearDown puts language 0 back.
  for (uint32_t i = 0; i < vTextTable.GetLangCount(); ++i) {
    vTextTable.SelectLang(i);
    if (!vCfgSetting.Is12HourClockAllowed()) return i;
  }
  return vTextTable.GetLangCount();
}

// Builds the page over the sample settings and shows it by sending MSG_SHOW directly, without the
// page set. Most tests need no screen; those that tap or compare pixels hang the page's stack
// under the harness root and take it off again before they end.
class SystemPageTest : public ::testing::Test {
 protected:
  // Top passes the same 5 to the orient functions; the two must stay equal for its distances to
  // fit the layout.
  SystemPageTest() : m_sm(vScreenMetrics, 5) {}
  void TearDown() override {
    // The page goes first, while the language and the screen manager it was built with are still
    // in place.
    m_page.reset();
    vTextTable.SelectLang(0);
  }
  systempg& Build() {
    // The new page is constructed before the old one is destroyed. A reference returned by an
    // earlier Build is dangling after this.
    m_page = std::make_unique<systempg>(&m_sm);
    m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    return *m_page;
  }
  // An option tap as the option button reports it.
  static void Tap(cmnctl::radio& r, uint32_t option) {
    cmnctl::menubtn* b = r.GetOption(option);
    // An option's click carries its index plus 2, so option 1 sends 3.
    control::SendMessage(b, MSGMODE_BUBBLE, b, MSG_CLICK, option + 2, 0);
  }
  std::wstring Text(const char* path) {
    // The marker text keeps a path that is absent apart from one that holds an empty string.
    widestr out;
    if (!vCfgSetting.GetDocument()->GetString(path, out)) return L"<missing>";
    return out.GetText();
  }
  // The control's distance from the screen origin along the page's own vertical direction; a
  // larger value lies further down.
  int32_t Top(control& c) {
    orient::point p;
    orient::AnchorPoint(&p, 5, c.GetRect(), 0);
    return orient::DistanceY(p, 5, orient::point{0, 0});
  }

  // Members are destroyed in reverse order, so the page must stay below the screen manager, whose
  // address it was given.
  testsupport::ControlHarness m_h;
  testsupport::SampleTower m_tower;
  cmnctl::screenman m_sm;
  std::unique_ptr<systempg> m_page;
};

TEST_F(SystemPageTest, RowsShowWhatTheMachineOffers) {
  const uint32_t noClock = LanguageWithout12Hour();
  // The count would mean that no such language exists, and the row using it would then select an
  // invalid index.
  ASSERT_LT(noClock, vTextTable.GetLangCount());
  struct row {
    const char* name;
    uint32_t lock;
    bool background;
    uint32_t lang;
    bool portions, timeFormat, customBackground;
  };
  // Each row after the first changes one condition: any interface lock hides Portions, a language
  // without the 12-hour form hides the time format, and a disallowed background hides its row.
  const row rows[] = {
      {"everything offered", cfgsetting::IFLOCK_NONE, true, 0, true, true, true},
      {"self-serve only", cfgsetting::IFLOCK_SELF, true, 0, false, true, true},
      {"crew only", cfgsetting::IFLOCK_CREW, true, 0, false, true, true},
      {"no 12-hour clock", cfgsetting::IFLOCK_NONE, true, noClock, true, false, true},
      {"no custom background", cfgsetting::IFLOCK_NONE, false, 0, true, true, false},
  };
  int32_t nutritionTop[2] = {0, 0};
  for (const row& r : rows) {
    // All three conditions are set anew in each round and before Build, because the page decides
    // on its rows while it is built and shown.
    vCfgSetting.SetInterfaceLock(r.lock);
    vCfgSetting.SetCustomBackgroundAllowed(r.background);
    vTextTable.SelectLang(r.lang);
    systempg& page = Build();
    cmnctl::hierlayout& list = page.GetRows();
    EXPECT_FALSE(page.GetInterface().IsVisible()) << r.name;
    EXPECT_FALSE(list.GetLabel(0)->IsVisible()) << r.name;
    EXPECT_EQ(page.GetPortions().IsVisible() != 0, r.portions) << r.name;
    EXPECT_EQ(list.GetLabel(1)->IsVisible() != 0, r.portions) << r.name;
    EXPECT_EQ(page.GetTimeFormat().IsVisible() != 0, r.timeFormat) << r.name;
    EXPECT_EQ(list.GetLabel(5)->IsVisible() != 0, r.timeFormat) << r.name;
    EXPECT_EQ(page.GetBackground().IsVisible() != 0, r.customBackground) << r.name;
    EXPECT_EQ(list.GetLabel(3)->IsVisible() != 0, r.customBackground) << r.name;
    EXPECT_TRUE(page.GetNutrition().IsVisible() && page.GetVolume().IsVisible()) << r.name;
    // The nutrition choice sits below its note.
    EXPECT_GT(Top(page.GetNutrition()), Top(page.GetNutritionNote())) << r.name;
    // Index 0 holds the position with the Portions row and index 1 the one without. Later rounds
    // overwrite index 0; index 1 comes from the self-serve round alone.
    if (r.lock != cfgsetting::IFLOCK_CREW) nutritionTop[r.portions ? 0 : 1] = Top(*list.GetLabel(2));
  }
  // Without the Portions row the rows below close up.
  EXPECT_LT(nutritionTop[1], nutritionTop[0]);
}

TEST_F(SystemPageTest, ChoiceChangesTheDocumentNotTheFile) {
  const std::string before = m_tower.Box().ReadFile("/var/zerbix/settings.xml");
  systempg& page = Build();
  EXPECT_EQ(page.GetVolume().GetSelection(), 0u);
  EXPECT_EQ(std::wstring(page.GetVolume().GetOptionText(1).GetText()),
            std::wstring(vTextTable.GetText(vCfgSetting.GetVolumeUnitTextId(1))));
  // The recorder starts after Build, so messages sent while the page is first shown are not
  // counted.
  testsupport::PageRecorder sent;
  Tap(page.GetVolume(), 1);
  EXPECT_EQ(vCfgSetting.GetVolumeUnit(), 1u);
  EXPECT_EQ(Text("/settings/units/volume"), L"US");
  // Checked before the time format is tapped, so the single message belongs to the volume choice.
  EXPECT_EQ(sent.Count(pages::MSG_FORMATS_CHANGED), 1);
  EXPECT_EQ(page.GetVolume().GetSelection(), 1u);
  Tap(page.GetTimeFormat(), 1);
  EXPECT_TRUE(vCfgSetting.GetUse12Hour());
  EXPECT_EQ(m_tower.Box().ReadFile("/var/zerbix/settings.xml"), before);
  // A new show reads the stored choice back.
  Build();
  // Read through m_page, because the page that the local reference named was destroyed by the
  // second Build.
  EXPECT_EQ(m_page->GetVolume().GetSelection(), 1u);
}

TEST_F(SystemPageTest, WayBackReloadsTheBackgroundImages) {
  images::EndDeferredReload();
  systempg& page = Build();
  testsupport::PageRecorder sent;
  control::SendMessage(&page.GetStack(), MSGMODE_BUBBLE, &page.GetStack(), MSG_MENU_BACK, 0, 0);
  bool reloaded = false;
  // Other messages may be sent on the way back, so one reload message with bit 8 set is enough, in
  // any position and with any other bits.
  for (const testsupport::pagemessage& m : sent.Sent())
    reloaded |= m.m_iCode == pages::MSG_IMAGES_RELOADED && (m.m_uA & 8) != 0;
  EXPECT_TRUE(reloaded);
}

// A real tap on the shown page's option.
TEST_F(SystemPageTest, TapOnAnOption) {
  systempg& page = Build();
  page.GetStack().SetParent(&m_h.Root());
  // The frame runs before the option's screen rectangle is read, so the tap is aimed at the
  // position on the shown screen.
  m_h.Frame();
  rect r;
  page.GetVolume().GetOption(1)->GetScreenRect(&r);
  m_h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  EXPECT_EQ(vCfgSetting.GetVolumeUnit(), 1u);
  EXPECT_EQ(page.GetVolume().GetSelection(), 1u);
  // The page lives on until TearDown, so it is unhooked from the root here.
  page.GetStack().SetParent(nullptr);
}

// Every row offered, on the turned screen over a plain backdrop.
TEST_F(SystemPageTest, MatchesTheReference) {
  // Both settings that can hide rows are set here, so the picture does not depend on what was set
  // before.
  vCfgSetting.SetInterfaceLock(cfgsetting::IFLOCK_NONE);
  vCfgSetting.SetCustomBackgroundAllowed(true);
  // Added to the root ahead of the page's stack, so that it lies behind the page.
  controlfill backdrop(&m_h.Root());
  backdrop.SetRect({0, 0, 1024, 768});
  backdrop.SetColor(0xFFC0C0C0, GFXMOV);
  systempg& page = Build();
  page.GetStack().SetParent(&m_h.Root());
  m_h.Frame();
  // Only this 600 x 360 part is compared; changes elsewhere on the screen do not fail the test.
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {380, 60, 600, 360}, "pages/ref/systempg.png"));
  page.GetStack().SetParent(nullptr);
}

}  // namespace
