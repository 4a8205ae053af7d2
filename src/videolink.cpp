/*
 * Owns the single link object for the video player and forwards calls to it, with videoctl
 * functions as its connect, message and disconnect hooks.
 */
#include "videolink.h"

#include "sysman/seqlink.h"
#include "videoctl.h"

namespace videolink {
namespace {

sysman::seqlink s_link("Zerbix_Video", {videoctl::OnConnected, videoctl::OnMessage, videoctl::OnDisconnected});

}  // namespace

void Init() { s_link.Init(); }
void Close() { s_link.Close(); }
void Poll() { s_link.Poll(); }
bool Send(const sysman::message& msg) { return s_link.Send(msg); }
bool IsConnected() { return s_link.IsConnected(); }

}  // namespace videolink
