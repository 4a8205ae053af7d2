#include "linux/linuxtouch.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dispctllib/ctl.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sandbox.h"

namespace {

TEST(TouchTransform, MapsTheCalibratedRange) {
  struct row {
    int32_t w, h, rot, xmin, xmax, ymin, ymax;
    int32_t rawX, rawY;
    int32_t x, y;
  } rows[] = {
      {1024, 768, 0, 0, 4096, 0, 4096, 2048, 2048, 512, 384},
      {1024, 768, 0, 0, 4096, 0, 4096, 0, 0, 0, 0},
      {1024, 768, 0, 0, 4096, 0, 4096, 4096, 4096, 1024, 768},
      {1024, 768, 180, 0, 4096, 0, 4096, 0, 0, 1024, 768},
      {1024, 768, 180, 0, 4096, 0, 4096, 4096, 4096, 0, 0},
      // A quarter turn: raw x runs down the screen, raw y across it backwards.
      {1000, 1000, 90, 0, 1000, 0, 1000, 1000, 500, 500, 1000},
      {1000, 1000, 90, 0, 1000, 0, 1000, 500, 0, 1000, 500},
      // Panels whose axes run backwards.
      {800, 480, 0, 4000, 100, 3900, 200, 4000, 3900, 0, 0},
      // No usable range or screen: everything at the origin.
      {1024, 768, 0, 100, 100, 0, 4096, 2048, 2048, 0, 0},
      {1024, 768, 0, 0, 4096, 7, 7, 2048, 2048, 0, 0},
      {0, 768, 0, 0, 4096, 0, 4096, 2048, 2048, 0, 0},
  };
  for (const row& r : rows) {
    linuxtouch t;
    t.SetSize(r.w, r.h);
    t.Configure(widestr(), r.rot, r.xmin, r.xmax, r.ymin, r.ymax);
    int32_t x = -1, y = -1;
    t.Map(r.rawX, r.rawY, x, y);
    EXPECT_NEAR(x, r.x, 1) << r.rot << " " << r.rawX << "," << r.rawY;
    EXPECT_NEAR(y, r.y, 1) << r.rot << " " << r.rawX << "," << r.rawY;
  }
}

TEST(TouchTransform, FarPointsDoNotWrapAround) {
  // A small raw range gives large factors; a stray raw value must not
  // overflow into the opposite edge.
  linuxtouch t;
  t.SetSize(1024, 768);
  t.Configure(widestr(), 0, 0, 100, 0, 100);
  int32_t x = 0, y = 0;
  t.Map(100000, 50, x, y);
  EXPECT_GT(x, 1000000);
  EXPECT_EQ(y, 384);
  t.Map(-100000, 50, x, y);
  EXPECT_LT(x, -1000000);
}

// A touch device fed through a FIFO.
class TouchFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    root.MakeDir("/dev/input");
    ASSERT_EQ(mkfifo(root.Path("/dev/input/touch").c_str(), 0600), 0);
    touch.SetSize(1024, 768);
    touch.Configure(widestr(L"/dev/input/touch"), 0, 0, 4096, 0, 4096);
    touch.PollDevice();
    ASSERT_TRUE(touch.IsOpen());
    writer = open(root.Path("/dev/input/touch").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
  }
  void TearDown() override {
    if (writer >= 0) close(writer);
  }

  void Send(std::vector<struct input_event> events, size_t splitAt = 0) {
    std::string bytes(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(struct input_event));
    if (splitAt) {
      ASSERT_EQ(write(writer, bytes.data(), splitAt), static_cast<ssize_t>(splitAt));
      touch.PollDevice();
      bytes.erase(0, splitAt);
    }
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    touch.PollDevice();
  }
  static struct input_event Ev(uint16_t type, uint16_t code, int32_t value) {
    struct input_event e {};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
  }
  bool Touch(int32_t& x, int32_t& y) { return touch.GetTouch(x, y); }

  testsupport::SandboxRoot root;
  linuxtouch touch;
  int writer = -1;
};

