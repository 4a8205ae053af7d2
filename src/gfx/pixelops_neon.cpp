// The NEON forms of the pixel layer: the generic vector arithmetic of
// pixelops_kernels.h built for NEON (the build compiles this unit alone with
// -mfpu=neon; the program keeps the ABI flags of the toolchain), taken by
// pixelops.cpp when the kernel reports NEON. Built without NEON, the same
// loops come out scalar (bench/neon_loops.py compares the two). On other
// processors the unit is empty.
#if defined(__arm__)

#include "gfx/pixelops_kernels.h"

namespace pixelops {
namespace neon {

void OverRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t g, bool global) {
  // Eight pixels a step: two quad registers.
  if (global)
    OverRowV<true, u32x8, i32x8, u16x16, f32x8>(d, s, n, g, 0);
  else
    OverRowV<false, u32x8, i32x8, u16x16, f32x8>(d, s, n, g, 0);
}

void FillOverRow(uint32_t* d, int32_t n, uint32_t color, uint32_t sa) {
  FillOverRowV<u32x8, u16x16>(d, n, color, sa, [](uint32_t*, int32_t) { return 0; });
}

void FillWords(uint32_t* d, size_t n, uint32_t color) {
  const u32x4 v = u32x4{} + color;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    StoreV(d + i, v);
    StoreV(d + i + 4, v);
  }
  for (; i < n; ++i) d[i] = color;
}

void LaneFillRow(uint32_t* d, int32_t n, const lanefill& f) { LaneFillPixels<u32x8, u16x16>(d, n, f); }

int32_t VerticalMix(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int32_t n, uint32_t frac) {
  return VerticalMixV<u32x4, i32x4, u16x8, f32x4>(out, r0, r1, n, frac);
}

int32_t HorizontalMix(uint32_t* out, const uint32_t* c, const columns& xs, int32_t n) {
  return HorizontalMixV<u32x4, i32x4, u16x8, f32x4>(out, c, xs, n);
}

int32_t Cover(uint32_t* d, const uint32_t* row, uint32_t mx, int32_t n, uint32_t color, const uint32_t* fw) {
  return CoverV<u32x4, i32x4, u16x8, f32x4>(d, row, mx, n, color, fw);
}

}  // namespace neon
}  // namespace pixelops

#endif
