// The Lighting page over the sample tower with the ribbons the platform
// lists (none, mono, RGB): which rows show, the sliders' readouts, every
// change stored and shown on the lights' duty files at once, the nozzle's
// dispensing level while its thumb is dragged, and a sequence colour chosen
// on the colour page.
#include "pages/lightingpg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "lighting.h"
#include "msgcodes.h"
#include "pages/colorpg.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/editfixture.h"
#include "support/sampletower.h"
#include "texttable.h"

namespace {

enum class ribbon { none, mono, rgb };

class LightingPageTest : public ::testing::Test {
 protected:
  LightingPageTest() : m_sm(vScreenMetrics, 5) { vTextTable.SetBuiltin(vTextLanguages); }
  void TearDown() override { m_page.reset(); }

  // Keeps only the ribbon feature asked for and starts the lights on it.
  void Fit(ribbon r) {
    if (m_system.empty()) m_system = m_tower.Box().ReadFile("/var/system.xml");
    std::string sys = m_system;
    auto drop = [&](const std::string& feature) {
      const std::string tag = "<feature>" + feature + "</feature>";
      const size_t at = sys.find(tag);
      ASSERT_NE(at, std::string::npos);
      sys.erase(at, tag.size());
    };
    if (r != ribbon::mono) drop("MonoRibbon");
    if (r != ribbon::rgb) drop("RGBRibbon");
    m_tower.Box().WriteFile("/var/system.xml", sys);
    testsupport::StderrCapture quiet;
    syscfgsystem::Unload();
    syscfgsystem::Load();
    lighting::Init();
  }
  lightingpg& Show() {
    if (!m_page) {
      m_page = std::make_unique<lightingpg>(&m_sm, nullptr);
      m_page->GetStack().SetParent(&m_h.Root());
    }
    m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    return *m_page;
  }
  void Send(control* from, int32_t code, uint32_t a, int32_t b) {
    control::SendMessage(from, MSGMODE_BUBBLE, from, code, a, b);
  }
  cfglightseq& Seq() { return vCfgSetting.GetLightSequence(LIGHT_RIBBON, UI_IDLE); }
  std::string Pwm(const wchar_t* name) { return m_tower.Pwm(name); }
  static std::string Readout(lightingadj& s) { return testsupport::TextOf(s.GetReadout().GetText()); }

