/*
 * Runs the video control layer against a scripted peer process and compares the command lines that
 * the peer records. Outgoing sends pass through a counting function hooked into seqlink, so a test
 * can bound them per tick or make them fail. Apart from StopNow, settings go out from the tick, so
 * the helpers keep ticking while they wait for the peer. A fresh connection first yields four
 * commands; tests of later changes let these drain and then look from index 4 on. The screen saver
 * cases reach the same path through ssman.
 */
#include "videoctl.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/peerproc.h"
#include "sysman/seqlink.h"
#include "ssman.h"
#include "videolink.h"

namespace {

using lines = std::vector<std::string>;

// The tables are indexed by the setting's own value: mode 4 goes out as 3 and mode 5 as 1, the
// last byte of the window commands further down.
TEST(VideoWire, StateAndModeForms) {
  const uint8_t states[] = {0, 2, 1, 0};
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(videoctl::WireState(s), states[s]) << s;
  const uint8_t modes[] = {0, 0, 2, 2, 3, 1, 3, 1, 0, 0};
  for (uint32_t m = 0; m < 10; ++m) EXPECT_EQ(videoctl::WireMode(m), modes[m]) << m;
}

int g_sends;
int g_failSends;
ssize_t CountingSend(int fd, const void* buf, size_t len, int flags) {
  // Failed attempts count too, so the limit of one per tick in Tick() also covers retries.
  ++g_sends;
  if (g_failSends > 0) {
    --g_failSends;
    errno = EAGAIN;
    return -1;
  }
  return send(fd, buf, len, flags);
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    g_sends = g_failSends = 0;
    sysman::seqlink::SetSendFunction(CountingSend);
    videolink::Init();
    videoctl::Init();
  }
  // googletest also calls this after a skip in SetUp, so Close can run without Init before it.
  void TearDown() override {
    videolink::Close();
    sysman::seqlink::SetSendFunction(nullptr);
  }
  std::unique_ptr<testsupport::PeerProcess> Start(const std::string& script) {
    auto p = std::make_unique<testsupport::PeerProcess>(testsupport::SimProgram("videopeer"), script);
    EXPECT_TRUE(p->IsReady());
    return p;
  }
  // One tick; at most one command may go out.
  void Tick() {
    int before = g_sends;
    videolink::Poll();
    videoctl::Tick();
    EXPECT_LE(g_sends - before, 1);
  }
  template <typename F> bool TickUntil(F cond) {
    return testsupport::TickUntil([this] { Tick(); }, cond);
  }
  void Connect() {
    ASSERT_TRUE(TickUntil([] { return videolink::IsConnected(); }));
  }
  // Ticks until the peer recorded n lines, then a few more to show nothing follows.
  lines Recorded(testsupport::PeerProcess& p, size_t n) {
    EXPECT_TRUE(TickUntil([&] { return p.Lines().size() >= n; }));
    // A surplus command gets ten more ticks to be sent and, through the sleeps, time to be
    // recorded by the other process; it then makes the returned list longer than n.
    for (int i = 0; i < 10; ++i) {
      Tick();
      usleep(500);
    }
    return p.Lines();
  }
};

// Each character travels as four little-endian bytes without a terminator; the tests append the
// loop byte.
const char* const kPlay = "48 1 2f000000610000002e0000006d000000";  // "/a.m"

TEST_F(VideoTest, ConnectionSendsTheWholeSettingOneCommandPerTick) {
  auto peer = Start("serve\n");
  videoctl::SetWindow({10, 20, 300, 200}, 4);
  videoctl::Play(L"/a.m", 1);
  videoctl::SetState(videoctl::STATE_HIDDEN);
  Connect();
  // The first line is the reset, then come window, play and state. Width 300 is 0x12c, hence
  // 2c010000, followed by 200, x 10 and y 20.
  EXPECT_EQ(Recorded(*peer, 4),
            (lines{"49 1 00", "32 1 2c010000 c8000000 0a000000 14000000 03", std::string(kPlay) + " 01", "49 1 02"}));
}

TEST_F(VideoTest, ChangesOnlyWhenSettingsDiffer) {
  auto peer = Start("serve\n");
  Connect();
  // reset, then the wanted setting: default window, empty play, stopped state.
  EXPECT_EQ(Recorded(*peer, 4), (lines{"49 1 00", "32 1 64000000 64000000 00000000 00000000 00", "48 1 - 00",
                                       "49 1 00"}));
  // Stopped is already the state, so no line appears for this call.
  videoctl::SetState(videoctl::STATE_STOPPED);
  videoctl::SetWindow({0, 0, 100, 100}, 1);  // mode 1 sends the same wire mode but is a change
  videoctl::SetState(videoctl::STATE_SHOWN);
  lines l = Recorded(*peer, 6);
  EXPECT_EQ(lines(l.begin() + 4, l.end()), (lines{"32 1 64000000 64000000 00000000 00000000 00", "49 1 01"}));
}

