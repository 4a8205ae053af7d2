// The data-log link: a non-blocking stream socket on the abstract local name
// "Zerbix_DataLog", polled once per tick. Every document travels as one
// NUL-terminated UTF-8 XML text; every received document is answered with
// "<ack/>" (well formed, handed to the client) or "<nak/>" (not well formed,
// or longer than MAX_DOCUMENT). Received "<ack/>" and "<nak/>" are dropped.
//
// The link connects, backs off 2000 ms after a failure or a dropped
// connection, accepts the peer only when SO_PEERCRED shows uid 0, our own uid
// or one of the setting "peeruids", splits and parses what arrives, and sends
// the replies and at most one outgoing document at a time. Replies queued
// while nothing is in transmission go before a waiting document; an item once
// started is finished first.
//
// Calls up into the data-log client from within Poll: datalog::OnLinkUp,
// datalog::OnLinkDown, datalog::OnDocument. Main thread only; never blocks.
#pragma once

#include <sys/types.h>

#include <cstdint>

class xpathdoc;

namespace dloglink {

constexpr uint32_t BACKOFF_MS = 2000;
constexpr uint32_t RECV_CHUNK = 2048;
constexpr uint32_t REPLY_RING = 64;
// Longest received document; a longer one is answered "<nak/>" and skipped.
constexpr uint32_t MAX_DOCUMENT = 1024 * 1024;

// Start-up and exit pair: Init creates the push parser (no socket yet), Close
// closes the socket and frees the parser and the pending document.
void Init();
void Close();
void Poll();

// Hands one document over for transmission; the caller keeps the document.
// 0 when the link is not connected, a document is still pending, or the
// document serialises to nothing; otherwise the serialised text goes out over
// the next ticks.
uint32_t Send(xpathdoc& doc);
// True while a document handed to Send has not had its last byte written.
bool IsSending();
bool IsConnected();

// The receive side: splits bytes at NUL, parses each document, queues the
// replies and hands documents to the client. Poll calls it with every chunk.
void OnBytes(const char* data, uint32_t size);

// Test seam over send(2); null restores it.
using sendfn = ssize_t (*)(int fd, const void* buf, size_t len, int flags);
void SetSendFunction(sendfn fn);

}  // namespace dloglink
