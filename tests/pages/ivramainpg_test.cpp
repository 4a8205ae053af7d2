// The home page over variants of the sample's settings: construction, the
// arrangement of brands, flavor and water types, the button states and the
// sold-out rules, the locked-out diversion and the awake frame.
#include "pages/ivramainpg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cfgsetting.h"
#include "cfgvalve.h"
#include "dispctllib/ctl.h"
#include "lighting.h"
#include "pour.h"
#include "datalog.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "so.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"
#include "texttable.h"

namespace {

using anim = ivramainpg::anim;

using variant = testsupport::settingsvariant;
using testsupport::SampleSettings;
// Held as a std::string so that it can be joined with + to the text FlavorValves returns, as in
// kXcarb + FlavorValves({"F1"}).
const std::string kXcarb = testsupport::kExtraCarb;
using testsupport::FlavorValves;

// Fixture that leaves the tower, the screen manager and the page to Build, because the settings
// differ from row to row. A table test calls TearDown and Build again for each row, so both must
// work repeatedly within one test.
class HomePage : public ::testing::Test {
 protected:
  void SetUp() override { vTextTable.SetBuiltin(vTextLanguages); }
  // Runs between the rows of a table as well as at the end of a test, so it must also work when
  // nothing is built: the flag guards DestroyAll, and resetting an empty unique_ptr does nothing.
  void TearDown() override {
    // The registry deletes its pages, the home page among them.
    if (m_bRegistry) pages::DestroyAll();
    // Cleared so that a second TearDown, before another Build, does not destroy the registry's
    // pages twice.
    m_bRegistry = false;
    m_page = nullptr;
    // Released after the pages and before the tower: the page was constructed with a raw pointer
    // to this screen manager.
    m_sm.reset();
    m_tower.reset();
  }

  // The sample with the variant, the security levels, a screen manager and
  // the page, in the registry's home slot (recording pages elsewhere).
  ivramainpg& Build(const variant& v, bool locked = false) {
    // The tower comes first, since the security levels, the log and the sold-out module are then
    // set up over its files. The empty lock file has to be in place before LoadSecurity runs;
    // LockedOutShowsTheLockedPage then expects security level 0.
    m_tower = std::make_unique<testsupport::SampleTower>("", SampleSettings(v));
    if (locked) m_tower->Box().WriteFile("/var/zerbix/locked", "");
    EXPECT_TRUE(m_tower->LoadSecurity());
    datalog::Init();
    so::Init();
    m_sm = std::make_unique<myscrnman>(vScreenMetrics, 5);
    m_page = new ivramainpg(m_sm.get());
    pages::pageset set = {};
    // The slots below PAGE_MAIN get recording pages named p0, p1 and so on. They write what they
    // receive to m_journal under that name, which is how a test finds out that another page was
    // shown.
    for (uint32_t n = 0; n < pages::PAGE_MAIN; ++n) set.m_apSlots[n] = new pagestest::fakepage(&m_journal, "p" + std::to_string(n));
    set.m_apSlots[pages::PAGE_MAIN] = m_page;
    set.m_pSleep = new pagestest::fakepage(&m_journal, "sleep");
    // The registry is handed the address of a local variable, so the pointer is taken back right
    // after CreateAll; left in place it would dangle once Build returns.
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    m_bRegistry = true;
    return *m_page;
  }
  // Sends MSG_SHOW straight to the page, not through the registry. The page prints trace lines
  // such as "Wake(true)" while it handles the message, and the capture keeps them out of the test
  // output.
  void Show() {
    testsupport::StdoutCapture quiet;
    m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  }
  // Nine states in a fixed order: brands 0 to 2, label 0, flavor 0 and 1, water 0 and 1, pour. In
  // the expected rows 0 is ready, 1 inactive, 2 chosen, 3 not chosen while another brand is, 4
  // sold out, 5 sold out and inactive, 6 sold out while another brand is chosen, and 7 not in use.
  std::vector<int32_t> States() {
    ivramainpg& p = *m_page;
    return {p.BrandButton(0)->GetState(), p.BrandButton(1)->GetState(), p.BrandButton(2)->GetState(),
            p.BrandLabel(0)->GetState(),  p.FlavorButton(0)->GetState(), p.FlavorButton(1)->GetState(),
            p.WaterButton(0)->GetState(), p.WaterButton(1)->GetState(),  p.PourButton().GetState()};
  }

