// Link to the system manager: a non-blocking sequenced-packet socket on the
// abstract local name "Zerbix_Sysman". Polled every tick; connects when down,
// otherwise receives every waiting packet and hands each decoded message to
// sysman::Dispatch. Never blocks.
#pragma once

#include "sysman/message.h"

namespace sysmanlink {

// State 0, no socket. Called once at start-up, before the system configuration.
void Init();
// Closes the socket when one is open. Called once at shut-down.
void Close();
void Poll();
// True only when the whole encoded message went out as one packet; false when
// not connected or when the message cannot be encoded.
bool Send(const sysman::message& msg);
bool IsConnected();

}  // namespace sysmanlink
