#include "lighting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/syscfgsystem.h"
#include "base/utf8str.h"
#include "cfglightseq.h"
#include "cfgsetting.h"
#include "linux/pwm.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sampletower.h"

namespace {

// The sample board: backlight with a duty range of 10..100, nozzle, mono
// ribbon and accessibility backlight 0..100, red, green and blue 0..255.
// Settings: screen 80 idle / 100 dispense, nozzle 20 / 100, ribbon 60,
// accessibility screen 80 in both states.
class Lighting : public ::testing::Test {
 protected:
  // Keeps only the ribbon features asked for, and marks every ribbon channel
  // so that a write shows.
  void SetUp() override { system = tower.Box().ReadFile("/var/system.xml"); }
  void Fit(bool mono, bool rgb) {
    std::string sys = system;
    auto drop = [&](const std::string& feature) {
      std::string tag = "<feature>" + feature + "</feature>";
      size_t at = sys.find(tag);
      ASSERT_NE(at, std::string::npos);
      sys.erase(at, tag.size());
    };
    if (!mono) drop("MonoRibbon");
    if (!rgb) drop("RGBRibbon");
    tower.Box().WriteFile("/var/system.xml", sys);
    testsupport::StderrCapture err;
    syscfgsystem::Unload();
    syscfgsystem::Load();
    Mark();
  }
  void Mark() {
    for (const wchar_t* name : {L"ribbon", L"red", L"green", L"blue"}) {
      syscfgsystem::pwminfo info;
      syscfgsystem::GetPwmRange(name, info);
      tower.Box().WriteFile(utf8str(info.m_sPath).GetText(), "-");
    }
    // Reopened, the channels forget what they wrote before the marks.
    pwm::Shutdown();
    pwm::Init();
  }
  std::string Pwm(const wchar_t* name) const { return tower.Pwm(name); }
  std::string Rgb() const { return Pwm(L"red") + "," + Pwm(L"green") + "," + Pwm(L"blue"); }
  std::string Screens() const {
    return Pwm(L"backlight") + "," + Pwm(L"auxtsbacklight") + "," + Pwm(L"nozzle") + "," +
           tower.LineValue(L"LCDEn");
  }
  cfglightseq& Seq() { return vCfgSetting.GetLightSequence(LIGHT_RIBBON, UI_IDLE); }

