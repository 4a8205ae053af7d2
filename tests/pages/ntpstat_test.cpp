/*
 * Drives the ntpstat state machine through its polls and checks when it sends, waits and changes
 * its two flags. Requests and replies travel over real sockets to a peer process in a private
 * network namespace, while time comes from a fake clock that the tests move by hand. A cycle opens
 * the socket, sends, receives and then waits: 60 s after a synchronised reply, 10 s after an
 * unsynchronised one, 5 s after a failure. The module keeps its state globally, so the tests put
 * Init and Close around their use of it.
 */
#include "pages/ntpstat.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fakeclock.h"
#include "support/peerproc.h"

namespace {

using testsupport::PeerProcess;

// The fake clock is a member, so it is in place before SetUp calls Init. TearDown also runs when
// SetUp skips, so Close must bear being called without Init.
struct NtpTest : ::testing::Test {
  testsupport::FakeClock clock;
  void SetUp() override {
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    ntpstat::Init();
  }
  void TearDown() override { ntpstat::Close(); }
  std::unique_ptr<PeerProcess> Peer(const std::string& script) {
    auto p = std::make_unique<PeerProcess>(testsupport::SimProgram("ntppeer"), script);
    // The peer must be listening before the first request goes out, or the request would be
    // refused.
    EXPECT_TRUE(p->IsReady());
    return p;
  }
  static size_t Count(PeerProcess& p, const char* prefix) {
    size_t n = 0;
    for (const std::string& l : p.Lines()) n += l.compare(0, strlen(prefix), prefix) == 0;
    return n;
  }
  // Polls until the request is out (state 4) and the peer answered it:
  // replies lines more than before.
  void Exchange(PeerProcess& p, size_t replies) {
    size_t before = Count(p, "request ");
    // Opening and sending take a poll each, so three are enough from either state; the limit keeps
    // a failed send from looping forever.
    for (int i = 0; i < 3 && ntpstat::GetState() != ntpstat::STATE_RECEIVE; ++i) ntpstat::Poll();
    ASSERT_EQ(ntpstat::GetState(), ntpstat::STATE_RECEIVE);
    ASSERT_TRUE(testsupport::TickUntil([] {}, [&] { return Count(p, "request ") > before; }));
    // replies is compared with the peer's total since it started, so a second exchange with the
    // same peer passes 2 and a third passes 3. Nothing polls ntpstat during these waits: the reply
    // stays in the socket until the test polls for it.
    ASSERT_TRUE(testsupport::TickUntil([] {}, [&] { return Count(p, "reply ") >= replies; }));
  }
  void Expect(uint32_t state, bool answered, bool synced, const char* what) {
    EXPECT_EQ(ntpstat::GetState(), state) << what;
    EXPECT_EQ(ntpstat::IsAnswered(), answered) << what;
    EXPECT_EQ(ntpstat::IsSynchronised(), synced) << what;
  }
  void Step(uint32_t ms) {
    clock.Advance(ms);
    ntpstat::Poll();
  }
};

struct replycase {
  const char* what;
  const char* script;
  size_t replies;
  bool answered, synced;
  uint32_t state;
};

TEST_F(NtpTest, RepliesDecideTheFlags) {
  // The dispersion is a signed number with 16 fraction bits: 3c0000 is exactly 60 and still
  // accepted, 3c0001 is just above, and 80000000 is negative and so below the limit. A datagram
  // under 48 bytes is ignored and the wait goes on.
  const std::vector<replycase> cases = {
      {"synchronised", "reply\n", 1, true, true, ntpstat::STATE_SYNCED_WAIT},
      {"leap indicator 3", "reply leap 3\n", 1, true, false, ntpstat::STATE_UNSYNCED_WAIT},
      {"leap indicator 2", "reply leap 2\n", 1, true, true, ntpstat::STATE_SYNCED_WAIT},
      {"dispersion exactly 60 s", "reply disp 3c0000\n", 1, true, true, ntpstat::STATE_SYNCED_WAIT},
      {"dispersion one step above", "reply disp 3c0001\n", 1, true, false, ntpstat::STATE_UNSYNCED_WAIT},
      {"negative dispersion (signed)", "reply disp 80000000\n", 1, true, true, ntpstat::STATE_SYNCED_WAIT},
      {"two replies, the later unsynchronised", "reply ; reply leap 3\n", 2, true, false,
       ntpstat::STATE_UNSYNCED_WAIT},
      {"two replies, the later synchronised", "reply leap 3 ; reply\n", 2, true, true, ntpstat::STATE_SYNCED_WAIT},
      {"47 bytes changes nothing", "reply size 47\n", 1, false, false, ntpstat::STATE_RECEIVE},
      {"a longer datagram counts", "reply size 60\n", 1, true, true, ntpstat::STATE_SYNCED_WAIT},
  };
  for (const replycase& c : cases) {
    ntpstat::Init();
    auto peer = Peer(c.script);
    Exchange(*peer, c.replies);
    // One poll must take in everything that has arrived; with two replies waiting, the later one
    // decides.
    ntpstat::Poll();
    Expect(c.state, c.answered, c.synced, c.what);
    ntpstat::Close();
  }
}

TEST_F(NtpTest, RequestBytes) {
  auto peer = Peer("reply\n");
  Exchange(*peer, 1);
  // 48 bytes are 96 hex digits: the 24 written out and 72 zeros.
  EXPECT_EQ(peer->Lines()[0], "request 48 1b0003fa0001000000010000" + std::string(72, '0'));
}

TEST_F(NtpTest, WaitsAfterSynchronisedAndUnsynchronisedReplies) {
  auto peer = Peer("reply\nreply leap 3\nreply\n");
  Exchange(*peer, 1);
  ntpstat::Poll();
  // The waits end exactly on time: one millisecond short of 60,000 or 10,000 changes nothing, and
  // the last one moves on to sending.
  Step(59999);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_SYNCED_WAIT);
  Step(1);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_SEND);
  Exchange(*peer, 2);
  ntpstat::Poll();
  Expect(ntpstat::STATE_UNSYNCED_WAIT, true, false, "second reply");
  Step(9999);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_UNSYNCED_WAIT);
  Step(1);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_SEND);
  Exchange(*peer, 3);
  ntpstat::Poll();
  Expect(ntpstat::STATE_SYNCED_WAIT, true, true, "third reply");
}

