/*
 * Runs a small connect, serve and back-off state machine over one socket, with all its state in
 * the single object v. Each Poll takes one step; when connected it first drains the socket, then
 * writes. Incoming bytes pass through OnBytes to Feed and, at each NUL, to EndDocument, which
 * queues a reply code and hands the parsed tree to the client. Transmit later turns those codes,
 * or the text stored by Send, into bytes. Init must come before Poll, since it creates the parser
 * that the receive path needs.
 */
#include "dloglink.h"

#include <errno.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "base/osutil.h"
#include "base/syscfgsystem.h"
#include "base/xpathdoc.h"
#include "datalog.h"
#include "sysman/seqlink.h"

namespace dloglink {
namespace {

constexpr char kName[] = "Zerbix_DataLog";
constexpr uint32_t STATE_CONNECT = 0, STATE_CONNECTED = 2, STATE_BACKOFF = 3;
// These codes serve both as entries of the reply ring and as the kind of item being transmitted.
enum : uint8_t { ITEM_NONE = 0, ITEM_ACK = 1, ITEM_NAK = 2, ITEM_DOC = 3 };
// The replies with their terminating NUL, 7 bytes each.
constexpr char kAck[] = "<ack/>";
constexpr char kNak[] = "<nak/>";
constexpr uint32_t REPLY_LEN = sizeof kAck;

struct link {
  uint32_t uState = STATE_CONNECT;
  int iFd = -1;
  xmlParserCtxtPtr pParser = nullptr;
  xmlChar* pPending = nullptr;  // serialised document, owned (libxml2's allocator)
  uint32_t uPendingLen = 0;     // with the terminating NUL
  uint8_t abReplies[REPLY_RING] = {};
  // Equal indices mean an empty ring, so one entry stays unused and at most 63 replies can wait.
  uint32_t uReplyRead = 0, uReplyWrite = 0;
  uint8_t uItem = ITEM_NONE;
  uint32_t uFailTime = 0;
  // Bytes of the current item still to be written; 0 lets Transmit pick the next one. While a
  // document is in transmission pNext points into pPending, so that buffer must stay allocated
  // until uLeft reaches 0.
  uint32_t uLeft = 0;
  const char* pNext = nullptr;
  // Bytes of the document being received, and whether it is skipped for
  // being too long (up to its NUL).
  uint64_t uDocBytes = 0;
  bool bSkipping = false;
  int64_t iRefusedUid = -1;  // last refused peer uid, logged once
};

link v;
sendfn s_pfnSend = ::send;

// The wire is UTF-8 whatever a document declares, so the parser never holds
// an encoding handler: those belong to libxml2's global table, which
// xmlCleanupParser frees at exit before the link's Close runs.
constexpr int kParseOptions = xpathdoc::PARSE_OPTIONS | XML_PARSE_IGNORE_ENC;

// Options and guard are applied again after every reset, so each document is parsed under the same
// settings as the first.
void ResetParser() {
  if (!v.pParser) return;
  if (v.pParser->myDoc) {
    xmlFreeDoc(v.pParser->myDoc);
    v.pParser->myDoc = nullptr;
  }
  xmlCtxtResetPush(v.pParser, nullptr, 0, nullptr, nullptr);
  xmlCtxtUseOptions(v.pParser, kParseOptions);
  xpathdoc::Guard(v.pParser);
  v.uDocBytes = 0;
}

void QueueReply(uint8_t code) {
  const uint32_t next = (v.uReplyWrite + 1) % REPLY_RING;
  if (next == v.uReplyRead) return;  // ring full: the reply is dropped
  v.abReplies[v.uReplyWrite] = code;
  v.uReplyWrite = next;
}

void FreePending() {
  if (v.pPending) xmlFree(v.pPending);
  v.pPending = nullptr;
  v.uPendingLen = 0;
}

void Fail() {
  v.uFailTime = osutil::GetTickMs();
  v.uState = STATE_BACKOFF;
}

// The client is told only after the socket and the pending text are gone: within OnLinkDown,
// IsSending is already false and Send returns 0 because iFd is -1.
void Drop() {
  if (v.iFd >= 0) close(v.iFd);
  v.iFd = -1;
  v.uReplyRead = v.uReplyWrite = 0;
  FreePending();
  v.uItem = ITEM_NONE;
  v.uLeft = 0;
  v.pNext = nullptr;
  // A document cut off by the drop must not run into the next connection's.
  ResetParser();
  v.bSkipping = false;
  datalog::OnLinkDown();
  Fail();
}

bool IsPeerAccepted(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    syslog(LOG_ERR, "E: %s: peer credentials unavailable: %s\n", kName, strerror(errno));
    return false;
  }
  if (sysman::IsPeerUidAllowed(cred.uid, syscfgsystem::GetSetting(L"peeruids").GetText())) {
    v.iRefusedUid = -1;
    return true;
  }
  // A refused peer is met again after every back-off, so a repeated uid is logged once, until
  // another uid is refused or a peer is accepted. The 64-bit field lets -1 differ from every uid.
  if (v.iRefusedUid != static_cast<int64_t>(cred.uid)) {
    syslog(LOG_ERR, "E: %s: peer uid %u refused\n", kName, static_cast<unsigned>(cred.uid));
    v.iRefusedUid = cred.uid;
  }
  return false;
}

void Connect() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;  // tried again at the next tick
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path + 1, kName, sizeof kName - 1);
  // The leading NUL marks an abstract name, in which every counted byte is significant. sizeof
  // kName is 15: the 14 characters plus one, which here pays for the leading NUL. Passing the
  // whole structure's size would name a different socket.
  const socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + sizeof kName);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), len) != 0 || !IsPeerAccepted(fd)) {
    close(fd);
    Fail();
    return;
  }
  // Descriptor and state are set before OnLinkUp, so the client can already call Send from that
  // callback.
  v.iFd = fd;
  v.uState = STATE_CONNECTED;
  datalog::OnLinkUp();
}

