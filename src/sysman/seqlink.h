// A non-blocking sequenced-packet client on an abstract local name, shared by
// the system-manager and video-player links. Poll connects when down (one
// attempt per call) and otherwise receives every waiting packet, handing each
// decoded one to the message hook; malformed packets are dropped. A peer is
// accepted only when SO_PEERCRED shows uid 0, our own uid or a uid of the
// setting "peeruids" (comma-separated); a refused peer is closed and retried
// as after a failed connect, with one "E: " log line per refused peer.
// Main thread only; never blocks.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "sysman/message.h"

namespace sysman {

class seqlink {
 public:
  struct hooks {
    void (*onConnected)();
    void (*onMessage)(const message& msg);
    void (*onDisconnected)();
  };
  // name: the abstract name without its leading zero byte.
  seqlink(const char* name, const hooks& h);
  seqlink(const seqlink&) = delete;
  seqlink& operator=(const seqlink&) = delete;

  void Init();
  void Close();
  void Poll();
  // True only when the whole encoded message went out as one packet.
  bool Send(const message& msg);
  bool IsConnected() const { return m_uState == 1; }

  // Test seam over send(2).
  using sendfn = ssize_t (*)(int fd, const void* buf, size_t len, int flags);
  static void SetSendFunction(sendfn fn);

 private:
  void Connect();
  void Drop();
  bool IsPeerAccepted();

  const char* m_pszName;
  hooks m_hooks;
  uint32_t m_uState;
  int m_iFd;
  int64_t m_iRefusedUid;  // last refused uid, -1 when none
  alignas(4) uint8_t m_abRecv[RECV_BUFFER];
};

// True when uid is 0, our own, or listed in the comma-separated text.
bool IsPeerUidAllowed(uid_t uid, const wchar_t* allowedList);

}  // namespace sysman
