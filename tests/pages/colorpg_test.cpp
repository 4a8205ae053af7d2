// The colour choice page on the turned screen with the numeric keypad docked:
// the hue and saturation field and the value strip drawn and dragged, the
// sliders and number fields kept in step, undo, the result handed back once,
// and the live preview on the sample tower's ribbon channels.
#include "pages/colorpg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "base/utf8str.h"
#include "images.h"
#include "lighting.h"
#include "linux/pwm.h"
#include "msgcodes.h"
#include "support/editfixture.h"
#include "support/sampletower.h"
#include "winman/simplecontrols.h"

namespace {

struct result {
  int calls = 0;
  rgbcolor color;
  uint32_t value = 0;
};
result g_result;
void Chosen(rgbcolor c, uint32_t value) {
  ++g_result.calls;
  g_result.color = c;
  g_result.value = value;
}

class ColorPageTest : public testsupport::EditFixture {
 protected:
  void SetUp() override {
    images::Init();
    lighting::Init();
    MarkRibbon();
    g_result = result();
    m_pPage = std::make_unique<colorpg>(&m_man);
    m_pPage->GetStack().SetParent(&m_page);
  }
  void TearDown() override {
    m_pPage.reset();
    images::Shutdown();
  }
  // Every ribbon channel file marked, so that a write shows.
  void MarkRibbon() {
    for (const wchar_t* name : {L"red", L"green", L"blue"}) {
      syscfgsystem::pwminfo info;
      syscfgsystem::GetPwmRange(name, info);
      m_tower.Box().WriteFile(utf8str(info.m_sPath).GetText(), "-");
    }
    pwm::Shutdown();
    pwm::Init();
  }
  std::string Ribbon() const { return m_tower.Pwm(L"red") + "," + m_tower.Pwm(L"green") + "," + m_tower.Pwm(L"blue"); }
  colorpg& Open(rgbcolor start, uint8_t preview = 0, uint32_t value = 3) {
    colorpg::Open(start, Chosen, value, preview);
    m_pPage->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    return *m_pPage;
  }
  void Back() { control::SendMessage(&m_pPage->GetStack(), MSGMODE_BUBBLE, &m_pPage->GetStack(), MSG_MENU_BACK, 0, 0); }
  // The slider and field levels of the three channels.
  std::vector<uint32_t> Levels() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 3; ++i) out.push_back(m_pPage->GetSlider(i).GetPosition());
    for (uint32_t i = 0; i < 3; ++i) out.push_back(static_cast<uint32_t>(m_pPage->GetField(i).GetHeldValue()));
    return out;
  }
  // The centre of a cursor token.
  static std::pair<int32_t, int32_t> Centre(const token& t) {
    const rect& r = t.GetRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  uint32_t ShownPixel(int32_t x, int32_t y) { return m_h.Shown().GetPixel(x, y); }

  testsupport::SampleTower m_tower;
  std::unique_ptr<colorpg> m_pPage;
};

TEST_F(ColorPageTest, FieldAndStripShowTheirColours) {
  for (uint8_t preview : {0, 1}) {
    SCOPED_TRACE(preview ? "ribbon preview" : "plain");
    Open(rgbcolor(0x102030), preview);
    m_h.Frame(3);
    auto display = [&](uint32_t h, uint32_t s) {
      rgbcolor c = rgbcolor::FromHsv(h, s, 255);
      return preview ? c.ToPixel() : 0xFF000000u | c.GetRgb();
    };
    // The corners of the drawn area, 512 x 512 from (111, 90): hue down,
    // saturation across, 0 to 254.
    EXPECT_EQ(ShownPixel(111, 90), display(0, 0));
    EXPECT_EQ(ShownPixel(622, 90), display(0, 254));
    EXPECT_EQ(ShownPixel(111, 601), display(254, 0));
    EXPECT_EQ(ShownPixel(622, 601), display(254, 254));
    EXPECT_EQ(ShownPixel(300, 400), display((400 - 90) * 255 / 512, (300 - 111) * 255 / 512));
    // The margin stays as the page below shows it.
    EXPECT_NE(ShownPixel(110, 300), display(150, 0));
    // The strip: greys across.
    const uint32_t grey = (500 - 111) * 255 / 512;
    EXPECT_EQ(ShownPixel(500, 640), preview ? rgbcolor::Make(grey, grey, grey).ToPixel() : 0xFF000000u | grey * 0x010101u);
    EXPECT_EQ(ShownPixel(111, 670), 0xFF000000u);
  }
}