TEST_F(VideoTest, PlayCancelsAPendingCode2) {
  auto peer = Start("serve\n");
  Connect();
  Recorded(*peer, 4);
  videoctl::RequestCode2();
  // Drops the request made before it; the one made after it survives and goes out behind the play
  // command.
  videoctl::Play(L"/a.m", 0);
  videoctl::RequestCode2();
  lines l = Recorded(*peer, 6);
  EXPECT_EQ(lines(l.begin() + 4, l.end()), (lines{std::string(kPlay) + " 00", "50 1"}));
  videoctl::RequestCode2();
  // Playing the same path with the same loop flag is sent again, and the request just made is
  // gone: seven lines, not eight.
  videoctl::Play(L"/a.m", 0);
  l = Recorded(*peer, 7);
  EXPECT_EQ(l.back(), std::string(kPlay) + " 00");
  EXPECT_EQ(l.size(), 7u);
}

TEST_F(VideoTest, ReconnectionResendsWithoutResetAndFinishedPlaylistClearsLoop) {
  auto peer = Start(
      "expect 49\nexpect 32\nexpect 48\nreply 48 2\nexpect 49\ndrop\n"
      "expect 32\nexpect 48\nexpect 49\n");
  videoctl::Play(L"/a.m", 1);
  Connect();
  // Four commands before the drop and three after it: the second round lacks the leading 49, and
  // its play command carries 00 because the reply cleared the loop.
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() == 7; }));
  videolink::Close();
  EXPECT_EQ(peer->Wait(), 0);
  const lines& l = peer->Lines();
  EXPECT_EQ(l[2], std::string(kPlay) + " 01");
  EXPECT_EQ(l[5], std::string(kPlay) + " 00");
}

TEST_F(VideoTest, FailedCommandStaysPending) {
  auto peer = Start("serve\n");
  Connect();
  Recorded(*peer, 4);
  // The first two attempts fail with EAGAIN and a later one gets through, so the peer sees the
  // command once.
  g_failSends = 2;
  videoctl::SetState(videoctl::STATE_SHOWN);
  lines l = Recorded(*peer, 5);
  EXPECT_EQ(g_failSends, 0);
  EXPECT_EQ(l.size(), 5u);
  EXPECT_EQ(l.back(), "49 1 01");
}

TEST_F(VideoTest, StopNowSendsAtOnce) {
  auto peer = Start("serve\n");
  Connect();
  Recorded(*peer, 4);
  videoctl::SetState(videoctl::STATE_SHOWN);
  // No tick ran since SetState, so the shown state was still unsent and 00 is the first new line.
  videoctl::StopNow();
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() >= 5; }));
  EXPECT_EQ(peer->Lines()[4], "49 1 00");
}

// The pages' video calls: the window goes out only when it changed, the
// three player states as asked.
TEST_F(VideoTest, ScreenSaverWindowAndStates) {
  auto peer = Start("serve\n");
  Connect();
  Recorded(*peer, 4);
  ssman::SetWindow({0, 0, 100, 100}, 0);  // the start-up window: no change
  ssman::SetWindow({0, 0, 1024, 768}, 5);
  lines l = Recorded(*peer, 5);
  EXPECT_EQ(lines(l.begin() + 4, l.end()), (lines{"32 1 00040000 00030000 00000000 00000000 01"}));
  ssman::SetWindow({0, 0, 1024, 768}, 5);
  // The repeated window above adds no line, so this state lands at index 5.
  ssman::HideVideo();
  l = Recorded(*peer, 6);
  EXPECT_EQ(lines(l.begin() + 5, l.end()), (lines{"49 1 02"}));
  ssman::ShowVideo();
  l = Recorded(*peer, 7);
  ssman::StopVideo();
  l = Recorded(*peer, 8);
  EXPECT_EQ(lines(l.begin() + 6, l.end()), (lines{"49 1 01", "49 1 00"}));
}

}  // namespace

namespace {

// A preview plays in its own window: the normal window changed meanwhile
// reaches the player only when the preview ends.
TEST_F(VideoTest, ScreenSaverPreviewHoldsTheNormalWindowBack) {
  auto peer = Start("serve\n");
  ssman::Init();
  Connect();
  Recorded(*peer, 4);
  ssman::EndPreview();                             // none runs: nothing
  ssman::SetPreviewWindow({10, 10, 200, 150}, 5);  // kept until a preview runs
  lines l = Recorded(*peer, 4);
  EXPECT_EQ(l.size(), 4u);
  ssman::StartPreview(-1);
  l = Recorded(*peer, 6);
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[4], "32 1 c8000000 96000000 0a000000 0a000000 01");
  EXPECT_EQ(l[5].substr(0, 5), "48 1 ");  // the default playlist, looped
  EXPECT_EQ(l[5].substr(l[5].size() - 3), " 01");
  ssman::SetWindow({0, 0, 1024, 768}, 5);
  EXPECT_EQ(Recorded(*peer, 6).size(), 6u);
  ssman::EndPreview();
  // The window held back goes out alone: no play or state command follows in the extra ticks.
  l = Recorded(*peer, 7);
  EXPECT_EQ(lines(l.begin() + 6, l.end()), (lines{"32 1 00040000 00030000 00000000 00000000 01"}));
}

}  // namespace
