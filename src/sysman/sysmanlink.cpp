/*
 * Holds the one seqlink to the system manager and forwards each call to it; its hooks pass
 * connection changes and messages to the request code.
 */
#include "sysman/sysmanlink.h"

#include "sysman/requests.h"
#include "sysman/seqlink.h"

namespace sysmanlink {
namespace {

sysman::seqlink s_link("Zerbix_Sysman", {sysman::OnConnected, sysman::Dispatch, sysman::OnDisconnected});

}  // namespace

void Init() { s_link.Init(); }
void Close() { s_link.Close(); }
void Poll() { s_link.Poll(); }
bool Send(const sysman::message& msg) { return s_link.Send(msg); }
bool IsConnected() { return s_link.IsConnected(); }

}  // namespace sysmanlink
