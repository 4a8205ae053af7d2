/*
 * Keeps monotonic and wall time as microseconds in process-wide atomics, read through two
 * functions that FakeClock installs as the osutil time source. FakeClock objects share this state,
 * so only one should live at a time.
 */
#include "support/fakeclock.h"

#include <atomic>

#include "base/osutil.h"

namespace testsupport {
namespace {

std::atomic<uint64_t> vMonoUs{0};
std::atomic<int64_t> vWallUs{0};

void ReadMono(struct timeval* tv) {
  uint64_t us = vMonoUs.load();
  // Splits microseconds into the two fields: 1234567 becomes 1 s and 234567 us.
  tv->tv_sec = static_cast<time_t>(us / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
}

void ReadWall(struct timeval* tv) {
  int64_t us = vWallUs.load();
  tv->tv_sec = static_cast<time_t>(us / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
}

}  // namespace

FakeClock::FakeClock(uint32_t startMs, int64_t wallSec) {
  // Both times are set before the readers are installed, so no stale value is read.
  SetMs(startMs);
  SetWall(wallSec);
  osutil::SetTimeSource(ReadMono, ReadWall);
}

FakeClock::~FakeClock() { osutil::SetTimeSource(nullptr, nullptr); }

void FakeClock::SetMs(uint32_t ms) { vMonoUs.store(static_cast<uint64_t>(ms) * 1000u); }

void FakeClock::Advance(uint32_t ms) {
  vMonoUs.fetch_add(static_cast<uint64_t>(ms) * 1000u);
  vWallUs.fetch_add(static_cast<int64_t>(ms) * 1000);
}

void FakeClock::SetWall(int64_t sec, int64_t usec) { vWallUs.store(sec * 1000000 + usec); }

uint32_t FakeClock::NowMs() const { return osutil::GetTickMs(); }

}  // namespace testsupport
