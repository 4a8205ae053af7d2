/*
 * Drives a msgcenter panel and checks which of its four icons show, where they stand, and which
 * arrangements end the process. The first test works through the real sources: a touch device, a
 * sold-out line and a simulated board on the serial line. Each source is changed and polled or run
 * first, then OnFrame lets the panel take up the result, and then the icons are read. The second
 * test skips the sources and hands Layout a set of condition bits directly. The last one
 * constructs panels with values just outside the accepted range.
 */
#include "controls/msgcenter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "arccache.h"
#include "controls/scaleimg.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "linux/linuxtouch.h"
#include "so.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sampletower.h"

namespace {

// Which icons are shown, '1' per shown icon in bit order.
std::string Shown(const msgcenter& panel) {
  // Bit 0 comes first, so the string reads the opposite way to a binary number: state 2 gives
  // "0100".
  std::string s;
  for (uint32_t i = 0; i < msgcenter::ICON_COUNT; ++i) s += panel.GetIcon(i)->IsVisible() ? '1' : '0';
  return s;
}

// The search resumes one character after a match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(MsgCenter, ConditionsComeFromTheTouchControllerAndSoldOutModules) {
  testsupport::SampleTower tower;
  testsupport::FakeClock clock;
  testsupport::OpenTestLog();
  so::Init();
  tower.Box().MakeDir("/dev/input");
  // A fifo in the sandbox stands for the device node, so the touch source can be opened without
  // hardware.
  ASSERT_EQ(mkfifo(tower.Box().Path("/dev/input/paneltouch").c_str(), 0600), 0);
  msgcenter panel(nullptr, 3, 0, 8);
  EXPECT_EQ(Shown(panel), "0000");
  // Capturing starts before the first OnFrame, because the counts at the end cover every line the
  // panel logs on a change.
  testsupport::StderrCapture err;

  linuxtouch::Open(0, widestr(L"/dev/input/paneltouch"), 0, 0, 4096, 0, 4096);
  linuxtouch::Poll();
  ASSERT_TRUE(linuxtouch::GetSource(0)->IsOpen());
  panel.OnFrame();  // no controller yet
  EXPECT_EQ(panel.GetState(), msgcenter::COND_DISPCTL);
  EXPECT_EQ(Shown(panel), "0100");
  // Nothing has changed since the last frame. A second "dispctl Error ON" line from this call
  // would break the count of one below.
  panel.OnFrame();

  // Losing the touch device adds bit 0 while the controller bit stays on, so conditions show side
  // by side.
  linuxtouch::Close(0);
  linuxtouch::Poll();
  panel.OnFrame();
  EXPECT_EQ(Shown(panel), "1100");
  linuxtouch::Open(0, widestr(L"/dev/input/paneltouch"), 0, 0, 4096, 0, 4096);
  linuxtouch::Poll();
  panel.OnFrame();
  EXPECT_EQ(Shown(panel), "0100");

  tower.SetLine(L"SO9", false);  // the CO2 sensor
  so::Poll();
  panel.OnFrame();
  EXPECT_EQ(Shown(panel), "0110");

  // The simulated board on the serial line: once running with every module
  // idle the controller icon goes.
  testsupport::BoardSim board;
  // The tower's paths lie under the sandbox, so the simulated board's device is linked there under
  // the same path. The directory must exist first: "/dev/pts/5" would need "/dev/pts".
  const std::string slave = board.SlavePath();
  tower.Box().MakeDir(slave.substr(0, slave.rfind('/')));
  ASSERT_EQ(symlink(slave.c_str(), tower.Box().Path(slave).c_str()), 0);
  testsupport::BoardLink link(board, clock);
  bool ready;
  {
    testsupport::StdoutCapture quiet;  // the controller's greeting lines
    // The result is kept in a variable outside the block so that the assertion runs, and can
    // print, after the capture of stdout has ended.
    ready = link.RunUntil([] { return ctl::GetStatus() == 0; }, 20000);
  }
  ASSERT_TRUE(ready) << "controller status " << ctl::GetStatus();
  panel.OnFrame();
  EXPECT_EQ(Shown(panel), "0010");
  tower.SetLine(L"SO9", true);
  so::Poll();
  panel.OnFrame();
  EXPECT_EQ(Shown(panel), "0000");
  EXPECT_EQ(panel.GetState(), 0u);