  testsupport::ControlHarness m_h;
  std::unique_ptr<testsupport::SampleTower> m_tower;
  std::unique_ptr<myscrnman> m_sm;
  // Owned by the registry once Build has run, so it is never deleted here; TearDown sets it to
  // null after DestroyAll.
  ivramainpg* m_page = nullptr;
  // Shared by all recording pages and not emptied by TearDown, so entries pile up over the rows of
  // a table. A test that cares about one event clears it first.
  pagestest::journal m_journal;
  bool m_bRegistry = false;
};

TEST_F(HomePage, ConstructionShowsNothingAndSharesTheDescriptors) {
  ivramainpg& p = Build({});
  EXPECT_EQ(p.GetControl(1), nullptr);
  ASSERT_NE(p.GetControl(0), nullptr);
  EXPECT_EQ(p.GetControl(0)->GetRect(), (rect{0, 0, 1024, 768}));
  for (uint32_t i = 0; i < ivramainpg::LAYER_COUNT; ++i) {
    EXPECT_EQ(p.Layer(i).GetFrame(), -1) << i;
    EXPECT_FALSE(p.Layer(i).IsVisible()) << i;
  }
  // Collects 3 + 3 x 2 + 2 x 2 = 13 buttons, which must all be in state 7 until the first MSG_SHOW
  // arranges them.
  std::vector<flexibtn*> buttons = {&p.PourButton(), &p.StoryButton(0), &p.StoryButton(1)};
  for (uint32_t k = 0; k < 3; ++k) {
    buttons.push_back(p.BrandButton(k));
    buttons.push_back(p.BrandLabel(k));
  }
  for (uint32_t c = 0; c < 2; ++c) {
    buttons.push_back(p.FlavorButton(c));
    buttons.push_back(p.WaterButton(c));
  }
  for (flexibtn* b : buttons) EXPECT_EQ(b->GetState(), 7) << b->GetId();
  EXPECT_EQ(p.GetFrame(), ivramainpg::FRAME_UNSHOWN);
  EXPECT_EQ(p.GetWakeState(), ivramainpg::AWAKE);
  EXPECT_EQ(p.Layer(14).GetZ(), 1);
  EXPECT_EQ(p.Background().GetZ(), -1);

  // A second page: the same five descriptors, built once.
  const flexidesc* brand = p.BrandButton(0)->GetDesc();
  EXPECT_EQ(brand, ivramainpg::Descriptor(1));
  {
    // The inner scope ends the second page before the checks below. If its destructor freed the
    // shared descriptors, the first page would be left with dangling ones.
    ivramainpg second(m_sm.get());
    EXPECT_EQ(second.BrandButton(2)->GetDesc(), brand);
    EXPECT_EQ(second.PourButton().GetDesc(), ivramainpg::Descriptor(4));
    EXPECT_EQ(second.FlavorButton(1)->GetDesc(), ivramainpg::Descriptor(3));
  }
  // The first page is untouched by the second one's end.
  EXPECT_EQ(p.BrandButton(0)->GetDesc(), brand);
  // The brand buttons hang below the content control, so hiding that control for a story, or
  // moving it for the screen shift, takes them along.
  EXPECT_EQ(p.BrandButton(0)->GetParent(), &p.Content());
}

// What Arrange decides for a configuration.
struct arrangecase {
  const char* name;
  // The number of brands, then text added to the settings of named valves, then the valves left
  // out: {3, {{"B2", kXcarb}}, {"W1"}} is three brands, extra carbonation on B2 and no W1.
  variant v;
  // An entry of -1 is an empty position. Two brands give {0, -1, 1}: brand slot 0 at position 0,
  // nothing in the middle and brand slot 1 at position 2.
  std::vector<int32_t> slots;      // brand slot per position
  std::vector<uint8_t> waterShown;
  // Zero-based, -1 for none. With B2 taking F4 and F2 the result is 1, which is F2: the lowest
  // flavor number wins, not the order in the setting. F4 on B3 and F3 on B1 give 2, which is F3.
  int32_t flavorSlot;
  bool moved;  // the two-brand motions
};

TEST_F(HomePage, ArrangementFollowsTheConfiguration) {
  const arrangecase cases[] = {
      {"no brand", {0, {}, {}}, {-1, -1, -1}, {0, 0}, -1, false},
      {"one brand in the middle", {1, {}, {}}, {-1, 0, -1}, {0, 0}, -1, false},
      {"two brands outside, moving in", {2, {}, {}}, {0, -1, 1}, {0, 0}, -1, true},
      {"three brands", {3, {}, {}}, {0, 1, 2}, {0, 0}, -1, false},
      {"four brands: the first three", {4, {}, {}}, {0, 1, 2}, {0, 0}, -1, false},
      {"extra carbonation shows both waters", {3, {{"B2", kXcarb}}, {}}, {0, 1, 2}, {1, 1}, -1, false},
      {"no still-water valve", {3, {{"B2", kXcarb}}, {"W1"}}, {0, 1, 2}, {0, 1}, -1, false},
      {"extra carbonation on a brand not shown", {3, {{"B5", kXcarb}}, {}}, {0, 1, 2}, {0, 0}, -1, false},
      {"the first flavor a shown brand takes", {3, {{"B2", FlavorValves({"F4", "F2"})}}, {}}, {0, 1, 2}, {0, 0}, 1, false},
      {"flavors of two brands", {3, {{"B3", FlavorValves({"F4"})}, {"B1", FlavorValves({"F3"})}}, {}}, {0, 1, 2}, {0, 0}, 2,
       false},
      {"a flavor only a hidden brand takes", {3, {{"B5", FlavorValves({"F1"})}}, {}}, {0, 1, 2}, {0, 0}, -1, false},
  };
  for (const arrangecase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous row's page and tower before Build makes new ones; for the first row
    // nothing is built yet and the call has nothing to destroy.
    TearDown();
    ivramainpg& p = Build(c.v);
    Show();
    for (uint32_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("position " + std::to_string(k));
      const bool used = c.slots[k] >= 0;
      EXPECT_EQ(p.GetBrandSlot(k), c.slots[k]);
      // The position's intro sprite fades out when unused; its button and label are disabled.
      EXPECT_EQ((p.Layer(1 + k).GetFlags() & anim::FLAG_FADE) != 0, !used);
      // The layer numbers run in blocks by position: 1 to 3 are the brand sprites, 13 to 15 the
      // brand buttons and 16 to 18 their labels, so adding k picks the layer for position k.
      EXPECT_EQ((p.Layer(13 + k).GetFlags() & anim::FLAG_ENABLED) != 0, used);
      EXPECT_EQ((p.Layer(16 + k).GetFlags() & anim::FLAG_ENABLED) != 0, used);
      EXPECT_EQ(p.BrandButton(k)->IsVisible() != 0 && p.BrandButton(k)->GetState() != 7, used);
      if (used) {
        // Variant 0 shows the brand's picture by its database index.
        int32_t index = vCfgSetting.GetValve(uint32_t(vCfgSetting.GetBrandValve(uint32_t(c.slots[k])))).GetSyrupId();
        // The picture is found in three steps: position to brand slot, slot to valve, valve to
        // syrup id. A wrong mapping at any step shows up as a wrong image id.
        scaleimg* main = p.BrandButton(k)->GetChild(FLEXILOCMAIN);
        EXPECT_EQ(main->GetImageSet(), static_cast<uint32_t>(IMGCAT_BRAND_GFX));
        EXPECT_EQ(main->GetImageId(), static_cast<uint32_t>(index));
        EXPECT_EQ(p.BrandLabel(k)->GetChild(FLEXILOCMAIN)->GetImageSet(), static_cast<uint32_t>(IMGCAT_BRAND_TEXT));
      }
    }
    // Only the outer positions can carry the two-brand motion, because with two brands the middle
    // one is empty. Sprite, button and label must move together, or the intro would end with them
    // apart.
    for (uint32_t k : {0u, 2u}) {
      EXPECT_EQ((p.Layer(1 + k).GetFlags() & anim::FLAG_MOTION) != 0, c.moved);
      EXPECT_EQ((p.Layer(13 + k).GetFlags() & anim::FLAG_MOTION) != 0, c.moved);
      EXPECT_EQ((p.Layer(16 + k).GetFlags() & anim::FLAG_MOTION) != 0, c.moved);
    }
    if (c.moved) {
      // The two buttons sit nearer the middle from the first frame on.
      EXPECT_EQ(p.BrandButton(0)->GetRect().y, 266);
      EXPECT_EQ(p.BrandButton(2)->GetRect().y, 503);
    }
    // Type 0 is still water and type 1 sparkling. Both appear when a shown brand has extra
    // carbonation and the valve exists: leaving out W1 gives {0, 1}, and extra carbonation on B5,
    // which is not among the first three, gives {0, 0}.
    EXPECT_EQ(p.IsWaterTypeShown(0), c.waterShown[0]);
    EXPECT_EQ(p.IsWaterTypeShown(1), c.waterShown[1]);
    EXPECT_EQ((p.Layer(6).GetFlags() & anim::FLAG_FADE) != 0, !c.waterShown[0]);
    EXPECT_EQ((p.Layer(7).GetFlags() & anim::FLAG_FADE) != 0, !c.waterShown[1]);
    EXPECT_EQ(p.GetFlavorSlot(), c.flavorSlot);
    EXPECT_EQ((p.Layer(5).GetFlags() & anim::FLAG_FADE) != 0, c.flavorSlot < 0);
    EXPECT_EQ((p.Layer(8).GetFlags() & anim::FLAG_FADE) != 0, c.flavorSlot < 0);
    EXPECT_EQ((p.Layer(4).GetFlags() & anim::FLAG_FADE) != 0, false);  // the pour's sprite never fades
    if (c.flavorSlot >= 0) {
      // The same chain as for the brands, from flavor slot to valve to syrup id. Flavor button 1
      // carries the flavor itself; button 0 is the natural choice.
      int32_t index = vCfgSetting.GetValveOrSpare(vCfgSetting.GetFlavorValve(uint32_t(c.flavorSlot))).GetSyrupId();
      EXPECT_EQ(p.FlavorButton(1)->GetChild(FLEXILOCMAIN)->GetImageSet(), static_cast<uint32_t>(IMGCAT_FLAVOR_TEXT));
      EXPECT_EQ(p.FlavorButton(1)->GetChild(FLEXILOCMAIN)->GetImageId(), static_cast<uint32_t>(index));
    }
  }
}

// The state of every button from the choice, the frame and the sold-out
// state. Brand 0 (B1) takes flavor F1 with extra carbonation, brand 1 (B2)
// is plain, brand 2 (B3) has extra carbonation.
TEST_F(HomePage, ButtonStatesFollowChoiceFrameAndSoldOut) {
  struct row {
    const char* name;
    // The rows name B2, F1 or W1 here, which the base variant leaves alone, so no valve gets two
    // entries in the combined list.
    std::vector<std::pair<std::string, std::string>> extra;  // added to the base variant
    int32_t brand;              // chosen position, -1 none
    int8_t flavor, water;       // chosen choice, -1 none
    bool requested;
    int32_t frame;
    // For example, brand 1 has neither a flavor nor extra carbonation, so choosing it puts flavor
    // and water at 7 and the pour at 0, ready at once. Brand 0 needs both choices, so its pour
    // stays at 1 until flavor and water are chosen.
    std::vector<int32_t> states;  // brands 0-2, label 0, flavor 100-101, water 200-201, pour
  } rows[] = {
      {"awake, nothing chosen", {}, -1, -1, -1, false, -1, {0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"during the intro", {}, -1, -1, -1, false, 60, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"brand 0 chosen", {}, 0, -1, -1, false, -1, {2, 3, 3, 2, 0, 0, 1, 1, 1}},
      {"brand 0 and natural", {}, 0, 0, -1, false, -1, {2, 3, 3, 2, 2, 0, 0, 0, 1}},
      {"brand 0, the flavor and sparkling", {}, 0, 1, 1, false, -1, {2, 3, 3, 2, 0, 2, 0, 2, 0}},
      {"pour requested", {}, 0, 1, 1, true, -1, {2, 3, 3, 2, 0, 2, 0, 2, 2}},
      {"plain brand: complete at once", {}, 1, -1, -1, false, -1, {3, 2, 3, 3, 7, 7, 7, 7, 0}},
      {"brand 1 sold out by override", {{"B2", "<managerso>out</managerso>"}}, -1, -1, -1, false, -1,
       {0, 4, 0, 0, 1, 1, 1, 1, 1}},
      {"sold out while another brand is chosen", {{"B2", "<managerso>out</managerso>"}}, 0, -1, -1, false, -1,
       {2, 6, 3, 2, 0, 0, 1, 1, 1}},
      {"sold out during the intro", {{"B2", "<managerso>out</managerso>"}}, -1, -1, -1, false, 60,
       {1, 5, 1, 1, 1, 1, 1, 1, 1}},
      {"flavor sold out", {{"F1", "<managerso>out</managerso>"}}, -1, -1, -1, false, -1,
       {0, 0, 0, 0, 1, 5, 1, 1, 1}},
      {"flavor sold out, brand 0 chosen", {{"F1", "<managerso>out</managerso>"}}, 0, -1, -1, false, -1,
       {2, 3, 3, 2, 0, 4, 1, 1, 1}},
      {"still water sold out", {{"W1", "<managerso>out</managerso>"}}, -1, -1, -1, false, -1,
       {0, 0, 0, 0, 1, 1, 5, 1, 1}},
      {"still water sold out, flavor chosen", {{"W1", "<managerso>out</managerso>"}}, 0, 0, -1, false, -1,
       {2, 3, 3, 2, 2, 0, 4, 0, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    variant v{3, {{"B1", kXcarb + FlavorValves({"F1"})}, {"B3", kXcarb}}, {}};
    v.extra.insert(v.extra.end(), r.extra.begin(), r.extra.end());
    ivramainpg& p = Build(v);
    Show();
    // The flavor columns of the table rest on F1 being the flavor shown, so a row stops here if
    // the arrangement picked something else.
    ASSERT_EQ(p.GetFlavorSlot(), 0);
    // The brand goes through Select, while flavor, water and the pour request are written straight
    // into the choice below. This skips the rules for holds, so a state can be tested without the
    // steps that lead to it.
    if (r.brand >= 0) p.Select(1, uint32_t(r.brand));
    ivramainpg::choice& c = p.Choice();
    if (r.flavor >= 0) {
      c.m_uFlavorChosen = 1;
      c.m_uFlavorChoice = uint32_t(r.flavor);
    }
    if (r.water >= 0) {
      c.m_uWaterChosen = 1;
      c.m_uWaterChoice = uint32_t(r.water);
    }
    c.m_uPourRequested = r.requested;
    {
      testsupport::StdoutCapture quiet;
      p.SetFrame(r.frame);
    }
    // Needed because the page is not told about fields written directly, and SetFrame(-1) on a
    // page that is already at frame -1 is no change.
    p.UpdateButtons();
    EXPECT_EQ(States(), r.states);
    // Flavor, water and pour buttons exist only while awake.
    EXPECT_EQ(p.PourButton().IsVisible() != 0, r.frame < 0);
    // The story buttons stay ready in every row, including the intro ones, and no story is open,
    // so the content is visible.
    EXPECT_EQ(p.StoryButton(0).GetState(), 0);
    EXPECT_TRUE(p.Content().IsVisible());
    EXPECT_FALSE(p.StoryImage(0).IsVisible());
  }
}

// The sold-out line of brand valve B1 (active low): MSG_SOLDOUT drops the
// choice of that brand and shows it sold out; back to ready when it clears.
TEST_F(HomePage, SoldOutLineDropsTheChoice) {
  ivramainpg& p = Build({3, {}, {}});
  // The line is active low, so true means that B1 is not sold out. It is set and polled before the
  // page is shown, which gives the test a ready brand to choose.
  m_tower->SetLine(L"SO1", true);
  so::Poll();
  Show();
  p.Select(1, 0);
  p.UpdateButtons();
  EXPECT_EQ(p.BrandButton(0)->GetState(), 2);
  m_tower->SetLine(L"SO1", false);
  so::Poll();
  // Neither Show nor UpdateButtons is called after the line changes: the poll alone has to reach
  // the page, drop the choice and refresh the buttons.
  EXPECT_EQ(p.GetChoice().m_uSelection, 0u);
  EXPECT_EQ(p.BrandButton(0)->GetState(), 4);
  EXPECT_EQ(p.BrandButton(0)->GetChild(FLEXILOCMAIN)->GetImageSet(), static_cast<uint32_t>(IMGCAT_BRAND_OUT));
  EXPECT_EQ(p.BrandButton(1)->GetState(), 0);
  m_tower->SetLine(L"SO1", true);
  so::Poll();
  EXPECT_EQ(p.BrandButton(0)->GetState(), 0);
}

TEST_F(HomePage, LockedOutShowsTheLockedPage) {
  ivramainpg& p = Build({3, {}, {}}, true);
  ASSERT_EQ(secureuser::GetCurrentLevel(), 0u);
  // Lets idle time build up first. Without these 5 seconds the small idle time expected below
  // would prove nothing about the activity being reset.
  m_h.Clock().Advance(5000);
  m_journal.clear();
  Show();
  EXPECT_LE(pages::GetIdleTime(), 1u);
  // The recorded entry reads name, number, message. An entry from p0 means that the page in slot 0
  // received MSG_SHOW in place of the home page, whose own frame, brand slots and button states
  // stay as constructed.
  EXPECT_NE(std::find(m_journal.begin(), m_journal.end(), "p0:0:" + std::to_string(MSG_SHOW)), m_journal.end());
  // The home page's own state is left as it was.
  EXPECT_EQ(p.GetFrame(), ivramainpg::FRAME_UNSHOWN);
  EXPECT_EQ(p.GetBrandSlot(0), -1);
  EXPECT_EQ(p.BrandButton(0)->GetState(), 7);
}

TEST_F(HomePage, ShownAwakeWithTheFinalLookOfTheIntro) {
  ivramainpg& p = Build({3, {}, {}});
  testsupport::StdoutCapture out;
  p.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  // The exact text pins the order, waking first and then the frame. It also shows that
  // FRAME_UNSHOWN differs from -1, since a frame that does not change is not logged.
  EXPECT_EQ(out.Text(), "Wake(true)\nSetFrame(-1)\n");
  EXPECT_EQ(p.GetFrame(), -1);
  for (uint32_t i = 0; i < ivramainpg::LAYER_COUNT; ++i) {
    // Layers 0 to 8 are the intro's own and end hidden at frame -1. From 9 upwards the layers make
    // up the awake screen and are held at frame 106, the last of the intro.
    bool kept = i >= 9;  // titles, buttons, labels and story buttons keep their frame-106 look
    EXPECT_EQ(p.Layer(i).GetFrame(), kept ? 106 : -1) << i;
    EXPECT_EQ(p.Layer(i).IsVisible() != 0, kept) << i;
  }
  EXPECT_EQ(p.Layer(16).GetAlpha(), 255);
  EXPECT_EQ(p.Background().GetAlpha(), 255);
  // A repeated MSG_SHOW (through the page stack) changes nothing.
  EXPECT_FALSE(p.OnMessage(1, nullptr, MSG_SHOW, 0, 0));
}

TEST_F(HomePage, SetFrameClampsAndLogsOncePerChange) {
  ivramainpg& p = Build({3, {}, {}});
  Show();
  testsupport::StdoutCapture out;
  // 200 is cut to 106, the last frame, and so is 150. After the first call the frame is already
  // 106, so the other two calls change nothing and the log has a single line.
  p.SetFrame(200);
  p.SetFrame(106);
  p.SetFrame(150);
  EXPECT_EQ(out.Text(), "SetFrame(106)\n");
  EXPECT_EQ(p.GetFrame(), 106);
  // The intro's last frame: the brand buttons inactive, the choice buttons hidden.
  EXPECT_EQ(p.BrandButton(1)->GetState(), 1);
  EXPECT_FALSE(p.PourButton().IsVisible());
  EXPECT_EQ(p.Layer(9).GetAlpha(), 255);
  EXPECT_EQ(p.Background().GetAlpha(), 255);
  p.SetFrame(0);
  EXPECT_EQ(p.Background().GetAlpha(), 0);
  EXPECT_EQ(p.Layer(16).GetAlpha(), 0);
  p.SetFrame(47);
  // The background fades in from frame 28 over 39 frames. At 47 that is 19 x 255 / 39 = 124 with
  // integer division, so the test also fixes the truncation.
  EXPECT_EQ(p.Background().GetAlpha(), (47 - 28) * 255 / 39);
}

TEST(HomePageCurve, EighteenStepsBetweenNothingAndFullSize) {
  // The numerators over 148 for frames 57 to 74. The size jumps from 0 at frame 56 to 58 / 148,
  // about 0.39, at 57, and from 146 / 148 at 74 to full size at 75.
  const int n[18] = {58, 77, 89, 99, 107, 114, 119, 124, 128, 132, 134, 137, 140, 142, 143, 144, 146, 146};
  EXPECT_EQ(ivramainpg::ScaleCurve(-1), 0.0f);
  EXPECT_EQ(ivramainpg::ScaleCurve(56), 0.0f);
  // Compares floats for equality, which holds as long as ScaleCurve divides the same whole numbers
  // by the same 148 in single precision.
  for (int f = 57; f <= 74; ++f) EXPECT_EQ(ivramainpg::ScaleCurve(f), static_cast<float>(n[f - 57]) / 148.0f) << f;
  EXPECT_EQ(ivramainpg::ScaleCurve(75), 1.0f);
  EXPECT_EQ(ivramainpg::ScaleCurve(106), 1.0f);
}


// Slot 0 of the controller as the pour sees it: starts are recorded and run
// at once; a stop is pending until the test says the slot is idle.
struct fakeslot {
  struct start {
    std::vector<int32_t> list;
    uint32_t flags;
    float rate;
  };
  std::vector<start> starts;
  int stops = 0;
  // Set to running by a start and to stopping by a stop. Going back to idle after a stop is the
  // test's job, which lets it keep a pour in its stopping phase for as long as it likes.
  int32_t state = ctl::SLOT_IDLE;
};
// The operations below are lambdas without captures, so they can serve as plain function pointers
// but cannot carry a fixture pointer. They reach the fake through this global, which must be set
// while the table is installed.
fakeslot* vSlot = nullptr;

const pourslotops kSlotOps = {
    [](uint32_t, const int32_t* list, uint32_t flags, float, float rate) {
      // Copies all POUR_VALVES entries, because the list arrives as a bare pointer and is compared
      // only after the call has returned.
      vSlot->starts.push_back({std::vector<int32_t>(list, list + POUR_VALVES), flags, rate});
      vSlot->state = ctl::SLOT_RUNNING;
    },
    [](uint32_t) {
      ++vSlot->stops;
      vSlot->state = ctl::SLOT_STOPPING;
    },
    [](uint32_t) { return vSlot->state; },
    [](uint32_t) { return 0.0f; },
    [](uint32_t) { return false; },
    [](uint32_t) { vSlot->state = ctl::SLOT_IDLE; },
    [] { return false; },
    [] { return uint32_t(0); },
    [](uint32_t) { return true; },
    [](uint32_t, float*) { return ctl::GIVENUP_NONE; },
};

// Brand 0 (B1) takes flavor F1 and has extra carbonation, brand 1 (B2) takes
// F1 without it, brand 2 (B3) has extra carbonation without the flavor.
class HomePour : public HomePage {
 protected:
  void SetUp() override {
    HomePage::SetUp();
    m_slot = fakeslot();
    // Set before the table is installed and the pour module reset, so that any operation called
    // from there on finds a slot to work on.
    vSlot = &m_slot;
    pour::SetSlotOps(&kSlotOps);
    pour::Reset();
  }
  void TearDown() override {
    // The page and its tower go first, while the fake slot can still answer. Then the module lets
    // go of the table, and the global pointer is cleared last.
    HomePage::TearDown();
    pour::SetSlotOps(nullptr);
    pour::Reset();
    vSlot = nullptr;
  }
  ivramainpg& BuildShown(std::vector<std::pair<std::string, std::string>> extra = {},
                         std::vector<std::string> none = {}) {
    // The variant in which all three brands still need a choice: B1 needs flavor and water, B2 the
    // flavor only and B3 the water only. Extra settings are appended to it, and none lists valves
    // to leave out.
    variant v{3, {{"B1", kXcarb + FlavorValves({"F1"})}, {"B2", FlavorValves({"F1"})}, {"B3", kXcarb}}, none};
    v.extra.insert(v.extra.end(), extra.begin(), extra.end());
    ivramainpg& p = Build(v);
    // The sold-out line of B1 is active low. Raising it and polling before Show makes brand 0
    // start out available.
    m_tower->SetLine(L"SO1", true);
    so::Poll();
    lighting::Init();
    Show();
    return p;
  }
  // A notice of one of the page's buttons.
  void Notice(int32_t code, uint32_t id) { m_page->OnMessage(1, nullptr, code, id, 0); }
  // Sends the holds in the order given, and the order matters: the page refuses water before a
  // needed flavor. The ids are 0 to 2 for the brands, 100 natural, 101 the flavor, 200 still, 201
  // sparkling, 300 the pour, 301 and 302 the stories.
  void Hold(const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids) Notice(MSG_HOLD, id);
  }
  // One frame of the main loop: the pour module, then the page.
  std::string Frame() {
    testsupport::StdoutCapture out;
    // Must come before the page's frame: a pour that finishes in this poll leaves the module idle,
    // and the page can start a waiting request in the same frame.
    pour::Poll();
    m_page->OnFrame(1);
    return out.Text();
  }
  // Reads "20" at rest and "100" while a pour runs, so a test can tell from the light whether the
  // page believes it is pouring.
  std::string Nozzle() { return m_tower->Pwm(L"nozzle"); }
  std::vector<int32_t> Modules(int32_t brand, int32_t water, int32_t flavor) {
    // The valve list has water at 0, brand at 1 and flavor at 2. Everything else is -1 for unused,
    // as is the flavor entry when natural is chosen.
    std::vector<int32_t> list(POUR_VALVES, -1);
    list[0] = water;
    list[1] = brand;
    list[2] = flavor;
    return list;
  }
  bool SleepShown() {
    // Searches the whole journal, so once the sleep page has been shown the answer stays true for
    // the rest of the test.
    return std::find(m_journal.begin(), m_journal.end(), "sleep:0:" + std::to_string(MSG_SHOW)) != m_journal.end();
  }

  fakeslot m_slot;
};

// These three negative codes are not sent as they stand. The loop in the next test recognises them
// and takes another way into the page than a button notice.
constexpr int32_t USB = -1;      // MSG_USB_ADDED from the registry
constexpr int32_t SOLDOUT = -2;  // the sold-out line of B1 goes active
constexpr int32_t DONE = -3;     // MSG_POUR_DONE with the id as outcome

TEST_F(HomePour, ChoiceRulesFollowTheNotices) {
  struct step {
    int32_t code;
    uint32_t id;
  };
  struct row {
    const char* name;
    std::vector<std::string> none;
    std::vector<step> steps;
    int32_t brand;         // chosen position, -1 none
    // The choice fields hold a meaningful value only while their chosen flag is set, so -1 here
    // means that the flag must be clear and the value is not compared.
    int8_t flavor, water;  // chosen choice, -1 none
    bool requested;
    uint32_t story;
    bool keypad;
    std::vector<int32_t> states;  // brands 0-2, label 0, flavor 100-101, water 200-201, pour
  } rows[] = {
      {"brand 0", {}, {{MSG_HOLD, 0}}, 0, -1, -1, false, 0, false, {2, 3, 3, 2, 0, 0, 1, 1, 1}},
      {"only holds choose", {}, {{MSG_CLICK, 0}, {MSG_HOLD_END, 1}}, -1, -1, -1, false, 0, false,
       {0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"a second hold of the chosen brand changes nothing", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 101}, {MSG_HOLD, 0}}, 0, 1,
       -1, false, 0, false, {2, 3, 3, 2, 0, 2, 0, 0, 1}},
      {"natural stays for brand B taking the flavor", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 100}, {MSG_HOLD, 1}}, 1, 0, -1,
       false, 0, false, {3, 2, 3, 3, 2, 0, 7, 7, 0}},
      {"natural goes for brand B without the flavor", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 100}, {MSG_HOLD, 2}}, 2, -1, -1,
       false, 0, false, {3, 3, 2, 3, 7, 7, 0, 0, 1}},
      {"still survives a brand with extra carbonation", {},
       {{MSG_HOLD, 0}, {MSG_HOLD, 100}, {MSG_HOLD, 200}, {MSG_HOLD, 2}}, 2, -1, 0, false, 0, false,
       {3, 3, 2, 3, 7, 7, 2, 0, 0}},
      {"still goes for a brand without", {}, {{MSG_HOLD, 2}, {MSG_HOLD, 200}, {MSG_HOLD, 1}}, 1, -1, -1, false, 0,
       false, {3, 2, 3, 3, 0, 0, 7, 7, 1}},
      {"water before the flavor is refused", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 201}}, 0, -1, -1, false, 0, false,
       {2, 3, 3, 2, 0, 0, 1, 1, 1}},
      {"flavor and water without a brand", {}, {{MSG_HOLD, 101}, {MSG_HOLD, 201}}, -1, -1, -1, false, 0, false,
       {0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"sparkling refused for a still-only brand", {"W2"}, {{MSG_HOLD, 2}, {MSG_HOLD, 201}}, 2, -1, -1, false, 0,
       false, {3, 3, 2, 3, 7, 7, 0, 7, 1}},
      {"pour held without a brand", {}, {{MSG_HOLD, 300}}, -1, -1, -1, false, 0, false, {0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"pour held with the flavor not chosen", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 300}}, 0, -1, -1, false, 0, false,
       {2, 3, 3, 2, 0, 0, 1, 1, 1}},
      {"pour held with the water not chosen", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 101}, {MSG_HOLD, 300}}, 0, 1, -1, false,
       0, false, {2, 3, 3, 2, 0, 2, 0, 0, 1}},
      {"pour held on a complete choice", {}, {{MSG_HOLD, 0}, {MSG_HOLD, 101}, {MSG_HOLD, 201}, {MSG_HOLD, 300}}, 0, 1,
       1, true, 0, false, {2, 3, 3, 2, 0, 2, 0, 2, 2}},
      {"pour let go", {}, {{MSG_HOLD, 1}, {MSG_HOLD, 100}, {MSG_HOLD, 300}, {MSG_HOLD_END, 300}}, 1, 0, -1, false, 0,
       false, {3, 2, 3, 3, 2, 0, 7, 7, 0}},
      {"choices ignored while a pour is requested", {},
       {{MSG_HOLD, 1}, {MSG_HOLD, 100}, {MSG_HOLD, 300}, {MSG_HOLD, 0}, {MSG_HOLD, 101}, {MSG_CLICK, 301}}, 1, 0, -1,
       true, 0, false, {3, 2, 3, 3, 2, 0, 7, 7, 2}},
      {"the stick opens the keypad", {}, {{MSG_HOLD, 1}, {MSG_CLICK, 302}, {USB, 0}}, 1, -1, -1, false, 0, true,
       {3, 2, 3, 3, 0, 0, 7, 7, 1}},
      {"the stick ignored while a pour is requested", {}, {{MSG_HOLD, 1}, {MSG_HOLD, 100}, {MSG_HOLD, 300}, {USB, 0}},
       1, 0, -1, true, 0, false, {3, 2, 3, 3, 2, 0, 7, 7, 2}},
      {"the chosen brand sold out", {}, {{MSG_HOLD, 0}, {SOLDOUT, 0}}, -1, -1, -1, false, 0, false,
       {4, 0, 0, 4, 1, 1, 1, 1, 1}},
      {"pour done keeps the choice", {}, {{MSG_HOLD, 1}, {MSG_HOLD, 100}, {DONE, 0}}, 1, 0, -1, false, 0, false,
       {3, 2, 3, 3, 2, 0, 7, 7, 0}},
      {"pour done sold out: another brand out, the choice stays", {}, {{MSG_HOLD, 1}, {SOLDOUT, 0}, {DONE, 1}}, 1, -1,
       -1, false, 0, false, {6, 2, 3, 6, 0, 0, 7, 7, 1}},
      {"story 1", {}, {{MSG_CLICK, 301}}, -1, -1, -1, false, 1, false, {0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"story 1 closed again", {}, {{MSG_CLICK, 301}, {MSG_CLICK, 301}}, -1, -1, -1, false, 0, false,
       {0, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"story 2 after story 1, holds ignored", {}, {{MSG_CLICK, 301}, {MSG_CLICK, 302}, {MSG_HOLD, 301}}, -1, -1, -1,
       false, 2, false, {0, 0, 0, 0, 1, 1, 1, 1, 1}},
  };
  // As an example, holds on 0, 100 and then 1 keep natural, because B2 also takes F1. The water
  // buttons go to 7, since B2 has no extra carbonation, and the pour is ready without a water
  // choice, giving {3, 2, 3, 3, 2, 0, 7, 7, 0}.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    // TearDown removed the fake slot from the pour module, so the full SetUp has to run again
    // before the next page is built.
    SetUp();
    ivramainpg& p = BuildShown({}, r.none);
    {
      testsupport::StdoutCapture quiet;
      for (const step& s : r.steps) {
        if (s.code == USB) {
          // Sent on stack 0 like a registry message, whereas Notice uses stack 1. In the row with
          // an open story this must close the story and open the keypad, yet keep the chosen
          // brand; while a pour is requested it must do nothing.
          p.OnMessage(0, nullptr, MSG_USB_ADDED, 0, 0);
        } else if (s.code == SOLDOUT) {
          // Goes through the line and the sold-out module, not as a direct message, so the row
          // covers the whole way from the input to the dropped choice.
          m_tower->SetLine(L"SO1", false);
          so::Poll();
        } else if (s.code == DONE) {
          p.OnMessage(0, nullptr, MSG_POUR_DONE, s.id, 0);
        } else {
          Notice(s.code, s.id);
        }
      }
    }
    const ivramainpg::choice& c = p.GetChoice();
    EXPECT_EQ(c.m_uSelection != 0, r.brand >= 0);
    if (r.brand >= 0) { EXPECT_EQ(c.m_uPosition, uint32_t(r.brand)); }
    EXPECT_EQ(c.m_uFlavorChosen != 0, r.flavor >= 0);
    if (r.flavor >= 0) { EXPECT_EQ(c.m_uFlavorChoice, uint32_t(r.flavor)); }
    EXPECT_EQ(c.m_uWaterChosen != 0, r.water >= 0);
    if (r.water >= 0) { EXPECT_EQ(c.m_uWaterChoice, uint32_t(r.water)); }
    EXPECT_EQ(c.m_uPourRequested != 0, r.requested);
    EXPECT_EQ(p.IsPourPending(), r.requested);
    EXPECT_EQ(p.GetStory(), r.story);
    // Exactly one of the content and the two story pictures is visible, whichever story number the
    // page reports.
    EXPECT_EQ(p.Content().IsVisible() != 0, r.story == 0);
    EXPECT_EQ(p.StoryImage(0).IsVisible() != 0, r.story == 1);
    EXPECT_EQ(p.StoryImage(1).IsVisible() != 0, r.story == 2);
    EXPECT_EQ(p.Keypad().IsVisible() != 0, r.keypad);
    if (r.keypad) { EXPECT_EQ(p.Keypad().GetMode(), uint32_t(security::NORM)); }
    EXPECT_EQ(States(), r.states);
  }
}

