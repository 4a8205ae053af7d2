// The window manager on the host's own stand-ins: the real refresh, renderer,
// recogniser and touch source drawing into a file-backed framebuffer, touched
// through the FIFO by the touch tool and looked at through fbshot.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "fbshot.h"
#include "linux/linuxgfx.h"
#include "linux/linuxtouch.h"
#include "support/pngread.h"
#include "support/sandbox.h"
#include "support/target.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

constexpr uint32_t kBack = 0xFF203040u;
constexpr uint32_t kPanel = 0xFF5080A0u;
const rect kPanelRect{100, 100, 300, 200};
const rect kImageRect{600, 300, 64, 64};

void Pattern(gfxdc& img, uint32_t seed) {
  img.Create(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      img.PutPixel(x, y, 0xFF000000u | (uint32_t(x * 4) << 16) | (uint32_t(y * 4) << 8) | (seed & 255));
}

// An image that takes taps and shows the second image after one.
class tapimage : public controlimg {
 public:
  explicit tapimage(control* parent) : controlimg(parent) {}
  uint32_t OnInput(inputevent& ev) override {
    if (ev.m_uType == inputevent::PRESS) {
      ++m_iPresses;
      ev.m_uWanted = inputevent::WANT_TAP;
    }
    if (ev.m_uType == inputevent::TAP) {
      ++m_iTaps;
      SetImage(m_pAfter);
    }
    return 1;
  }
  int m_iPresses = 0;
  int m_iTaps = 0;
  gfxdc* m_pAfter = nullptr;
};

class OnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    box.WriteFile("/dev/fb0", "");
    box.MakeDir("/dev/input");
    ASSERT_EQ(mkfifo(box.Path("/dev/input/touch").c_str(), 0600), 0);
    box.WriteFile("/var/system.xml",
                  "<system><fblist><fb><name>MainLCD</name><xres>1024</xres><yres>768</yres></fb></fblist>"
                  "<inputlist><input><name>MainTouch</name><value>/dev/input/touch</value><rot>0</rot>"
                  "<xmin>0</xmin><xmax>4095</xmax><ymin>0</ymin><ymax>4095</ymax></input></inputlist></system>");
    ASSERT_TRUE(screen.Open(widestr(L"/dev/fb0")));
    linuxtouch::SetScreenSize(0, 1024, 768);
    linuxtouch::Open(0, widestr(L"/dev/input/touch"), 0, 0, 4095, 0, 4095);
    refresh::Init();
    refresh::SetScreen(0, &screen, linuxtouch::GetSource(0));
    refresh::SetFrameRate(100);
  }
  void TearDown() override {
    refresh::SetRoot(0, nullptr);
    refresh::Shutdown();
    linuxtouch::Close(0);
    linuxtouch::Poll();
    screen.Close();
  }
  // The main loop's part for ms of real time.
  void Pump(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      linuxtouch::Poll();
      refresh::Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Pumps until done holds (false after 20 s of real time), so a loaded
  // machine that skips frames only makes the test slower.
  bool PumpUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      Pump(10);
    }
    return true;
  }
  // A touch through the tool; with done, pumped until it holds.
  void Touch(const std::vector<std::string>& args, const std::function<bool()>& done = nullptr) {
    testsupport::targetrun r = testsupport::RunTarget(std::string(UI_BINARY_DIR) + "/tools/touch/touch", args);
    ASSERT_EQ(r.status, 0);
    if (done)
      EXPECT_TRUE(PumpUntil(done));
    else
      Pump(80);
  }
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> px;
    std::string error;
    EXPECT_TRUE(fbshot::ReadShown(box.Path("/dev/fb0"), &px, &error)) << error;
    px.resize(1024 * 768);
    return px;
  }

  testsupport::SandboxRoot box;
  linuxgfx screen;
};

TEST_F(OnScreen, TreeIsDrawnIntoTheFramebufferAndATouchReachesTheControlUnderIt) {
  controlstack root(nullptr, controlstack::FLAT, rect{0, 0, 1024, 768});
  controlfill back(&root);
  back.SetColor(kBack, GFXMOV);
  controlfill panel(&root);
  panel.SetZ(0);
  panel.SetRect(kPanelRect);
  panel.SetColor(kPanel, GFXMOV);
  controltext label(&root, L"Choose a drink");
  label.SetColor(0xFFFFFFFFu);
  label.Move(120, 120);
  gfxdc before, after;
  Pattern(before, 0x11);
  Pattern(after, 0xEE);
  tapimage pic(&root);
  pic.SetRect(kImageRect);
  pic.SetImage(&before);
  pic.m_pAfter = &after;
  refresh::SetRoot(0, &root);
  std::vector<uint32_t> px;
  EXPECT_TRUE(PumpUntil([&] {
    px = Shown();
    return (px[0] & 0xFFFFFFu) == (kBack & 0xFFFFFFu) &&
           (px[300 * 1024 + 600] & 0xFFFFFFu) == (before.GetPixel(0, 0) & 0xFFFFFFu);
  }));
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(at(0, 0), kBack & 0xFFFFFFu);
  EXPECT_EQ(at(1023, 767), kBack & 0xFFFFFFu);
  EXPECT_EQ(at(kPanelRect.x + kPanelRect.w - 1, kPanelRect.y + kPanelRect.h - 1), kPanel & 0xFFFFFFu);
  EXPECT_EQ(at(kPanelRect.x + kPanelRect.w, kPanelRect.y), kBack & 0xFFFFFFu);
  int32_t wrongImage = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) wrongImage += at(600 + x, 300 + y) != (before.GetPixel(x, y) & 0xFFFFFFu);
  EXPECT_EQ(wrongImage, 0);
  // The text's ink lies inside its box, on the panel.
  const rect& t = label.GetRect();
  int32_t ink = 0, stray = 0;
  for (int32_t y = kPanelRect.y; y < kPanelRect.y + kPanelRect.h; ++y)
    for (int32_t x = kPanelRect.x; x < kPanelRect.x + kPanelRect.w; ++x) {
      if (at(x, y) == (kPanel & 0xFFFFFFu)) continue;
      (rect::Contains(t, x, y) ? ink : stray) += 1;
    }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(stray, 0);

  // A press on the panel reaches no control; one on the image is its tap.
  Touch({"press", "200", "250"});
  Touch({"release"});
  EXPECT_EQ(pic.m_iPresses, 0);
  Touch({"press", "630", "330"}, [&] { return pic.m_iPresses > 0; });
  Touch({"release"}, [&] { return pic.m_iTaps > 0; });
  EXPECT_EQ(pic.m_iPresses, 1);
  EXPECT_EQ(pic.m_iTaps, 1);
  EXPECT_TRUE(PumpUntil([&] { return (Shown()[300 * 1024 + 600] & 0xFFFFFFu) == (after.GetPixel(0, 0) & 0xFFFFFFu); }));

  // What the tap changed is on the screen, as fbshot writes it.
  std::string png = box.Path("/screen.png");
  testsupport::targetrun shot =
      testsupport::RunTarget(std::string(UI_BINARY_DIR) + "/tools/fbshot/fbshot", {box.Path("/dev/fb0"), png});
  ASSERT_EQ(shot.status, 0);
  testsupport::rgbimage image;
  ASSERT_TRUE(testsupport::ReadPngRgb(png, &image));
  int32_t wrongAfter = 0;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) wrongAfter += image.At(600 + x, 300 + y) != (after.GetPixel(x, y) & 0xFFFFFFu);
  EXPECT_EQ(wrongAfter, 0);
  EXPECT_EQ(image.At(0, 0), kBack & 0xFFFFFFu);
}

}  // namespace
