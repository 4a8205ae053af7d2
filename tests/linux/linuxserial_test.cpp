#include "linux/linuxserial.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/pty.h"
#include "support/sandbox.h"

namespace {

constexpr uid_t kOtherUid = 65534;

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { linuxserial::GetInterface(0, &m_if); }
  void TearDown() override {
    // Leaves port 0 closed for the next test: a missing device fails the open.
    linuxserial::Open(linuxserial::BAUD_115200, "/nonexistent/tty", 0);
  }
  serialif m_if;
};

struct speedcase {
  uint8_t uIdx;
  speed_t speed;
};

TEST_F(SerialTest, OpensRaw8N1AtTheSpeedOfTheIndex) {
  const speedcase cases[] = {{0, B1200}, {3, B9600}, {5, B38400}, {6, B57600}, {7, B115200}};
  for (const speedcase& c : cases) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(linuxserial::Open(c.uIdx, pty.SlavePath().c_str(), 0)) << int(c.uIdx);
    int fd = linuxserial::GetFd();
    ASSERT_GE(fd, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << int(c.uIdx);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (CSTOPB | PARENB), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (BRKINT | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  }
}

TEST_F(SerialTest, BytesPassUnchangedBothWays) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, pty.SlavePath().c_str(), 0));
  // Bytes a cooked line would alter: CR, NL, XON/XOFF, DEL, a break-like NUL.
  const std::string bytes("\r\n\x11\x13\x7f\x00\xb1\xfb", 8);
  EXPECT_EQ(m_if.Write(reinterpret_cast<const uint8_t*>(bytes.data()), 8), 8);
  EXPECT_EQ(pty.ReadMaster(500), bytes);

  EXPECT_TRUE(m_if.IsInputEmpty());
  pty.WriteMaster(bytes);
  uint8_t buf[16];
  uint16_t got = 0;
  for (int i = 0; i < 200 && got < 8; ++i) {
    got = static_cast<uint16_t>(got + m_if.Read(buf + got, static_cast<uint16_t>(sizeof buf - got)));
    if (got < 8) usleep(1000);
  }
  ASSERT_EQ(got, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), bytes);
  EXPECT_TRUE(m_if.IsInputEmpty());
  EXPECT_TRUE(m_if.IsOutputEmpty());
}

TEST_F(SerialTest, ReadWithNothingWaitingGivesZeroSilently) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, pty.SlavePath().c_str(), 0));
  testsupport::StdoutCapture out;
  testsupport::StderrCapture err;
  uint8_t b;
  EXPECT_EQ(m_if.Read(&b, 1), 0);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(err.Text(), "");
}

// A pty reached through a symbolic link, as the host run's board line: the
// peer can go away (Hangup) and come back on a new pty behind the same link
// (Replug) or not at all (Unplug).
struct linkedpty {
  std::string dir = "/tmp/serialXXXXXX";
  std::string link;
  std::unique_ptr<testsupport::PtyPair> pty;
  linkedpty() {
    EXPECT_NE(mkdtemp(&dir[0]), nullptr);
    link = dir + "/dispctl";
    Replug();
  }
  ~linkedpty() {
    unlink(link.c_str());
    rmdir(dir.c_str());
  }
  void Hangup() { pty.reset(); }
  void Replug() {
    pty.reset(new testsupport::PtyPair);
    unlink(link.c_str());
    EXPECT_EQ(symlink(pty->SlavePath().c_str(), link.c_str()), 0);
  }
  void Unplug() {
    Hangup();
    unlink(link.c_str());
  }
};

