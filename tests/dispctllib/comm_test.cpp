/*
 * Runs the comm frame layer against an in-memory port and a fake clock. A test feeds bytes into
 * vPort.rx, steps comm::DataSM one millisecond at a time, then checks what was written to vPort.tx
 * and which outcomes were recorded. The port and the outcome list are globals because comm takes
 * plain function pointers, so SetUp must clear them before comm::Init. Tests that loop over cases
 * call SetUp again for each case.
 */
#include "dispctllib/comm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/osutil.h"
#include "linux/linuxserial.h"
#include "support/capture.h"
#include "support/dcframe.h"
#include "support/fakeclock.h"
#include "support/sandbox.h"

using namespace std::string_literals;

namespace {

// An in-memory port: bytes queued for the program to read, bytes it wrote,
// and a budget that makes writes short.
struct memport {
  std::string rx;
  size_t uRxPos = 0;
  std::string tx;
  // One entry per accepted write, so it lines up with frames only while each frame is taken whole.
  std::vector<uint32_t> txTimes;  // clock at each accepted write
  int nWriteBudget = -1;          // bytes accepted per call, -1 for all
  int nInputFlushes = 0;
};
memport vPort;

// Returns fewer than n bytes, down to 0, once the queue runs out; read bytes stay in rx and only
// uRxPos moves.
uint16_t PortRead(uint8_t* p, uint16_t n) {
  uint16_t i = 0;
  while (i < n && vPort.uRxPos < vPort.rx.size()) p[i++] = static_cast<uint8_t>(vPort.rx[vPort.uRxPos++]);
  return i;
}
uint16_t PortWrite(const uint8_t* p, uint16_t n) {
  // With a budget of 3, an 8-byte frame is taken as 3, 3 and 2 bytes.
  if (vPort.nWriteBudget >= 0 && n > vPort.nWriteBudget) n = static_cast<uint16_t>(vPort.nWriteBudget);
  if (n > 0) {
    vPort.tx.append(reinterpret_cast<const char*>(p), n);
    vPort.txTimes.push_back(osutil::GetTickMs());
  }
  return n;
}
void PortFlushInput() {
  ++vPort.nInputFlushes;
  // Drops what was fed so far; bytes fed later land behind this position and are still read.
  vPort.uRxPos = vPort.rx.size();
}
void PortNothing() {}
bool PortTrue() { return true; }
const serialif kPort = {PortFlushInput, PortNothing, PortRead, PortWrite, PortTrue, PortTrue};

std::vector<std::string> vOutcomes;
void RecordReply(uint8_t uLen, const uint8_t* p) {
  // The explicit length keeps zero bytes in the payload; an empty reply is recorded as "reply:".
  vOutcomes.push_back("reply:" + std::string(reinterpret_cast<const char*>(p), uLen));
}
void RecordFail() { vOutcomes.push_back("fail"); }
const comm::outcome kRecorder = {RecordReply, RecordFail};

using testsupport::DcCrc;
// The frame a board sends.
std::string Frame(uint8_t cmd, uint8_t seq, const std::string& payload) { return testsupport::DcFrame(cmd, seq, payload); }

// Command 1 with sequence number 0 and no payload. The length is given because the zero bytes
// would otherwise end the string.
const std::string kRerequest("\xB1\xFB\x01\x00\x00\xAD\x9E\xC6", 8);

class CommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vPort = memport();
    vOutcomes.clear();
    comm::SetOutcome(&kRecorder);
    // Numbering has to restart at 1 here: several tests spell out the number of their first
    // request.
    comm::Init(kPort);
  }
  void TearDown() override { comm::SetOutcome(nullptr); }

  // One tick per millisecond of the fake clock.
  void Ticks(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      // DataSM runs before the clock moves, so the last call of Ticks(n) happens n - 1 ms after
      // the start.
      comm::DataSM();
      m_clock.Advance(1);
    }
  }
  void Feed(const std::string& bytes) { vPort.rx += bytes; }
  // The sequence number of the last request written.
  uint8_t LastSeq() const { return static_cast<uint8_t>(m_lastRequest[4]); }
  void SendStatus() {
    comm::Send(2, 0, nullptr);
    // A frame without payload is 8 bytes, 6 of header and 2 of CRC. This needs the port to take
    // the frame whole, so tests that set a write budget call comm::Send themselves.
    m_lastRequest = vPort.tx.substr(vPort.tx.size() - 8);
  }

  // Calling SetUp again within a test does not rewind this clock.
  testsupport::FakeClock m_clock;
  std::string m_lastRequest;
};

