// Frames of the dispense-controller serial line, built the slow way (bitwise
// CRC-16/UMTS), apart from the program's own table-driven code. Header-only,
// so the benchmarks can use it too.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline uint16_t DcCrc(const std::string& bytes) {
  uint16_t c = 0;
  for (unsigned char ch : bytes) {
    c ^= static_cast<uint16_t>(ch << 8);
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
  }
  return c;
}

// B1 FB, command, length, sequence, header sum, payload, CRC low then high.
inline std::string DcFrame(uint8_t cmd, uint8_t seq, const std::string& payload = "") {
  std::string f = "\xB1\xFB";
  f += static_cast<char>(cmd);
  f += static_cast<char>(payload.size());
  f += static_cast<char>(seq);
  f += static_cast<char>(0xB1 + 0xFB + cmd + payload.size() + seq);
  f += payload;
  uint16_t c = DcCrc(f);
  f += static_cast<char>(c & 0xFF);
  f += static_cast<char>(c >> 8);
  return f;
}

}  // namespace testsupport
