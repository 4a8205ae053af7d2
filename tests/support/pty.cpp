/*
 * Opens a pseudo-terminal master in non-blocking mode and hides that behind two calls that wait
 * with poll: the reader for a first chunk, the writer for room.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

PtyPair::PtyPair() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) throw std::runtime_error("no pty");
  m_slavePath = ptsname(m_master);
  struct termios t;
  // Raw mode keeps the terminal from echoing or translating bytes, such as CR to NL.
  if (tcgetattr(m_master, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(m_master, TCSANOW, &t);
  }
}

PtyPair::~PtyPair() { close(m_master); }

std::string PtyPair::ReadMaster(int timeoutMs) {
  std::string out;
  struct pollfd p = {m_master, POLLIN, 0};
  while (poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
    char buf[4096];
    ssize_t n = read(m_master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    // The timeout covers only the first chunk; after it, only what is already waiting is taken.
    timeoutMs = 0;
  }
  return out;
}

void PtyPair::WriteMaster(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = write(m_master, bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else {
      struct pollfd p = {m_master, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

}  // namespace testsupport
