// Host-side controls of the software 2D engine that serves the calls of
// linux/gal.h on this machine.
//
// The engine's memory is an arena of 256 MiB reached by 32-bit engine
// addresses from ARENA_BASE on; allocation is thread-safe and an exhausted
// arena fails the request as the hardware would. Other memory (the
// file-backed framebuffer) becomes reachable through a window that maps a
// range of engine addresses onto it. Fills and blits give the pixels of the
// software drawing context (gfx/pixelops.h).
#pragma once

#include <cstdint>

namespace gal2dhost {

constexpr uint32_t ARENA_BASE = 0x10000000u;
constexpr uint64_t ARENA_BYTES = 256ull << 20;

// Makes `bytes` of CPU memory reachable at engine address `address`.
void MapWindow(uint32_t address, void* memory, uint64_t bytes);
void UnmapWindow(uint32_t address);

// Operations the engine carried out (for tests that check which path a
// drawing call took) and failures it reported.
struct counters {
  uint64_t clears;
  uint64_t blits;
  uint64_t filterBlits;
  uint64_t failures;
};
counters GetCounters();
// Bytes of the arena currently allocated.
uint64_t GetArenaInUse();

}  // namespace gal2dhost