TEST_F(ColorPageTest, DragOnThePickerIsClampedAndEndsOutside) {
  colorpg& page = Open(rgbcolor(0x000000));
  // Value 255 from the strip first: the picker's colours are then full.
  testsupport::noticelog notices;
  m_h.Drag(300, 653, 700, 653, 4);
  EXPECT_EQ(page.GetValue(), 255u);
  notices.Clear();
  // Across the field and out of it to the right, then further down.
  m_h.Down(200, 100);
  m_h.Frame(2);
  m_h.Down(400, 100);
  m_h.Frame();
  m_h.Down(800, 100);
  m_h.Frame();
  m_h.Down(800, 500);
  m_h.Frame(3);
  m_h.Up();
  m_h.Frame();
  std::vector<testsupport::notice> clicks = notices.Of(MSG_CLICK, &page.GetPicker());
  ASSERT_GE(clicks.size(), 3u);
  EXPECT_EQ(clicks.front().m_iB, ((100 - 90) * 256 / 512) << 8 | (200 - 111) * 256 / 512);
  // The last notice is clamped to the field's edge; nothing follows it.
  EXPECT_EQ(clicks.back().m_iB, ((100 - 90) * 256 / 512) << 8 | 255);
  EXPECT_EQ(page.GetSaturation(), 255u);
  EXPECT_EQ(page.GetColor(), rgbcolor::FromHsv(5, 255, 255));
  // A tap reports nothing: the field wants drags only.
  notices.Clear();
  m_h.Tap(300, 300);
  EXPECT_EQ(notices.Count(MSG_CLICK, &page.GetPicker()), 0);
  // Pure red shows 255 and two zeros in the sliders and fields.
  control::SendMessage(&page.GetPicker(), MSGMODE_BUBBLE, &page.GetPicker(), MSG_CLICK, colorpg::ID_PICKER, 255);
  EXPECT_EQ(Levels(), (std::vector<uint32_t>{255, 0, 0, 255, 0, 0}));
  EXPECT_EQ(Centre(page.GetPickerCursor()), std::make_pair(111 + 2 * 255, 90));
}

