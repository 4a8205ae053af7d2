// The viewer under a virtual X server: its window against fbshot's picture of
// the running program's screen (upright, or as it lies with --raw), the mouse
// against the program's own touch source, its keys against the board's line
// files, and a framebuffer file that goes away and comes back.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/syscfgsystem.h"
#include "fbfile.h"
#include "linux/linuxtouch.h"
#include "support/boardsim.h"
#include "support/peerproc.h"
#include "support/pngread.h"
#include "support/sandbox.h"
#include "support/target.h"
#include "support/xdisplay.h"

namespace {

const std::string kViewer = UI_BINARY_DIR "/tools/view/uiview";

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kViewer.c_str(), X_OK) != 0) GTEST_SKIP() << "uiview is not part of this build (no SDL2)";
    ASSERT_TRUE(testsupport::EnterPrivateNetwork());
    display.reset(new testsupport::VirtualDisplay);
    if (!display->IsReady()) GTEST_SKIP() << display->Problem();
    std::string cmd = std::string("bash ") + UI_SOURCE_DIR + "/scripts/layout-sample.sh " + box.Root();
    ASSERT_EQ(system(cmd.c_str()), 0);
  }

  void StartUi() {
    board.reset(new testsupport::BoardSim);
    ASSERT_EQ(symlink(board->SlavePath().c_str(), box.Path("/dev/ttydispctl").c_str()), 0);
    ui.reset(new testsupport::ChildProcess(UI_BINARY_DIR "/ui", {}));
    ASSERT_TRUE(ui->WaitFor("Ready\n")) << ui->Output();
  }

  // Starts the viewer and waits for its window.
  void StartViewer(const std::vector<std::string>& args) {
    viewer.reset();
    viewer.reset(new testsupport::ChildProcess(kViewer, args, {display->Env()}));
    // The viewer names its window's X id.
    window.clear();
    const std::string key = "uiview: X window ";
    ASSERT_TRUE(viewer->WaitFor(key)) << viewer->Output();
    ASSERT_TRUE(viewer->WaitFor("\n", viewer->Output().find(key)));
    size_t at = viewer->Output().find(key) + key.size();
    window = viewer->Output().substr(at, viewer->Output().find('\n', at) - at);
    ASSERT_FALSE(window.empty()) << viewer->Output();
  }

  bool Xdo(const std::vector<std::string>& args) { return display->XdoTool(args); }

  // The viewer's dump of its window equals fbshot's picture (upright unless
  // raw); the program may show a new picture between the two, so a few tries
  // find the same moment.
  bool WindowShowsTheScreen(bool raw = false) {
    testsupport::rgbimage shown, shot;
    std::vector<std::string> args = {box.Path("/dev/fb0"), box.Path("/shot.png")};
    if (!raw) args.insert(args.begin(), "--upright");
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      testsupport::targetrun r = testsupport::RunTarget(UI_BINARY_DIR "/tools/fbshot/fbshot", args);
      if (r.status == 0 && testsupport::ReadPngRgb(box.Path("/shot.png"), &shot) &&
          testsupport::ReadPngRgb(Dump(), &shown) && shown.width == shot.width && shown.height == shot.height &&
          shown.rgb == shot.rgb)
        return true;
    }
    return false;
  }
  bool WindowIsGrey() {
    testsupport::rgbimage shown;
    if (!testsupport::ReadPngRgb(Dump(), &shown) || shown.width != 768 || shown.height != 1024) return false;
    for (uint32_t y = 0; y < shown.height; ++y)
      for (uint32_t x = 0; x < shown.width; ++x)
        if (shown.At(x, y) != 0x808080u) return false;
    return true;
  }
  std::string Dump() const { return box.Path("/window.png"); }

  testsupport::SandboxRoot box;
  std::unique_ptr<testsupport::VirtualDisplay> display;
  std::unique_ptr<testsupport::BoardSim> board;
  std::unique_ptr<testsupport::ChildProcess> ui, viewer;
  std::string window;
};

TEST_F(ViewTest, WindowShowsTheShownBufferPixelForPixelUprightOrRaw) {
  StartUi();
  struct row {
    bool raw;
    const char* geometry;
  } rows[] = {{false, "Geometry: 768x1024"}, {true, "Geometry: 1024x768"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.raw ? "raw" : "upright");
    std::vector<std::string> args = {"--dump", Dump()};
    if (r.raw) args.push_back("--raw");
    StartViewer(args);
    EXPECT_TRUE(WindowShowsTheScreen(r.raw)) << viewer->Output();
    std::string geometry;
    ASSERT_TRUE(display->XdoTool({"getwindowgeometry", window}, &geometry));
    EXPECT_NE(geometry.find(r.geometry), std::string::npos) << geometry;
  }
}

TEST_F(ViewTest, MissingFramebufferGivesTheErrorLineAndTheViewComesBack) {
  StartUi();
  StartViewer({"--dump", Dump()});
  ASSERT_TRUE(WindowShowsTheScreen()) << viewer->Output();
  std::string fb = box.Path("/dev/fb0");
  size_t mark = viewer->Output().size();
  ASSERT_EQ(rename(fb.c_str(), (fb + ".away").c_str()), 0);
  EXPECT_TRUE(viewer->WaitFor(fb + ": No such file or directory", mark)) << viewer->Output();
  EXPECT_TRUE(testsupport::TickUntil([] {}, [&] { return WindowIsGrey(); }));
  mark = viewer->Output().size();
  ASSERT_EQ(rename((fb + ".away").c_str(), fb.c_str()), 0);
  EXPECT_TRUE(viewer->WaitFor("showing " + fb, mark)) << viewer->Output();
  EXPECT_TRUE(WindowShowsTheScreen());
}