  testsupport::FakeClock clock;
  testsupport::SampleTower tower;
  std::string system;
};

TEST_F(Lighting, StatesSetScreensNozzleAndLcd) {
  Fit(true, true);
  lighting::Init();
  EXPECT_EQ(tower.LineDirection(L"LCDEn"), "out");
  EXPECT_EQ(Screens(), "100,0,0,1");
  EXPECT_EQ(Rgb(), "0,0,0");
  struct row {
    uint32_t state;
    const char* screens;
    const char* rgb;
  } rows[] = {
      {UI_IDLE, "82,80,20,1", "0,0,0"},
      {UI_DISPENSE, "100,80,100,1", "0,0,0"},
      {LIGHTSTATE_OFF, "10,0,0,0", "0,0,0"},
      {LIGHTSTATE_SCREEN, "100,0,0,1", "0,0,0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.state);
    lighting::SetState(r.state);
    EXPECT_EQ(Screens(), r.screens);
    EXPECT_EQ(Rgb(), r.rgb);
  }
  lighting::Shutdown();
  EXPECT_EQ(Screens(), "100,100,0,1");
  EXPECT_EQ(Pwm(L"ribbon"), "-");  // with both ribbons the RGB one wins
}

TEST_F(Lighting, RibbonChannelsByFeature) {
  struct row {
    bool mono, rgb;
    const char* afterInit;      // ribbon | red,green,blue
    const char* idle;
    const char* preview;        // of #808080
    const char* endPreview;
    const char* shutdown;
  } rows[] = {
      {false, false, "- | -,-,-", "- | -,-,-", "- | -,-,-", "- | -,-,-", "- | -,-,-"},
      {true, false, "0 | -,-,-", "60 | -,-,-", "50 | -,-,-", "60 | -,-,-", "0 | -,-,-"},
      {false, true, "- | 0,0,0", "- | 0,0,0", "- | 128,128,128", "- | 128,128,128", "- | 0,0,0"},
      {true, true, "- | 0,0,0", "- | 0,0,0", "- | 128,128,128", "- | 128,128,128", "- | 0,0,0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mono) + std::to_string(r.rgb));
    Fit(r.mono, r.rgb);
    auto ribbon = [&] { return Pwm(L"ribbon") + " | " + Rgb(); };
    lighting::Init();
    EXPECT_EQ(ribbon(), r.afterInit);
    lighting::SetState(UI_IDLE);
    EXPECT_EQ(ribbon(), r.idle);
    lighting::PreviewColor(rgbcolor::Make(128, 128, 128));
    EXPECT_EQ(ribbon(), r.preview);
    clock.Advance(300);
    lighting::Tick();  // the preview holds the animation
    EXPECT_EQ(ribbon(), r.preview);
    lighting::EndPreview();
    EXPECT_EQ(ribbon(), r.endPreview);
    lighting::Shutdown();
    EXPECT_EQ(ribbon(), r.shutdown);
  }
}

TEST_F(Lighting, SpectrumAndSequenceAnimation) {
  struct row {
    const char* name;
    uint32_t type, speed, brightness, colors;
    uint32_t advance;  // milliseconds from the start of the animation
    const char* rgb;
  } rows[] = {
      {"spectrum half cycle at speed 100", cfglightseq::SPECTRUM, 100, 100, 1, 500, "0,100,99"},
      {"speed 100 cycles in 1000 ms", cfglightseq::SPECTRUM, 100, 100, 1, 1000, "100,0,0"},
      {"speed 50 cycles in 1666 ms", cfglightseq::SPECTRUM, 50, 100, 1, 833, "0,100,99"},
      {"speed 0 cycles in 3664 ms", cfglightseq::SPECTRUM, 0, 100, 1, 1832, "0,100,99"},
      {"a long stall keeps the fraction", cfglightseq::SPECTRUM, 100, 100, 1, 5500, "0,100,99"},
      {"brightness 0 is dark", cfglightseq::SPECTRUM, 100, 0, 1, 500, "0,0,0"},
      {"brightness 50 halves", cfglightseq::SPECTRUM, 100, 50, 1, 0, "50,0,0"},
      {"two colours half-way", cfglightseq::SEQUENCE, 100, 10, 2, 250, "143,48,143"},
      {"second colour at half a cycle", cfglightseq::SEQUENCE, 100, 10, 2, 500, "32,64,255"},
      {"one colour steady at full level", cfglightseq::SEQUENCE, 100, 10, 1, 250, "255,32,32"},
      {"a colour past the stored ones is black", cfglightseq::SEQUENCE, 100, 10, 3, 750, "37,4,4"},
  };
  Fit(false, true);
  lighting::Init();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    Seq().SetType(r.type);
    Seq().SetSpeed(r.speed);
    Seq().SetBrightness(r.brightness);
    Seq().SetColorCount(r.colors);
    // Back to phase 0: one whole cycle at speed 100 from a fresh start.
    lighting::SetState(LIGHTSTATE_OFF);
    lighting::SetState(UI_IDLE);
    clock.Advance(r.advance);
    lighting::Tick();
    EXPECT_EQ(Rgb(), r.rgb);
    // Finish the cycle so that the next row starts at phase 0 again.
    uint32_t period = r.speed == 100 ? 1000 : r.speed == 50 ? 1666 : 3664;
    clock.Advance(period - r.advance % period);
    lighting::Tick();
  }
}

}  // namespace

namespace {

// The ribbon's channel files after every 1 ms tick of one spectrum cycle and
// one sequence cycle, each starting dark, each change once.
std::string RecordRibbon(const std::function<std::string()>& rgb, testsupport::FakeClock& clock, cfglightseq& seq) {
  std::string out, last;
  auto note = [&] {
    std::string now = rgb();
    if (now != last) out += now + ";";
    last = now;
  };
  auto cycle = [&](uint32_t type) {
    seq.SetType(type);
    lighting::SetState(LIGHTSTATE_OFF);
    note();
    lighting::SetState(UI_IDLE);
    for (int ms = 0; ms < 1000; ++ms) {
      clock.Advance(1);
      lighting::Tick();
      note();
    }
  };
  seq.SetSpeed(100);
  seq.SetBrightness(20);
  cycle(cfglightseq::SPECTRUM);
  seq.SetColorCount(3);
  seq.SetColor(0, rgbcolor::Make(12, 0, 4));
  seq.SetColor(1, rgbcolor::Make(0, 9, 4));
  seq.SetColor(2, rgbcolor::Make(6, 6, 0));
  cycle(cfglightseq::SEQUENCE);
  return out;
}

}  // namespace

// Every level change of the animation reaches the files, in the same order:
// the table is a recording of the channel files made before the channels
// learned to skip writes of the text they already hold.
TEST_F(Lighting, RibbonAnimationWritesEveryChangeInOrder) {
  const char* recorded =
      "0,0,0;20,0,0;20,1,0;20,2,0;20,3,0;20,4,0;20,5,0;20,6,0;20,7,0;20,8,0;20,9,0;20,10,0;"
      "20,11,0;20,12,0;20,13,0;20,14,0;20,15,0;20,16,0;20,17,0;20,18,0;20,19,0;20,20,0;19,20,0;18,20,0;"
      "17,20,0;16,20,0;15,20,0;14,20,0;13,20,0;12,20,0;11,20,0;10,20,0;9,20,0;8,20,0;7,20,0;6,20,0;"
      "5,20,0;4,20,0;3,20,0;2,20,0;1,20,0;0,20,0;0,20,1;0,20,2;0,20,3;0,20,4;0,20,5;0,20,6;"
      "0,20,7;0,20,8;0,20,9;0,20,10;0,20,11;0,20,12;0,20,13;0,20,14;0,20,15;0,20,16;0,20,17;0,20,18;"
      "0,20,19;0,19,20;0,18,20;0,17,20;0,16,20;0,15,20;0,14,20;0,13,20;0,12,20;0,11,20;0,10,20;0,9,20;"
      "0,8,20;0,7,20;0,6,20;0,5,20;0,4,20;0,3,20;0,2,20;0,1,20;0,0,20;1,0,20;2,0,20;3,0,20;"
      "4,0,20;5,0,20;6,0,20;7,0,20;8,0,20;9,0,20;10,0,20;11,0,20;12,0,20;13,0,20;14,0,20;15,0,20;"
      "16,0,20;17,0,20;18,0,20;19,0,20;20,0,19;20,0,18;20,0,17;20,0,16;20,0,15;20,0,14;20,0,13;20,0,12;"
      "20,0,11;20,0,10;20,0,9;20,0,8;20,0,7;20,0,6;20,0,5;20,0,4;20,0,3;20,0,2;20,0,1;20,0,0;"
      "0,0,0;11,0,4;10,0,4;10,1,4;9,1,4;9,2,4;8,2,4;7,3,4;6,3,4;6,4,4;5,4,4;5,5,4;"
      "4,5,4;3,6,4;2,6,4;2,7,4;1,7,4;1,8,4;0,8,4;0,8,3;1,8,3;1,8,2;2,7,2;3,7,1;"
      "4,6,1;4,6,0;5,6,0;6,5,0;7,4,0;7,4,1;8,3,1;9,2,2;10,1,2;10,1,3;11,0,3;12,0,4;";
  Fit(false, true);
  lighting::Init();
  EXPECT_EQ(RecordRibbon([&] { return Rgb(); }, clock, Seq()), recorded);
}
