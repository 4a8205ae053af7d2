/*
 * Drives the GPIO layer against plain files in a sandbox, laid out like the kernel's sysfs
 * entries. The fixture writes a line list and the files it names, then loads that configuration;
 * starting the layer is left to each test. After that a test changes a value file and samples it,
 * or calls a setter and reads the file back. A worker thread samples too while the layer runs, so
 * tear-down stops it before unloading the configuration.
 */
#include "linux/gpio.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/syscfgsystem.h"
#include "support/capture.h"
#include "support/sandbox.h"

namespace {

// The export path ends in the line's own id, so a test can tell which line was exported; all lines
// share one unexport file.
std::string Line(const std::string& name, int id) {
  std::string dir = "/sys/class/gpio/gpio" + std::to_string(id);
  return "<gpio><name>" + name + "</name><exportid>" + std::to_string(id) + "</exportid><export>/sys/class/gpio/export" +
         std::to_string(id) + "</export><unexport>/sys/class/gpio/unexport</unexport><direction>" + dir +
         "/direction</direction><value>" + dir + "/value</value></gpio>";
}

std::string ValueFile(int id) { return "/sys/class/gpio/gpio" + std::to_string(id) + "/value"; }

// Lines LCDEn (40), SO1 (101), SO2 (102) and the buttons 121..126 except Button3.
class Gpio : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string lines = Line("LCDEn", 40) + Line("SO1", 101) + Line("SO2", 102);
    // Button3 is left out so that the group has a gap in its middle, not just a short end.
    for (int b = 1; b <= 6; ++b)
      if (b != 3) lines += Line("Button" + std::to_string(b), 120 + b);
    root.WriteFile("/var/system.xml", "<system><gpiolist>" + lines + "</gpiolist></system>");
    for (int id : {40, 101, 102, 121, 122, 124, 125, 126}) {
      root.WriteFile(ValueFile(id), "1");
      root.WriteFile("/sys/class/gpio/gpio" + std::to_string(id) + "/direction", "in");
      root.WriteFile("/sys/class/gpio/export" + std::to_string(id), "");
    }
    root.WriteFile("/sys/class/gpio/unexport", "");
    // Replaces the "1" from the loop, so the first reading has one SO line high and one low.
    root.WriteFile(ValueFile(102), "0");
    syscfgsystem::Load();
  }
  void TearDown() override {
    // A test may have stopped the layer itself or never started it; the flag keeps Shutdown to one
    // call for each successful Init.
    if (started) Stop();
    syscfgsystem::Unload();
  }
  void Start() {
    testsupport::OpenTestLog();
    testsupport::StderrCapture err;
    ASSERT_TRUE(gpio::Init());
    started = true;
    log = err.Text();
  }
  std::string Stop() {
    testsupport::StdoutCapture out;
    gpio::Shutdown();
    started = false;
    return out.Text();
  }
  // Samples in the calling thread, so the new level can be checked at once without waiting for the
  // worker.
  void Set(int id, const char* level) {
    root.WriteFile(ValueFile(id), level);
    gpio::Sample();
  }

  testsupport::SandboxRoot root;
  bool started = false;
  std::string log;
};

TEST_F(Gpio, StartExportsAndReadsTheLevels) {
  Start();
  EXPECT_EQ(root.ReadFile("/sys/class/gpio/export101"), "101");
  EXPECT_TRUE(gpio::GetValue(gpio::LINE_SO1));
  EXPECT_FALSE(gpio::GetValue(2));
  EXPECT_FALSE(gpio::GetValue(3));   // not configured
  EXPECT_FALSE(gpio::GetValue(11));  // beyond the group
  EXPECT_TRUE(gpio::GetButtonValue(0));
  // Index 2 is Button3, which has no line: it reads low here, yet the active-low mask below does
  // not count it as pressed.
  EXPECT_FALSE(gpio::GetButtonValue(2));
  EXPECT_EQ(gpio::GetButtons(), 0u);
  // Each missing line once.
  EXPECT_NE(log.find("GPIO line SO3 is not configured"), std::string::npos);
  EXPECT_NE(log.find("GPIO line Button3 is not configured"), std::string::npos);
  // The first and the last match are at the same place, so the message occurs exactly once.
  EXPECT_EQ(log.find("GPIO line SO3 is not configured"), log.rfind("GPIO line SO3 is not configured"));
  EXPECT_EQ(log.find("SO1 is"), std::string::npos);
}

TEST_F(Gpio, SamplesFollowTheValueFiles) {
  Start();
  Set(101, "0");
  EXPECT_FALSE(gpio::GetValue(1));
  Set(102, "1\n");
  EXPECT_TRUE(gpio::GetValue(2));
  Set(102, "");  // nothing to read: the level stays
  EXPECT_TRUE(gpio::GetValue(2));
  Set(102, "x");
  EXPECT_FALSE(gpio::GetValue(2));
}

TEST_F(Gpio, TheWorkerSamplesOnItsOwn) {
  Start();
  root.WriteFile(ValueFile(101), "0");
  // Gives the worker up to 400 x 5 ms, two seconds in all, and leaves as soon as the level
  // changes.
  for (int i = 0; i < 400 && gpio::GetValue(1); ++i) usleep(5000);
  EXPECT_FALSE(gpio::GetValue(1));
}

