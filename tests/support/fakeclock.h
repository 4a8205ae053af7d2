// Replaces the program clock for the lifetime of the object: the millisecond
// clock and the wall clock stand still until the test moves them.
#pragma once

#include <cstdint>

namespace testsupport {

class FakeClock {
 public:
  // Starts the millisecond clock at startMs and the wall clock at wallSec.
  explicit FakeClock(uint32_t startMs = 1000, int64_t wallSec = 1700000000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void SetMs(uint32_t ms);
  // Moves both clocks forward.
  void Advance(uint32_t ms);
  void SetWall(int64_t sec, int64_t usec = 0);
  uint32_t NowMs() const;
};

}  // namespace testsupport