TEST_F(CommTest, GoldenFramesAndCrcCheckValue) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // A fixed value ties the CRC to something other than DcCrc, which could share a mistake with it.
  EXPECT_EQ(comm::Crc(digits, 9), 0xFEE8);
  for (uint32_t len : {0u, 1u, 37u, 255u}) {
    std::string s;
    for (uint32_t i = 0; i < len; ++i) s += static_cast<char>(i * 7 + 3);
    EXPECT_EQ(comm::Crc(reinterpret_cast<const uint8_t*>(s.data()), len), DcCrc(s)) << len;
  }

  comm::Send(2, 0, nullptr);
  EXPECT_EQ(vPort.tx, std::string("\xB1\xFB\x02\x00\x01\xAF\x92\xFC", 8));
  EXPECT_FALSE(comm::IsIdle());

  const uint8_t payload[3] = {9, 0, 0xFF};
  vPort.tx.clear();
  // A second Send while the first is still unanswered is written at once and takes number 2.
  comm::Send(16, 3, payload);
  EXPECT_EQ(vPort.tx, Frame(16, 2, std::string("\x09\x00\xFF", 3)));
}

TEST_F(CommTest, SequenceNumbersSkipZeroWhenTheyWrap) {
  // Number 0 is left to re-requests, so the 256th request gets 1.
  for (int i = 1; i <= 255; ++i) {
    SendStatus();
    ASSERT_EQ(LastSeq(), i);
  }
  SendStatus();
  EXPECT_EQ(LastSeq(), 1);
}

TEST_F(CommTest, ReplyAfterNoiseIsDeliveredOnce) {
  const std::string noises[] = {"", std::string("\x00\x11\xFB", 3), "\xB1\x00", "\xB1\xB1", "\xFB\xB1\xB1\x42"};
  for (const std::string& noise : noises) {
    SetUp();
    SendStatus();
    Ticks(2);
    Feed(noise + Frame(2, LastSeq(), "\x0F\x00\x00\x00"s));
    // Far more ticks than a delivery needs, so that a second delivery would be seen.
    Ticks(20);
    ASSERT_EQ(vOutcomes.size(), 1u);
    EXPECT_EQ(vOutcomes[0], "reply:\x0F\x00\x00\x00"s);
    EXPECT_TRUE(comm::IsIdle());
  }
}

TEST_F(CommTest, AWholeFrameTakesThreeTicks) {
  SendStatus();
  Ticks(1);
  Feed(Frame(2, LastSeq(), "ok"));
  // With the whole frame queued, two calls deliver nothing and the third does.
  Ticks(2);
  EXPECT_TRUE(vOutcomes.empty());
  Ticks(1);
  EXPECT_EQ(vOutcomes.size(), 1u);
}

TEST_F(CommTest, ASyncByteArrivingLastWaitsForItsPartner) {
  SendStatus();
  Ticks(1);
  std::string f = Frame(2, LastSeq(), "x");
  Feed(f.substr(0, 1));
  // A lone first sync byte must be kept, not thrown away as noise, while the rest is on its way.
  Ticks(30);
  Feed(f.substr(1));
  Ticks(10);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "reply:x");
}

// After a rejected header or frame the search resumes right behind its two sync bytes, so a good
// frame that starts inside the rejected bytes is still found.
TEST_F(CommTest, BadHeaderOrCrcLosesOnlyTheSyncPair) {
  for (int nCase = 0; nCase < 2; ++nCase) {
    SetUp();
    std::string text;
    {
      testsupport::StdoutCapture out;
      SendStatus();
      Ticks(1);
      std::string good = Frame(2, LastSeq(), "good");
      std::string bad;
      if (nCase == 0) {
        // A sync pair whose header is the start of the good frame: the sum fails.
        bad = "\xB1\xFB";
      } else {
        // A complete frame with a wrong CRC that carries the good frame inside.
        bad = Frame(2, LastSeq(), good);
        // One flipped bit in the last byte leaves the header valid, so the frame gets as far as
        // the CRC check.
        bad[bad.size() - 1] ^= 0x40;
      }
      Feed(bad + (nCase == 0 ? good : ""));
      Ticks(20);
      text = out.Text();
    }
    ASSERT_EQ(vOutcomes.size(), 1u) << nCase;
    EXPECT_EQ(vOutcomes[0], "reply:good") << nCase;
    const char* message = nCase == 0 ? "comm: Checksum error\r" : "comm: CRC failure\r";
    EXPECT_NE(text.find(message), std::string::npos) << nCase << ": " << text;
  }
}