// The test reads the touch feed through the program's own touch source, on
// the sample's calibration; the window's scale maps back to the picture's
// pixels, and the upright picture's (x, y) is the panel's (1023 - y, x).
struct mouserow {
  const char* scale;
  bool raw;
  int wx, wy;  // window point of the press
  int x, y;    // screen point expected
  int mx, my;  // window point moved to (both on the X screen, which a large window overhangs centred)
  int tx, ty;  // screen point expected
};

class ViewMouseTest : public ViewTest, public ::testing::WithParamInterface<mouserow> {};

TEST_P(ViewMouseTest, MouseTouchesTheScreenPointUnderIt) {
  const mouserow& r = GetParam();
  syscfgsystem::Load();
  linuxtouch::Poll();
  linuxtouch* touch = linuxtouch::GetSource(0);
  ASSERT_TRUE(touch->IsOpen());
  int32_t x = -1, y = -1;
  auto poll = [] { linuxtouch::Poll(); };
  std::vector<std::string> args = {"--scale", r.scale};
  if (r.raw) args.push_back("--raw");
  StartViewer(args);
  ASSERT_TRUE(viewer->WaitFor("touching through")) << viewer->Output();
  ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(r.wx), std::to_string(r.wy), "mousedown", "1"}));
  EXPECT_TRUE(testsupport::TickUntil(poll, [&] { return touch->GetTouch(x, y); })) << viewer->Output();
  EXPECT_NEAR(x, r.x, 1);
  EXPECT_NEAR(y, r.y, 1);
  ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(r.mx), std::to_string(r.my)}));
  EXPECT_TRUE(testsupport::TickUntil(poll, [&] { return touch->GetTouch(x, y) && x == r.tx && y == r.ty; }))
      << x << "," << y;
  ASSERT_TRUE(Xdo({"mouseup", "1"}));
  EXPECT_TRUE(testsupport::TickUntil(poll, [&] { return !touch->GetTouch(x, y); }));
  linuxtouch::Close(0);
  linuxtouch::Poll();
  syscfgsystem::Unload();
}

INSTANTIATE_TEST_SUITE_P(Scales, ViewMouseTest,
                         ::testing::Values(mouserow{"1", false, 300, 200, 823, 300, 767, 1023, 0, 767},
                                           mouserow{"0.5", false, 150, 100, 823, 300, 192, 256, 511, 384},
                                           mouserow{"2", false, 601, 801, 623, 300, 1001, 1201, 423, 500},
                                           mouserow{"1", true, 300, 200, 300, 200, 1023, 0, 1023, 0},
                                           mouserow{"2", true, 601, 401, 300, 200, 1001, 601, 500, 300}),
                         [](const ::testing::TestParamInfo<mouserow>& info) {
                           std::string name = std::string("Scale") + info.param.scale + (info.param.raw ? "Raw" : "");
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

TEST_F(ViewTest, KeysWorkTheBoardLinesAndQEndsTheViewerOnly) {
  StartViewer({});
  ASSERT_TRUE(Xdo({"mousemove", "--window", window, "10", "10"}));
  // "-" stands for a missing file.
  auto state = [&](const char* path) { return box.Exists(path) ? box.ReadFile(path) : std::string("-"); };
  struct step {
    const char* action;
    const char* key;
    const char* path;
    const char* after;
  } steps[] = {{"key", "1", "/sys/class/gpio/gpio101/value", "0"},   {"key", "1", "/sys/class/gpio/gpio101/value", "1"},
               {"key", "0", "/sys/class/gpio/gpio110/value", "0"},   {"keydown", "F1", "/sys/class/gpio/gpio121/value", "0"},
               {"keyup", "F1", "/sys/class/gpio/gpio121/value", "1"}, {"keydown", "F4", "/sys/class/gpio/gpio124/value", "0"},
               {"keyup", "F4", "/sys/class/gpio/gpio124/value", "1"}, {"key", "u", "/dev/sda1", ""},
               {"key", "u", "/dev/sda1", "-"}};
  for (const step& s : steps) {
    ASSERT_TRUE(Xdo({s.action, s.key}));
    EXPECT_TRUE(testsupport::TickUntil([] {}, [&] { return state(s.path) == s.after; }))
        << s.action << " " << s.key << ": " << state(s.path);
  }
  EXPECT_TRUE(box.Exists("/dev/sda1.stick"));
  // S: an upright screenshot in the sandbox folder (of a framebuffer that
  // no program draws, here).
  box.WriteFile("/dev/fb0", std::string(fbfile::BYTES, '\0'));
  const size_t mark = viewer->Output().size();
  ASSERT_TRUE(Xdo({"key", "s"}));
  const std::string wrote = "uiview: wrote " + box.Root() + "/uiview-";
  ASSERT_TRUE(viewer->WaitFor(wrote, mark)) << viewer->Output();
  const size_t at = viewer->Output().find(wrote, mark) + 14;
  testsupport::rgbimage shot;
  EXPECT_TRUE(testsupport::ReadPngRgb(viewer->Output().substr(at, viewer->Output().find('\n', at) - at), &shot));
  EXPECT_EQ(shot.width, 768u);
  EXPECT_EQ(shot.height, 1024u);
  ASSERT_TRUE(Xdo({"key", "q"}));
  EXPECT_EQ(viewer->Stop(0), 0) << viewer->Output();
}

}  // namespace
