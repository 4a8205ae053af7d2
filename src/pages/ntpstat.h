// The NTP status poll: asks the local NTP daemon (UDP, 127.0.0.1 port 123)
// whether the system clock is synchronised and keeps two flags for the time
// pages. A synchronised clock is asked again every 60 s, an unsynchronised
// one every 10 s; an unanswered request is re-sent about 6 s later, and both
// flags drop after 120 s without a reply. It never sets the clock.
//
// Main thread only. The socket is non-blocking and every wait is a state
// with a time check, so Poll never blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ntpstat {

// States of the poll.
constexpr uint32_t STATE_OPEN = 0;
constexpr uint32_t STATE_REOPEN_WAIT = 1;
constexpr uint32_t STATE_SEND = 2;
constexpr uint32_t STATE_RESEND_WAIT = 3;
constexpr uint32_t STATE_RECEIVE = 4;
constexpr uint32_t STATE_SYNCED_WAIT = 5;
constexpr uint32_t STATE_UNSYNCED_WAIT = 6;

// Size of the request and of the shortest reply taken.
constexpr size_t PACKET_SIZE = 48;

// No socket, both flags 0, state open.
void Init();
// One step of the state machine (every main-loop tick).
void Poll();
// Closes the socket.
void Close();

// 1 once a reply arrived (0 again after 120 s without replies).
bool IsAnswered();
// Whether the last reply said the clock is synchronised.
bool IsSynchronised();
uint32_t GetState();

// The 48-byte client request.
void BuildRequest(uint8_t out[PACKET_SIZE]);
// Whether a reply of at least 48 bytes says synchronised: leap indicator not
// 3 and root dispersion (signed 16.16 seconds) at most 60 s. False for a
// shorter one.
bool IsReplySynchronised(const uint8_t* reply, size_t n);

}  // namespace ntpstat
