#include "linux/linuxserial.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/uiroot.h"
#include "linux/assertion.h"

namespace {

int vaPortFd[2] = {-1, -1};

const speed_t kaSpeed[8] = {B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200};

void CloseAtExit() {
  for (int i = 1; i >= 0; --i) {
    if (vaPortFd[i] >= 0) close(vaPortFd[i]);
  }
}

struct exitcloser {
  exitcloser() { atexit(CloseAtExit); }
} vExitCloser;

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
  ssize_t n = read(vaPortFd[P], pBuf, uLen);
  if (n < 0) {
    if (errno != EAGAIN) {
      int e = errno;
      printf("%d ", e);
      fflush(stdout);
      errno = e;
      perror("Read error");
    }
    return 0;
  }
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
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CSIZE | CSTOPB | PARENB);
  t.c_cflag |= CS8 | CREAD | CLOCAL | kaSpeed[uBaudIdx];
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    close(fd);
    return false;
  }
  vaPortFd[nPort] = fd;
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

void Shutdown() {}

}  // namespace linuxserial