TEST_F(HomePour, TheRequestStartsTheBrandPour) {
  struct row {
    const char* name;
    uint32_t brand;
    std::vector<uint32_t> holds;
    bool flavor;
    int32_t water;  // water type, -1: the brand's own
  } rows[] = {
      {"the flavor and sparkling", 0, {101, 201}, true, 1},
      {"natural and sparkling", 0, {100, 201}, false, 1},
      {"natural and still", 0, {100, 200}, false, 0},
      {"still without a flavor", 2, {200}, false, 0},
      {"plain brand with natural", 1, {100}, false, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    ivramainpg& p = BuildShown();
    EXPECT_EQ(Nozzle(), "20");
    Hold({r.brand});
    Hold(r.holds);
    // Comes last, because a hold on the pour is refused until the choice is complete. It only
    // records the request; the pour starts in the next frame.
    Hold({ivramainpg::ID_POUR});
    m_h.Clock().Advance(5000);
    EXPECT_EQ(Frame(), "Pour brand\n");
    EXPECT_LE(pages::GetIdleTime(), 1u);
    int32_t bv = vCfgSetting.GetBrandValve(r.brand);
    // A row with -1 has no water choice, so the type comes from the brand valve's own carbonation
    // setting. That is the case for brand 1, whose water buttons are not in use.
    uint32_t type = r.water >= 0 ? uint32_t(r.water) : vCfgSetting.GetValve(uint32_t(bv)).GetCarbonation();
    int32_t wv = vCfgSetting.GetBrandWaterValve(uint32_t(bv), type);
    ASSERT_EQ(m_slot.starts.size(), 1u);
    EXPECT_EQ(m_slot.starts[0].list, Modules(bv, wv, r.flavor ? vCfgSetting.GetFlavorValve(0) : -1));
    EXPECT_EQ(m_slot.starts[0].flags, 0u);  // a free pour of timed valves
    EXPECT_EQ(m_slot.starts[0].rate, vCfgSetting.GetValve(uint32_t(bv)).GetRatio());
    EXPECT_EQ(Nozzle(), "100");
    // The request is used up by the start, but the button stays in state 2 because the pour itself
    // is now running.
    EXPECT_FALSE(p.GetChoice().m_uPourRequested);
    EXPECT_EQ(p.PourButton().GetState(), 2);
    // Held on: nothing more; let go: the stop, then done once the slot is idle.
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(m_slot.stops, 0);
    // Letting go does not end the pour at once. The slot is asked to stop and remains in its
    // stopping state, and the module counts as busy until the test sets the slot to idle.
    Notice(MSG_HOLD_END, ivramainpg::ID_POUR);
    Frame();
    EXPECT_EQ(m_slot.stops, 1);
    EXPECT_FALSE(pour::IsIdle());
    m_slot.state = ctl::SLOT_IDLE;
    Frame();
    EXPECT_TRUE(pour::IsIdle());
    EXPECT_EQ(Nozzle(), "20");
    // The choice stays for the same drink again.
    EXPECT_EQ(p.PourButton().GetState(), 0);
    EXPECT_EQ(m_slot.starts.size(), 1u);
  }
}

TEST_F(HomePour, RefusalsAndRequestsInFlight) {
  // A sold-out flavor valve: the pour module refuses, the lights stay.
  ivramainpg& p = BuildShown({{"F1", "<managerso>out</managerso>"}});
  Hold({0, 101, 201, ivramainpg::ID_POUR});
  // The trace line appears although nothing starts, so the line alone does not prove a pour; the
  // empty list of starts does. The request is also dropped, so it is not tried again in the next
  // frame.
  EXPECT_EQ(Frame(), "Pour brand\n");
  EXPECT_TRUE(m_slot.starts.empty());
  EXPECT_EQ(Nozzle(), "20");
  EXPECT_FALSE(p.GetChoice().m_uPourRequested);
  EXPECT_EQ(p.PourButton().GetState(), 0);

  // Held and let go within one frame: nothing starts.
  TearDown();
  SetUp();
  ivramainpg& q = BuildShown();
  Hold({1, 100, ivramainpg::ID_POUR});
  Notice(MSG_HOLD_END, ivramainpg::ID_POUR);
  EXPECT_EQ(Frame(), "");
  EXPECT_TRUE(m_slot.starts.empty());
  EXPECT_TRUE(pour::IsIdle());

  // A running pour, and a new hold while the pour module finishes, block
  // the saver, auto-sleep and the brand time-out; the new hold waits.
  vCfgSetting.SetScreenSaverEnabled(true);
  vCfgSetting.SetScreenSaverDelay(10000);
  vCfgSetting.SetAutoSleepEnabled(true);
  vCfgSetting.SetAutoSleepDelay(10000);
  vCfgSetting.SetBrandTimeoutEnabled(true);
  vCfgSetting.SetBrandTimeout(1000);
  // Brand 1 and natural are still chosen from the hold that was let go, so holding the pour button
  // is enough here.
  Hold({ivramainpg::ID_POUR});
  m_h.Clock().Advance(5000);
  Frame();
  ASSERT_EQ(m_slot.starts.size(), 1u);
  EXPECT_EQ(pages::GetIdleTime(), 0u);  // the start counts as activity
  // Longer than all three delays, 10,000 ms for the saver, 10,000 ms for auto-sleep and 1,000 ms
  // for the brand, so any one of them that ignored the running pour would show in the checks
  // below.
  m_h.Clock().Advance(20000);
  Frame();
  EXPECT_EQ(q.GetWakeState(), ivramainpg::AWAKE);
  EXPECT_EQ(q.GetChoice().m_uSelection, 1u);
  Notice(MSG_HOLD_END, ivramainpg::ID_POUR);
  Frame();
  EXPECT_EQ(m_slot.stops, 1);
  // The slot is still stopping at this point. The button shows the request at once, while the
  // frame prints nothing and the request stays set until the module is idle.
  Hold({ivramainpg::ID_POUR});
  EXPECT_EQ(q.PourButton().GetState(), 2);
  EXPECT_EQ(Frame(), "");
  EXPECT_TRUE(q.GetChoice().m_uPourRequested);
  EXPECT_EQ(q.GetChoice().m_uSelection, 1u);
  EXPECT_EQ(q.GetWakeState(), ivramainpg::AWAKE);
  EXPECT_FALSE(SleepShown());
  m_slot.state = ctl::SLOT_IDLE;
  Frame();  // the pour module finishes first, the page starts the next one
  EXPECT_EQ(m_slot.starts.size(), 2u);
  EXPECT_LE(pages::GetIdleTime(), 1u);
  EXPECT_EQ(Nozzle(), "100");
}

TEST_F(HomePour, IdleAfterTheSaverDelayAndTheIntroOnATouch) {
  ivramainpg& p = BuildShown();
  // Auto-sleep and the brand time-out are switched off so that the dropped choice and the change
  // to asleep can come only from the saver delay.
  vCfgSetting.SetAutoSleepEnabled(false);
  vCfgSetting.SetBrandTimeoutEnabled(false);
  vCfgSetting.SetScreenSaverEnabled(true);
  vCfgSetting.SetScreenSaverDelay(10000);
  Hold({0, 101});
  // One millisecond short of the delay the page must still be awake; at exactly 10,000 ms it goes
  // idle.
  m_h.Clock().Advance(9999);
  EXPECT_EQ(Frame(), "");
  EXPECT_EQ(p.GetWakeState(), ivramainpg::AWAKE);
  m_h.Clock().Advance(1);
  EXPECT_EQ(Frame(), "Idle()\nSetFrame(0)\n");
  EXPECT_EQ(p.GetWakeState(), ivramainpg::ASLEEP);
  EXPECT_EQ(p.GetChoice().m_uSelection, 0u);
  // Frame 0: the sprites of the brands, flavor and water not started, titles,
  // labels and story buttons transparent, the background too.
  EXPECT_EQ(p.Background().GetAlpha(), 0);
  for (uint32_t i = 0; i < ivramainpg::LAYER_COUNT; ++i) {
    EXPECT_EQ(p.Layer(i).GetFrame(), 0) << i;
    if (i >= 1 && i <= 8) {
      EXPECT_FALSE(p.Layer(i).IsVisible()) << i;
    }
    if ((i >= 9 && i <= 12) || i >= 16) {
      EXPECT_EQ(p.Layer(i).GetAlpha(), 0) << i;
    }
  }
  EXPECT_EQ(p.BrandButton(0)->GetState(), 1);
  EXPECT_EQ(Frame(), "");  // asleep it stays

  // A touch: not taken, the intro starts.
  inputevent press;
  press.m_uType = inputevent::PRESS;
  {
    testsupport::StdoutCapture out;
    // The event is passed in as already handled, yet the answer is false: while the page is not
    // awake a press must not count for the control under the finger, it only starts the intro.
    EXPECT_FALSE(p.OnInput(1, true, press));
    EXPECT_EQ(out.Text(), "Wake(false)\n");
  }
  EXPECT_TRUE(p.OnInput(0, true, press));  // other stacks keep their answer
  EXPECT_EQ(p.GetWakeState(), ivramainpg::WAKING);
  // The times in this test fit 34 ms per intro frame: 34 ms gives frame 1, and 67 ms in all is
  // still frame 1.
  m_h.Clock().Advance(34);
  EXPECT_EQ(Frame(), "SetFrame(1)\n");
  m_h.Clock().Advance(33);
  EXPECT_EQ(Frame(), "");
  // Another touch during the intro neither restarts it nor is taken.
  EXPECT_FALSE(p.OnInput(1, true, press));
  inputevent release;
  release.m_uType = inputevent::RELEASE;
  EXPECT_TRUE(p.OnInput(1, true, release));
  // A 2 s stall: the next frame jumps.
  m_h.Clock().Advance(2000 - 67);
  // 2,000 / 34 is 58 whole frames. The frame follows from the time since the touch, not from the
  // number of calls, so the intro keeps its length after a stall.
  EXPECT_EQ(Frame(), "SetFrame(58)\n");
  EXPECT_EQ(p.BrandButton(0)->GetState(), 1);
  EXPECT_FALSE(p.PourButton().IsVisible());
  // Brings the time since the touch to 3,637 ms, the last one on frame 106. One more makes 3,638 =
  // 107 x 34, and the page is awake.
  m_h.Clock().Advance(3637 - 2000);
  EXPECT_EQ(Frame(), "SetFrame(106)\n");
  EXPECT_EQ(p.GetWakeState(), ivramainpg::WAKING);
  m_h.Clock().Advance(1);
  EXPECT_EQ(Frame(), "Wake(true)\nSetFrame(-1)\n");
  EXPECT_EQ(p.GetWakeState(), ivramainpg::AWAKE);
  EXPECT_EQ(p.BrandButton(0)->GetState(), 0);
  EXPECT_TRUE(p.PourButton().IsVisible());
  EXPECT_EQ(p.Background().GetAlpha(), 255);
  EXPECT_TRUE(p.OnInput(1, true, press));  // awake, the controls decide
}

TEST_F(HomePour, SaverOffNeverIdleWhileAutoSleepAndTheBrandTimeOutWork) {
  ivramainpg& p = BuildShown();
  vCfgSetting.SetScreenSaverEnabled(false);
  vCfgSetting.SetAutoSleepEnabled(true);
  vCfgSetting.SetAutoSleepDelay(60000);
  vCfgSetting.SetBrandTimeoutEnabled(true);
  vCfgSetting.SetBrandTimeout(8000);
  Hold({1});
  m_h.Clock().Advance(7999);
  Frame();
  EXPECT_EQ(p.GetChoice().m_uSelection, 1u);
  m_h.Clock().Advance(1);
  Frame();
  EXPECT_EQ(p.GetChoice().m_uSelection, 0u);
  EXPECT_EQ(p.BrandButton(1)->GetState(), 0);
  // 8,000 ms have passed, so this leads to 59,999 ms, one short of the auto-sleep delay. The brand
  // time-out in between must not count as activity, or the sleep page would come later than 60,000
  // ms after the hold.
  m_h.Clock().Advance(60000 - 8001);
  Frame();
  EXPECT_FALSE(SleepShown());
  m_h.Clock().Advance(1);
  // Auto-sleep puts the sleep page up without the home page's own idle step: no "Idle()" is
  // printed and the wake state stays awake.
  EXPECT_EQ(Frame(), "");
  EXPECT_TRUE(SleepShown());
  EXPECT_EQ(p.GetWakeState(), ivramainpg::AWAKE);
}


// The screen shift and the hidden gestures, as event tables on the fake clock.
class HomeGesture : public HomePour {
 protected:
  void SetUp() override {
    HomePour::SetUp();
    BuildShown();
    // No idle cycle in the way: the page stays awake however long a row runs.
    vCfgSetting.SetScreenSaverEnabled(false);
    vCfgSetting.SetAutoSleepEnabled(false);
  }
  // One event to the page's input hook (no child took it); the event as
  // the page left it is kept.
  bool Input(uint32_t type, float x = 0, float y = 0, bool handled = false) {
    // Starts from a fresh event with the wanted bits cleared, so whatever target and bits m_ev
    // holds afterwards were set by the page during this call.
    m_ev = inputevent();
    m_ev.m_uType = type;
    m_ev.m_fX = x;
    m_ev.m_fY = y;
    m_ev.m_uWanted = 0;
    return m_page->OnInput(1, handled, m_ev);
  }
  void Wait(uint32_t ms) { m_h.Clock().Advance(ms); }
  // MSG_USB_ADDED ends gesture mode (and wakes the page, which it is).
  void GestureModeOff() {
    testsupport::StdoutCapture quiet;
    // This message also opens the keypad on an awake page, so a test that checks the keypad has to
    // hide it after calling this.
    m_page->OnMessage(0, nullptr, MSG_USB_ADDED, 0, 0);
  }
  // The slide up the right edge from the bottom cell to the top cell (x 950,
  // one drag move per row), then a rest of restMs and the release.
  bool Slide(uint32_t restMs) {
    // The positions used in these tests fit cells 146 wide and 154 high. x 950 is column 6, and y
    // 700, 600, 450, 300 and 100 are rows 4, 3, 2, 1 and 0, so the slide visits every row once
    // from the bottom up.
    Input(inputevent::PRESS, 950, 700);
    for (float y : {600.0f, 450.0f, 300.0f, 100.0f}) Input(inputevent::DRAGMOVE, 950, y);
    Wait(restMs);
    Input(inputevent::RELEASE, 10, -800);  // a release gives the velocity
    return m_page->IsGestureMode();
  }
  std::string Content() {
    const rect& r = m_page->Content().GetRect();
    return std::to_string(r.x) + "," + std::to_string(r.y);
  }
  inputevent m_ev;
};

TEST_F(HomeGesture, ShiftStepsEveryThirtyMinutesThroughTwentyOneOffsets) {
  EXPECT_EQ(Content(), "0,0");
  Wait(1800000 - 1);
  Frame();
  EXPECT_EQ(Content(), "0,0");
  Wait(1);
  Frame();
  EXPECT_EQ(Content(), "0,1");  // 30 minutes
  Wait(1800000);
  Frame();
  EXPECT_EQ(Content(), "1,2");  // an hour
  // Nineteen more steps after the two above make 21, which brings the step back to 0: 21 x 30
  // minutes = 10.5 hours.
  for (int i = 2; i < 21; ++i) {
    Wait(1800000);
    Frame();
  }
  EXPECT_EQ(m_page->GetShiftStep(), 0u);
  EXPECT_EQ(Content(), "0,0");  // 10.5 hours
  Wait(1800000);
  Frame();
  EXPECT_EQ(Content(), "0,1");
  // Showing the page starts the cycle again.
  Show();
  EXPECT_EQ(Content(), "0,0");
  EXPECT_EQ(m_page->GetShiftStep(), 0u);
}

TEST_F(HomeGesture, LongPressInTheBottomEdgeCellOpensTheKeypadAfterFiveSeconds) {
  // The corner values sit on the cell edges: 876 = 6 x 146 and 616 = 4 x 154 are the first points
  // inside the cell, while 1022 = 7 x 146 and y 615 are just outside.
  struct row {
    float x, y;
    uint32_t heldMs;
    bool taken, keypad;
  } rows[] = {
      {950, 700, 5000, true, true},   {950, 700, 4999, true, false}, {876, 616, 5000, true, true},
      {1021, 767, 6000, true, true},  {1022, 700, 6000, false, false},  // x 1022 is column 7
      {950, 615, 6000, false, false},  // row 3
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " held " + std::to_string(r.heldMs));
    // The page is shared by the rows, and an earlier one may have left the keypad open.
    m_page->Keypad().Hide();
    ASSERT_EQ(Input(inputevent::PRESS, r.x, r.y), r.taken);
    if (r.taken) {
      // The page makes its own root control the target and asks for drags, so that the moves and
      // the release that belong to this press come back to it.
      EXPECT_EQ(m_ev.m_pTarget, m_page->GetControl(0));
      EXPECT_TRUE(m_ev.m_uWanted & inputevent::WANT_DRAG);
      Wait(r.heldMs);
      // A release that opens the keypad is answered false; one that comes too early is answered
      // true and has no effect.
      EXPECT_EQ(Input(inputevent::RELEASE), !r.keypad);
    }
    EXPECT_EQ(m_page->Keypad().IsVisible(), r.keypad);
    EXPECT_EQ(m_page->Keypad().GetMode(), r.keypad ? security::SIMPLE | security::SLEEP : 0u);
    EXPECT_FALSE(m_page->IsGestureMode());
  }
}

