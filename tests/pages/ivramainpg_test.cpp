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
const std::string kXcarb = testsupport::kExtraCarb;
using testsupport::FlavorValves;

class HomePage : public ::testing::Test {
 protected:
  void SetUp() override { vTextTable.SetBuiltin(vTextLanguages); }
  void TearDown() override {
    // The registry deletes its pages, the home page among them.
    if (m_bRegistry) pages::DestroyAll();
    m_bRegistry = false;
    m_page = nullptr;
    m_sm.reset();
    m_tower.reset();
  }

  // The sample with the variant, the security levels, a screen manager and
  // the page, in the registry's home slot (recording pages elsewhere).
  ivramainpg& Build(const variant& v, bool locked = false) {
    m_tower = std::make_unique<testsupport::SampleTower>("", SampleSettings(v));
    if (locked) m_tower->Box().WriteFile("/var/zerbix/locked", "");
    EXPECT_TRUE(m_tower->LoadSecurity());
    datalog::Init();
    so::Init();
    m_sm = std::make_unique<myscrnman>(vScreenMetrics, 5);
    m_page = new ivramainpg(m_sm.get());
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_MAIN; ++n) set.m_apSlots[n] = new pagestest::fakepage(&m_journal, "p" + std::to_string(n));
    set.m_apSlots[pages::PAGE_MAIN] = m_page;
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    m_bRegistry = true;
    return *m_page;
  }
  void Show() {
    testsupport::StdoutCapture quiet;
    m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  }
  std::vector<int32_t> States() {
    ivramainpg& p = *m_page;
    return {p.BrandButton(0)->GetState(), p.BrandButton(1)->GetState(), p.BrandButton(2)->GetState(),
            p.BrandLabel(0)->GetState(),  p.FlavorButton(0)->GetState(), p.FlavorButton(1)->GetState(),
            p.WaterButton(0)->GetState(), p.WaterButton(1)->GetState(),  p.PourButton().GetState()};
  }

  testsupport::ControlHarness m_h;
  std::unique_ptr<testsupport::SampleTower> m_tower;
  std::unique_ptr<myscrnman> m_sm;
  ivramainpg* m_page = nullptr;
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
    ivramainpg second(m_sm.get());
    EXPECT_EQ(second.BrandButton(2)->GetDesc(), brand);
    EXPECT_EQ(second.PourButton().GetDesc(), ivramainpg::Descriptor(4));
    EXPECT_EQ(second.FlavorButton(1)->GetDesc(), ivramainpg::Descriptor(3));
  }
  // The first page is untouched by the second one's end.
  EXPECT_EQ(p.BrandButton(0)->GetDesc(), brand);
  EXPECT_EQ(p.BrandButton(0)->GetParent(), &p.Content());
}

