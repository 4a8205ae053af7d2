// Helpers of the NEON units (pixelops_neon.cpp, pixelops_neon_xform.cpp):
// eight pixels at a time with their channels de-interleaved (vld4/vst4:
// val[0] blue, 1 green, 2 red, 3 alpha), every product rounded as Mul
// rounds it. Included only by units built with -mfpu=neon, on ARM.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace pixelops {
namespace neon {
namespace {

// Mul on eight lanes: with t = x * y, (t + ((t + 128) >> 8) + 128) >> 8.
inline uint8x8_t Mul8(uint8x8_t x, uint8x8_t y) {
  const uint16x8_t t = vmull_u8(x, y);
  return vraddhn_u16(t, vrshrq_n_u16(t, 8));
}

// Whether all eight lanes hold 255, or all hold 0: the lanes folded in pairs
// and the four left moved to a core register.
inline bool All255(uint8x8_t v) { return vget_lane_u32(vreinterpret_u32_u8(vpmin_u8(v, v)), 0) == ~0u; }
inline bool AllZero(uint8x8_t v) { return vget_lane_u32(vreinterpret_u32_u8(vpmax_u8(v, v)), 0) == 0; }

// The two halves of v in core registers, in one move (the compiler's own
// code moves them one at a time, or both twice).
inline void Halves(uint8x8_t v, uint32_t& lo, uint32_t& hi) { asm("vmov %0, %1, %P2" : "=r"(lo), "=r"(hi) : "w"(v)); }

inline uint8x8x4_t Load8(const uint32_t* p) { return vld4_u8(reinterpret_cast<const uint8_t*>(p)); }
inline void Store8(uint32_t* p, const uint8x8x4_t& v) { vst4_u8(reinterpret_cast<uint8_t*>(p), v); }

// floor(n / den) on four lanes, for n = x * 255 with x <= den <= 255 and
// den >= 1, without a divide: (n + 1/2) / den lies at least 1 / 510 away
// from every integer, and the reciprocal estimate with one Newton step puts
// the product closer than that to it (every pair of alphas is checked), so
// truncating gives the quotient.
inline uint32x4_t Quotient4(uint16x4_t n, uint16x4_t den) {
  const float32x4_t d = vcvtq_f32_u32(vmovl_u16(den));
  float32x4_t r = vrecpeq_f32(d);
  r = vmulq_f32(r, vrecpsq_f32(d, r));
  const float32x4_t half = vcvtq_n_f32_u32(vorrq_u32(vshll_n_u16(n, 1), vdupq_n_u32(1)), 1);  // n + 1/2
  return vcvtq_u32_f32(vmulq_f32(half, r));
}

// floor(n * 255 / d) per lane for n <= d, d > 0 (lanes of d = 0 give some
// value), from the reciprocal estimate (Quotient4). No divide (NEON has none).
inline uint8x8_t Quotient8(uint8x8_t n8, uint8x8_t d8) {
  const uint16x8_t n = vmull_u8(n8, vdup_n_u8(255)), d = vmovl_u8(d8);
  const uint32x4_t lo = Quotient4(vget_low_u16(n), vget_low_u16(d));
  const uint32x4_t hi = Quotient4(vget_high_u16(n), vget_high_u16(d));
  return vmovn_u16(vcombine_u16(vmovn_u32(lo), vmovn_u32(hi)));
}

// The colours of a and b mixed by the factors f on a's and g on b's (g is
// 255 - f as Mix mixes): every channel Mul(a, f) + Mul(b, g).
inline void Mix8(const uint8x8x4_t& a, const uint8x8x4_t& b, uint8x8_t f, uint8x8_t inv, uint8x8x4_t& out) {
  for (int c = 0; c < 3; ++c) out.val[c] = vadd_u8(Mul8(a.val[c], f), Mul8(b.val[c], inv));
}

}  // namespace
}  // namespace neon
}  // namespace pixelops