TEST_F(HomeGesture, SlideUpTheRightEdgeRestingOnTheTopCellTurnsGestureModeOn) {
  struct move {
    float x, y;
  };
  struct row {
    const char* name;
    std::vector<move> moves;  // after the press at (950, 700)
    uint32_t restMs;
    bool mode;
  } rows[] = {
      {"one move per row", {{950, 600}, {950, 450}, {950, 300}, {950, 100}}, 1500, true},
      {"rest 1,499 ms", {{950, 600}, {950, 450}, {950, 300}, {950, 100}}, 1499, false},
      {"moves within each row", {{950, 700}, {900, 600}, {990, 500}, {950, 450}, {950, 300}, {950, 20}, {950, 0}},
       1500, true},
      {"row 3 skipped", {{950, 450}, {950, 300}, {950, 100}}, 1500, false},
      {"back down a row", {{950, 600}, {950, 450}, {950, 600}, {950, 300}, {950, 100}}, 1500, false},
      {"out of the column", {{950, 600}, {850, 450}, {950, 450}, {950, 300}, {950, 100}}, 1500, false},
      {"x 1022 is outside it", {{950, 600}, {950, 450}, {1022, 300}, {950, 100}}, 1500, false},
      {"not up to the top", {{950, 600}, {950, 450}, {950, 300}}, 1500, false},
  };
  // Several moves within a row are fine, but the row may only go up by one: 450 straight after the
  // press at 700 jumps from row 4 to row 2 and spoils the slide. So does x 850, which is column 5.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    GestureModeOff();
    m_page->Keypad().Hide();
    ASSERT_TRUE(Input(inputevent::PRESS, 950, 700));
    // The moves are accepted even after the slide has been spoiled. Whether it counts is decided
    // at the release.
    for (const move& m : r.moves) EXPECT_TRUE(Input(inputevent::DRAGMOVE, m.x, m.y));
    // The clock stands still during the moves, so this is exactly the rest on the last cell: 1,499
    // ms is too short and 1,500 ms is enough.
    Wait(r.restMs);
    EXPECT_EQ(Input(inputevent::RELEASE), !r.mode);
    EXPECT_EQ(m_page->IsGestureMode(), r.mode);
    EXPECT_FALSE(m_page->Keypad().IsVisible());
  }
}