TEST_F(TouchFeed, SynchronisationPublishesPositionAndPress) {
  int32_t x = -1, y = -1;
  Send({Ev(EV_ABS, ABS_X, 2048), Ev(EV_ABS, ABS_Y, 2048), Ev(EV_KEY, BTN_TOUCH, 1)});
  EXPECT_FALSE(Touch(x, y));
  EXPECT_EQ(x, 0);
  Send({Ev(EV_SYN, SYN_REPORT, 0)});
  EXPECT_TRUE(Touch(x, y));
  EXPECT_EQ(x, 512);
  EXPECT_EQ(y, 384);
  // Other axes and keys leave the state alone.
  Send({Ev(EV_ABS, ABS_PRESSURE, 9), Ev(EV_KEY, KEY_A, 0), Ev(EV_SYN, SYN_REPORT, 0)});
  EXPECT_TRUE(Touch(x, y));
  EXPECT_EQ(x, 512);
  Send({Ev(EV_KEY, BTN_TOUCH, 0), Ev(EV_ABS, ABS_X, 0), Ev(EV_SYN, SYN_REPORT, 0)});
  EXPECT_FALSE(Touch(x, y));
  EXPECT_EQ(x, 0);
  // The left button counts as a touch; an event split over two reads is kept.
  Send({Ev(EV_KEY, BTN_LEFT, 1), Ev(EV_ABS, ABS_Y, 4096), Ev(EV_SYN, SYN_REPORT, 0)}, 5);
  EXPECT_TRUE(Touch(x, y));
  EXPECT_EQ(y, 768);
}