TEST_F(CommTest, BadCrcOfTheFullFrameIsNotDelivered) {
  SendStatus();
  Ticks(1);
  std::string f = Frame(2, LastSeq(), "abc");
  // The payload starts at byte 6, so this turns "abc" into "acc" and leaves the header intact.
  f[7] ^= 1;
  Feed(f);
  Ticks(20);
  EXPECT_TRUE(vOutcomes.empty());
}

TEST_F(CommTest, FrameAcrossTheEndOfTheRingIsDelivered) {
  SendStatus();
  Ticks(1);
  Feed(std::string(250, '\x55'));  // consumed by hunting; positions now at 250
  Ticks(1);
  std::string payload;
  // Forty different values, 0xB1 to 0xD8, so a byte taken from the wrong ring position changes the
  // payload.
  for (int i = 0; i < 40; ++i) payload += static_cast<char>(0xB1 + i);
  Feed(Frame(2, LastSeq(), payload));
  Ticks(10);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "reply:" + payload);
}

TEST_F(CommTest, RingOverflowKeepsTheNewestFrame) {
  SendStatus();
  Ticks(1);
  std::string f = Frame(2, LastSeq(), std::string(100, '\x01'));
  // 400 filler bytes and a 108-byte frame arrive together; each filler byte also looks like the
  // start of a sync pair.
  Feed(std::string(400, '\xB1') + f);  // all in one tick
  Ticks(10);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "reply:" + std::string(100, '\x01'));
}

TEST_F(CommTest, WrongEchoMakesTheRequestGoOutAgainWithItsOwnNumber) {
  SendStatus();
  SendStatus();  // sequence 2 outstanding
  Ticks(1);
  size_t uSent = vPort.tx.size();
  // A valid frame that answers request 1, which request 2 has replaced.
  Feed(Frame(2, 1, "old"));
  Ticks(5);
  EXPECT_TRUE(vOutcomes.empty());
  EXPECT_EQ(vPort.tx.size(), uSent) << "nothing is written while bytes still arrive";
  Ticks(200);
  ASSERT_EQ(vPort.tx.size(), uSent + 8);
  // The resend is the same eight bytes, number 2 included, and not a re-request.
  EXPECT_EQ(vPort.tx.substr(uSent), m_lastRequest);
  Feed(Frame(2, 2, "new"));
  Ticks(5);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "reply:new");
}

TEST_F(CommTest, FourthWrongEchoGivesUp) {
  SendStatus();
  Ticks(1);
  for (int i = 0; i < 4; ++i) {
    Feed(Frame(3, LastSeq(), ""));  // right number, wrong command
    // Long enough for a resend after each wrong echo, yet no silence re-request may join in, or
    // more than 32 bytes would be written.
    Ticks(300);
  }
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "fail");
  EXPECT_EQ(vPort.tx.size(), 8u * 4) << "the request and three resends";
  EXPECT_TRUE(comm::IsIdle());
}

TEST_F(CommTest, SilenceGivesThreeRerequestsThenFailure) {
  SendStatus();
  Ticks(2000);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "fail");
  ASSERT_EQ(vPort.tx.size(), 8u * 4);
  ASSERT_EQ(vPort.txTimes.size(), 4u);
  for (int i = 1; i <= 3; ++i) {
    // Silence is answered with re-requests, not with copies of the request.
    EXPECT_EQ(vPort.tx.substr(8 * i, 8), kRerequest);
    EXPECT_GE(vPort.txTimes[i] - vPort.txTimes[i - 1], 250u);
  }
  EXPECT_TRUE(comm::IsIdle());
}

TEST_F(CommTest, ReplyToARerequestIsAccepted) {
  SendStatus();
  Ticks(300);
  // Comparing everything behind the first 8 bytes also proves that just one re-request went out.
  ASSERT_EQ(vPort.tx.substr(8), kRerequest);
  Feed(Frame(2, LastSeq(), "late"));
  Ticks(5);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "reply:late");
}

