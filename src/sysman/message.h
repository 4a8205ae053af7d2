// Messages exchanged with the system manager and the video player: one message
// per packet of a sequenced-packet local socket.
//
// Wire form (little-endian): sync bytes B1 FB, 16-bit total length (8..4096),
// code, sub-code (1 in requests, the result in replies), field count,
// parameter count, then the fields and the parameters. A field is a 16-bit
// byte length, two zero bytes, the data and zero padding to a multiple of 4.
// A parameter is a 16-bit name length in characters, two zero bytes, the name
// in UTF-32, then the value likewise. Texts carry no terminator on the wire.
#pragma once

#include <cstdint>

namespace sysman {

constexpr uint32_t MAX_FIELDS = 16;
constexpr uint32_t MAX_PARAMS = 100;
constexpr uint32_t MAX_MESSAGE = 4096;
// A receive buffer: a whole message plus the zero word the decoder appends.
constexpr uint32_t RECV_BUFFER = MAX_MESSAGE + 4;

constexpr uint8_t SUB_REQUEST = 1;
constexpr uint8_t RESULT_OK = 2;
constexpr uint8_t RESULT_TIMEOUT = 3;

struct field {
  uint16_t m_uLength;     // bytes
  const uint8_t* m_pData;
};

// Zero-terminated wide texts; in a decoded message they point into the
// receive buffer.
struct param {
  const wchar_t* m_pName;
  const wchar_t* m_pValue;
};

struct message {
  uint8_t m_uCode;
  uint8_t m_uSub;         // sub-code of a request, result of a reply
  uint8_t m_uFieldCount;  // at most MAX_FIELDS
  uint8_t m_uParamCount;  // at most MAX_PARAMS
  field m_aField[MAX_FIELDS];
  param m_aParam[MAX_PARAMS];
};

// Writes the wire form into out (at least MAX_MESSAGE bytes). Returns its
// length, or -1 when the message has too many fields or parameters or would
// exceed MAX_MESSAGE bytes. Null parameter texts count as empty.
int32_t EncodeMessage(uint8_t* out, const message& msg);

// Checks and parses one received message of n bytes in place. buf must be
// 4-byte aligned and have at least 4 writable bytes beyond n: every item
// header is overwritten with zeros and a zero word is written after the last
// item, so each text of the message ends in a zero character where it lies.
// The decoded message borrows the buffer and is valid until it is reused.
// Counts above the limits are walked and validated but only the first
// MAX_FIELDS fields and MAX_PARAMS parameters are stored. A message whose
// last field ends inside its padding at the very end of the received bytes is
// refused, since its text could not be terminated inside the buffer.
bool DecodeMessage(uint8_t* buf, uint32_t n, message* out);

// A readable form of the message on standard error (debugging aid).
void DumpMessage(const message& msg);

}  // namespace sysman
