// A fixture for controls that read the touch source of screen 0: a FIFO in a
// sandbox opened as its touch device (raw range 0..4096 on a 1024 x 768
// screen, so 4 raw units a pixel), and reports written into it.
#pragma once

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "linux/linuxtouch.h"
#include "support/sandbox.h"

namespace testsupport {

class TouchFeedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root.MakeDir("/dev/input");
    ASSERT_EQ(mkfifo(root.Path("/dev/input/touch").c_str(), 0600), 0);
    // A device another test left open would keep its place.
    linuxtouch::Close(0);
    linuxtouch::Poll();
    linuxtouch::SetScreenSize(0, 1024, 768);
    linuxtouch::Open(0, widestr(L"/dev/input/touch"), 0, 0, 4096, 0, 4096);
    linuxtouch::Poll();
    ASSERT_TRUE(linuxtouch::GetSource(0)->IsOpen());
    writer = open(root.Path("/dev/input/touch").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
  }
  void TearDown() override {
    if (writer >= 0) close(writer);
    linuxtouch::Close(0);
    linuxtouch::Poll();
  }
  // A report at pixel x, y, then one poll of the source.
  void Report(int32_t x, int32_t y, bool down) {
    struct input_event ev[4] = {};
    ev[0].type = EV_ABS;
    ev[0].code = ABS_X;
    ev[0].value = x * 4;
    ev[1].type = EV_ABS;
    ev[1].code = ABS_Y;
    ev[1].value = y * 4;
    ev[2].type = EV_KEY;
    ev[2].code = BTN_TOUCH;
    ev[2].value = down ? 1 : 0;
    ev[3].type = EV_SYN;
    ev[3].code = SYN_REPORT;
    ASSERT_EQ(write(writer, ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
    linuxtouch::Poll();
  }

  SandboxRoot root;
  int writer = -1;
};

}  // namespace testsupport