TEST_F(NtpTest, ShortReplyGivesUpAfterOneSecondAndResendsFiveLater) {
  auto peer = Peer("reply size 47\n");
  Exchange(*peer, 1);
  // Giving up takes more than 1000 ms, so 1000 still waits and 1001 does not. The wait before
  // resending ends at exactly 5000.
  Step(1000);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_RECEIVE);
  Step(1);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_RESEND_WAIT);
  Step(4999);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_RESEND_WAIT);
  Step(1);
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_SEND);
  Exchange(*peer, 2);
  Expect(ntpstat::STATE_RECEIVE, false, false, "second short reply");
}

TEST_F(NtpTest, FlagsDropAfterTwoMinutesOfSilence) {
  auto peer = Peer("reply\nsilent\n");
  Exchange(*peer, 1);
  ntpstat::Poll();  // the answer: now
  Step(60000);
  ntpstat::Poll();
  ASSERT_EQ(ntpstat::GetState(), ntpstat::STATE_RECEIVE);
  Step(60000);  // 120,000 ms since the answer: only the request is given up
  Expect(ntpstat::STATE_RESEND_WAIT, true, true, "at 120 s");
  Step(5000);
  ntpstat::Poll();
  ASSERT_EQ(ntpstat::GetState(), ntpstat::STATE_RECEIVE);
  // The request sent at 125,000 ms is 1 ms old, far from its own limit. It is given up because the
  // last answer is now more than 120,000 ms back, and both flags drop with it.
  Step(1);
  Expect(ntpstat::STATE_RESEND_WAIT, false, false, "past 120 s");
}

TEST_F(NtpTest, NoDaemonRepeatsTheRequestAboutEverySixSeconds) {
  for (int cycle = 0; cycle < 4; ++cycle) {
    // Later cycles start in the send state with the socket still open, so only the first needs
    // this poll.
    if (cycle == 0) ntpstat::Poll();  // open
    ntpstat::Poll();                  // send
    // The refused port may come back as an error on the socket: a send
    // that fails then waits as well.
    if (ntpstat::GetState() == ntpstat::STATE_RECEIVE) {
      // 1001 ms until the request is given up and 5000 ms of waiting make a cycle of about six
      // seconds.
      Step(1000);
      Step(1);
    }
    Expect(ntpstat::STATE_RESEND_WAIT, false, false, "after the request");
    Step(4999);
    EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_RESEND_WAIT);
    Step(1);
    EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_SEND);
  }
}

// Needs no peer: connecting fails at once. The second failure shows that the wait repeats instead
// of the module giving up.
TEST(NtpOpen, FailedConnectReopensAfterFiveSeconds) {
  // A namespace of its own with its loopback device down: no route.
  if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "needs a network namespace of its own";
  testsupport::FakeClock clock;
  ntpstat::Init();
  ntpstat::Poll();
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_REOPEN_WAIT);
  clock.Advance(4999);
  ntpstat::Poll();
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_REOPEN_WAIT);
  clock.Advance(1);
  ntpstat::Poll();
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_OPEN);
  ntpstat::Poll();
  EXPECT_EQ(ntpstat::GetState(), ntpstat::STATE_REOPEN_WAIT);
  EXPECT_FALSE(ntpstat::IsAnswered());
  ntpstat::Close();
}

}  // namespace