// One document ended at its NUL: reply and hand it up.
void EndDocument() {
  // Feed queued the "<nak/>" when the limit was passed, so the end of a skipped document adds no
  // second reply.
  if (v.bSkipping) {
    v.bSkipping = false;
    ResetParser();
    return;
  }
  {
    xpathdoc::errorscope quiet;
    // The terminating call tells the parser that no more input follows; without it a document cut
    // short would not be found malformed.
    xmlParseChunk(v.pParser, nullptr, 0, 1);
  }
  if (const char* refusal = xpathdoc::GetRefusal(v.pParser)) {
    syslog(LOG_ERR, "E: %s: document refused: %s\n", kName, refusal);
    QueueReply(ITEM_NAK);
  } else if (!v.pParser->wellFormed) {
    QueueReply(ITEM_NAK);
  } else {
    xmlDocPtr doc = v.pParser->myDoc;
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    // Acknowledging an acknowledgement would make the two ends answer each other without end.
    if (root && !xmlStrEqual(root->name, BAD_CAST "ack") && !xmlStrEqual(root->name, BAD_CAST "nak")) {
      // Ownership leaves the parser here; otherwise ResetParser below would free the tree handed
      // to the client.
      v.pParser->myDoc = nullptr;
      xpathdoc* wrapped = xpathdoc::Attach(doc);
      if (wrapped) datalog::OnDocument(wrapped);
      QueueReply(ITEM_ACK);
    }
  }
  ResetParser();
}

// Bytes of one document, before its NUL or up to the end of the chunk.
void Feed(const char* p, uint32_t n) {
  if (v.bSkipping || n == 0) return;
  v.uDocBytes += n;
  // The count runs across chunks and excludes the NUL: 1048576 bytes still pass, one more is
  // refused.
  if (v.uDocBytes > MAX_DOCUMENT) {
    QueueReply(ITEM_NAK);
    ResetParser();
    v.bSkipping = true;
    return;
  }
  xpathdoc::errorscope quiet;
  xmlParseChunk(v.pParser, p, static_cast<int>(n), 0);
}

