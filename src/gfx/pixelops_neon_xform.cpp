// The NEON forms of the turned and stretched blits: the quarter turn of a
// tile and the bilinear mixes of a stretch, written with NEON's own
// instructions (built, like pixelops_neon.cpp, alone with -mfpu=neon and
// taken by pixelops.cpp when the kernel reports NEON). Every pixel is the
// one the per-pixel arithmetic gives. On other processors the unit is empty.
#if defined(__arm__)

#include <arm_neon.h>

#include <algorithm>

#include "gfx/pixelops_kernels.h"
#include "gfx/pixelops_neon.h"

namespace pixelops {
namespace neon {

namespace {

// Fade of eight pixels held as channel planes (blue, green, red, alpha):
// a and b mixed by the weights w (below 255) as Fade does. The mixed alpha
// m = Mul(aa, w) + Mul(255 - w, ba), the colours mixed by
// f = Mul(aa, w) * 255 / m, the pixel 0 where m is 0. Where every alpha is
// 0 or 255 (artwork away from its edges) both are plain: m is w where only
// a is opaque, 255 - w where only b is, and f is w where both are opaque,
// 255 where only a is, 0 where a is transparent.
inline uint8x8x4_t Fade8(const uint8x8x4_t& a, const uint8x8x4_t& b, uint8x8_t w) {
  const uint8x8_t aa = a.val[3], ba = b.val[3];
  uint8x8x4_t out;
  if (All255(vand_u8(aa, ba))) {
    Mix8(a, b, w, vmvn_u8(w), out);
    out.val[3] = vdup_n_u8(255);
    return out;
  }
  const uint8x8_t one = vdup_n_u8(1);
  uint8x8_t m, f;
  // (x + 1 is 0 or 1 just for x = 255 or 0)
  if (AllZero(vbic_u8(vorr_u8(vadd_u8(aa, one), vadd_u8(ba, one)), one))) {
    m = vbsl_u8(w, aa, ba);  // (the bits of w from aa, the others from ba)
    f = vand_u8(aa, vorn_u8(w, ba));
  } else {
    const uint8x8_t a1 = Mul8(aa, w);
    m = vadd_u8(a1, Mul8(ba, vmvn_u8(w)));
    f = Quotient8(a1, m);
  }
  // (both factors 0 where m is 0: those pixels come out 0)
  const uint8x8_t some = vtst_u8(m, m);
  Mix8(a, b, vand_u8(f, some), vbic_u8(some, f), out);
  out.val[3] = m;
  return out;
}

// Eight mixed pixels into words at out, or with planeStride into the
// channel planes at out (blue, green, red, alpha, planeStride bytes apart).
inline void StoreMixed(uint32_t* out, ptrdiff_t planeStride, int32_t i, const uint8x8x4_t& v) {
  uint8_t* p = reinterpret_cast<uint8_t*>(out);
  if (planeStride == 0) return vst4_u8(p + 4 * i, v);
  for (int c = 0; c < 4; ++c) vst1_u8(p + c * planeStride + i, v.val[c]);
}

// One pixel as StoreMixed stores it.
inline void Store1(uint32_t* out, ptrdiff_t planeStride, int32_t i, uint32_t v) {
  if (planeStride == 0) {
    out[i] = v;
    return;
  }
  uint8_t* p = reinterpret_cast<uint8_t*>(out);
  for (int c = 0; c < 4; ++c) p[c * planeStride + i] = static_cast<uint8_t>(v >> (8 * c));
}

inline uint32_t Load1(const uint8_t* planes, ptrdiff_t planeStride, int32_t i) {
  uint32_t v = 0;
  for (int c = 0; c < 4; ++c) v |= uint32_t{planes[c * planeStride + i]} << (8 * c);
  return v;
}

// The channel planes of the eight pixels on either side of a mix, picked by
// the byte indexes `at` and `bt` from the same 32 bytes at p of each plane
// (planes stride bytes apart): one load of each plane serves both. (Written
// out: the compiler moves a table loaded through the intrinsics into place
// register by register, and steps from plane to plane with adds of its own.)
inline void PickPairs(const uint8_t* p, ptrdiff_t stride, uint8x8_t at, uint8x8_t bt, uint8x8x4_t& a,
                      uint8x8x4_t& b) {
  asm("vld1.8 {d28-d31}, [%8], %9\n\t"
      "vtbl.8 %P0, {d28-d31}, %P10\n\t"
      "vtbl.8 %P4, {d28-d31}, %P11\n\t"
      "vld1.8 {d28-d31}, [%8], %9\n\t"
      "vtbl.8 %P1, {d28-d31}, %P10\n\t"
      "vtbl.8 %P5, {d28-d31}, %P11\n\t"
      "vld1.8 {d28-d31}, [%8], %9\n\t"
      "vtbl.8 %P2, {d28-d31}, %P10\n\t"
      "vtbl.8 %P6, {d28-d31}, %P11\n\t"
      "vld1.8 {d28-d31}, [%8]\n\t"
      "vtbl.8 %P3, {d28-d31}, %P10\n\t"
      "vtbl.8 %P7, {d28-d31}, %P11"
      : "=&w"(a.val[0]), "=&w"(a.val[1]), "=&w"(a.val[2]), "=&w"(a.val[3]), "=&w"(b.val[0]), "=&w"(b.val[1]),
        "=&w"(b.val[2]), "=&w"(b.val[3]), "+r"(p)
      : "r"(stride), "w"(at), "w"(bt)
      : "d28", "d29", "d30", "d31", "memory");
}

}  // namespace

void TurnTile(uint32_t* out, ptrdiff_t outStride, int32_t tw, int32_t th, const uint32_t* first, ptrdiff_t rowStep,
              ptrdiff_t colStep, bool clear) {
  // (the generic vectors' shuffles come out as NEON's transposes here)
  if (clear)
    TurnTileV<true, true>(out, outStride, tw, th, first, rowStep, colStep);
  else
    TurnTileV<false, true>(out, outStride, tw, th, first, rowStep, colStep);
}

namespace {

// VerticalMix's blocks of eight, into planes with PLANES (the store's own
// form for each, so that no block pays for the other's register moves).
template <bool PLANES>
int32_t VerticalBlocks(uint32_t* out, ptrdiff_t planeStride, const uint32_t* r0, const uint32_t* r1, int32_t n,
                       uint32_t frac) {
  if (!PLANES) planeStride = 0;
  int32_t i = 0;
  if (frac) {
    const uint8x8_t w = vdup_n_u8(static_cast<uint8_t>(frac));
    for (; i + 8 <= n; i += 8) StoreMixed(out, planeStride, i, Fade8(Load8(r1 + i), Load8(r0 + i), w));
  } else {
    // The first row itself, transparent pixels as 0.
    for (; i + 8 <= n; i += 8) {
      uint8x8x4_t v = Load8(r0 + i);
      const uint8x8_t none = vceq_u8(v.val[3], vdup_n_u8(0));
      for (int c = 0; c < 3; ++c) v.val[c] = vbic_u8(v.val[c], none);
      StoreMixed(out, planeStride, i, v);
    }
  }
  return i;
}

}  // namespace

void VerticalMix(uint32_t* out, ptrdiff_t planeStride, const uint32_t* r0, const uint32_t* r1, int32_t n,
                 uint32_t frac) {
  int32_t i = planeStride ? VerticalBlocks<true>(out, planeStride, r0, r1, n, frac)
                          : VerticalBlocks<false>(out, planeStride, r0, r1, n, frac);
  for (; i < n; ++i) {
    const uint32_t top = r0[i];
    Store1(out, planeStride, i, frac ? Fade(r1[i], top, frac) : ((top >> 24) ? top : 0));
  }
}

void Planes(uint8_t* planes, ptrdiff_t planeStride, const uint32_t* row, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) StoreMixed(reinterpret_cast<uint32_t*>(planes), planeStride, i, Load8(row + i));
  for (; i < n; ++i) Store1(reinterpret_cast<uint32_t*>(planes), planeStride, i, row[i]);
}

void PlanHorizontal(mixblock* plan, const columns& xs, int32_t n) {
  for (int32_t k = 0; k + 8 <= n; k += 8, ++plan) {
    // (the samples run monotonically: the block's ends bound its columns)
    const int32_t lo = std::min(std::min(xs.i0[k], xs.i0[k + 7]), std::min(xs.i1[k], xs.i1[k + 7]));
    const int32_t hi = std::max(std::max(xs.i0[k], xs.i0[k + 7]), std::max(xs.i1[k], xs.i1[k + 7]));
    const bool near = hi - lo < 32;
    plan->first = near ? lo : -1;
    for (int32_t j = 0; j < 8; ++j) {
      plan->weight[j] = static_cast<uint8_t>(xs.frac[k + j]);
      plan->leftAt[j] = near ? static_cast<uint8_t>(xs.i0[k + j] - lo) : 0;
      plan->rightAt[j] = near ? static_cast<uint8_t>(xs.i1[k + j] - lo) : 0;
    }
  }
}

void HorizontalMix(uint32_t* out, const uint8_t* planes, ptrdiff_t planeStride, const columns& xs,
                   const mixblock* plan, int32_t n) {
  int32_t k = 0;
  for (; k + 8 <= n; k += 8, ++plan) {
    uint8x8x4_t left, right;
    if (plan->first >= 0) {
      PickPairs(planes + plan->first, planeStride, vld1_u8(plan->leftAt), vld1_u8(plan->rightAt), left, right);
    } else {
      // Columns too far apart for the tables: gathered one by one.
      uint8_t g[2][4][8];
      for (int32_t j = 0; j < 8; ++j)
        for (int c = 0; c < 4; ++c) {
          g[0][c][j] = planes[c * planeStride + xs.i0[k + j]];
          g[1][c][j] = planes[c * planeStride + xs.i1[k + j]];
        }
      for (int c = 0; c < 4; ++c) {
        left.val[c] = vld1_u8(g[0][c]);
        right.val[c] = vld1_u8(g[1][c]);
      }
    }
    vst4_u8(reinterpret_cast<uint8_t*>(out + k), Fade8(right, left, vld1_u8(plan->weight)));
  }
  for (; k < n; ++k) {
    const uint32_t left = Load1(planes, planeStride, xs.i0[k]);
    out[k] = xs.frac[k] ? Fade(Load1(planes, planeStride, xs.i1[k]), left, xs.frac[k]) : left;
  }
}

}  // namespace neon
}  // namespace pixelops

#endif
