// The simulated controller board, spoken to byte by byte from the wire
// description, without the program's frame layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/boardsim.h"
#include "support/dcframe.h"

using namespace std::string_literals;

namespace {

using testsupport::DcFrame;

// Each test calls Start first, since Exchange, Status and Amount all use the descriptor it opens.
// Replies are read by fixed offsets: 6 header bytes, the payload from index 6, then 2 closing
// bytes, so an empty frame is 8 bytes long and a status reply with 4 payload bytes is 12.
class SimTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& options = {}) {
    m_sim.reset(new testsupport::BoardSim(options));
    m_fd = open(m_sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(m_fd, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(m_fd, &t), 0);
    // Without raw mode the terminal layer could echo bytes, translate line ends or act on control
    // characters, and binary frames contain such values.
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(m_fd, TCSANOW, &t), 0);
  }
  void TearDown() override {
    if (m_fd >= 0) close(m_fd);
  }
  // Writes bytes and collects what comes back within waitMs of silence.
  // The wait for the first byte is generous because the simulator may still be
  // starting (under the emulator, on a loaded machine); tests that expect no
  // reply pass a short wait.
  std::string Exchange(const std::string& bytes, int waitMs = 2000) {
    EXPECT_EQ(write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::string out;
    struct pollfd p = {m_fd, POLLIN, 0};
    // Once something has arrived, 50 ms of quiet ends the reply; a request that gets no answer
    // costs the whole waitMs and yields an empty string.
    while (poll(&p, 1, out.empty() ? waitMs : 50) > 0) {
      char buf[512];
      ssize_t n = read(m_fd, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  uint32_t Status(uint8_t seq) {
    std::string r = Exchange(DcFrame(2, seq));
    EXPECT_GE(r.size(), 12u);
    if (r.size() < 12) return 0;
    // Little-endian: payload 0F 00 00 00 gives 0x0F. The uint8_t casts stop a signed char from
    // spreading its sign bit over the higher bytes.
    return static_cast<uint8_t>(r[6]) | static_cast<uint8_t>(r[7]) << 8 | static_cast<uint8_t>(r[8]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(r[9])) << 24;
  }
  float Amount(uint8_t seq, uint8_t slot) {
    std::string r = Exchange(DcFrame(7, seq, std::string(1, static_cast<char>(slot))));
    EXPECT_EQ(r.size(), 12u);
    float f = 0;
    if (r.size() == 12) memcpy(&f, r.data() + 6, 4);
    return f;
  }

  std::unique_ptr<testsupport::BoardSim> m_sim;
  int m_fd = -1;
};

TEST_F(SimTest, RepliesEchoTheRequestAndRepeatOnARerequest) {
  Start();
  EXPECT_EQ(Exchange(DcFrame(0, 1)), DcFrame(0, 1));
  std::string status = Exchange(DcFrame(2, 2));
  EXPECT_EQ(status, DcFrame(2, 2, "\x0F\x00\x00\x00"s));
  // The repeat request has sequence number 1, yet the answer must be the previous status reply
  // unchanged, still numbered 2. Its sixth byte is the low byte of the sum of the first five: B1 +
  // FB + 01 = 1AD, hence AD.
  EXPECT_EQ(Exchange("\xB1\xFB\x01\x00\x00\xAD\x9E\xC6"s), status);
  // Noise before the sync pair is skipped.
  EXPECT_EQ(Exchange("\x00\xB1\x42"s + DcFrame(20, 3)), DcFrame(20, 3));
  std::vector<std::string> r = m_sim->Requests();
  EXPECT_EQ(r, (std::vector<std::string>{"hello", "status", "rerequest", "greeted"}));
}

TEST_F(SimTest, DamagedRequestsGetNoReply) {
  Start();
  std::string badCrc = DcFrame(2, 1);
  // In an empty frame index 7 is the last closing byte, while index 5 below is the header sum, so
  // each check is broken on its own.
  badCrc[7] ^= 1;
  std::string badSum = DcFrame(2, 1);
  badSum[5] ^= 1;
  EXPECT_EQ(Exchange(badCrc, 150), "");
  EXPECT_EQ(Exchange(badSum, 150), "");
  EXPECT_TRUE(m_sim->Requests().empty());
}

TEST_F(SimTest, BoardInformationAndSystemInformation) {
  Start({"--boards", "2", "--caps", "0x2,0x10"});
  std::string b1 = Exchange(DcFrame(16, 1, "\x01"s));
  ASSERT_EQ(b1.size(), 13u + 8);
  EXPECT_EQ(b1[6], '\x01') << "present";
  std::string b5 = Exchange(DcFrame(16, 2, "\x05"s));
  ASSERT_EQ(b5.size(), 13u + 8);
  EXPECT_EQ(b5[6], '\x00') << "absent";
  std::string sys = Exchange(DcFrame(21, 3));
  ASSERT_GE(sys.size(), 9u + 8);
  EXPECT_EQ(sys.substr(6, 8), "\x02\x00\x00\x00\x10\x00\x00\x00"s);
}

TEST_F(SimTest, DispenseRunsUntilStoppedAndItsAmountGrows) {
  Start();
  // Slot 1, module 0 alone, no flags, rate 1, amount 0 (until stopped).
  std::string start = "\x00\xFF\xFF\xFF\xFF\xFF\xFF\x01\x01\x00\x00\x00\x00\x00\x80\x3F\x00\x00\x00\x00"s;
  EXPECT_EQ(Exchange(DcFrame(5, 1, start)), DcFrame(5, 1, "\x00"s));
  uint8_t seq = 2;
  // Bits 4 to 7 read 2 while slot 1 dispenses and 0 after the stop. The five polls use numbers 2
  // to 6 and advance the board's clock by 500 ms, which at rate 1 gives the 0.5 expected next.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(seq++) & 0xF0, 0x20u);
  EXPECT_NEAR(Amount(seq++, 1), 0.5f, 0.01f);  // the board's clock: 100 ms per status
  EXPECT_EQ(Exchange(DcFrame(5, seq, start)), DcFrame(5, seq, "\x05"s)) << "busy slot";
  // The number appears twice in the statement above, in request and expected reply, so it is
  // advanced separately.
  ++seq;
  EXPECT_EQ(Exchange(DcFrame(6, seq, "\x01"s)), DcFrame(6, seq));
  ++seq;
  EXPECT_EQ(Status(seq++) & 0xF0, 0u);
  EXPECT_NEAR(Amount(seq++, 1), 0.5f, 0.01f);
}

TEST_F(SimTest, InjectedFaults) {
  Start();
  m_sim->Control("misecho 1");
  EXPECT_EQ(Exchange(DcFrame(0, 7)), DcFrame(0, 6));
  m_sim->Control("corrupt 1");
  std::string bad = Exchange(DcFrame(0, 8));
  ASSERT_EQ(bad.size(), 8u);
  EXPECT_NE(bad, DcFrame(0, 8));
  m_sim->Control("drop 1");
  EXPECT_EQ(Exchange(DcFrame(0, 9), 150), "");
  // The count of 1 was used up by request 9, so this one is answered normally.
  EXPECT_EQ(Exchange(DcFrame(0, 10)), DcFrame(0, 10));
  m_sim->Control("refuse 6");
  std::string start = "\x00\xFF\xFF\xFF\xFF\xFF\xFF\x01\x00\x00\x00\x00\x00\x00\x80\x3F\x00\x00\x00\x00"s;
  EXPECT_EQ(Exchange(DcFrame(5, 11, start)), DcFrame(5, 11, "\x06"s));
  m_sim->Control("reset");
  EXPECT_EQ(Status(12) & 1, 0u) << "a reset shows once as not ready";
  EXPECT_EQ(Status(13) & 1, 1u);
}

// Noise: junk in place of replies, never a sync byte, until "noise 0".
TEST_F(SimTest, NoiseReplacesRepliesUntilItEnds) {
  Start();
  m_sim->Control("noise 5");
  std::string junk = DcFrame(0, 1);
  // Written directly because Exchange returns only after 50 ms of silence, which a steady stream
  // of noise never gives it.
  ASSERT_EQ(write(m_fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  junk.clear();
  for (int i = 0; i < 60; ++i) {
    struct pollfd p = {m_fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[512];
    ssize_t n = read(m_fd, buf, sizeof buf);
    if (n > 0) junk.append(buf, static_cast<size_t>(n));
  }
  EXPECT_GE(junk.size(), 20u) << "about one byte every 5 ms";
  EXPECT_EQ(junk.find('\xB1'), std::string::npos);
  m_sim->Control("noise 0");
  // Late noise gets time to arrive and is then drained; leftover bytes would precede the next
  // reply and break the exact comparison.
  usleep(50000);
  char buf[512];
  // The descriptor is non-blocking, so read fails on an empty line and ends the loop instead of
  // waiting.
  while (read(m_fd, buf, sizeof buf) > 0) {
  }
  EXPECT_EQ(Exchange(DcFrame(0, 2)), DcFrame(0, 2));
  std::vector<std::string> log = m_sim->Log();
  bool noted = false;
  for (const std::string& l : log) noted = noted || l.find("hello seq=1 len=0 (noise)") != std::string::npos;
  EXPECT_TRUE(noted);
}

}  // namespace