TEST_F(HomeGesture, GestureModeEndsAfterTenSecondsAndHoldsOffTheIdleCycle) {
  vCfgSetting.SetScreenSaverEnabled(true);
  vCfgSetting.SetScreenSaverDelay(10000);
  ASSERT_TRUE(Slide(1500));
  Wait(9999);
  Frame();
  EXPECT_TRUE(m_page->IsGestureMode());
  // By now 1,500 + 9,999 = 11,499 ms have passed since the page was shown, more than the saver's
  // 10,000 ms, and the page is still awake.
  EXPECT_EQ(m_page->GetWakeState(), ivramainpg::AWAKE);
  Wait(1);
  Frame();
  EXPECT_FALSE(m_page->IsGestureMode());
}

TEST_F(HomeGesture, FourCornerTapsInGestureModeOpenTheKeypadForANormalLogin) {
  const std::pair<float, float> kTopRight{950, 20}, kTopLeft{20, 20}, kBottomLeft{20, 700}, kBottomRight{950, 700},
      kCentre{500, 380};
  struct row {
    const char* name;
    std::vector<std::pair<float, float>> taps;
    // The number is a set of corners: bottom right 1, top right 2, top left 4, bottom left 8. Top
    // right and top left give 2 and then 6, bottom left makes 14, and the fourth completes 15,
    // which is cleared before printing, hence 0. A repeated corner leaves the number as it is, and
    // a tap in the centre clears it.
    const char* trace;
    bool keypad;
  } rows[] = {
      {"top right, top left, bottom left, bottom right", {kTopRight, kTopLeft, kBottomLeft, kBottomRight},
       "gest 2\ngest 6\ngest 14\ngest 0\n", true},
      {"another order, a corner twice", {kBottomLeft, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
       "gest 8\ngest 8\ngest 12\ngest 13\ngest 0\n", true},
      {"the centre starts over", {kTopRight, kTopLeft, kCentre, kBottomLeft, kBottomRight},
       "gest 2\ngest 6\ngest 0\ngest 8\ngest 9\n", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    m_page->Keypad().Hide();
    ASSERT_TRUE(Slide(1500));
    // Started after the slide, so that the text compared below holds nothing but the lines of the
    // taps.
    testsupport::StdoutCapture out;
    for (const auto& t : r.taps) {
      ASSERT_TRUE(Input(inputevent::PRESS, t.first, t.second));
      EXPECT_EQ(m_ev.m_pTarget, m_page->GetControl(0));
      EXPECT_EQ(m_ev.m_uWanted & 3u, 3u);
      EXPECT_TRUE(Input(inputevent::RELEASE, 0, 0));
      // The trace has one line for each round of press, release and tap, so a corner is counted
      // once per tap and not once per event.
      EXPECT_TRUE(Input(inputevent::TAP, t.first, t.second));
    }
    EXPECT_EQ(out.Text(), r.trace);
    EXPECT_EQ(m_page->Keypad().IsVisible(), r.keypad);
    EXPECT_EQ(m_page->Keypad().GetMode(), r.keypad ? security::NORM : 0u);
    // Completing the four corners ends gesture mode along with opening the keypad; an unfinished
    // set leaves the mode on, and the call below ends it for the next row.
    EXPECT_EQ(m_page->IsGestureMode(), !r.keypad);
    GestureModeOff();
  }
}

TEST_F(HomeGesture, ATouchBesideTheButtonsDropsTheChoiceUnlessAStoryIsShownOrAPourRuns) {
  struct row {
    const char* name;
    bool story, pour;
    bool answer;  // of the press beside the buttons
    uint32_t selection;
  } rows[] = {
      {"plain", false, false, false, 0},
      {"story shown", true, false, false, 1},
      {"pour running", false, true, false, 1},
  };
  // One page serves all rows, each starting with Show. The pour row has to stay last, because
  // nothing in the loop ends its pour.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    Show();
    Hold({0});
    if (r.story) Notice(MSG_CLICK, ivramainpg::ID_STORY);
    if (r.pour) {
      Hold({101, 201, ivramainpg::ID_POUR});
      EXPECT_EQ(Frame(), "Pour brand\n");
      ASSERT_FALSE(pour::IsIdle());
    }
    ASSERT_EQ(m_page->GetChoice().m_uSelection, 1u);
    // The point lies in column 4 of the top row, away from the right-edge cell where a long press
    // or a slide begins, so the press is not taken as the start of a gesture.
    EXPECT_EQ(Input(inputevent::PRESS, 700, 50), r.answer);
    EXPECT_EQ(m_page->GetChoice().m_uSelection, r.selection);
    // A press a child control took is answered 1 and changes nothing.
    if (r.selection) {
      // Passed in as already handled by a child. The rows whose brand is still chosen are the ones
      // that can show that such a press leaves the choice alone.
      EXPECT_TRUE(Input(inputevent::PRESS, 700, 50, true));
      EXPECT_EQ(m_page->GetChoice().m_uSelection, r.selection);
    }
  }
}

}  // namespace
