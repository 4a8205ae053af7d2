// Frames of the dispense-controller serial line, built the slow way (bitwise
// CRC-16/UMTS), apart from the program's own table-driven code.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

uint16_t DcCrc(const std::string& bytes);
// B1 FB, command, length, sequence, header sum, payload, CRC low then high.
std::string DcFrame(uint8_t cmd, uint8_t seq, const std::string& payload = "");

}  // namespace testsupport