// The peer goes away (the pty master closes, as when the board simulator or a
// USB adapter is gone): the read closes the port with one "E: " line, nothing
// is tried for a second, then the same path (now the peer's new line) is
// opened and configured again with one "W: " line.
TEST_F(SerialTest, HungUpLineIsClosedAndOpenedAgainOnceASecond) {
  testsupport::OpenTestLog();
  testsupport::FakeClock clock;
  linkedpty line;
  const std::string& link = line.link;
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, link.c_str(), 0));
  testsupport::StderrCapture err;
  line.Hangup();
  uint8_t b[4];
  EXPECT_EQ(m_if.Read(b, 4), 0);
  EXPECT_EQ(linuxserial::GetFd(), -1) << "nothing left to wait on";
  EXPECT_TRUE(linuxserial::IsHungUp(0));
  EXPECT_EQ(m_if.Read(b, 4), 0);
  std::string log = err.Text();
  EXPECT_NE(log.find("E: Serial line " + link + " hung up"), std::string::npos) << log;
  EXPECT_EQ(log.find("E: ", log.find("E: ") + 1), std::string::npos) << "one line";

  line.Replug();
  clock.Advance(999);
  linuxserial::Poll();
  EXPECT_EQ(linuxserial::GetFd(), -1);
  clock.Advance(1);
  linuxserial::Poll();
  ASSERT_GE(linuxserial::GetFd(), 0);
  EXPECT_FALSE(linuxserial::IsHungUp(0));
  EXPECT_NE(err.Text().find("W: Serial line " + link + " is back"), std::string::npos);
  struct termios t;
  ASSERT_EQ(tcgetattr(linuxserial::GetFd(), &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "configured raw again";
  line.pty->WriteMaster("\xB1\xFB");
  usleep(20000);
  EXPECT_EQ(m_if.Read(b, 4), 2);
}

// A missing device while the line is hung up is tried again, quietly.
TEST_F(SerialTest, HungUpLineWithoutItsDeviceStaysClosedQuietly) {
  testsupport::OpenTestLog();
  testsupport::FakeClock clock;
  linkedpty line;
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, line.link.c_str(), 0));
  line.Unplug();
  uint8_t b;
  m_if.Read(&b, 1);
  ASSERT_TRUE(linuxserial::IsHungUp(0));
  testsupport::StderrCapture err;
  for (int i = 0; i < 3; ++i) {
    clock.Advance(1000);
    linuxserial::Poll();
  }
  EXPECT_TRUE(linuxserial::IsHungUp(0));
  EXPECT_EQ(linuxserial::GetFd(), -1);
  EXPECT_EQ(err.Text(), "");
}

TEST_F(SerialTest, MissingDeviceLeavesTheSlotClosedAndTheOperationsQuiet) {
  testsupport::PtyPair pty;
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, pty.SlavePath().c_str(), 0));
  EXPECT_FALSE(linuxserial::Open(linuxserial::BAUD_115200, "/nonexistent/tty", 0));
  EXPECT_EQ(linuxserial::GetFd(), -1);
  // The table taken before still works and now acts on the closed slot.
  uint8_t b = 0;
  EXPECT_EQ(m_if.Read(&b, 1), 0);
  EXPECT_EQ(m_if.Write(&b, 1), 0);
  EXPECT_TRUE(m_if.IsInputEmpty());
  EXPECT_TRUE(m_if.IsOutputEmpty());
  m_if.FlushInput();
  m_if.FlushOutput();
}

TEST_F(SerialTest, NotATerminalIsRefused) {
  testsupport::SandboxRoot root;
  root.WriteFile("/dev/dispctl", "plain file");
  EXPECT_FALSE(linuxserial::Open(linuxserial::BAUD_115200, "/dev/dispctl", 0));
  EXPECT_EQ(linuxserial::GetFd(), -1);
}

TEST_F(SerialTest, DevicePathIsTakenUnderTheRoot) {
  testsupport::SandboxRoot root;
  testsupport::PtyPair pty;
  root.MakeDir("/dev");
  ASSERT_EQ(symlink(pty.SlavePath().c_str(), root.Path("/dev/dispctl").c_str()), 0);
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, "/dev/dispctl", 0));
  const uint8_t b = 0x5a;
  EXPECT_EQ(m_if.Write(&b, 1), 1);
  EXPECT_EQ(pty.ReadMaster(500), "\x5a");
}

// Root ignores TIOCEXCL, so the second open is made by a child under another uid.
int OpenAsOtherUid(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0) _exit(3);
    if (linuxserial::Open(linuxserial::BAUD_115200, path.c_str(), 1)) _exit(0);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd < 0 && errno == EBUSY ? 1 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SerialTest, OpenIsExclusive) {
  testsupport::PtyPair pty;
  ASSERT_EQ(chown(pty.SlavePath().c_str(), kOtherUid, kOtherUid), 0);
  EXPECT_EQ(OpenAsOtherUid(pty.SlavePath()), 0) << "the device opens while nobody holds it";
  ASSERT_TRUE(linuxserial::Open(linuxserial::BAUD_115200, pty.SlavePath().c_str(), 0));
  EXPECT_EQ(OpenAsOtherUid(pty.SlavePath()), 1) << "a second open fails with EBUSY";
}

}  // namespace