TEST_F(ColorPageTest, SlidersAndFieldsStayInStep) {
  colorpg& page = Open(rgbcolor(0x3366CC));
  EXPECT_EQ(Levels(), (std::vector<uint32_t>{0x33, 0x66, 0xCC, 0x33, 0x66, 0xCC}));
  EXPECT_EQ(Centre(page.GetValueCursor()), std::make_pair(111 + 2 * 0xCC, 653));
  // A slider moves its field, and a grey puts the picker cursor at hue 0,
  // saturation 0 whatever the hue was.
  page.GetSlider(0).SetPosition(0xCC);
  page.GetSlider(1).SetPosition(0xCC);
  EXPECT_EQ(Levels(), (std::vector<uint32_t>{0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));
  EXPECT_EQ(page.GetColor(), rgbcolor(0xCCCCCC));
  EXPECT_EQ(Centre(page.GetPickerCursor()), std::make_pair(111, 90));
  // A field moves its slider; Enter walks red, green, blue and closes the keypad.
  m_man.SetFocus(&page.GetField(0));
  EXPECT_TRUE(page.IsEditing());
  EXPECT_FALSE(page.GetPicker().IsVisible() || page.GetStrip().IsVisible() || page.GetPickerCursor().IsVisible());
  for (const char* k : {"Clear", "1", "7", "Enter"}) Key(k);
  EXPECT_EQ(page.GetSlider(0).GetPosition(), 17u);
  EXPECT_EQ(m_man.GetFocus(), &page.GetField(1));
  for (const char* k : {"Clear", "9", "Enter"}) Key(k);
  EXPECT_EQ(m_man.GetFocus(), &page.GetField(2));
  for (const char* k : {"Clear", "3", "0", "0", "Enter"}) Key(k);  // clamped to 255
  EXPECT_EQ(m_man.GetFocus(), nullptr);
  EXPECT_EQ(page.GetColor(), rgbcolor::Make(17, 9, 255));
  EXPECT_EQ(Levels(), (std::vector<uint32_t>{17, 9, 255, 17, 9, 255}));
  EXPECT_FALSE(page.IsEditing());
  EXPECT_TRUE(page.GetPicker().IsVisible() && page.GetStrip().IsVisible() && page.GetValueCursor().IsVisible());
  // A slider moved while a field is typed in ends the typing (its text
  // counts) and brings the picker back.
  m_man.SetFocus(&page.GetField(0));
  for (const char* k : {"Clear", "4", "0"}) Key(k);
  page.GetSlider(1).SetPosition(100);
  EXPECT_EQ(m_man.GetFocus(), nullptr);
  EXPECT_TRUE(page.GetPicker().IsVisible());
  EXPECT_EQ(page.GetColor(), rgbcolor::Make(40, 100, 255));
}

TEST_F(ColorPageTest, UndoAndTheResultHandedBackOnce) {
  colorpg& page = Open(rgbcolor(0x123456), 0, 1);
  page.GetSlider(2).SetPosition(0);
  EXPECT_EQ(page.GetColor(), rgbcolor(0x123400));
  control::SendMessage(&page.GetUndo(), MSGMODE_BUBBLE, &page.GetUndo(), MSG_CLICK, colorpg::ID_UNDO, 0);
  EXPECT_EQ(page.GetColor(), rgbcolor(0x123456));
  EXPECT_EQ(Levels(), (std::vector<uint32_t>{0x12, 0x34, 0x56, 0x12, 0x34, 0x56}));
  page.GetSlider(0).SetPosition(0xFF);
  Back();
  Back();
  EXPECT_EQ(g_result.calls, 1);
  EXPECT_EQ(g_result.color, rgbcolor(0xFF3456));
  EXPECT_EQ(g_result.value, 1u);
  // A value typed but not entered counts when the page is left.
  Open(rgbcolor(0x000000), 0, 2);
  m_man.SetFocus(&page.GetField(1));
  for (const char* k : {"Clear", "6", "4"}) Key(k);
  Back();
  EXPECT_EQ(g_result.calls, 2);
  EXPECT_EQ(g_result.color, rgbcolor(0x004000));
  EXPECT_EQ(m_man.GetFocus(), nullptr);
}

TEST_F(ColorPageTest, RibbonPreviewFollowsTheColourOnlyWhenAsked) {
  // Off: nothing reaches the ribbon.
  colorpg& page = Open(rgbcolor(0x102030), 0);
  page.GetSlider(0).SetPosition(200);
  EXPECT_EQ(Ribbon(), "-,-,-");
  EXPECT_EQ(page.GetNewSwatch().IsVisible(), 1);
  Back();
  EXPECT_EQ(Ribbon(), "-,-,-");
  // On: the start colour at once, then every change.
  Open(rgbcolor(0x102030), 1);
  EXPECT_EQ(Ribbon(), "16,32,48");
  page.GetSlider(1).SetPosition(250);
  EXPECT_EQ(Ribbon(), "16,250,48");
  control::SendMessage(&page.GetStrip(), MSGMODE_BUBBLE, &page.GetStrip(), MSG_CLICK, colorpg::ID_VALUE, 0);
  EXPECT_EQ(Ribbon(), "0,0,0");
}

}  // namespace
