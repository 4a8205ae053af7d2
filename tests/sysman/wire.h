// Wire bytes of test messages, built by hand apart from the encoder, and the
// aligned receive buffer that decodes them as the links do.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sysman/message.h"

namespace testwire {

using bytes = std::vector<uint8_t>;

// Builds wire bytes by hand, independently of the encoder.
struct wire {
  bytes b;
  wire(uint8_t code, uint8_t sub, uint8_t fields, uint8_t params) : b{0xB1, 0xFB, 0, 0, code, sub, fields, params} {}
  wire& Field(const bytes& data) {
    Word16(data.size());
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
  wire& Text(const std::wstring& s) {
    Word16(s.size());
    for (wchar_t c : s) Char(c);
    return *this;
  }
  // A text field: its length counts bytes.
  wire& TextField(const std::wstring& s) {
    Word16(4 * s.size());
    for (wchar_t c : s) Char(c);
    return *this;
  }
  wire& Param(const std::wstring& name, const std::wstring& value) { return Text(name).Text(value); }
  bytes Done(int64_t statedLength = -1) {
    uint64_t n = statedLength < 0 ? b.size() : static_cast<uint64_t>(statedLength);
    b[2] = static_cast<uint8_t>(n);
    b[3] = static_cast<uint8_t>(n >> 8);
    return b;
  }
  void Word16(size_t n) {
    b.push_back(static_cast<uint8_t>(n));
    b.push_back(static_cast<uint8_t>(n >> 8));
    b.push_back(0);
    b.push_back(0);
  }
  void Char(wchar_t c) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> (8 * i)));
  }
};

// An aligned receive buffer holding the bytes, as the links use.
struct recvbuf {
  alignas(4) uint8_t data[sysman::RECV_BUFFER + 8];
  uint32_t n;
  explicit recvbuf(const bytes& b) : n(static_cast<uint32_t>(b.size())) {
    memset(data, 0xEE, sizeof data);
    memcpy(data, b.data(), b.size());
  }
  bool Decode(sysman::message* m) { return sysman::DecodeMessage(data, n, m); }
};

}  // namespace testwire
