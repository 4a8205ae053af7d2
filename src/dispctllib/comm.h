// Frame layer of the link to the dispense-controller boards.
//
// Frame, both directions: B1 FB, command, payload length n, sequence number,
// header sum (bytes 0..4 modulo 256), n payload bytes, CRC-16/UMTS over bytes
// 0..5+n stored low byte first. One request is outstanding at a time; the
// reply must echo its command and sequence number. A lost reply is asked for
// again (command 1) after 250 ms, a wrong echo makes the request go out again,
// and every exchange ends in exactly one call of ctl::OnReply or ctl::OnFail,
// at the latest EXCHANGE_DEADLINE_MS after the request, even on a line that
// never falls silent.
//
// Main thread only; nothing here blocks or allocates. Progress and faults are
// printed as plain lines on standard output.
#pragma once

#include <cstdint>

struct serialif;

namespace comm {

// A lost reply is asked for again after this long; the fourth wait without a
// reply gives the exchange up, so no exchange lasts longer than
// MESSAGE_TIMEOUT_MS.
constexpr uint32_t REPLY_WAIT_MS = 250;
constexpr uint32_t REPLY_WAITS = 4;
constexpr uint32_t MESSAGE_TIMEOUT_MS = REPLY_WAITS * REPLY_WAIT_MS;
// A wait for a reply lasts until the line has been silent for this long.
constexpr uint32_t SILENCE_MS = 100;
// The latest end of an exchange: each of its waits stretched by the silence
// that ends a reply. An exchange still without its reply then is given up,
// so bytes that keep arriving (noise) cannot hold it open.
constexpr uint32_t EXCHANGE_DEADLINE_MS = REPLY_WAITS * (REPLY_WAIT_MS + SILENCE_MS);

// Copies the port operations and resets the link (idle, sequence 0). Called
// once at start-up, before ctl::Init.
void Init(const serialif& port);

// Sends one request. Only while IsIdle(); command 1 is the frame layer's own
// re-request and is refused at once through ctl::OnFail.
void Send(uint8_t uCmd, uint8_t uLen, const uint8_t* pPayload);

// True when no exchange is outstanding.
bool IsIdle();

// The per-tick receive and send step, called right before ctl::Poll.
void DataSM();

// CRC-16/UMTS (poly 0x8005, init 0, not reflected, no final XOR).
uint16_t Crc(const uint8_t* pData, uint32_t uLen);

// Where the outcome of an exchange goes; by default ctl::OnReply and
// ctl::OnFail. Tests of the frame layer alone put their own pair here; null
// restores the default.
struct outcome {
  void (*OnReply)(uint8_t uLen, const uint8_t* pPayload);
  void (*OnFail)();
};
void SetOutcome(const outcome* pOutcome);

}  // namespace comm