  testsupport::ControlHarness m_h;
  testsupport::SampleTower m_tower;
  cmnctl::screenman m_sm;
  std::unique_ptr<lightingpg> m_page;
  std::string m_system;
};

TEST_F(LightingPageTest, RowsFollowTheFittedRibbon) {
  struct row {
    const char* what;
    ribbon fitted;
    uint32_t type, colours;
    bool typeRow, speed, brightness, colour1, colour2, ribbonHeading;
  };
  const row rows[] = {
      {"no ribbon", ribbon::none, cfglightseq::SEQUENCE, 2, false, false, false, false, false, false},
      {"mono", ribbon::mono, cfglightseq::SEQUENCE, 2, false, false, true, false, false, true},
      {"RGB spectrum", ribbon::rgb, cfglightseq::SPECTRUM, 2, true, true, true, false, false, true},
      {"RGB one colour", ribbon::rgb, cfglightseq::SEQUENCE, 1, true, false, false, true, false, true},
      {"RGB two colours", ribbon::rgb, cfglightseq::SEQUENCE, 2, true, true, false, true, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    m_page.reset();
    Fit(r.fitted);
    Seq().SetType(r.type);
    Seq().SetColorCount(r.colours);
    lightingpg& page = Show();
    EXPECT_EQ(page.GetRibbonType().IsVisible() && page.GetRibbonType().GetRect().y >= 0, r.typeRow);
    EXPECT_EQ(page.GetSlider(lightingpg::ID_SPEED).IsVisible() != 0, r.speed);
    EXPECT_EQ(page.GetSlider(lightingpg::ID_BRIGHTNESS).IsVisible() != 0, r.brightness);
    EXPECT_EQ(page.GetColorButton(0).GetState() != cmnctl::menubtn::STATE_HIDDEN, r.colour1);
    EXPECT_EQ(page.GetSwatch(0).IsVisible() != 0, r.colour1);
    EXPECT_EQ(page.GetColorButton(1).GetState() != cmnctl::menubtn::STATE_HIDDEN, r.colour2);
    EXPECT_EQ(page.GetSwatch(1).IsVisible() != 0, r.colour2);
    // A ribbon heading with nothing below it is hidden with its rows.
    EXPECT_EQ(page.GetRows().GetLabel(6)->IsVisible() != 0, r.ribbonHeading);
    // The accessibility screen never shows; screen and nozzle always do.
    EXPECT_FALSE(page.GetSlider(lightingpg::ID_ACCSCREEN).IsVisible());
    EXPECT_FALSE(page.GetRows().GetLabel(2)->IsVisible());
    EXPECT_TRUE(page.GetSlider(lightingpg::ID_SCREEN).IsVisible() && page.GetSlider(lightingpg::ID_NOZZLE_IDLE).IsVisible());
    if (r.colour2) {
      EXPECT_EQ(page.GetSwatch(1).GetRect().w + 20, page.GetColorButton(1).GetRect().w);
      EXPECT_GT(page.GetColorButton(1).GetRect().y, page.GetColorButton(0).GetRect().y);
    }
  }
}

TEST_F(LightingPageTest, ReadoutShowsThePercent) {
  Fit(ribbon::rgb);
  lightingadj& s = Show().GetSlider(lightingpg::ID_NOZZLE_IDLE);
  const std::pair<uint32_t, const char*> cases[] = {{0, "  0%"}, {7, "  7%"}, {50, " 50%"}, {100, "100%"}};
  for (const auto& c : cases) {
    s.GetBar().SetPosition(c.first);
    EXPECT_EQ(Readout(s), c.second) << c.first;
    wchar_t text[5];
    lightingadj::FormatReadout(c.first, text);
    EXPECT_EQ(testsupport::TextOf(widestr(text)), c.second);
  }
  // The readout lies after the bar, on the same line.
  const rect bar = s.GetBar().GetRect(), readout = s.GetReadout().GetRect();
  EXPECT_EQ(readout.y, bar.y + bar.h - 1);
  EXPECT_EQ(readout.h, lightingadj::READOUT_LENGTH);
}

TEST_F(LightingPageTest, SlidersStoreAndLightAtOnceOnlyWhileShown) {
  Fit(ribbon::mono);
  const std::string backlight = Pwm(L"backlight");
  lightingpg page(&m_sm, nullptr);
  // Laid out but not shown: moving a slider changes nothing.
  page.GetSlider(lightingpg::ID_SCREEN).GetBar().SetPosition(40);
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_SCREEN, UI_IDLE), 80u);
  page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  EXPECT_EQ(page.GetSlider(lightingpg::ID_SCREEN).GetBar().GetPosition(), 80u);
  page.GetSlider(lightingpg::ID_SCREEN).GetBar().SetPosition(40);
  // The screen level is the same in both states.
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_SCREEN, UI_IDLE), 40u);
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_SCREEN, UI_DISPENSE), 40u);
  const std::string dimmer = Pwm(L"backlight");
  EXPECT_NE(dimmer, backlight);
  const std::string nozzle = Pwm(L"nozzle");
  page.GetSlider(lightingpg::ID_NOZZLE_IDLE).GetBar().SetPosition(70);
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_NOZZLE, UI_IDLE), 70u);
  EXPECT_NE(Pwm(L"nozzle"), nozzle);
  // The mono ribbon's brightness is its idle level.
  page.GetSlider(lightingpg::ID_BRIGHTNESS).GetBar().SetPosition(10);
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_RIBBON, UI_IDLE), 10u);
  EXPECT_EQ(Pwm(L"ribbon"), "10");
  // Back through the breadcrumb: the page is no longer active.
  control::SendMessage(&page.GetStack(), MSGMODE_BUBBLE, &page.GetStack(), MSG_MENU_BACK, 0, 0);
  page.GetSlider(lightingpg::ID_SCREEN).GetBar().SetPosition(90);
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_SCREEN, UI_IDLE), 40u);
  EXPECT_EQ(Pwm(L"backlight"), dimmer);
  // In the settings document, not yet in the file.
  widestr text;
  ASSERT_TRUE(vCfgSetting.GetDocument()->GetString("/settings/lighting/screen/idle", text));
  EXPECT_EQ(testsupport::TextOf(text), "40");
  EXPECT_NE(m_tower.Box().ReadFile("/var/zerbix/settings.xml").find("<idle>80</idle>"), std::string::npos);
}

