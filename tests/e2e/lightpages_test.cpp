// Lighting and Screen Saver Schedule in the real program over the sample
// (both ribbon features listed, so the RGB rows show): the backlight slider
// dragged changes the backlight's duty file at once; a sequence colour picked
// on the colour page shows on the ribbon's duty files while it is chosen;
// Save and Exit keeps both in settings.xml and the backlight after a restart.
// A playlist picked on the schedule page goes to the video player with the
// preview window; a custom From time typed and saved is kept after a
// restart; leaving the page stops the player and gives back its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;
using testsupport::screenpoint;

// Places read off the turned screen (fbshot pictures of the running program).
const screenpoint kLightingRow = {914, 220};
const screenpoint kScheduleRow = {644, 220};
const screenpoint kMenuCrumb = {35, 120};
const screenpoint kSave = {108, 623};
const screenpoint kWhiteBar = {800, 650};         // the last grey bar under the backlight slider
const screenpoint kBacklightThumb = {887, 485};   // at 80 %
const screenpoint kColour2 = {189, 339};          // the second sequence colour's button
const screenpoint kPickerInside = {300, 300};
const screenpoint kCustom = {927, 277};
const screenpoint kEveningRow = {770, 300};       // row 2 of the playlist list
const screenpoint kFrom = {531, 395};
// The numeric keypad docked at the logical bottom.
const screenpoint kDigit[10] = {{120, 392}, {228, 338}, {228, 446}, {228, 554}, {336, 338},
                                {336, 446}, {336, 554}, {444, 338}, {444, 446}, {444, 554}};
const screenpoint kEnter = {174, 662};
const screenpoint kClear = {390, 662};

// The UTF-32 little-endian hex form the video player receives a text in.
std::string Hex32(const std::string& text) {
  std::string out;
  char b[9];
  for (unsigned char c : text) {
    snprintf(b, sizeof b, "%02x000000", c);
    out += b;
  }
  return out;
}

class LightPagesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { run = std::make_unique<HostRun>(); }

  std::string Duty(int channel) {
    std::string s = run->Box().ReadFile("/sys/class/pwm/pwmchip0/pwm" + std::to_string(channel) + "/duty_cycle");
    return s.c_str();
  }
  std::string Ribbon() { return Duty(3) + "," + Duty(4) + "," + Duty(5); }
  std::string Settings() { return run->Box().ReadFile("/var/zerbix/settings.xml"); }
  bool Eventually(const std::function<bool()>& cond) { return testsupport::WaitUntil(cond, 20000); }
  void Menu() {
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why;
  }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("lightpages_e2e_" + name + ".png")); }
  // Back to the menu page, then Save and Exit.
  void SaveAndExit() {
    ASSERT_TRUE(testsupport::TapAndWait(*run, kMenuCrumb));
    ASSERT_TRUE(testsupport::WaitForPixel(*run, testsupport::kMenuFree, testsupport::MenuBackdrop()));
    ASSERT_TRUE(run->Tap(kSave.x, kSave.y));
  }
  void Restart() {
    testsupport::PullStick(*run);
    run->Stop();
    ASSERT_TRUE(run->Start());
  }
  // Keys on the keypad, each once the screen showed the last.
  void Type(const std::string& keys) {
    for (char k : keys) {
      const screenpoint p = k == 'C' ? kClear : k == 'E' ? kEnter : kDigit[k - '0'];
      ASSERT_TRUE(testsupport::TapAndWait(*run, p)) << "key " << k;
    }
  }

  std::unique_ptr<HostRun> run;
};