TEST_F(Gpio, ButtonsReadActiveLowInTableOrder) {
  Start();
  struct row {
    int lowButton;  // 1..6
    uint32_t mask;
  } rows[] = {{1, 1}, {4, 2}, {6, 4}, {3, 0}, {5, 16}, {2, 32}};
  for (const row& r : rows) {
    for (int b : {1, 2, 4, 5, 6}) root.WriteFile(ValueFile(120 + b), b == r.lowButton ? "0" : "1");
    gpio::Sample();
    EXPECT_EQ(gpio::GetButtons(), r.mask) << "Button" << r.lowButton;
  }
}

TEST_F(Gpio, WritesRewriteTheWholeFile) {
  Start();
  gpio::SetValue(gpio::LINE_LCDEN, true);
  // The file already held "1", so the added NUL shows that the first write goes out even when the
  // level matches. The explicit length keeps that NUL in the expected string.
  EXPECT_EQ(root.ReadFile(ValueFile(40)), std::string("1\0", 2));
  gpio::SetDirection(gpio::LINE_LCDEN, true);
  EXPECT_EQ(root.ReadFile("/sys/class/gpio/gpio40/direction"), std::string("out\0", 4));
  gpio::SetDirection(gpio::LINE_LCDEN, false);
  // Three bytes after the four of "out" and its NUL: the shorter word leaves no tail of the longer
  // one.
  EXPECT_EQ(root.ReadFile("/sys/class/gpio/gpio40/direction"), std::string("in\0", 3));
  gpio::SetButtonDirection(0, true);
  gpio::SetButtonsInput();
  EXPECT_EQ(root.ReadFile("/sys/class/gpio/gpio121/direction"), std::string("in\0", 3));
  gpio::SetButtonValue(1, false);
  EXPECT_EQ(root.ReadFile(ValueFile(122)), std::string("0\0", 2));
  // Lines without files and indexes beyond the group change nothing.
  gpio::SetValue(3, true);
  gpio::SetValue(11, true);
  gpio::SetButtonValue(6, true);
  EXPECT_FALSE(root.Exists(ValueFile(103)));
}

// "z" written behind the program's back shows whether a write went out.
TEST_F(Gpio, OutputsWriteOnlyChanges) {
  Start();
  const std::string dir = "/sys/class/gpio/gpio40/direction";
  gpio::SetDirection(gpio::LINE_LCDEN, true);
  gpio::SetValue(gpio::LINE_LCDEN, true);
  root.WriteFile(ValueFile(40), "z");
  root.WriteFile(dir, "z");
  gpio::SetValue(gpio::LINE_LCDEN, true);
  gpio::SetDirection(gpio::LINE_LCDEN, true);
  EXPECT_EQ(root.ReadFile(ValueFile(40)), "z");
  EXPECT_EQ(root.ReadFile(dir), "z");
  gpio::SetValue(gpio::LINE_LCDEN, false);
  EXPECT_EQ(root.ReadFile(ValueFile(40)), std::string("0\0", 2));
  // A new direction sets the line's level anew: the next level goes out even
  // when it is the one written last.
  gpio::SetDirection(gpio::LINE_LCDEN, false);
  EXPECT_EQ(root.ReadFile(dir), std::string("in\0", 3));
  root.WriteFile(ValueFile(40), "z");
  gpio::SetValue(gpio::LINE_LCDEN, false);
  EXPECT_EQ(root.ReadFile(ValueFile(40)), std::string("0\0", 2));
  // Stopped and started again, the lines write whatever they are given.
  Stop();
  Start();
  root.WriteFile(ValueFile(40), "z");
  root.WriteFile(dir, "z");
  // Low was also the last level written before the stop, so this write shows that the memory of
  // earlier writes does not outlive a restart.
  gpio::SetValue(gpio::LINE_LCDEN, false);
  gpio::SetDirection(gpio::LINE_LCDEN, false);
  EXPECT_EQ(root.ReadFile(ValueFile(40)), std::string("0\0", 2));
  EXPECT_EQ(root.ReadFile(dir), std::string("in\0", 3));
}

TEST_F(Gpio, ShutdownStopsTheWorkerAndUnexports) {
  Start();
  EXPECT_EQ(Stop(), "Waiting on gpio worker thread\n");
  EXPECT_EQ(root.ReadFile("/sys/class/gpio/unexport").substr(0, 3), "126");
  // Stopped: the files are closed, writes do nothing.
  root.WriteFile(ValueFile(40), "z");
  gpio::SetValue(gpio::LINE_LCDEN, true);
  EXPECT_EQ(root.ReadFile(ValueFile(40)), "z");
}

// Indexes past the end read as low, but a negative one ends the process. The check runs in a child
// process, which opens its own log so that the assertion text reaches the standard error being
// matched.
TEST_F(Gpio, NegativeIndexIsAnInternalError) {
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        gpio::GetValue(-1);
      },
      ::testing::ExitedWithCode(255), "iIdx>=0");
}

}  // namespace
