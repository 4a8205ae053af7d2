/*
 * Each Poll acts on a two-state link: in state 0 it makes one connection attempt, in state 1 it
 * receives until nothing waits, the connection is lost or a hook closes the link. Hooks run inside
 * Poll, on the caller's stack. A loss found while receiving goes through Drop, which reports it,
 * whereas Close ends the link without calling a hook.
 */
#include "sysman/seqlink.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "base/syscfgsystem.h"

namespace sysman {
namespace {

seqlink::sendfn s_pfnSend = ::send;

}  // namespace

void seqlink::SetSendFunction(sendfn fn) { s_pfnSend = fn ? fn : ::send; }

// A list item counts only when it is all digits with optional blanks around them: "1000, 1001x"
// admits uid 1000 but not 1001, because the x keeps that item from ending at a comma.
bool IsPeerUidAllowed(uid_t uid, const wchar_t* list) {
  if (uid == 0 || uid == geteuid()) return true;
  if (!list) return false;
  const wchar_t* p = list;
  while (*p) {
    while (*p == L' ' || *p == L'\t') ++p;
    uint64_t value = 0;
    bool digits = false, overflow = false;
    while (*p >= L'0' && *p <= L'9') {
      value = value * 10 + static_cast<uint64_t>(*p - L'0');
      // Sticky, because a long enough run of digits wraps the 64-bit value back into the uid
      // range.
      overflow |= value > 0xFFFFFFFFu;
      digits = true;
      ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    const bool itemEnds = *p == L',' || *p == 0;
    if (digits && !overflow && itemEnds && value == uid) return true;
    while (*p && *p != L',') ++p;
    if (*p == L',') ++p;
  }
  return false;
}

seqlink::seqlink(const char* name, const hooks& h)
    : m_pszName(name), m_hooks(h), m_uState(0), m_iFd(-1), m_iRefusedUid(-1), m_abRecv{} {}

void seqlink::Init() {
  m_uState = 0;
  m_iFd = -1;
  m_iRefusedUid = -1;
}

void seqlink::Close() {
  if (m_iFd >= 0) close(m_iFd);
  m_iFd = -1;
  m_uState = 0;
}

void seqlink::Poll() {
  if (m_uState == 0) {
    Connect();
    return;
  }
  for (;;) {
    ssize_t n = recv(m_iFd, m_abRecv, MAX_MESSAGE, MSG_DONTWAIT);
    if (n > 0) {
      message msg;
      if (DecodeMessage(m_abRecv, static_cast<uint32_t>(n), &msg) && m_hooks.onMessage) m_hooks.onMessage(msg);
      // A hook may have closed the link.
      if (m_uState == 0) return;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    Drop();
    return;
  }
}

void seqlink::Connect() {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t nameLen = strlen(m_pszName);
  memcpy(addr.sun_path + 1, m_pszName, nameLen);
  // An abstract name is compared over its full length, so the terminator is left out: 2 + 1 + 13 =
  // 16 bytes for "Zerbix_Sysman".
  const socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + nameLen);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), len) != 0) {
    close(fd);
    return;
  }
  m_iFd = fd;
  if (!IsPeerAccepted()) {
    close(fd);
    m_iFd = -1;
    return;
  }
  m_iRefusedUid = -1;
  // Set before the hook runs, because Send refuses in state 0.
  m_uState = 1;
  if (m_hooks.onConnected) m_hooks.onConnected();
}

bool seqlink::IsPeerAccepted() {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(m_iFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    syslog(LOG_ERR, "E: %s: peer credentials unavailable: %s\n", m_pszName, strerror(errno));
    return false;
  }
  if (IsPeerUidAllowed(cred.uid, syscfgsystem::GetSetting(L"peeruids").GetText())) return true;
  if (m_iRefusedUid != static_cast<int64_t>(cred.uid)) {
    syslog(LOG_ERR, "E: %s: peer uid %u refused\n", m_pszName, static_cast<unsigned>(cred.uid));
    m_iRefusedUid = cred.uid;
  }
  return false;
}

void seqlink::Drop() {
  close(m_iFd);
  m_iFd = -1;
  m_uState = 0;
  if (m_hooks.onDisconnected) m_hooks.onDisconnected();
}

// Nothing is queued or retried here. A failed send, even to a closed peer, leaves the state at 1;
// the next Poll finds the loss when it receives.
bool seqlink::Send(const message& msg) {
  if (m_uState != 1) return false;
  alignas(4) uint8_t out[MAX_MESSAGE];
  int32_t n = EncodeMessage(out, msg);
  if (n < 0) return false;
  ssize_t sent = s_pfnSend(m_iFd, out, static_cast<size_t>(n), MSG_EOR | MSG_DONTWAIT | MSG_NOSIGNAL);
  return sent == n;
}

}  // namespace sysman