// What Arrange decides for a configuration.
struct arrangecase {
  const char* name;
  variant v;
  std::vector<int32_t> slots;      // brand slot per position
  std::vector<uint8_t> waterShown;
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
    TearDown();
    ivramainpg& p = Build(c.v);
    Show();
    for (uint32_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("position " + std::to_string(k));
      const bool used = c.slots[k] >= 0;
      EXPECT_EQ(p.GetBrandSlot(k), c.slots[k]);
      // The position's intro sprite fades out when unused; its button and label are disabled.
      EXPECT_EQ((p.Layer(1 + k).GetFlags() & anim::FLAG_FADE) != 0, !used);
      EXPECT_EQ((p.Layer(13 + k).GetFlags() & anim::FLAG_ENABLED) != 0, used);
      EXPECT_EQ((p.Layer(16 + k).GetFlags() & anim::FLAG_ENABLED) != 0, used);
      EXPECT_EQ(p.BrandButton(k)->IsVisible() != 0 && p.BrandButton(k)->GetState() != 7, used);
      if (used) {
        // Variant 0 shows the brand's picture by its database index.
        int32_t index = vCfgSetting.GetValve(uint32_t(vCfgSetting.GetBrandValve(uint32_t(c.slots[k])))).GetSyrupId();
        scaleimg* main = p.BrandButton(k)->GetChild(FLEXILOCMAIN);
        EXPECT_EQ(main->GetImageSet(), static_cast<uint32_t>(IMGCAT_BRAND_GFX));
        EXPECT_EQ(main->GetImageId(), static_cast<uint32_t>(index));
        EXPECT_EQ(p.BrandLabel(k)->GetChild(FLEXILOCMAIN)->GetImageSet(), static_cast<uint32_t>(IMGCAT_BRAND_TEXT));
      }
    }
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
    EXPECT_EQ(p.IsWaterTypeShown(0), c.waterShown[0]);
    EXPECT_EQ(p.IsWaterTypeShown(1), c.waterShown[1]);
    EXPECT_EQ((p.Layer(6).GetFlags() & anim::FLAG_FADE) != 0, !c.waterShown[0]);
    EXPECT_EQ((p.Layer(7).GetFlags() & anim::FLAG_FADE) != 0, !c.waterShown[1]);
    EXPECT_EQ(p.GetFlavorSlot(), c.flavorSlot);
    EXPECT_EQ((p.Layer(5).GetFlags() & anim::FLAG_FADE) != 0, c.flavorSlot < 0);
    EXPECT_EQ((p.Layer(8).GetFlags() & anim::FLAG_FADE) != 0, c.flavorSlot < 0);
    EXPECT_EQ((p.Layer(4).GetFlags() & anim::FLAG_FADE) != 0, false);  // the pour's sprite never fades
    if (c.flavorSlot >= 0) {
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
    std::vector<std::pair<std::string, std::string>> extra;  // added to the base variant
    int32_t brand;              // chosen position, -1 none
    int8_t flavor, water;       // chosen choice, -1 none
    bool requested;
    int32_t frame;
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
    ASSERT_EQ(p.GetFlavorSlot(), 0);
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
    p.UpdateButtons();
    EXPECT_EQ(States(), r.states);
    // Flavor, water and pour buttons exist only while awake.
    EXPECT_EQ(p.PourButton().IsVisible() != 0, r.frame < 0);
    EXPECT_EQ(p.StoryButton(0).GetState(), 0);
    EXPECT_TRUE(p.Content().IsVisible());
    EXPECT_FALSE(p.StoryImage(0).IsVisible());
  }
}

// The sold-out line of brand valve B1 (active low): MSG_SOLDOUT drops the
// choice of that brand and shows it sold out; back to ready when it clears.
TEST_F(HomePage, SoldOutLineDropsTheChoice) {
  ivramainpg& p = Build({3, {}, {}});
  m_tower->SetLine(L"SO1", true);
  so::Poll();
  Show();
  p.Select(1, 0);
  p.UpdateButtons();
  EXPECT_EQ(p.BrandButton(0)->GetState(), 2);
  m_tower->SetLine(L"SO1", false);
  so::Poll();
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
  m_h.Clock().Advance(5000);
  m_journal.clear();
  Show();
  EXPECT_LE(pages::GetIdleTime(), 1u);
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
  EXPECT_EQ(out.Text(), "Wake(true)\nSetFrame(-1)\n");
  EXPECT_EQ(p.GetFrame(), -1);
  for (uint32_t i = 0; i < ivramainpg::LAYER_COUNT; ++i) {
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
  EXPECT_EQ(p.Background().GetAlpha(), (47 - 28) * 255 / 39);
}

TEST(HomePageCurve, EighteenStepsBetweenNothingAndFullSize) {
  const int n[18] = {58, 77, 89, 99, 107, 114, 119, 124, 128, 132, 134, 137, 140, 142, 143, 144, 146, 146};
  EXPECT_EQ(ivramainpg::ScaleCurve(-1), 0.0f);
  EXPECT_EQ(ivramainpg::ScaleCurve(56), 0.0f);
  for (int f = 57; f <= 74; ++f) EXPECT_EQ(ivramainpg::ScaleCurve(f), static_cast<float>(n[f - 57]) / 148.0f) << f;
  EXPECT_EQ(ivramainpg::ScaleCurve(75), 1.0f);
  EXPECT_EQ(ivramainpg::ScaleCurve(106), 1.0f);
}

}  // namespace
