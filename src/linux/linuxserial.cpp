/*
 * Drives two serial port slots through plain function pointers, with the descriptor table as the
 * state everything shares. Opening a port configures the terminal first and publishes its
 * descriptor last. A read that finds the line gone empties the slot and marks it, and the regular
 * poll then reopens it with the remembered path and speed. Operation tables look the descriptor up
 * on each call, so they survive such a reopening.
 */
#include "linux/linuxserial.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/osutil.h"
#include "base/uiroot.h"
#include "linux/assertion.h"

namespace {

int vaPortFd[2] = {-1, -1};

// How each port was opened, so that a line that hung up can be opened again.
struct portsetup {
  std::string path;
  uint8_t uBaudIdx = 0;
  bool bHungUp = false;
  uint32_t uTryMs = 0;  // when the last reopen was tried
};
portsetup vaSetup[2];

constexpr uint32_t REOPEN_MS = 1000;

// The line is gone (end of file, or an error that is not a wait): the
// descriptor is closed so that nobody waits on it, and reopened later.
void HangUp(int nPort, int nErr) {
  // The error number arrives as a parameter because close and the calls after it may overwrite
  // errno before the log line is built.
  close(vaPortFd[nPort]);
  vaPortFd[nPort] = -1;
  vaSetup[nPort].bHungUp = true;
  vaSetup[nPort].uTryMs = osutil::GetTickMs();
  syslog(LOG_ERR, "E: Serial line %s hung up (%s); opening it again every second\n", vaSetup[nPort].path.c_str(),
         nErr ? strerror(nErr) : "end of file");
}

const speed_t kaSpeed[8] = {B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200};

void CloseAtExit() {
  for (int i = 1; i >= 0; --i) {
    if (vaPortFd[i] >= 0) close(vaPortFd[i]);
  }
}

struct exitcloser {
  exitcloser() { atexit(CloseAtExit); }
} vExitCloser;

// The operations are templates on the port number because a plain function pointer carries no
// context; each port gets its own instance.
template <int P>
void FlushInput() {
  tcflush(vaPortFd[P], TCIFLUSH);
}

template <int P>
void FlushOutput() {
  tcflush(vaPortFd[P], TCOFLUSH);
}

template <int P>
uint16_t Read(uint8_t* pBuf, uint16_t uLen) {
  // A zero length is turned away here because read would return 0 for it, which below would be
  // taken for end of file.
  if (vaPortFd[P] < 0 || uLen == 0) return 0;
  ssize_t n = read(vaPortFd[P], pBuf, uLen);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) HangUp(P, errno);
    return 0;
  }
  if (n == 0) HangUp(P, 0);
  return static_cast<uint16_t>(n);
}

template <int P>
uint16_t Write(const uint8_t* pBuf, uint16_t uLen) {
  ssize_t n = write(vaPortFd[P], pBuf, uLen);
  return n < 0 ? 0 : static_cast<uint16_t>(n);
}

template <int P>
bool IsInputEmpty() {
  int n = 0;
  return ioctl(vaPortFd[P], FIONREAD, &n) != 0 || n == 0;
}

template <int P>
bool IsOutputEmpty() {
  int n = 0;
  return ioctl(vaPortFd[P], TIOCOUTQ, &n) != 0 || n == 0;
}

template <int P>
void Fill(serialif* pIf) {
  pIf->FlushInput = FlushInput<P>;
  pIf->FlushOutput = FlushOutput<P>;
  pIf->Read = Read<P>;
  pIf->Write = Write<P>;
  pIf->IsInputEmpty = IsInputEmpty<P>;
  pIf->IsOutputEmpty = IsOutputEmpty<P>;
}

}  // namespace

namespace linuxserial {

bool Open(uint8_t uBaudIdx, const char* pPath, uint32_t nPort) {
  UI_ASSERT(nPort<=1, "linux/linuxserial");
  UI_ASSERT(uBaudIdx<=7, "linux/linuxserial");
  // An explicit open replaces whatever reopening a hung-up line was pending.
  vaSetup[nPort].bHungUp = false;
  // The old descriptor goes first: it holds the device exclusively, so opening the same device
  // again beside it would fail with EBUSY.
  if (vaPortFd[nPort] >= 0) {
    close(vaPortFd[nPort]);
    vaPortFd[nPort] = -1;
  }
  std::string path = uiroot::Resolve(pPath ? pPath : "");
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Exclusive use: a further open by anyone but root fails with EBUSY.
  struct termios t;
  if (ioctl(fd, TIOCEXCL) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0 || tcgetattr(fd, &t) != 0) {
    close(fd);
    return false;
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
  // The speed and size fields are cleared before new bits are ORed in, or old and new codes would
  // mix. CLOCAL then makes the port ignore the modem control lines.
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CSIZE | CSTOPB | PARENB);
  t.c_cflag |= CS8 | CREAD | CLOCAL | kaSpeed[uBaudIdx];
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    close(fd);
    return false;
  }
  // Stored only once every setting has succeeded, so each failure above leaves the slot at -1.
  vaPortFd[nPort] = fd;
  vaSetup[nPort].path = pPath ? pPath : "";
  vaSetup[nPort].uBaudIdx = uBaudIdx;
  tcflush(fd, TCIFLUSH);
  tcflush(fd, TCOFLUSH);
  return true;
}

void GetInterface(uint32_t nInterface, serialif* pIf) {
  UI_ASSERT(nInterface<2, "linux/linuxserial");
  if (nInterface == 0) {
    Fill<0>(pIf);
  } else {
    Fill<1>(pIf);
  }
}

int GetFd() { return vaPortFd[0]; }

void Poll() {
  for (uint32_t p = 0; p < 2; ++p) {
    portsetup& su = vaSetup[p];
    if (!su.bHungUp || osutil::GetElapsedMs(su.uTryMs) < REOPEN_MS) continue;
    // Stamped before the attempt, so failed attempts are also at least REOPEN_MS apart.
    su.uTryMs = osutil::GetTickMs();
    // A copy, because Open assigns to the stored path while still reading its argument.
    std::string path = su.path;
    if (Open(su.uBaudIdx, path.c_str(), p)) {
      syslog(LOG_WARNING, "W: Serial line %s is back\n", path.c_str());
    } else {
      // Open cleared the mark on entry; without setting it again, a failed attempt would be the
      // last one.
      su.bHungUp = true;
    }
  }
}

bool IsHungUp(uint32_t nPort) {
  UI_ASSERT(nPort<=1, "linux/linuxserial");
  return vaSetup[nPort].bHungUp;
}

void Shutdown() {}

}  // namespace linuxserial