TEST_F(LightingPageTest, DispensingThumbDraggedLightsTheDispensingLevel) {
  Fit(ribbon::rgb);
  lightingpg& page = Show();
  m_h.Frame(3);
  lighting::SetState(UI_IDLE);
  const std::string idle = Pwm(L"nozzle");
  vCfgSetting.SetLight(LIGHT_NOZZLE, UI_IDLE, 0);
  lighting::SetState(UI_IDLE);
  const std::string dark = Pwm(L"nozzle");
  ASSERT_NE(dark, idle);
  cmnctl::scrollbar& bar = page.GetSlider(lightingpg::ID_NOZZLE_DISPENSE).GetBar();
  rect r;
  bar.GetScreenRect(&r);
  // The thumb sits at the end (100); dragged back along the bar, towards its start.
  const int32_t along = r.y + 50 + bar.GetThumbOffset() + static_cast<int32_t>(bar.GetThumbLength()) / 2;
  const int32_t across = r.x + r.w / 2;
  m_h.Down(across, along);
  m_h.Frame(2);
  m_h.Down(across, along - 60);
  m_h.Frame(2);
  const uint32_t level = vCfgSetting.GetLight(LIGHT_NOZZLE, UI_DISPENSE);
  EXPECT_LT(level, 100u);
  EXPECT_GT(level, 0u);
  // While the thumb is held the nozzle shows the dispensing level.
  EXPECT_NE(Pwm(L"nozzle"), dark);
  vCfgSetting.SetLight(LIGHT_NOZZLE, UI_IDLE, 0);
  m_h.Up();
  m_h.Frame();
  // The release brings every light back to its idle level.
  EXPECT_EQ(Pwm(L"nozzle"), dark);
  EXPECT_EQ(vCfgSetting.GetLight(LIGHT_NOZZLE, UI_DISPENSE), level);
}

TEST_F(LightingPageTest, SequenceColoursComeFromTheColourPage) {
  Fit(ribbon::rgb);
  lightingpg& page = Show();
  // Two Colors then One Color: the second colour stays stored, its button goes.
  Send(&page.GetRibbonType(), MSG_CLICK, lightingpg::ID_RIBBON_TYPE, 2);
  const rgbcolor second = Seq().GetColor(1);
  Send(&page.GetRibbonType(), MSG_CLICK, lightingpg::ID_RIBBON_TYPE, 1);
  EXPECT_EQ(Seq().GetColorCount(), 1u);
  EXPECT_EQ(Seq().GetColor(1), second);
  EXPECT_EQ(page.GetColorButton(1).GetState(), cmnctl::menubtn::STATE_HIDDEN);
  EXPECT_FALSE(page.GetSlider(lightingpg::ID_SPEED).IsVisible());
  Send(&page.GetRibbonType(), MSG_CLICK, lightingpg::ID_RIBBON_TYPE, 2);
  EXPECT_NE(page.GetColorButton(1).GetState(), cmnctl::menubtn::STATE_HIDDEN);
  // The second colour's button opens the colour page on that colour, with
  // the preview on the ribbon; leaving it stores the choice.
  Send(&page.GetColorButton(1), MSG_CLICK, lightingpg::ID_COLOR2, 0);
  colorpg colours(&m_sm);
  colours.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  EXPECT_EQ(colours.GetColor(), second);
  colours.GetSlider(0).SetPosition(1);
  colours.GetSlider(1).SetPosition(2);
  colours.GetSlider(2).SetPosition(3);
  EXPECT_EQ(Pwm(L"red") + "," + Pwm(L"green") + "," + Pwm(L"blue"), "1,2,3");
  control::SendMessage(&colours.GetStack(), MSGMODE_BUBBLE, &colours.GetStack(), MSG_MENU_BACK, 0, 0);
  EXPECT_EQ(Seq().GetColor(1), rgbcolor::Make(1, 2, 3));
  EXPECT_EQ(Seq().GetColor(0), rgbcolor(0xFF2020));
  Show();
  EXPECT_EQ(page.GetSwatch(1).IsVisible(), 1);
}

}  // namespace