TEST_F(CommTest, HalfAFrameIsAbandonedAfterSilence) {
  testsupport::StdoutCapture out;
  SendStatus();
  Ticks(1);
  std::string f = Frame(2, LastSeq(), "abcdef");
  // 9 of 14 bytes: the header and "abc".
  Feed(f.substr(0, 9));
  Ticks(150);
  EXPECT_NE(out.Text().find("comm: Message timeout\r"), std::string::npos);
  EXPECT_EQ(vPort.nInputFlushes, 1);
  // The timeout drops the partial frame but leaves the exchange open.
  EXPECT_TRUE(vOutcomes.empty());
  Feed(f);  // the board repeats its reply after the re-request
  Ticks(10);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "reply:abcdef");
}

TEST_F(CommTest, RerequestCommandIsRefusedWithoutWriting) {
  comm::Send(1, 0, nullptr);
  EXPECT_TRUE(vPort.tx.empty());
  // The failure is reported from within Send, before any tick.
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "fail");
  EXPECT_TRUE(comm::IsIdle());
}

TEST_F(CommTest, ShortWritesAreCompletedOnLaterTicks) {
  vPort.nWriteBudget = 3;
  const uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  comm::Send(4, 10, payload);
  // The request is 6 + 10 + 2 = 18 bytes, so it takes six writes of 3.
  Ticks(10);
  EXPECT_EQ(vPort.tx, Frame(4, 1, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"s));
  Feed(Frame(4, 1, "\x00"s));
  Ticks(5);
  ASSERT_EQ(vOutcomes.size(), 1u);
}

TEST_F(CommTest, PortThatTakesNothingFailsTheExchangeOnce) {
  vPort.nWriteBudget = 0;
  comm::Send(2, 0, nullptr);
  Ticks(1000);
  ASSERT_EQ(vOutcomes.size(), 1u);
  EXPECT_EQ(vOutcomes[0], "fail");
  EXPECT_TRUE(comm::IsIdle());
}

TEST_F(CommTest, RepliesNobodyWaitsForAreDropped) {
  // The frame itself is valid; it is dropped because no request is outstanding.
  Feed(Frame(2, 0, "stray"));
  Ticks(20);
  EXPECT_TRUE(vOutcomes.empty());
}

TEST_F(CommTest, LongPeriodBetweenTicksIsReported) {
  testsupport::StdoutCapture out;
  Ticks(1);
  // DataSM ran at 0 and the clock then moved by 1 and by 150, hence the 151ms in the message.
  m_clock.Advance(150);
  Ticks(1);
  EXPECT_NE(out.Text().find("comm::DataSM: unexpectedly long period between calls 151ms\r\n"), std::string::npos)
      << out.Text();
}

}  // namespace

// Bytes that keep arriving, one a tick, never let the line fall silent; the
// exchange must still end, once, at its deadline. The first case is the fuzz
// input that once held an exchange open (command 2, then one zero a tick).
TEST_F(CommTest, NoiseThatNeverStopsFailsTheExchangeAtItsDeadline) {
  std::ifstream seed(testsupport::SourceDir() + "/fuzz/corpus/comm/noise-every-tick", std::ios::binary);
  std::string crash((std::istreambuf_iterator<char>(seed)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and is caught here.
  ASSERT_EQ(crash.size(), 2146u);
  const std::string noises[] = {
      crash.substr(2),
      std::string(3000, '\xB1'),
      // Good headers of frames too long to ever complete.
      [] {
        std::string s;
        while (s.size() < 3000) s += testsupport::DcFrame(2, 1, std::string(255, 'x')).substr(0, 6);
        return s;
      }(),
  };
  // Each noise must last longer than the deadline at one byte per millisecond; the shortest has
  // 2144 bytes.
  for (const std::string& noise : noises) {
    SetUp();
    testsupport::StdoutCapture out;
    uint32_t start = osutil::GetTickMs();
    SendStatus();
    uint32_t end = 0;
    for (size_t i = 0; i < noise.size() && end == 0; ++i) {
      Feed(noise.substr(i, 1));
      Ticks(1);
      if (!vOutcomes.empty()) end = osutil::GetTickMs() - start;
    }
    ASSERT_EQ(vOutcomes.size(), 1u);
    EXPECT_EQ(vOutcomes[0], "fail");
    // The failing call runs at the deadline itself, and Ticks moves the clock 1 ms further before
    // the time is taken.
    EXPECT_EQ(end, comm::EXCHANGE_DEADLINE_MS + 1) << "failed on the tick of the deadline";
    EXPECT_TRUE(comm::IsIdle());
    EXPECT_NE(out.Text().find("comm: Exchange timeout\r\n"), std::string::npos);
  }
}
