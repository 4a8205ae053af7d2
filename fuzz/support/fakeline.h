// The board's side of the serial line for the targets that drive the frame
// layer: a microsecond clock for the program's time source, the fuzz input
// taken byte by byte and the bytes on their way to the program (reply frames
// come from testsupport::DcFrame).
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>


namespace fakeline {

struct line {
  uint64_t uUs = 0;
  const uint8_t* pData = nullptr;
  size_t uLeft = 0;
  std::string rx;  // bytes on their way to the program
  size_t uRxPos = 0;
};
inline line& L() {
  static line v;
  return v;
}

// A new run over the input: time 0, nothing on the line.
inline void Reset(const uint8_t* data, size_t size) { L() = line{0, data, size, std::string(), 0}; }
inline uint32_t NowMs() { return static_cast<uint32_t>(L().uUs / 1000); }
inline void Tick() { L().uUs += 1000; }
// The next input byte, 0 once the input is used up.
inline uint8_t Take() {
  if (L().uLeft == 0) return 0;
  --L().uLeft;
  return *L().pData++;
}
inline size_t Left() { return L().uLeft; }

inline void Clock(struct timeval* tv) {
  tv->tv_sec = static_cast<time_t>(L().uUs / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(L().uUs % 1000000);
}
inline uint16_t Read(uint8_t* p, uint16_t n) {
  uint16_t i = 0;
  while (i < n && L().uRxPos < L().rx.size()) p[i++] = static_cast<uint8_t>(L().rx[L().uRxPos++]);
  return i;
}
// Bytes for the program to read after those still waiting.
inline void Queue(const std::string& bytes) {
  L().rx.erase(0, L().uRxPos);
  L().uRxPos = 0;
  L().rx += bytes;
}

}  // namespace fakeline
