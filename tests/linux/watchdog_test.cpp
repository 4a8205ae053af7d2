/*
 * Runs the main loop's watchdog feeding against a pipe in place of the device, with a clock moved
 * by hand, and compares the bytes each pass writes. At the lock and lockout levels a k goes out
 * once 100 ms have passed; entering a service level writes a single V.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "linux/mainloop.h"
#include "secureuser.h"
#include "support/fakeclock.h"

namespace {

struct WatchdogTest : ::testing::Test {
  int p[2];
  testsupport::FakeClock clock{5000};
  void SetUp() override {
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    mainloop::SetWatchdog(p[1]);
  }
  void TearDown() override {
    mainloop::SetWatchdog(-1);
    close(p[0]);
    close(p[1]);
  }
  // The pipe is non-blocking, so after a silent pass read fails at once and gives an empty string
  // instead of hanging.
  std::string Drain() {
    char buf[256];
    ssize_t n = read(p[0], buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
};

// One pass per step: (milliseconds to advance, level during the pass, expected output).
TEST_F(WatchdogTest, KeepAliveAndServiceLogins) {
  // The second k is due at 1 + 98 + 1 = 100 ms. After a V, the return to lock writes k without
  // waiting out the interval.
  const struct {
    uint32_t advance;
    uint32_t level;
    const char* out;
  } steps[] = {
      {0, SECLEVEL_LOCK, "k"},     {1, SECLEVEL_LOCK, ""},      {98, SECLEVEL_LOCK, ""},
      {1, SECLEVEL_LOCK, "k"},     {50, SECLEVEL_LOCKOUT, ""},  {50, SECLEVEL_LOCKOUT, "k"},
      {10, SECLEVEL_LEVEL3, "V"},  {500, SECLEVEL_LEVEL3, ""},  {500, SECLEVEL_MASTER, ""},
      {1, SECLEVEL_LOCK, "k"},     {1, SECLEVEL_LEVEL1, "V"},   {1, SECLEVEL_LOCK, "k"},
  };
  int i = 0;
  for (const auto& s : steps) {
    clock.Advance(s.advance);
    mainloop::FeedWatchdogLevel(s.level);
    EXPECT_EQ(Drain(), s.out) << "step " << i;
    ++i;
  }
  mainloop::CloseWatchdog();
  EXPECT_EQ(Drain(), "V");
}

TEST_F(WatchdogTest, FirstPassWithAServiceLevelWritesNothing) {
  mainloop::FeedWatchdogLevel(SECLEVEL_LEVEL2);
  EXPECT_EQ(Drain(), "");
  mainloop::SetWatchdog(-1);
  mainloop::FeedWatchdogLevel(SECLEVEL_LOCK);
  mainloop::CloseWatchdog();
  EXPECT_EQ(Drain(), "");
}

}  // namespace
