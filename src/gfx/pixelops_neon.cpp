// The NEON forms of the pixel layer (the build compiles this unit alone with
// -mfpu=neon; the program keeps the ABI flags of the toolchain), taken by
// pixelops.cpp when the kernel reports NEON: the source-over blends written
// with NEON intrinsics, the other routines the generic vector arithmetic of
// pixelops_kernels.h built for NEON. On other processors the unit is empty.
#if defined(__arm__)

#include <arm_neon.h>

#include "gfx/pixelops_kernels.h"
#include "gfx/pixelops_neon.h"

namespace pixelops {
namespace neon {

// The blends below work on eight pixels at a time (pixelops_neon.h).
namespace {

// Mul(d, m) + k on eight lanes, with K = k * 256 + 128 (k + Mul(d, m) below
// 256): the rounding's last add and the addend in one narrowing add.
inline uint8x8_t MulAdd8(uint8x8_t d, uint8x8_t m, uint16x8_t K) {
  const uint16x8_t t = vmull_u8(d, m);
  return vaddhn_u16(vrsraq_n_u16(t, t, 8), K);
}

// Source-over onto opaque pixels with source alpha a: every channel
// Mul(s, a) + Mul(d, 255 - a) (below 256), the alpha d's own (255).
inline uint8x8x4_t OverOpaque8(const uint8x8x4_t& s, uint8x8_t a, const uint8x8x4_t& d) {
  uint8x8x4_t out = d;
  Mix8(s, d, a, vmvn_u8(a), out);
  return out;
}

// Source-over with source alpha sa onto pixels of any alpha, as Over does:
// alpha a = sa + Mul(255 - sa, da), the colours mixed by f = sa * 255 / a.
// A source alpha of 0 gives f = 0 and a = da (den raised to 1 where a is 0),
// so the pixel stays; with sa or da at 255 the same arithmetic gives a = 255
// and f = sa.
inline uint8x8x4_t OverAny8(const uint8x8x4_t& s, uint8x8_t sa, const uint8x8x4_t& d) {
  const uint8x8_t a = vadd_u8(sa, Mul8(vmvn_u8(sa), d.val[3]));
  const uint8x8_t f = Quotient8(sa, vmax_u8(a, vdup_n_u8(1)));
  uint8x8x4_t out;
  Mix8(s, d, f, vmvn_u8(f), out);
  out.val[3] = a;
  return out;
}

// OverAny8 onto the eight pixels at p, in place, with the colour `color`
// of alpha sa. Kept out of line, so that the compiler does not start its
// work ahead of the test that picks it and slow down the forms for opaque
// pixels.
__attribute__((noinline)) void OverAnyAt(uint32_t* p, uint32_t color, uint8x8_t sa) {
  uint8x8x4_t sv;
  for (int c = 0; c < 4; ++c) sv.val[c] = vdup_n_u8(uint8_t(color >> (8 * c)));
  Store8(p, OverAny8(sv, sa, Load8(p)));
}

// The last m (below 8) pixels of a row through the eight-pixel step body(s, d):
// copied into blocks of eight and back, the unused lanes a transparent
// source over opaque black (which the cheaper forms take).
template <class BODY>
inline void Tail(uint32_t* d, const uint32_t* s, int32_t m, BODY body) {
  uint32_t sb[8] = {}, db[8] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  memcpy(db, d, sizeof(uint32_t) * size_t(m));
  if (s) memcpy(sb, s, sizeof(uint32_t) * size_t(m));
  body(sb, db);
  memcpy(d, db, sizeof(uint32_t) * size_t(m));
}

// One channel onto opaque pixels: d(D) = Mul(s(S), a(d3 or d17)) +
// Mul(d(D), 255 - a(d16)), in q9 to q12.
#define UI_OVER_CHANNEL(S, D, A)                                   \
  "vmull.u8 q9, d" #S ", d" #A "\n\t"                              \
  "vmull.u8 q10, d" #D ", d16\n\t"                                 \
  "vrshr.u16 q11, q9, #8\n\t"                                      \
  "vrshr.u16 q12, q10, #8\n\t"                                     \
  "vraddhn.i16 d" #S ", q9, q11\n\t"                               \
  "vraddhn.i16 d" #D ", q10, q12\n\t"                              \
  "vadd.i8 d" #D ", d" #D ", d" #S "\n\t"

// (cbz exists in Thumb code only.)
#if defined(__thumb2__)
#define UI_BRANCH_IF_ZERO(R, L) "cbz %[" R "], " L "\n\t"
#else
#define UI_BRANCH_IF_ZERO(R, L) "cmp %[" R "], #0\n\tbeq " L "\n\t"
#endif

// Source-over of the blocks of eight from s on, up to end (s before it):
// blocks of transparent source pixels leave the destination, onto opaque
// destination pixels the colours mix by the source alpha (scaled by g under
// GLOBAL), which gives an opaque source itself. Stops at end or at the first
// block onto a destination with other pixels, s and d pointing at it. In
// assembly: the compiler's code of this loop spends a sixth more on moves.
template <bool GLOBAL>
inline void OverOpaqueRun(const uint32_t*& s, uint32_t*& d, const uint32_t* end, uint8x8_t gv) {
  uint32_t t0, t1;
  asm volatile(
      // Both tests from one move: the source alphas' pairwise maxima (all 0
      // for a transparent block) beside those of the destination alphas
      // inverted (all 0 for an opaque block).
      "1:\n\t"
      "vld4.8 {d0-d3}, [%[s]]!\n\t"
      "vld4.8 {d4-d7}, [%[d]]\n\t"
      "vmvn d16, d7\n\t"
      "vpmax.u8 d16, d3, d16\n\t"
      "vmov %[t0], %[t1], d16\n\t"
      UI_BRANCH_IF_ZERO("t0", "2f")
      "cmp %[t1], #0\n\t"
      "bne 3f\n\t"
#define UI_OVER_BODY(A) "vmvn d16, d" #A "\n\t" UI_OVER_CHANNEL(0, 4, A) UI_OVER_CHANNEL(1, 5, A) UI_OVER_CHANNEL(2, 6, A)
      ".if %c[global]\n\t"
      "vmull.u8 q9, d3, %P[g]\n\t"
      "vrshr.u16 q10, q9, #8\n\t"
      "vraddhn.i16 d17, q9, q10\n\t"
      UI_OVER_BODY(17)
      ".else\n\t"
      UI_OVER_BODY(3)
      ".endif\n\t"
#undef UI_OVER_BODY
      "vst4.8 {d4-d7}, [%[d]]!\n\t"
      "cmp %[s], %[end]\n\t"
      "bne 1b\n\t"
      "b 4f\n\t"
      "2:\n\t"
      "add %[d], %[d], #32\n\t"
      "cmp %[s], %[end]\n\t"
      "bne 1b\n\t"
      "b 4f\n\t"
      "3:\n\t"
      "sub %[s], %[s], #32\n\t"
      "4:\n\t"
      : [s] "+r"(s), [d] "+r"(d), [t0] "=&l"(t0), [t1] "=&r"(t1)
      : [end] "r"(end), [g] "w"(gv), [global] "i"(GLOBAL ? 1 : 0)
      : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23",
        "d24", "d25", "cc", "memory");
}
#undef UI_OVER_CHANNEL
#undef UI_BRANCH_IF_ZERO

// Source-over of the blocks of eight from s on, up to end (s before it),
// onto destinations with translucent pixels: blocks of transparent source
// pixels leave the destination, blocks of opaque ones (with g = 255) are the
// source itself, the others take the general form (their alpha scaled by g
// under GLOBAL). Stops at end or at the first block onto opaque pixels, s
// and d pointing at it. Kept out of line (see OverAnyAt).
template <bool GLOBAL>
__attribute__((noinline)) void OverAnyRun(const uint32_t*& from, uint32_t*& to, const uint32_t* end, uint32_t g) {
  const uint8x8_t gv = vdup_n_u8(uint8_t(g));
  const uint32_t* s = from;  // (copies: the stores could change the pointers for all the compiler knows)
  uint32_t* d = to;
  for (; s != end; s += 8, d += 8) {
    const uint8x8x4_t dv = Load8(d);
    if (All255(dv.val[3])) break;
    const uint8x8x4_t sv = Load8(s);
    uint32_t a0, a1;
    Halves(sv.val[3], a0, a1);
    if ((a0 | a1) == 0) continue;
    if ((!GLOBAL || g == 255) && (a0 & a1) == ~0u)
      Store8(d, sv);
    else
      Store8(d, OverAny8(sv, GLOBAL ? Mul8(sv.val[3], gv) : sv.val[3], dv));
  }
  from = s;
  to = d;
}

// Source-over along a row, eight pixels a step: runs of OverOpaqueRun and
// OverAnyRun in turn.
template <bool GLOBAL>
void OverRow8(uint32_t* d, const uint32_t* s, int32_t n, uint32_t g) {
  const uint8x8_t gv = vdup_n_u8(uint8_t(g));
  auto blocks = [gv, g](const uint32_t*& sp, uint32_t*& dp, const uint32_t* end) {
    while (sp != end) {
      OverOpaqueRun<GLOBAL>(sp, dp, end, gv);
      if (sp != end) OverAnyRun<GLOBAL>(sp, dp, end, g);
    }
  };
  blocks(s, d, s + (n & ~7));
  if (n & 7)
    Tail(d, s, n & 7, [&](const uint32_t* sp, uint32_t* dp) { blocks(sp, dp, sp + 8); });
}

// The coverage values of eight pixels (pixel k in bits 4k..4k+3, none
// above 7) as eight byte indexes.
inline uint8x8_t CoverageIndexes(uint32_t nib) {
  const uint8x8_t v = vreinterpret_u8_u32(vdup_n_u32(nib));
  return vzip_u8(vand_u8(v, vdup_n_u8(15)), vshr_n_u8(v, 4)).val[0];
}

}  // namespace

void OverRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t g, bool global) {
  if (global)
    OverRow8<true>(d, s, n, g);
  else
    OverRow8<false>(d, s, n, g);
}

namespace {

// One channel of a colour fill onto opaque pixels: d(D) = Mul(d(D), 255 - sa)
// + the colour's share (MulAdd8, K in q K), in q9.
#define UI_FILL_CHANNEL(D, K)               \
  "vmull.u8 q9, d" #D ", %P[inv]\n\t"      \
  "vrsra.u16 q9, q9, #8\n\t"               \
  "vaddhn.i16 d" #D ", q9, %q[" #K "]\n\t"

// A colour fill source-over onto the blocks of sixteen opaque pixels from p
// on, up to end (p before it); stops at end or at the first block with other
// pixels, p pointing at it. In assembly: the compiler's code of this loop
// passes every block through the stack.
inline void FillOverOpaqueRun(uint32_t*& p, const uint32_t* end, uint8x8_t inv, uint16x8_t k0, uint16x8_t k1,
                              uint16x8_t k2) {
  uint32_t t0, t1;
  asm volatile(
      "1:\n\t"
      "vld4.8 {d0-d3}, [%[p]]!\n\t"
      "vld4.8 {d4-d7}, [%[p]]\n\t"
      "vand d16, d3, d7\n\t"
      "vmov %[t0], %[t1], d16\n\t"
      "and %[t0], %[t0], %[t1]\n\t"
      "cmn %[t0], #1\n\t"
      "bne 2f\n\t"
      UI_FILL_CHANNEL(0, k0) UI_FILL_CHANNEL(1, k1) UI_FILL_CHANNEL(2, k2)
      UI_FILL_CHANNEL(4, k0) UI_FILL_CHANNEL(5, k1) UI_FILL_CHANNEL(6, k2)
      "sub %[p], %[p], #32\n\t"
      "vst4.8 {d0-d3}, [%[p]]!\n\t"
      "vst4.8 {d4-d7}, [%[p]]!\n\t"
      "cmp %[p], %[end]\n\t"
      "bne 1b\n\t"
      "b 3f\n\t"
      "2:\n\t"
      "sub %[p], %[p], #32\n\t"
      "3:\n\t"
      : [p] "+r"(p), [t0] "=&r"(t0), [t1] "=&r"(t1)
      : [end] "r"(end), [inv] "w"(inv), [k0] "w"(k0), [k1] "w"(k1), [k2] "w"(k2)
      : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d18", "d19", "cc", "memory");
}
#undef UI_FILL_CHANNEL

}  // namespace

// Source-over of one colour of alpha sa along a row: onto opaque pixels the
// colour's share of each channel is the same for every pixel (sixteen a step,
// FillOverOpaqueRun); blocks of eight with other pixels take the general form.
void FillOverRow(uint32_t* d, int32_t n, uint32_t color, uint32_t sa) {
  const uint8x8_t a = vdup_n_u8(uint8_t(sa)), inv = vmvn_u8(a);
  uint8x8_t share[3];
  for (int c = 0; c < 3; ++c) share[c] = Mul8(vdup_n_u8(uint8_t(color >> (8 * c))), a);
  const uint16x8_t k0 = vshll_n_u8(share[0], 8) + 128, k1 = vshll_n_u8(share[1], 8) + 128,
                   k2 = vshll_n_u8(share[2], 8) + 128;
  auto step = [&](const uint32_t*, uint32_t* dp) {
    const uint8x8x4_t dv = Load8(dp);
    if (!All255(dv.val[3])) return OverAnyAt(dp, color, a);
    uint8x8x4_t out = dv;  // (opaque)
    out.val[0] = MulAdd8(dv.val[0], inv, k0);
    out.val[1] = MulAdd8(dv.val[1], inv, k1);
    out.val[2] = MulAdd8(dv.val[2], inv, k2);
    Store8(dp, out);
  };
  uint32_t* p = d;
  for (const uint32_t* end = d + (n & ~15); p != end; p += 16) {
    FillOverOpaqueRun(p, end, inv, k0, k1, k2);
    if (p == end) break;
    step(nullptr, p);
    step(nullptr, p + 8);
  }
  if (n & 8) {
    step(nullptr, p);
    p += 8;
  }
  if (n & 7) Tail(p, nullptr, n & 7, step);
}

// The coverage blend of source-over, eight pixels (one mask word) a step:
// fw[c] holds the source alpha of coverage c (in both 16-bit halves). The
// alpha of each pixel and the colour's share of each channel at that alpha
// come from tables of the 16 nibble values; onto opaque pixels the colours
// mix by the alpha, onto the rest they take the general form. Words without
// coverage leave their pixels; words of full coverage of an opaque colour
// are the colour. Does the whole row.
int32_t Cover(uint32_t* d, const uint32_t* row, uint32_t mx, int32_t n, uint32_t color, const uint32_t* fw) {
  const uint8x8_t alpha = vmovn_u16(vcombine_u16(vmovn_u32(vld1q_u32(fw)), vmovn_u32(vld1q_u32(fw + 4))));
  uint8x8x4_t sv;
  for (int c = 0; c < 4; ++c) sv.val[c] = vdup_n_u8(uint8_t(color >> (8 * c)));
  const uint8x8_t take0 = Mul8(sv.val[0], alpha), take1 = Mul8(sv.val[1], alpha), take2 = Mul8(sv.val[2], alpha);
  // Full coverage of an opaque colour gives the colour (an impossible value
  // after masking where the colour is translucent).
  const uint32_t full = (fw[4] & 255) == 255 ? 0x44444444u : ~0u;
  const uint32x4_t colour = vdupq_n_u32(color);
  auto step = [&](uint32_t nib, uint32_t* p) {
    nib &= 0x77777777u;
    if (nib == 0) return;
    if (nib == full) {
      vst1q_u32(p, colour);
      vst1q_u32(p + 4, colour);
      return;
    }
    const uint8x8_t k = CoverageIndexes(nib), a = vtbl1_u8(alpha, k);
    const uint8x8x4_t dv = Load8(p);
    if (!All255(dv.val[3])) return OverAnyAt(p, color, a);
    const uint8x8_t inv = vmvn_u8(a);
    uint8x8x4_t out = dv;  // (opaque)
    out.val[0] = vadd_u8(vtbl1_u8(take0, k), Mul8(dv.val[0], inv));
    out.val[1] = vadd_u8(vtbl1_u8(take1, k), Mul8(dv.val[1], inv));
    out.val[2] = vadd_u8(vtbl1_u8(take2, k), Mul8(dv.val[2], inv));
    Store8(p, out);
  };
  // The mask words of the row's blocks of eight: whole words where the row
  // starts at a word's first nibble, else each straddles two.
  const uint32_t* w = row + (mx >> 3);
  const uint32_t shift = (mx & 7) * 4;
  int32_t i = 0;
  if (shift == 0)
    for (; i + 8 <= n; i += 8, ++w) step(*w, d + i);
  else
    for (; i + 8 <= n; i += 8, ++w) step(w[0] >> shift | w[1] << (32 - shift), d + i);
  if (i < n) {
    // The last pixels' nibbles one by one (the mask row may end with them).
    uint32_t nib = 0;
    for (int32_t k = 0; i + k < n; ++k) {
      const uint32_t pos = mx + static_cast<uint32_t>(i + k);
      nib |= ((row[pos >> 3] >> ((pos & 7) * 4)) & 15u) << (4 * k);
    }
    Tail(d + i, nullptr, n - i, [&](const uint32_t*, uint32_t* p) { step(nib, p); });
  }
  return n;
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

}  // namespace neon
}  // namespace pixelops

#endif