void Receive() {
  char buf[RECV_CHUNK];
  for (;;) {
    errno = 0;
    ssize_t n = recv(v.iFd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      OnBytes(buf, static_cast<uint32_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Reached when the peer has closed (0 bytes) or on any error other than "nothing to read now"
    // or an interruption.
    Drop();
    return;
  }
}

// Progress survives between ticks in pNext and uLeft: if 3 of a reply's 7 bytes are taken, the
// next call resumes with the remaining 4 before choosing another item.
void Transmit() {
  for (;;) {
    if (v.uLeft == 0) {
      if (v.uItem == ITEM_DOC) FreePending();
      v.uItem = ITEM_NONE;
      if (v.uReplyRead != v.uReplyWrite) {
        v.uItem = v.abReplies[v.uReplyRead];
        v.uReplyRead = (v.uReplyRead + 1) % REPLY_RING;
        v.pNext = v.uItem == ITEM_ACK ? kAck : kNak;
        v.uLeft = REPLY_LEN;
      } else if (v.pPending) {
        v.uItem = ITEM_DOC;
        v.pNext = reinterpret_cast<const char*>(v.pPending);
        v.uLeft = v.uPendingLen;
      } else {
        return;
      }
    }
    // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE, whose default action ends
    // the process.
    ssize_t sent = s_pfnSend(v.iFd, v.pNext, v.uLeft, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 1) return;  // full or failing: the rest follows next tick
    v.pNext += sent;
    v.uLeft -= static_cast<uint32_t>(sent);
  }
}

}  // namespace

void SetSendFunction(sendfn fn) { s_pfnSend = fn ? fn : ::send; }

// May be called again: whatever the previous run held is released before v is overwritten. The
// send function lies outside v and is kept.
void Init() {
  if (v.iFd >= 0) close(v.iFd);
  FreePending();
  if (v.pParser) {
    if (v.pParser->myDoc) xmlFreeDoc(v.pParser->myDoc);
    xmlFreeParserCtxt(v.pParser);
  }
  v = link();
  xmlInitParser();
  v.pParser = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
  if (v.pParser) {
    xmlCtxtUseOptions(v.pParser, kParseOptions);
    xpathdoc::Guard(v.pParser);
  }
}

void Close() {
  if (v.iFd >= 0) close(v.iFd);
  v.iFd = -1;
  FreePending();
  if (v.pParser) {
    if (v.pParser->myDoc) xmlFreeDoc(v.pParser->myDoc);
    v.pParser->myDoc = nullptr;
    xmlFreeParserCtxt(v.pParser);
    v.pParser = nullptr;
  }
  v.uState = STATE_CONNECT;
  v.uItem = ITEM_NONE;
  v.uLeft = 0;
  v.uReplyRead = v.uReplyWrite = 0;
}

void Poll() {
  switch (v.uState) {
    case STATE_CONNECT:
      Connect();
      break;
    case STATE_BACKOFF:
      // Expiry only changes the state; the connection attempt itself follows at the next tick.
      if (osutil::GetElapsedMs(v.uFailTime) >= BACKOFF_MS) v.uState = STATE_CONNECT;
      break;
    case STATE_CONNECTED:
      Receive();
      // Receive may have dropped the connection, leaving no socket to write to.
      if (v.uState == STATE_CONNECTED) Transmit();
      break;
    default:
      v.uState = STATE_CONNECT;
      break;
  }
}

uint32_t Send(xpathdoc& doc) {
  if (v.iFd < 0 || v.uState != STATE_CONNECTED || v.pPending) return 0;
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc.GetDoc(), &text, &size, "UTF-8", 0);
  if (!text || size <= 0) {
    if (text) xmlFree(text);
    return 0;
  }
  v.pPending = text;  // the dump ends in a NUL, sent as the terminator
  v.uPendingLen = static_cast<uint32_t>(size) + 1;
  return 1;
}

bool IsSending() { return v.pPending != nullptr; }

bool IsConnected() { return v.uState == STATE_CONNECTED; }

// A chunk may hold several documents or a part of one. For "<a/>", NUL, "<b", the first 4 bytes
// are fed and ended, then the last 2 are fed and wait in the parser for the next chunk.
void OnBytes(const char* data, uint32_t size) {
  if (!v.pParser) return;
  const char* start = data;
  const char* end = data + size;
  for (const char* p = data; p < end; ++p) {
    if (*p != 0) continue;
    Feed(start, static_cast<uint32_t>(p - start));
    EndDocument();
    start = p + 1;
  }
  Feed(start, static_cast<uint32_t>(end - start));
}

}  // namespace dloglink
