// Link to the video-player service: a non-blocking sequenced-packet socket on
// the abstract local name "Zerbix_Video", polled every tick. Connections,
// received messages and hang-ups go to the videoctl hooks.
#pragma once

#include "sysman/message.h"

namespace videolink {

void Init();
void Close();
void Poll();
// True only when the whole encoded message went out as one packet.
bool Send(const sysman::message& msg);
bool IsConnected();

}  // namespace videolink
