// The valve page over the sample tower: the grid, the choices written to the
// valve record, and the pictures loaded one at a time after the screen has
// been left alone (through a recording stand-in of the picture fetch).
#include "pages/vconfpg.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "images.h"
#include "valvepagefixture.h"

namespace {

constexpr int32_t kB3 = 2, kF1 = 10;

// The fetches asked for, answered at once with a 20 x 20 picture whose
// colour encodes the slot, or with the empty image for a slot in m_missing.
struct fetchlog {
  std::vector<uint32_t> slots;
  std::vector<uint32_t> categories;
  std::vector<uint32_t> missing;
  bool hold = false;  // leaves the request unanswered
  imgrequest* held = nullptr;
  gfxdc pictures[64];
};
fetchlog* vLog = nullptr;

uint32_t Colour(uint32_t slot) { return 0xFF000000u | (slot * 0x010305u); }

uint32_t RecordFetch(uint32_t category, uint32_t slot, imgrequest* request) {
  vLog->slots.push_back(slot);
  vLog->categories.push_back(category);
  if (vLog->hold) {
    vLog->held = request;
    return 1;
  }
  bool missing = false;
  for (uint32_t m : vLog->missing) missing = missing || m == slot;
  if (missing || slot >= 64) {
    request->m_pTarget->Assign(vEmptyImage);
  } else {
    gfxdc& p = vLog->pictures[slot];
    p.Create(20, 20);
    p.SetFillColorMode(Colour(slot), GFXMOV);
    rect r{0, 0, 20, 20};
    p.FillRect(r);
    request->m_pTarget->Assign(p);
  }
  request->m_bDone = 1;
  return 1;
}

// A settings text without water valves.
std::string NoWaterSettings() {
  std::string s = svctest::SampleFile("/var/zerbix/settings.xml");
  s = std::regex_replace(s, std::regex("<physical>W1</physical><type>water</type><tech>FCV</tech><water>ncarb</water>"),
                         "<physical>W1</physical><type>none</type>");
  return std::regex_replace(s, std::regex("<physical>W2</physical><type>water</type><tech>FCV</tech><water>carb</water>"),
                            "<physical>W2</physical><type>none</type>");
}

class ValvePage : public svctest::ServicePageTest {
 protected:
  void SetUp() override {
    vLog = &m_log;
    vconfpg::SetFetchFunction(RecordFetch);
  }
  void TearDown() override {
    ServicePageTest::TearDown();
    vconfpg::SetFetchFunction(nullptr);
    vLog = nullptr;
  }
  void Make(const std::string& model = "", const std::string& settings = "") {
    Build(pages::PAGE_VCONF, [this](myscrnman* sm) { return m_pValve = new vconfpg(sm); }, model, settings);
  }
  void Open(int32_t valve) {
    pages::SetPageArg(valve);
    ServicePageTest::Open();
  }
  // Frames until the screen has been left alone long enough for n fetches.
  void Idle(uint32_t frames = 12) { m_h.Frame(frames); }
  // Category 0 of the brands as n distinct entries (placeholders past the
  // sample's brands), so the grid scrolls.
  static void LongCategory(uint32_t n) {
    vCfgBrandDb.AddPlaceholders(n);
    cfgsyrupcat* c = vCfgBrandDb.GetCategory(0);
    c->m_aiEntries.clear();
    for (uint32_t i = 0; i < n; ++i) c->m_aiEntries.push_back(static_cast<int32_t>(i));
    c->m_uCount = n;
  }
  // The surface shows the built-in unused picture (scaled to the cell).
  bool Unused(uint32_t k) {
    gfxdc& s = m_pValve->GetSurface(k);
    gfxdc& u = images::GetImage(IMGCAT_BUILTIN, IMG_MENU_UNUSEDV);
    // Without artwork (unit tests) the built-in picture is empty.
    if (u.GetWidth() <= 0) return s.GetWidth() <= 0;
    if (s.GetWidth() != 100 || s.GetHeight() != 100) return false;
    gfxdc want;
    want.Create(100, 100);
    rect from{0, 0, u.GetWidth(), u.GetHeight()}, to{0, 0, 100, 100};
    want.Blit(GFXSTRETCH | GFXMOV, &u, from, to, 255);
    for (int32_t y = 0; y < 100; y += 7)
      for (int32_t x = 0; x < 100; x += 7)
        if (s.GetPixel(x, y) != want.GetPixel(x, y)) return false;
    return true;
  }
  vconfpg& Page() { return *m_pValve; }
  // The brand category of that name chosen on the radio.
  void Choose(const char* name) {
    const uint32_t n = vCfgBrandDb.GetCategoryCount();
    for (uint32_t i = 1; i < n; ++i)
      if (Narrow(vCfgBrandDb.GetCategory(i)->GetName()) == name) {
        Notify(&Page().GetCategory(), MSG_CLICK, vconfpg::CATEGORY_ID, static_cast<int32_t>(i));
        return;
      }
    ADD_FAILURE() << "no category " << name;
  }
  std::string Valve(int32_t v, const char* element) {
    return Setting(("/settings/valves/valve[" + std::to_string(v + 1) + "]/" + element).c_str());
  }

