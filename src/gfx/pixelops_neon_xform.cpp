// The NEON forms of the turned and stretched blits: the quarter turn of a
// tile and the bilinear mixes of a stretch, written with NEON's own
// instructions (built, like pixelops_neon.cpp, alone with -mfpu=neon and
// taken by pixelops.cpp when the kernel reports NEON). Every pixel is the
// one the per-pixel arithmetic gives. On other processors the unit is empty.
#if defined(__arm__)

#include <arm_neon.h>

#include "gfx/pixelops_kernels.h"

namespace pixelops {
namespace neon {

namespace {

// Mul on eight lanes: (t + ((t + 128) >> 8) + 128) >> 8 with t = x * y, the
// same rounding.
inline uint8x8_t Mul8(uint8x8_t x, uint8x8_t y) {
  const uint16x8_t t = vmull_u8(x, y);
  return vraddhn_u16(t, vrshrq_n_u16(t, 8));
}

inline bool AllOnes(uint8x8_t v) { return vget_lane_u64(vreinterpret_u64_u8(v), 0) == ~uint64_t{0}; }
inline bool AllZero(uint8x8_t v) { return vget_lane_u64(vreinterpret_u64_u8(v), 0) == 0; }

// floor(n * 255 / d) per lane for n <= d, d > 0 (lanes of d = 0 give some
// value): the processor's reciprocal estimate with one Newton step is within
// one of the quotient over that whole domain, which the integer products
// then correct either way. No divide (NEON has none).
inline uint8x8_t Quotient8(uint8x8_t n8, uint8x8_t d8) {
  const uint16x8_t n = vsubw_u8(vshll_n_u8(n8, 8), n8), d = vmovl_u8(d8);
  auto half = [](uint16x4_t nh, uint16x4_t dh) {
    const float32x4_t df = vcvtq_f32_u32(vmovl_u16(dh));
    float32x4_t r = vrecpeq_f32(df);
    r = vmulq_f32(r, vrecpsq_f32(df, r));
    return vmovn_u32(vcvtq_u32_f32(vmulq_f32(vcvtq_f32_u32(vmovl_u16(nh)), r)));
  };
  uint16x8_t q = vcombine_u16(half(vget_low_u16(n), vget_low_u16(d)), half(vget_high_u16(n), vget_high_u16(d)));
  q = vaddq_u16(q, vcgtq_u16(vmulq_u16(q, d), n));      // one less where q d > n (the mask is -1)
  q = vsubq_u16(q, vcleq_u16(vmlaq_u16(d, q, d), n));   // one more where (q + 1) d <= n
  return vmovn_u16(q);
}

// Fade of eight pixels held as channel planes (blue, green, red, alpha):
// a and b mixed by the weights w as Fade does. The mixed alpha
// m = Mul(aa, w) + Mul(255 - w, ba), the colours mixed by Mul(aa, w) * 255 / m,
// the pixel 0 where m is 0. Where every alpha is 0 or 255 (artwork away from
// its edges) the quotient is plain: w where both are opaque, 255 where only
// a is, 0 where a is transparent.
inline uint8x8x4_t Fade8(const uint8x8x4_t& a, const uint8x8x4_t& b, uint8x8_t w) {
  const uint8x8_t aa = a.val[3], ba = b.val[3];
  uint8x8x4_t out;
  if (AllOnes(vand_u8(aa, ba))) {
    const uint8x8_t inv = vmvn_u8(w);
    for (int c = 0; c < 3; ++c) out.val[c] = vadd_u8(Mul8(b.val[c], inv), Mul8(a.val[c], w));
    out.val[3] = vdup_n_u8(255);
    return out;
  }
  const uint8x8_t a1 = Mul8(aa, w);
  const uint8x8_t m = vadd_u8(a1, Mul8(ba, vmvn_u8(w)));
  const uint8x8_t one = vdup_n_u8(1);
  // (x + 1 is 0 or 1 just for x = 255 or 0)
  const bool binary = AllZero(vbic_u8(vorr_u8(vadd_u8(aa, one), vadd_u8(ba, one)), one));
  const uint8x8_t f = binary ? vand_u8(aa, vorn_u8(w, ba)) : Quotient8(a1, m);
  const uint8x8_t inv = vmvn_u8(f), none = vceq_u8(m, vdup_n_u8(0));
  for (int c = 0; c < 3; ++c) out.val[c] = vbic_u8(vadd_u8(Mul8(b.val[c], inv), Mul8(a.val[c], f)), none);
  out.val[3] = m;
  return out;
}

inline uint8x8x4_t Load8(const uint32_t* p) { return vld4_u8(reinterpret_cast<const uint8_t*>(p)); }
inline void Store8(uint32_t* p, const uint8x8x4_t& v) { vst4_u8(reinterpret_cast<uint8_t*>(p), v); }

// Eight words from p as a table for vtbl4.
inline uint8x8x4_t Table(const uint32_t* p) {
  const uint8x16_t lo = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
  const uint8x16_t hi = vld1q_u8(reinterpret_cast<const uint8_t*>(p + 4));
  return {{vget_low_u8(lo), vget_high_u8(lo), vget_low_u8(hi), vget_high_u8(hi)}};
}

// The channel planes of eight words picked from the words at p by the byte
// indexes at idx (32 of them: the blue bytes of the eight, then green, red,
// alpha): from a table of eight words, or with WIDE of sixteen (the bytes
// past the first table's 32 from a second one; vtbx leaves a lane whose
// index lies outside its table).
template <bool WIDE>
inline uint8x8x4_t Pick(const uint32_t* p, const uint8_t* idx) {
  const uint8x16_t i01 = vld1q_u8(idx), i23 = vld1q_u8(idx + 16);
  const uint8x8_t at[4] = {vget_low_u8(i01), vget_high_u8(i01), vget_low_u8(i23), vget_high_u8(i23)};
  const uint8x8x4_t first = Table(p);
  uint8x8x4_t out;
  for (int c = 0; c < 4; ++c) out.val[c] = vtbl4_u8(first, at[c]);
  if (WIDE) {
    const uint8x8x4_t second = Table(p + 8);
    const uint8x8_t past = vdup_n_u8(32);
    for (int c = 0; c < 4; ++c) out.val[c] = vtbx4_u8(out.val[c], second, vsub_u8(at[c], past));
  }
  return out;
}

}  // namespace

void TurnTile(uint32_t* out, ptrdiff_t outStride, int32_t tw, int32_t th, const uint32_t* first, ptrdiff_t rowStep,
              ptrdiff_t colStep, bool clear) {
  const uint32x4_t alpha = vdupq_n_u32(0xFF000000u);
  auto keep = [&](uint32x4_t v) { return clear ? vandq_u32(v, vtstq_u32(v, alpha)) : v; };
  const int32_t tw4 = tw & ~3, th4 = th & ~3;
  for (int32_t u = 0; u < tw4; u += 4)
    for (int32_t v = 0; v < th4; v += 4) {
      // Four source runs of four pixels (read backwards where the columns
      // run right to left), each becoming a column of the block written.
      uint32x4_t r[4];
      for (int32_t k = 0; k < 4; ++k) {
        const uint32_t* p = first + (u + k) * rowStep + v * colStep;
        if (colStep > 0) {
          r[k] = vld1q_u32(p);
        } else {
          const uint32x4_t b = vrev64q_u32(vld1q_u32(p - 3));
          r[k] = vcombine_u32(vget_high_u32(b), vget_low_u32(b));
        }
      }
      const uint32x4x2_t t01 = vtrnq_u32(r[0], r[1]), t23 = vtrnq_u32(r[2], r[3]);
      uint32_t* o = out + v * outStride + u;
      vst1q_u32(o, keep(vcombine_u32(vget_low_u32(t01.val[0]), vget_low_u32(t23.val[0]))));
      vst1q_u32(o + outStride, keep(vcombine_u32(vget_low_u32(t01.val[1]), vget_low_u32(t23.val[1]))));
      vst1q_u32(o + 2 * outStride, keep(vcombine_u32(vget_high_u32(t01.val[0]), vget_high_u32(t23.val[0]))));
      vst1q_u32(o + 3 * outStride, keep(vcombine_u32(vget_high_u32(t01.val[1]), vget_high_u32(t23.val[1]))));
    }
  // The edges one by one.
  for (int32_t u = 0; u < tw; ++u)
    for (int32_t v = u < tw4 ? th4 : 0; v < th; ++v) {
      const uint32_t p = first[u * rowStep + v * colStep];
      out[v * outStride + u] = clear && (p >> 24) == 0 ? 0 : p;
    }
}

int32_t VerticalMix(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int32_t n, uint32_t frac) {
  int32_t i = 0;
  if (frac == 0) {
    // The first row itself, transparent pixels as 0.
    const uint32x4_t alpha = vdupq_n_u32(0xFF000000u);
    for (; i + 4 <= n; i += 4) {
      const uint32x4_t v = vld1q_u32(r0 + i);
      vst1q_u32(out + i, vandq_u32(v, vtstq_u32(v, alpha)));
    }
    return i;
  }
  const uint8x8_t w = vdup_n_u8(static_cast<uint8_t>(frac));
  for (; i + 8 <= n; i += 8) Store8(out + i, Fade8(Load8(r1 + i), Load8(r0 + i), w));
  return i;
}

void PlanHorizontal(mixblock* plan, const columns& xs, int32_t n) {
  for (int32_t k = 0; k + 8 <= n; k += 8, ++plan) {
    int32_t l0 = xs.i0[k], l1 = l0, r0 = xs.i1[k], r1 = r0;
    for (int32_t j = 1; j < 8; ++j) {
      l0 = xs.i0[k + j] < l0 ? xs.i0[k + j] : l0;
      l1 = xs.i0[k + j] > l1 ? xs.i0[k + j] : l1;
      r0 = xs.i1[k + j] < r0 ? xs.i1[k + j] : r0;
      r1 = xs.i1[k + j] > r1 ? xs.i1[k + j] : r1;
    }
    const int32_t reach = l1 - l0 > r1 - r0 ? l1 - l0 : r1 - r0;
    const bool near = reach < 16;
    plan->left = near ? l0 : -1;
    plan->right = r0;
    plan->wide = reach >= 8;
    for (int32_t j = 0; j < 8; ++j) {
      plan->weight[j] = static_cast<uint8_t>(xs.frac[k + j]);
      for (int32_t c = 0; c < 4; ++c) {
        plan->leftBytes[8 * c + j] = near ? static_cast<uint8_t>(4 * (xs.i0[k + j] - l0) + c) : 0;
        plan->rightBytes[8 * c + j] = near ? static_cast<uint8_t>(4 * (xs.i1[k + j] - r0) + c) : 0;
      }
    }
  }
}

int32_t HorizontalMix(uint32_t* out, const uint32_t* c, const columns& xs, const mixblock* plan, int32_t n) {
  int32_t k = 0;
  for (; k + 8 <= n; k += 8, ++plan) {
    uint8x8x4_t left, right;
    if (plan->left >= 0 && !plan->wide) {
      left = Pick<false>(c + plan->left, plan->leftBytes);
      right = Pick<false>(c + plan->right, plan->rightBytes);
    } else if (plan->left >= 0) {
      left = Pick<true>(c + plan->left, plan->leftBytes);
      right = Pick<true>(c + plan->right, plan->rightBytes);
    } else {
      // Columns too far apart for the tables: gathered one by one.
      uint32_t g[16];
      for (int32_t j = 0; j < 8; ++j) {
        g[j] = c[xs.i0[k + j]];
        g[8 + j] = c[xs.i1[k + j]];
      }
      left = Load8(g);
      right = Load8(g + 8);
    }
    Store8(out + k, Fade8(right, left, vld1_u8(plan->weight)));
  }
  return k;
}

}  // namespace neon
}  // namespace pixelops

#endif