TEST_F(LightPagesEndToEnd, BacklightAndASequenceColourKeptAfterARestart) {
  ASSERT_TRUE(run->Start());
  Menu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run->Tap(kLightingRow.x, kLightingRow.y));
  ASSERT_TRUE(testsupport::WaitForPixel(*run, kWhiteBar, 0xFFFFFF)) << "no lighting page";
  Shot("lighting");
  // The backlight thumb dragged towards the bar's start: the duty at once.
  const std::string bright = Duty(0);
  ASSERT_TRUE(run->Drag(kBacklightThumb.x, kBacklightThumb.y, kBacklightThumb.x, kBacklightThumb.y - 200, 10));
  ASSERT_TRUE(Eventually([&] { return Duty(0) != bright; })) << Duty(0);
  const std::string dimmed = Duty(0);
  // The second colour on the colour page: the ribbon shows the start colour,
  // then the colour picked on the field.
  ASSERT_TRUE(run->Tap(kColour2.x, kColour2.y));
  ASSERT_TRUE(Eventually([&] { return Ribbon() == "32,64,255"; })) << Ribbon();
  Shot("colour");
  ASSERT_TRUE(run->Drag(kPickerInside.x, kPickerInside.y, kPickerInside.x + 40, kPickerInside.y + 40, 8));
  ASSERT_TRUE(Eventually([&] { return Ribbon() != "32,64,255"; })) << Ribbon();
  const std::string chosen = Ribbon();
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(sscanf(chosen.c_str(), "%d,%d,%d", &r, &g, &b), 3);
  char hex[8];
  snprintf(hex, sizeof hex, "#%02X%02X%02X", r, g, b);
  // Back to the lighting page by its breadcrumb, then Save and Exit.
  ASSERT_TRUE(testsupport::TapAndWait(*run, testsupport::CrumbPlace(1)));
  ASSERT_TRUE(testsupport::WaitForPixel(*run, kWhiteBar, 0xFFFFFF));
  SaveAndExit();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Eventually([&] { return Settings().find(hex) != std::string::npos; })) << hex << "\n" << Settings();
  EXPECT_EQ(Settings().find("<screen><idle>80</idle>"), std::string::npos) << Settings();

  // After a restart the idle backlight is the saved level again.
  Restart();
  if (HasFatalFailure()) return;
  EXPECT_NE(Settings().find(hex), std::string::npos);
  EXPECT_TRUE(Eventually([&] { return Duty(0) == dimmed; })) << Duty(0) << " not " << dimmed;
}

TEST_F(LightPagesEndToEnd, PlaylistPreviewAndACustomTimeKeptAfterARestart) {
  ASSERT_TRUE(run->Start());
  Menu();
  if (HasFatalFailure()) return;
  const size_t shown = run->PeerLines(peer::video).size();
  ASSERT_TRUE(run->Tap(kScheduleRow.x, kScheduleRow.y));
  // The preview window (display mode 1 of the turned screen), then the player shown.
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> l = run->PeerLines(peer::video);
    bool window = false;
    for (size_t i = shown; i < l.size(); ++i) {
      window |= l[i].compare(0, 5, "32 1 ") == 0 && l[i].compare(l[i].size() - 3, 3, " 01") == 0;
      if (window && l[i] == "49 1 01") return true;
    }
    return false;
  })) << run->PeerLog(peer::video);
  ASSERT_TRUE(testsupport::WaitForPixel(*run, testsupport::kMenuFree, testsupport::MenuBackdrop(), false));
  Shot("schedule");
  ASSERT_TRUE(run->Tap(kEveningRow.x, kEveningRow.y));
  ASSERT_TRUE(run->WaitForPeerLine(peer::video, Hex32("list_evening.txt"), 20000)) << run->PeerLog(peer::video);
  // Custom, then 18:00 in From; Enter moves to To and Enter there closes the keypad.
  ASSERT_TRUE(testsupport::TapAndWait(*run, kCustom));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kFrom));
  Type("C1800E");
  if (HasFatalFailure()) return;
  Type("E");
  if (HasFatalFailure()) return;
  Shot("custom");
  // Leaving the page: the player stopped and its normal window back.
  const size_t before = run->PeerLines(peer::video).size();
  SaveAndExit();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Eventually([&] { return Settings().find("18:00:00") != std::string::npos; })) << Settings();
  std::vector<std::string> lines = run->PeerLines(peer::video);
  bool stopped = false, window = false;
  for (size_t i = before; i < lines.size(); ++i) {
    stopped |= lines[i] == "49 1 00";
    window |= lines[i].compare(0, 5, "32 1 ") == 0;
  }
  EXPECT_TRUE(stopped && window) << run->PeerLog(peer::video);
  EXPECT_NE(Settings().find("<usecustom"), std::string::npos);

  Restart();
  if (HasFatalFailure()) return;
  const std::string s = Settings();
  const size_t entry = s.find("<file>list_evening.txt</file>");
  ASSERT_NE(entry, std::string::npos) << s;
  EXPECT_NE(s.find("<from>18:00:00</from>", entry > 40 ? entry - 40 : 0), std::string::npos) << s;
}

}  // namespace
