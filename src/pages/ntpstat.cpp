// NTP status poll: one request, one wait per state, never blocking.
#include "pages/ntpstat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/osutil.h"

namespace ntpstat {
namespace {

constexpr uint16_t kPort = 123;
constexpr uint32_t kRetryMs = 4999;        // more than this: 5 s
constexpr uint32_t kReplyWaitMs = 1000;    // more than this: give the request up
constexpr uint32_t kSilenceMs = 120000;    // more than this: both flags drop
constexpr uint32_t kSyncedMs = 60000;      // this or more: ask again
constexpr uint32_t kUnsyncedMs = 9999;     // more than this: 10 s
constexpr int32_t kMaxDispersion = 0x3C0000;  // 60.0 s in 16.16
// Datagrams taken in one step at most: a peer sending without pause must
// not hold the main loop.
constexpr int kMaxReadsPerStep = 64;

struct ntpstate {
  uint8_t m_bAnswered = 0;
  uint8_t m_bSynced = 0;
  int32_t m_iSocket = -1;
  uint32_t m_uState = STATE_OPEN;
  uint32_t m_uTimer = 0;
  uint32_t m_uLastAnswer = 0;
};

ntpstate s_ntp;

void Wait(uint32_t state) {
  s_ntp.m_uTimer = osutil::GetTickMs();
  s_ntp.m_uState = state;
}

void Open() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    if (connect(fd, reinterpret_cast<const struct sockaddr*>(&to), sizeof to) == 0 && ioctl(fd, FIONBIO, &on) == 0) {
      s_ntp.m_iSocket = fd;
      s_ntp.m_uLastAnswer = osutil::GetTickMs();
      s_ntp.m_uState = STATE_SEND;
      return;
    }
    close(fd);
  }
  s_ntp.m_iSocket = -1;
  Wait(STATE_REOPEN_WAIT);
}

bool Readable(int fd) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  struct timeval zero = {0, 0};
  return select(fd + 1, &set, nullptr, nullptr, &zero) > 0 && FD_ISSET(fd, &set);
}

void Receive() {
  bool taken = false;
  for (int i = 0; i < kMaxReadsPerStep && Readable(s_ntp.m_iSocket); ++i) {
    uint8_t buf[PACKET_SIZE];
    ssize_t n = recv(s_ntp.m_iSocket, buf, sizeof buf, 0);
    // A failed read (an error the kernel queued, such as a refused port)
    // clears that error; nothing more to do with it.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < static_cast<ssize_t>(PACKET_SIZE)) continue;
    s_ntp.m_uLastAnswer = osutil::GetTickMs();
    s_ntp.m_bAnswered = 1;
    s_ntp.m_bSynced = IsReplySynchronised(buf, static_cast<size_t>(n)) ? 1 : 0;
    taken = true;
  }
  if (taken) {
    Wait(s_ntp.m_bSynced ? STATE_SYNCED_WAIT : STATE_UNSYNCED_WAIT);
  } else if (osutil::GetElapsedMs(s_ntp.m_uLastAnswer) > kSilenceMs) {
    s_ntp.m_bAnswered = s_ntp.m_bSynced = 0;
    Wait(STATE_RESEND_WAIT);
  } else if (osutil::GetElapsedMs(s_ntp.m_uTimer) > kReplyWaitMs) {
    Wait(STATE_RESEND_WAIT);
  }
}

}  // namespace

void BuildRequest(uint8_t out[PACKET_SIZE]) {
  memset(out, 0, PACKET_SIZE);
  out[0] = 0x1B;  // leap indicator 0, version 3, mode 3 (client)
  out[2] = 3;     // poll exponent
  out[3] = 0xFA;  // precision -6
  out[5] = 1;     // root delay 1.0 s
  out[9] = 1;     // root dispersion 1.0 s
}

bool IsReplySynchronised(const uint8_t* reply, size_t n) {
  if (!reply || n < PACKET_SIZE) return false;
  const uint32_t leap = reply[0] >> 6;
  const uint32_t raw = static_cast<uint32_t>(reply[8]) << 24 | static_cast<uint32_t>(reply[9]) << 16 |
                       static_cast<uint32_t>(reply[10]) << 8 | reply[11];
  const int32_t dispersion = static_cast<int32_t>(raw);
  return leap != 3 && dispersion <= kMaxDispersion;
}

void Init() { s_ntp = ntpstate(); }

void Close() {
  if (s_ntp.m_iSocket != -1) close(s_ntp.m_iSocket);
  s_ntp.m_iSocket = -1;
}

void Poll() {
  switch (s_ntp.m_uState) {
    case STATE_OPEN:
      Open();
      break;
    case STATE_REOPEN_WAIT:
      if (osutil::GetElapsedMs(s_ntp.m_uTimer) > kRetryMs) s_ntp.m_uState = STATE_OPEN;
      break;
    case STATE_SEND: {
      uint8_t req[PACKET_SIZE];
      BuildRequest(req);
      ssize_t n = send(s_ntp.m_iSocket, req, sizeof req, MSG_NOSIGNAL);
      Wait(n >= 1 ? STATE_RECEIVE : STATE_RESEND_WAIT);
      break;
    }
    case STATE_RESEND_WAIT:
      if (osutil::GetElapsedMs(s_ntp.m_uTimer) > kRetryMs) s_ntp.m_uState = STATE_SEND;
      break;
    case STATE_RECEIVE:
      Receive();
      break;
    case STATE_SYNCED_WAIT:
      if (osutil::GetElapsedMs(s_ntp.m_uTimer) >= kSyncedMs) s_ntp.m_uState = STATE_SEND;
      break;
    case STATE_UNSYNCED_WAIT:
      if (osutil::GetElapsedMs(s_ntp.m_uTimer) > kUnsyncedMs) s_ntp.m_uState = STATE_SEND;
      break;
  }
}

bool IsAnswered() { return s_ntp.m_bAnswered != 0; }
bool IsSynchronised() { return s_ntp.m_bSynced != 0; }
uint32_t GetState() { return s_ntp.m_uState; }

}  // namespace ntpstat