// Reports queued during a slow frame: each press or lift stays latched until
// GetTouch has seen it, so neither a quick tap nor a lift followed by a new
// touch elsewhere is merged away.
TEST_F(TouchFeed, EveryPressChangeIsSeenOnce) {
  int32_t x, y;
  Send({Ev(EV_ABS, ABS_X, 1024), Ev(EV_KEY, BTN_TOUCH, 1), Ev(EV_SYN, SYN_REPORT, 0), Ev(EV_KEY, BTN_TOUCH, 0),
        Ev(EV_SYN, SYN_REPORT, 0)});
  EXPECT_TRUE(Touch(x, y));
  EXPECT_EQ(x, 256);
  EXPECT_EQ(touch.PollDevice(), 2u);
  EXPECT_FALSE(Touch(x, y));

  Send({Ev(EV_KEY, BTN_TOUCH, 1), Ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_TRUE(Touch(x, y));
  // Lift, then a touch at another place, then a move, all in one read.
  Send({Ev(EV_KEY, BTN_TOUCH, 0), Ev(EV_SYN, SYN_REPORT, 0), Ev(EV_ABS, ABS_X, 4096), Ev(EV_KEY, BTN_TOUCH, 1),
        Ev(EV_SYN, SYN_REPORT, 0), Ev(EV_ABS, ABS_X, 2048), Ev(EV_SYN, SYN_REPORT, 0)});
  // Unseen, the lift stays however often the device is polled.
  EXPECT_EQ(touch.PollDevice(), 0u);
  EXPECT_FALSE(Touch(x, y));
  EXPECT_EQ(x, 256);
  EXPECT_EQ(touch.PollDevice(), 5u);
  EXPECT_TRUE(Touch(x, y));
  EXPECT_EQ(x, 512);
}

TEST_F(TouchFeed, RemovingTheDeviceReleasesAtOnce) {
  int32_t x, y;
  Send({Ev(EV_KEY, BTN_TOUCH, 1), Ev(EV_SYN, SYN_REPORT, 0)});
  ASSERT_TRUE(Touch(x, y));
  touch.Release();
  EXPECT_FALSE(Touch(x, y));
  EXPECT_TRUE(touch.IsOpen());
  touch.PollDevice();
  EXPECT_FALSE(touch.IsOpen());
  touch.PollDevice();
  EXPECT_FALSE(touch.IsOpen());
}

TEST_F(TouchFeed, FeedersComeAndGoWithoutErrors) {
  testsupport::StdoutCapture out;
  close(writer);
  writer = -1;
  touch.PollDevice();
  EXPECT_TRUE(touch.IsOpen());
  EXPECT_EQ(out.Text(), "");
}

// 1 MiB of events arrives at once while the board link runs: every pass takes
// at most its bound, the link keeps its 100 ms heartbeat, and afterwards the
// touch is the last complete report of the flood.
TEST_F(TouchFeed, FloodIsReadInBoundedPassesBesideTheBoardLink) {
  testsupport::StdoutCapture quiet;
  testsupport::FakeClock clock;
  testsupport::BoardSim board;
  std::string slave = board.SlavePath();
  root.MakeDir(slave.substr(0, slave.rfind('/')));
  ASSERT_EQ(symlink(slave.c_str(), root.Path(slave).c_str()), 0);
  testsupport::BoardLink link(board, clock);
  ASSERT_TRUE(link.RunUntil([] { return ctl::IsRunning(); }, 5000));

  // Reports of a moving touch with unknown event types among them, then the
  // last report, then a part of an event that never completes.
  std::vector<struct input_event> events;
  const size_t target = 1u << 20;
  for (int32_t i = 0; events.size() * sizeof(struct input_event) < target; ++i) {
    events.push_back(Ev(EV_ABS, ABS_X, i % 4096));
    events.push_back(Ev(EV_ABS, ABS_Y, (i * 7) % 4096));
    events.push_back(Ev(0x1f, 0x1234, i));
    events.push_back(Ev(EV_KEY, BTN_TOUCH, i & 1));
    events.push_back(Ev(EV_SYN, SYN_REPORT, 0));
  }
  for (const struct input_event& e : {Ev(EV_ABS, ABS_X, 1024), Ev(EV_ABS, ABS_Y, 3072), Ev(EV_KEY, BTN_TOUCH, 1),
                                      Ev(EV_SYN, SYN_REPORT, 0), Ev(EV_ABS, ABS_X, 4000)})
    events.push_back(e);
  std::string bytes(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(struct input_event));
  bytes.resize(bytes.size() - 3);
  const size_t whole = events.size() - 1;

  int blocking = open(root.Path("/dev/input/touch").c_str(), O_WRONLY);
  ASSERT_GE(blocking, 0);
  std::thread feeder([&] {
    for (size_t off = 0; off < bytes.size();) {
      ssize_t n = write(blocking, bytes.data() + off, bytes.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    close(blocking);
  });

  auto statuses = [&] {
    std::vector<std::string> r = board.Requests();
    return static_cast<size_t>(std::count(r.begin(), r.end(), "status"));
  };
  size_t before = statuses();
  uint32_t start = clock.NowMs();
  size_t read = 0, largest = 0;
  int32_t x = -1, y = -1;
  for (uint32_t pass = 0; read < whole && pass < 100000; ++pass) {
    uint32_t n = touch.PollDevice();
    largest = std::max<size_t>(largest, n);
    read += n;
    link.Tick(1);
    // The gesture recogniser looks once a frame.
    if (pass % 10 == 9) Touch(x, y);
  }
  feeder.join();
  EXPECT_EQ(read, whole);
  EXPECT_LE(largest, linuxtouch::MAX_EVENTS_PER_PASS);
  uint32_t elapsed = clock.NowMs() - start;
  EXPECT_GE(elapsed, whole / linuxtouch::MAX_EVENTS_PER_PASS);
  EXPECT_TRUE(ctl::IsRunning());
  EXPECT_GE(statuses() - before + 1, elapsed / 100) << elapsed << " ms";
  EXPECT_TRUE(Touch(x, y));
  EXPECT_EQ(x, 256);
  EXPECT_EQ(y, 576);
  EXPECT_EQ(touch.PollDevice(), 0u);
}

TEST(TouchDevice, ReadErrorReleasesAndReopens) {
  testsupport::SandboxRoot root;
  root.WriteFile("/dev/input/touch", "");  // a plain file reads end-of-file
  linuxtouch touch;
  touch.Configure(widestr(L"/dev/input/touch"), 0, 0, 4096, 0, 4096);
  testsupport::StdoutCapture out;
  touch.PollDevice();
  EXPECT_FALSE(touch.IsOpen());
  EXPECT_EQ(out.Text(), "Error reading touchscreen\n");

  // A missing device is retried quietly.
  touch.Configure(widestr(L"/dev/input/none"), 0, 0, 4096, 0, 4096);
  touch.PollDevice();
  touch.PollDevice();
  EXPECT_FALSE(touch.IsOpen());
  EXPECT_EQ(out.Text(), "Error reading touchscreen\n");
}

TEST(TouchDevice, ScreenZeroOnly) {
  EXPECT_NE(linuxtouch::GetSource(0), nullptr);
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        linuxtouch::GetSource(1);
      },
      ::testing::ExitedWithCode(255), "uIdx<SCREEN_CNT");
}

}  // namespace