  fetchlog m_log;
  vconfpg* m_pValve = nullptr;
};

TEST_F(ValvePage, BrandValveShowsGridWaterAndRatio) {
  Make();
  Open(kB3);
  vconfpg& p = Page();
  ASSERT_EQ(p.GetRecord(), &vCfgSetting.GetValve(kB3));
  EXPECT_EQ(Narrow(p.GetName().GetText()), "Lemon Lime");
  EXPECT_TRUE(p.GetCategory().IsVisible());
  EXPECT_EQ(p.GetCategory().GetOptionCount(), vCfgBrandDb.GetCategoryCount());
  EXPECT_EQ(Narrow(p.GetCategory().GetOptionText(0)), "No Group");
  // Category 0: only the entry -1 (every sample brand has a group).
  EXPECT_EQ(vCfgBrandDb.GetCategory(0)->m_uCount, 1u);
  EXPECT_EQ(p.GetWantedId(0), -1);
  EXPECT_EQ(Narrow(p.GetCellName(0).GetText()), "Unused");
  EXPECT_EQ(p.GetCellNet(1).GetMode(), 0u);
  Choose("Classics");
  EXPECT_EQ(Narrow(p.GetCellName(0).GetText()), "Ginger Ale");
  for (uint32_t k = 0; k < vconfpg::CELL_COUNT; ++k) {
    const bool used = k < 3;
    EXPECT_EQ(p.GetCellPicture(k).IsVisible(), used ? 1 : 0) << k;
    EXPECT_EQ(p.GetCellNet(k).GetMode(), used ? clicknet::MODE_TAP : 0u) << k;
  }
  EXPECT_TRUE(p.GetScrollbar().HasNothingToScroll());
  // The two water valves' types; the ratio with its defaults.
  ASSERT_EQ(p.GetWater().GetOptionCount(), 2u);
  EXPECT_TRUE(p.GetWater().IsVisible());
  EXPECT_EQ(p.GetWaterArea().GetMode(), clicknet::MODE_PRESS);
  EXPECT_TRUE(p.GetRatio().IsVisible());
  EXPECT_FALSE(p.GetRatio().IsDisabled());
  EXPECT_EQ(p.GetNoIce().GetState(), cmnctl::menubtn::STATE_NORMAL);
  EXPECT_FLOAT_EQ(p.GetRatio().GetHeldValue(), vCfgSetting.GetValve(kB3).GetRatio());
}

TEST_F(ValvePage, PicturesLoadOneAtATimeWhenLeftAlone) {
  Make();
  Open(kB3);
  vconfpg& p = Page();
  Choose("Fruit");
  m_h.Frame(5);  // 50 ms: not yet
  EXPECT_TRUE(m_log.slots.empty());
  EXPECT_TRUE(Unused(1));
  Idle();
  // The preview first (the valve's brand), then the cells in order, one a
  // frame; the cell that shows the preview's brand takes it without a fetch.
  const int32_t own = vCfgSetting.GetValve(kB3).GetSyrupId();
  ASSERT_GE(m_log.slots.size(), 2u);
  EXPECT_EQ(m_log.slots[0], static_cast<uint32_t>(own));
  EXPECT_EQ(m_log.categories[0], static_cast<uint32_t>(IMGCAT_BRAND_MENU));
  m_h.Frame(20);
  std::vector<uint32_t> want = {static_cast<uint32_t>(own)};
  for (uint32_t k = 0; k < 2; ++k)
    if (p.GetWantedId(k) != own) want.push_back(static_cast<uint32_t>(p.GetWantedId(k)));
  EXPECT_EQ(m_log.slots, want);
  for (uint32_t k = 0; k < 2; ++k) {
    const int32_t id = p.GetWantedId(k);
    EXPECT_EQ(p.GetShownId(k), id);
    gfxdc& s = p.GetSurface(k);
    EXPECT_EQ(s.GetWidth(), 100);
    EXPECT_EQ(s.GetHeight(), 100);
    EXPECT_EQ(s.GetPixel(50, 50), Colour(static_cast<uint32_t>(id))) << k;
  }
  EXPECT_TRUE(Unused(2));
  EXPECT_EQ(p.GetSurface(vconfpg::PREVIEW).GetPixel(10, 90), Colour(static_cast<uint32_t>(own)));
}

TEST_F(ValvePage, FetchInFlightBlocksTheNext) {
  Make();
  Open(kB3);
  m_log.hold = true;
  Idle();
  m_h.Frame(10);
  EXPECT_EQ(m_log.slots.size(), 1u);
  EXPECT_EQ(Page().GetPendingId(), static_cast<int32_t>(m_log.slots[0]));
  // Answered empty: the next picture is asked for.
  m_log.hold = false;
  m_log.held->m_pTarget->Assign(vEmptyImage);
  m_log.held->m_bDone = 1;
  m_h.Frame(2);
  EXPECT_EQ(m_log.slots.size(), 2u);
}

TEST_F(ValvePage, ScrollingReusesLoadedPicturesAndWaitsForQuiet) {
  Make();
  Open(kB3);
  LongCategory(40);
  Notify(&Page().GetCategory(), MSG_CLICK, vconfpg::CATEGORY_ID, 0);
  vconfpg& p = Page();
  EXPECT_FALSE(p.GetScrollbar().HasNothingToScroll());
  m_h.Frame(40);
  ASSERT_EQ(p.GetShownId(15), 15);
  m_log.slots.clear();
  // Scrolling frame by frame: nothing is fetched while the rows move.
  for (uint32_t row : {1u, 2u, 3u}) {
    Notify(&p.GetScrollbar(), MSG_SCROLL_DRAG, vconfpg::SCROLL_ID, static_cast<int32_t>(row));
    m_h.Frame(3);
  }
  EXPECT_TRUE(m_log.slots.empty());
  // Three rows by one each: cells 0 to 3 hold 12 to 15, the rest waits.
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(p.GetShownId(k), static_cast<int32_t>(12 + k)) << k;
  for (uint32_t k = 4; k < 16; ++k) EXPECT_TRUE(Unused(k)) << k;
  Idle(20);
  std::vector<uint32_t> want;
  for (uint32_t i = 16; i < 28; ++i) want.push_back(i);
  EXPECT_EQ(m_log.slots, want);
  // Two rows up: 12 to 19 move down, only 4 to 11 are fetched.
  m_log.slots.clear();
  Notify(&p.GetScrollbar(), MSG_SCROLL, vconfpg::SCROLL_ID, 1);
  for (uint32_t k = 8; k < 16; ++k) EXPECT_EQ(p.GetShownId(k), static_cast<int32_t>(4 + k)) << k;
  Idle(20);
  want.clear();
  for (uint32_t i = 4; i < 12; ++i) want.push_back(i);
  EXPECT_EQ(m_log.slots, want);
  // Three rows at once reuse nothing.
  m_log.slots.clear();
  Notify(&p.GetScrollbar(), MSG_SCROLL, vconfpg::SCROLL_ID, 4);
  Idle(40);
  EXPECT_EQ(m_log.slots.size(), 16u);
}

TEST_F(ValvePage, MissingPictureStaysUnusedAndIsAskedAgain) {
  Make();
  Open(kB3);
  const uint32_t cola = static_cast<uint32_t>(vCfgBrandDb.FindId(widestr(L"cola")));
  m_log.missing = {cola};
  Choose("Colas");
  Idle(30);
  vconfpg& p = Page();
  uint32_t asked = 0;
  for (uint32_t s : m_log.slots) asked += s == cola;
  EXPECT_GT(asked, 1u);
  for (uint32_t k = 0; k < vconfpg::CELL_COUNT; ++k) {
    if (p.GetWantedId(k) == static_cast<int32_t>(cola)) {
      EXPECT_TRUE(Unused(k)) << k;
    }
  }
}

TEST_F(ValvePage, BrandChoiceWritesBrandAndDefaultRatio) {
  Make();
  Open(kB3);
  vconfpg& p = Page();
  Choose("Classics");
  uint32_t k = 0;
  while (k < 3 && Narrow(vCfgBrandDb.GetId(static_cast<uint32_t>(p.GetWantedId(k)))) != "root-beer") ++k;
  ASSERT_LT(k, 3u);
  Notify(&p.GetCellNet(k), MSG_CLICK, k, 0);
  EXPECT_EQ(Valve(kB3, "brand"), "root-beer");
  EXPECT_FLOAT_EQ(vCfgSetting.GetValve(kB3).GetRatio(), 5.4f);
  EXPECT_EQ(Valve(kB3, "ratio"), "<missing>");  // the brand's own ratio
  EXPECT_EQ(Narrow(p.GetName().GetText()), "Root Beer");
  EXPECT_EQ(p.GetWantedId(vconfpg::PREVIEW), p.GetWantedId(k));
  // Ice default, then a typed ratio.
  Notify(&p.GetIce(), MSG_CLICK, vconfpg::ICE_ID, 0);
  EXPECT_FLOAT_EQ(p.GetRatio().GetHeldValue(), vCfgSetting.GetValve(kB3).GetRatio());
  Notify(&p.GetRatio(), MSG_EDIT_BEGIN, vconfpg::RATIO_ID, 0);
  EXPECT_TRUE(p.IsEditing());
  EXPECT_FALSE(p.GetPanel().IsVisible());
  p.GetRatio().SetValue(7.25f);
  Notify(&p.GetRatio(), MSG_EDIT_DONE, vconfpg::RATIO_ID, 0);
  EXPECT_FALSE(p.IsEditing());
  EXPECT_TRUE(p.GetPanel().IsVisible());
  EXPECT_EQ(p.GetPanel().GetRect().y, 0);
  EXPECT_FLOAT_EQ(vCfgSetting.GetValve(kB3).GetRatio(), 7.25f);
  EXPECT_EQ(Valve(kB3, "ratio"), "7.25");
  // The entry -1: the valve pours nothing, water and ratio go.
  Notify(&p.GetCategory(), MSG_CLICK, vconfpg::CATEGORY_ID, 0);
  Notify(&p.GetCellNet(0), MSG_CLICK, 0, 0);
  EXPECT_EQ(vCfgSetting.GetValve(kB3).GetSyrupId(), -1);
  EXPECT_EQ(Narrow(p.GetName().GetText()), "Unused");
  EXPECT_FALSE(p.GetWater().IsVisible());
  EXPECT_FALSE(p.GetRatio().IsVisible());
  EXPECT_EQ(p.GetIce().GetState(), cmnctl::menubtn::STATE_HIDDEN);
}

TEST_F(ValvePage, FlavorValveHasNoCategoriesNorWater) {
  Make();
  Open(kF1);
  vconfpg& p = Page();
  EXPECT_FALSE(p.GetCategory().IsVisible());
  EXPECT_FALSE(p.GetWater().IsVisible());
  EXPECT_TRUE(p.GetRatio().IsVisible());
  EXPECT_EQ(Narrow(p.GetName().GetText()), "Cherry");
  EXPECT_EQ(Narrow(p.GetPanelTitle().GetText()), "Available Flavors:");
  const cfgsyrupcat* first = vCfgFlavorDb.GetCategory(0);
  for (uint32_t k = 0; k < first->m_uCount && k < 16; ++k) EXPECT_EQ(p.GetWantedId(k), first->m_aiEntries[k]);
  Idle();
  ASSERT_FALSE(m_log.categories.empty());
  EXPECT_EQ(m_log.categories[0], static_cast<uint32_t>(IMGCAT_FLAVOR_MENU));
  EXPECT_FLOAT_EQ(p.GetRatio().GetMaximum(), 30.0f);
}

TEST_F(ValvePage, BrandValveWithoutWaterGoesBack) {
  Make("", NoWaterSettings());
  m_journal.clear();
  Open(kB3);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
  EXPECT_EQ(Page().GetRecord(), nullptr);
  Idle();
  EXPECT_TRUE(m_log.slots.empty());
}

TEST_F(ValvePage, LeavingReloadsTheMenuPictures) {
  Make();
  Open(kB3);
  m_journal.clear();
  Back();
  const std::string reload = "p0:0:" + std::to_string(MSG_IMAGES_RELOADED);
  bool seen = false;
  for (const std::string& e : m_journal) seen = seen || e.rfind(reload, 0) == 0;
  EXPECT_TRUE(seen);
}

}  // namespace