  // Two conditions going on and off once make four lines. The sold-out line also went both ways,
  // yet adds none to the total.
  const std::string log = err.Text();
  EXPECT_EQ(Occurrences(log, "msgcenter: dispctl Error ON\n"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "msgcenter: dispctl Error off\n"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "msgcenter: Touch Error ON\n"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "msgcenter: Touch Error off\n"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "msgcenter: "), 4u) << "nothing for CO2: " << log;
  linuxtouch::Close(0);
  linuxtouch::Poll();
  linuxserial::Shutdown();
  arccache::Shutdown();  // the packages the tower read through the cache
}

TEST(MsgCenter, IconLinesAroundThePosition) {
  struct Case {
    uint32_t anchor;
    uint8_t vertical;
    uint32_t perLine;
    uint32_t state;
    std::vector<std::pair<int32_t, int32_t>> at;  // the shown icons in bit order
  };
  // Shown icons are 76 apart along y and 26 along x, and a line is centred by half its length:
  // four icons span 3 * 76 = 228, so they start at -114. Hidden icons leave no gap, which is why
  // 0xA is placed like 0x3. With two per line, the third icon of 0x7 stands alone in the next row
  // and is centred again at x 0.
  const Case cases[] = {
      // The pages: one line along y, centred on the position.
      {3, 0, 8, 0x1, {{0, 0}}},
      {3, 0, 8, 0x3, {{0, -38}, {0, 38}}},
      {3, 0, 8, 0x7, {{0, -76}, {0, 0}, {0, 76}}},
      {3, 0, 8, 0xF, {{0, -114}, {0, -38}, {0, 38}, {0, 114}}},
      {3, 0, 8, 0xA, {{0, -38}, {0, 38}}},
      // The menu's bottom panel: rows of two along x, further rows upwards.
      {7, 1, 2, 0x4, {{0, 0}}},
      {7, 1, 2, 0x3, {{-13, 0}, {13, 0}}},
      {7, 1, 2, 0x7, {{-13, 0}, {13, 0}, {0, -76}}},
      {7, 1, 2, 0xF, {{-13, 0}, {13, 0}, {-13, -76}, {13, -76}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("anchor " + std::to_string(c.anchor) + ", state " + std::to_string(c.state));
    msgcenter panel(nullptr, c.anchor, c.vertical, c.perLine);
    panel.Layout(c.state);
    // Counts shown icons only, so it falls behind i wherever a bit is clear; for 0xA, icon 3 is
    // compared with entry 1.
    size_t k = 0;
    for (uint32_t i = 0; i < msgcenter::ICON_COUNT; ++i) {
      const scaleimg* icon = panel.GetIcon(i);
      ASSERT_EQ(icon->IsVisible() != 0, ((c.state >> i) & 1) != 0);
      if (!icon->IsVisible()) continue;
      EXPECT_TRUE(icon->IsAnchored());
      // The built-in icons are not loaded here: a 0 x 0 rect sits on the point.
      EXPECT_EQ(icon->GetRect().x, c.at[k].first) << i;
      EXPECT_EQ(icon->GetRect().y, c.at[k].second) << i;
      ++k;
    }
    EXPECT_EQ(k, c.at.size());
    panel.Layout(0);
    EXPECT_EQ(Shown(panel), "0000");
  }
}

TEST(MsgCenter, BadArrangementsAreFatal) {
  testsupport::OpenTestLog();
  // The constructor runs in a child process that must exit with 255 and print the assertion. 9 is
  // the first anchor past the limit of 8, and 0 the first count per line that is too small.
  EXPECT_EXIT(msgcenter(nullptr, 9, 0, 8), testing::ExitedWithCode(255),
              "controls/msgcenter:[0-9]+ Assertion failure uAnchor<=8");
  EXPECT_EXIT(msgcenter(nullptr, 3, 0, 0), testing::ExitedWithCode(255), "Assertion failure uPerLine>0");
}

}  // namespace
