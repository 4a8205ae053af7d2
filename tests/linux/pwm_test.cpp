/*
 * Checks how a brightness setting becomes the decimal text in a duty_cycle file, and when that
 * file is written at all. The fixture puts an XML configuration and plain files into a sandbox,
 * loads the configuration and only then initialises the channels, since their paths and limits
 * come from it. The tests set channels by percent or level and read the files back.
 */
#include "linux/pwm.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/syscfgsystem.h"
#include "linux/sysfsfile.h"
#include "support/capture.h"
#include "support/sandbox.h"

namespace {

std::string Duty(uint32_t i) { return "/sys/class/pwm/pwmchip0/pwm" + std::to_string(i) + "/duty_cycle"; }

// backlight 0..100, nozzle 10..20, ribbon 0..100 narrowed to 49..50, red the
// whole 32-bit range, green with a file that cannot be opened, blue and
// auxtsbacklight not configured.
class Pwm : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ch = [](const char* name, uint32_t i, const char* extra) {
      return std::string("<pwm><name>") + name + "</name><bright>" + Duty(i) + "</bright>" + extra + "</pwm>";
    };
    root.WriteFile("/var/system.xml", "<system><pwmlist>" + ch("backlight", 0, "") +
                                          ch("nozzle", 1, "<min>10</min><max>20</max>") +
                                          ch("ribbon", 2, "<minsp>0.5</minsp><maxsp>0.5</maxsp>") +
                                          ch("red", 3, "<max>4294967295</max>") + ch("green", 4, "") +
                                          "</pwmlist></system>");
    // This text is longer than any duty written later, so old bytes left behind by a write would
    // show in the comparison. Green's file is left out, which makes opening it fail.
    for (uint32_t i = 0; i < 4; ++i) root.WriteFile(Duty(i), "initial-long-text");
    syscfgsystem::Load();
    testsupport::OpenTestLog();
    testsupport::StderrCapture err;
    pwm::Init();
    log = err.Text();
  }
  void TearDown() override {
    pwm::Shutdown();
    syscfgsystem::Unload();
  }
  testsupport::SandboxRoot root;
  std::string log;
};

// Fractions are cut off: nozzle at 55 percent is 10 + 10 * 55 / 100 = 15.5, giving 15, and
// backlight at level 128 is 100 * 128 / 255 = 50.2, giving 50. A percentage above 100 counts as
// 100. For red, 4294967295 * 128 / 255 = 2155905152 needs a product wider than 32 bits.
TEST_F(Pwm, DutyFromPercentAndLevel) {
  struct row {
    uint32_t channel;
    bool percent;
    uint32_t value;
    const char* duty;
  } rows[] = {
      {pwm::PWM_BACKLIGHT, true, 37, "37"},   {pwm::PWM_NOZZLE, true, 0, "10"},
      {pwm::PWM_NOZZLE, true, 100, "20"},     {pwm::PWM_NOZZLE, true, 55, "15"},
      {pwm::PWM_RIBBON, true, 0, "49"},       {pwm::PWM_RIBBON, true, 100, "50"},
      {pwm::PWM_BACKLIGHT, false, 255, "100"}, {pwm::PWM_BACKLIGHT, false, 128, "50"},
      {pwm::PWM_BACKLIGHT, false, 0, "0"},    {pwm::PWM_BACKLIGHT, true, 250, "100"},
      {pwm::PWM_RED, true, 100, "4294967295"}, {pwm::PWM_RED, false, 128, "2155905152"},
  };
  for (const row& r : rows) {
    if (r.percent) pwm::SetPercent(r.channel, r.value);
    else pwm::SetLevel(r.channel, static_cast<uint8_t>(r.value));
    EXPECT_EQ(root.ReadFile(Duty(r.channel)), r.duty) << r.channel << " " << r.value;
  }
}

// Writes through the seam: counted, and the next one fails when asked.
int vWrites = 0;
bool vFailNext = false;
ssize_t CountedWrite(int fd, const void* buf, size_t n, off_t offset) {
  ++vWrites;
  if (vFailNext) {
    vFailNext = false;
    errno = EIO;
    return -1;
  }
  return pwrite(fd, buf, n, offset);
}

// The rows build on each other, so their order matters. After the failed 6 the file still holds 5,
// yet setting 5 must write again: a failed write may not count as the last known value. A reopen
// likewise forces one write of the unchanged 80.
TEST_F(Pwm, OnlyChangesReachTheFile) {
  struct row {
    const char* step;  // "set", "fail" (the write fails) or "reopen" then set
    uint32_t percent;
    int writes;  // pwrite calls of the step
    const char* duty;
  } rows[] = {
      {"set", 37, 1, "37"},  {"set", 37, 0, "37"},  {"set", 100, 1, "100"},  {"set", 5, 1, "5"},
      {"fail", 6, 1, "5"},   {"set", 5, 1, "5"},    {"set", 5, 0, "5"},      {"fail", 80, 1, "5"},
      {"set", 80, 1, "80"},  {"set", 80, 0, "80"},  {"reopen", 80, 1, "80"}, {"set", 80, 0, "80"},
  };
  sysfsfile::SetWriteFunction(CountedWrite);
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.step) + " " + std::to_string(r.percent));
    if (std::string(r.step) == "reopen") {
      pwm::Shutdown();
      pwm::Init();
    }
    vWrites = 0;
    vFailNext = std::string(r.step) == "fail";
    pwm::SetPercent(pwm::PWM_BACKLIGHT, r.percent);
    vFailNext = false;
    EXPECT_EQ(vWrites, r.writes);
    EXPECT_EQ(root.ReadFile(Duty(0)), r.duty);
  }
  // The write function is shared beyond this test. The checks in the loop do not abort on failure,
  // so this reset is still reached.
  sysfsfile::SetWriteFunction(nullptr);
}

TEST_F(Pwm, ChannelsWithoutFiles) {
  EXPECT_NE(log.find("Error opening PWM chan 4"), std::string::npos);
  EXPECT_EQ(log.find("chan 5"), std::string::npos);
  pwm::SetPercent(pwm::PWM_GREEN, 50);
  pwm::SetLevel(pwm::PWM_BLUE, 50);
  pwm::SetPercent(pwm::PWM_AUXTSBACKLIGHT, 50);
  EXPECT_FALSE(root.Exists(Duty(4)));
  // After shutdown a setting is dropped. The initial text still being there also shows that
  // neither Init nor Shutdown writes to the file.
  pwm::Shutdown();
  pwm::SetPercent(pwm::PWM_BACKLIGHT, 10);
  EXPECT_EQ(root.ReadFile(Duty(0)), "initial-long-text");
}

TEST_F(Pwm, ChannelIndexBeyondTheTableIsAnInternalError) {
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        pwm::SetPercent(pwm::PWMCOUNT, 1);
      },
      ::testing::ExitedWithCode(255), "iIdx<PWMCOUNT");
}

}  // namespace
