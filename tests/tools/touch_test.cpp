// The touch feeder against the program's own touch source.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "base/syscfgsystem.h"
#include "linux/linuxtouch.h"
#include "support/sandbox.h"
#include "support/target.h"

namespace {

const std::string kTool = UI_BINARY_DIR "/tools/touch/touch";

class TouchFeeder : public ::testing::Test {
 protected:
  // Writes settings with the given rotation, calibration and panel size and loads them; the Poll
  // after that must find the source open. The fifo from SetUp has to exist by then.
  void Board(const char* rot, const char* xmin, const char* xmax, const char* ymin, const char* ymax,
             const char* xres = "800", const char* yres = "480") {
    root.WriteFile("/var/system.xml",
                   std::string("<system><fblist><fb><name>MainLCD</name><xres>") + xres + "</xres><yres>" + yres +
                       "</yres></fb></fblist><inputlist><input><name>MainTouch</name><value>/dev/input/touch</value>" +
                       "<rot>" + rot + "</rot><xmin>" + xmin + "</xmin><xmax>" + xmax + "</xmax><ymin>" + ymin +
                       "</ymin><ymax>" + ymax + "</ymax></input></inputlist></system>");
    syscfgsystem::Load();
    linuxtouch::Poll();
    ASSERT_TRUE(linuxtouch::GetSource(0)->IsOpen());
  }
  void SetUp() override {
    root.MakeDir("/dev/input");
    ASSERT_EQ(mkfifo(root.Path("/dev/input/touch").c_str(), 0600), 0);
  }
  void TearDown() override {
    linuxtouch::Close(0);
    linuxtouch::Poll();
    syscfgsystem::Unload();
  }
  // The events wait in the fifo after the tool has exited, because this process holds it open. The
  // Poll then reads them, so Touch reports the state the command left.
  int Run(const std::vector<std::string>& args) {
    int status = testsupport::RunTarget(kTool, args).status;
    linuxtouch::Poll();
    return status;
  }
  bool Touch(int32_t& x, int32_t& y) { return linuxtouch::GetSource(0)->GetTouch(x, y); }

  testsupport::SandboxRoot root;
};

TEST_F(TouchFeeder, PressMoveReleaseLandWhereAsked) {
  // The 90 row has ymin 3800 above ymax 300, an axis that runs backwards. The feeder must undo the
  // rotation and calibration that the touch source applies, or the points would not come back
  // exactly.
  struct row {
    const char *rot, *xmin, *xmax, *ymin, *ymax;
  } boards[] = {{"0", "0", "4095", "0", "4095"}, {"90", "200", "3900", "3800", "300"}, {"180", "0", "1000", "0", "600"}};
  for (const row& b : boards) {
    Board(b.rot, b.xmin, b.xmax, b.ymin, b.ymax);
    int32_t x = -1, y = -1;
    ASSERT_EQ(Run({"press", "300", "200"}), 0);
    EXPECT_TRUE(Touch(x, y)) << b.rot;
    EXPECT_EQ(x, 300) << b.rot;
    EXPECT_EQ(y, 200) << b.rot;
    ASSERT_EQ(Run({"move", "799", "0"}), 0);
    EXPECT_TRUE(Touch(x, y));
    EXPECT_EQ(x, 799) << b.rot;
    EXPECT_EQ(y, 0) << b.rot;
    ASSERT_EQ(Run({"release"}), 0);
    EXPECT_FALSE(Touch(x, y));
    // The next row loads other settings, so the source is closed and the current ones are dropped
    // first. After the last row TearDown repeats this on a closed source.
    linuxtouch::Close(0);
    linuxtouch::Poll();
    syscfgsystem::Unload();
  }
}

// Points of the upright page land on the panel's (1023 - y, x), the turn of
// the program's pages.
TEST_F(TouchFeeder, UprightPointsAreTurnedOntoThePanel) {
  Board("90", "200", "3900", "3800", "300", "1024", "768");
  // The expected x is 1023 minus the page's y, so 200 gives 823 and 1023 gives 0, while the page's
  // x becomes the panel's y. The 0, 0 of the release row is not compared.
  struct row {
    std::vector<std::string> args;
    bool down;
    int32_t x, y;
  } rows[] = {{{"--upright", "press", "300", "200"}, true, 823, 300},
              {{"--upright", "move", "767", "1023"}, true, 0, 767},
              {{"--upright", "move", "0", "0"}, true, 1023, 0},
              {{"--upright", "release"}, false, 0, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[1]);
    ASSERT_EQ(Run(r.args), 0);
    int32_t x = -1, y = -1;
    EXPECT_EQ(Touch(x, y), r.down);
    if (!r.down) continue;
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
  }
}

TEST_F(TouchFeeder, RefusesBadCommands) {
  Board("0", "0", "4095", "0", "4095");
  // Status 2 answers a command that cannot be understood: a missing number, a letter for a number,
  // an unknown word. A well-formed command whose settings file does not exist gives 1.
  EXPECT_EQ(Run({"press", "1"}), 2);
  EXPECT_EQ(Run({"press", "1", "y"}), 2);
  EXPECT_EQ(Run({"wiggle"}), 2);
  EXPECT_EQ(Run({"--system", "/var/none.xml", "release"}), 1);
}

}  // namespace
