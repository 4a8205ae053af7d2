// The pixel arithmetic of the pixel layer's vector forms, written once over
// the compiler's generic vectors and built for each instruction set by the
// units that include it: pixelops.cpp (the portable forms and those of x86)
// and pixelops_neon.cpp (NEON, built for it alone). Everything here but the
// plain records and the NEON entry points has internal linkage, so that
// each unit keeps the copies built for its own instruction set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/pixelops.h"

namespace pixelops {

// Per destination coordinate of one axis of a stretch: the two source lines
// to read (already clamped, in buffer coordinates) and the weight of the second.
struct sample {
  int32_t i0, i1;
  uint32_t frac;
};

// The samples of a stretched row by field (columns relative to the first
// one read), for the horizontal mixes.
struct columns {
  const int32_t* i0;
  const int32_t* i1;
  const uint32_t* frac;
};

// A fill whose every channel c of the destination becomes Mul(c, m) + k,
// with one factor m and one addend k per channel (blue, green, red, alpha):
// multiply (the colour's channels as factors) and source-over keeping the
// destination alpha (255 - sa as factor, the colour's share as addend, the
// alpha kept by the factor 255). Every sum stays below 256.
struct lanefill {
  uint32_t m[4];
  uint32_t k[4];
};

// NEON's plan of the horizontal mixes of a stretch, one per block of eight
// samples, made once for all the rows that share them: the first of the
// columns the eight read on both sides (first -1 when they lie too far apart
// for one table of 32), each sample's two columns from there, and the weights.
struct mixblock {
  int32_t first;
  uint8_t leftAt[8], rightAt[8], weight[8];
};

// The NEON forms (pixelops_neon.cpp and pixelops_neon_xform.cpp, ARM only),
// taken when the kernel reports NEON: the same arithmetic as the generic
// forms below.
namespace neon {
void OverRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t g, bool global);
void FillOverRow(uint32_t* d, int32_t n, uint32_t color, uint32_t sa);
void FillWords(uint32_t* d, size_t n, uint32_t color);
void LaneFillRow(uint32_t* d, int32_t n, const lanefill& f);
int32_t Cover(uint32_t* d, const uint32_t* row, uint32_t mx, int32_t n, uint32_t color, const uint32_t* fw);
// A quarter-turned tile (TurnTile in pixelops.cpp) written rows outStride apart.
void TurnTile(uint32_t* out, ptrdiff_t outStride, int32_t tw, int32_t th, const uint32_t* first, ptrdiff_t rowStep,
              ptrdiff_t colStep, bool clear);
// The mixes of a stretch (VerticalMix and HorizontalMix in pixelops.cpp).
// The horizontal mixes read their columns as channel planes (blue, green,
// red, alpha, planeStride bytes apart, each readable 32 bytes past its
// last column), which the vertical mixes write when given a planeStride
// (else words) and Planes makes of a row of words.
void VerticalMix(uint32_t* out, ptrdiff_t planeStride, const uint32_t* r0, const uint32_t* r1, int32_t n,
                 uint32_t frac);
void Planes(uint8_t* planes, ptrdiff_t planeStride, const uint32_t* row, int32_t n);
void PlanHorizontal(mixblock* plan, const columns& xs, int32_t n);
void HorizontalMix(uint32_t* out, const uint8_t* planes, ptrdiff_t planeStride, const columns& xs,
                   const mixblock* plan, int32_t n);
}  // namespace neon

namespace {

constexpr uint32_t kLanes = 0x00FF00FFu;

// Mul on the two 8-bit lanes of 0x00XX00YY at once (exact: the same rounding).
inline uint32_t MulLanes(uint32_t v, uint32_t f) {
  uint32_t t = v * f + 0x00800080u;
  return ((t + ((t >> 8) & kLanes)) >> 8) & kLanes;
}

// Colour channels mul(255 - f, dc) + mul(f, sc); the alpha byte is 0. Each sum
// stays below 256, so the lanes never carry into each other.
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t f) {
  uint32_t rb = MulLanes(d & kLanes, 255 - f) + MulLanes(s & kLanes, f);
  uint32_t g = MulLanes((d >> 8) & 0xFFu, 255 - f) + MulLanes((s >> 8) & 0xFFu, f);
  return rb | (g << 8);
}

inline uint32_t Fade(uint32_t a, uint32_t b, uint32_t w) {
  // Two opaque pixels mix by the weight itself.
  if ((a & b) >> 24 == 255) return 0xFF000000u | Mix(a, b, w);
  uint32_t a1 = Mul(a >> 24, w);
  uint32_t alpha = (a1 + Mul(255 - w, b >> 24)) & 255;
  if (alpha == 0) return 0;
  uint32_t f = (a1 * 255 / alpha) & 255;
  return (alpha << 24) | Mix(a, b, f);
}

// Source-over with an effective source alpha sa (the source word's own alpha
// byte is not read).
inline uint32_t Over(uint32_t s, uint32_t d, uint32_t sa) {
  if (sa == 0) return d;
  uint32_t da = d >> 24;
  uint32_t a, f;
  if (da == 255 || sa == 255) {
    a = 255;  // sa + mul(255 - sa, 255) and mul(0, da) + 255
    f = sa;
  } else {
    a = sa + Mul(255 - sa, da);
    f = sa * 255 / a;
  }
  return (a << 24) | Mix(s, d, f);
}

// The vector forms of source-over below keep a pixel's channels in 16-bit
// lanes, two pixels' worth of one 32-bit word each: blue and red in one
// vector (word & 0x00FF00FF), green and alpha in another (word >> 8 of each
// 16-bit half). Onto an opaque destination every channel becomes
// Mul(s, a) + Mul(d, 255 - a), which stays below 256, and the result is opaque;
// a = 0 and a = 255 give the destination or the source exactly, so no pixel
// needs a branch of its own.
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));

// The helpers over vectors of any width below are always inlined into
// routines built for that width, so the calling convention of wide vectors
// (the -Wpsabi note, given where the templates are instantiated) never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

// Mul on every lane (exact: the same rounding).
template <class H>
__attribute__((always_inline)) inline H MulV(H x, H y) {
  H t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Pixels of source s onto opaque pixels d with the per-lane source alpha a
// (the alpha of each word in both of its halves).
template <class U, class H>
__attribute__((always_inline)) inline U OverOpaqueV(const U& s, const U& d, const H& a) {
  const H inv = 255 - a;
  const H rb = MulV(H(s & kLanes), a) + MulV(H(d & kLanes), inv);
  const H ga = MulV(H((s >> 8) & kLanes), a) + MulV(H((d >> 8) & kLanes), inv);
  return U(rb) | (U(ga) << 8) | 0xFF000000u;
}

// The alpha bytes of all lanes of v ANDed (all) and ORed (any) together.
template <class U>
__attribute__((always_inline)) inline uint32_t AlphaAll(const U& v) {
  uint32_t r = v[0];
  for (uint32_t j = 1; j < sizeof(U) / sizeof(uint32_t); ++j) r &= v[j];
  return r >> 24;
}
template <class U>
__attribute__((always_inline)) inline uint32_t AlphaAny(const U& v) {
  uint32_t r = v[0];
  for (uint32_t j = 1; j < sizeof(U) / sizeof(uint32_t); ++j) r |= v[j];
  return r >> 24;
}

template <class U>
__attribute__((always_inline)) inline U LoadV(const uint32_t* p) {
  U v;
  memcpy(&v, p, sizeof v);
  return v;
}

template <class U>
__attribute__((always_inline)) inline void StoreV(uint32_t* p, const U& v) {
  memcpy(p, &v, sizeof v);
}

typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef float f32x8 __attribute__((vector_size(32)));
typedef uint32_t u32x16 __attribute__((vector_size(64)));
typedef int32_t i32x16 __attribute__((vector_size(64)));
typedef uint16_t u16x32 __attribute__((vector_size(64)));
typedef float f32x16 __attribute__((vector_size(64)));

// The colours of s and d mixed by the factor f (in both 16-bit halves of fw):
// Mix per word, with the alpha byte taken from top.
template <class U, class H>
__attribute__((always_inline)) inline void MixBy(const U& s, const U& d, const U& fw, const U& top, U& out) {
  const U inv = fw ^ kLanes;
  H rb = MulV(H(s & kLanes), H(fw)) + MulV(H(d & kLanes), H(inv));
  H gr = MulV(H((s >> 8) & 0xFFu), H(fw)) + MulV(H((d >> 8) & 0xFFu), H(inv));
  out = U(rb) | (U(gr) << 8) | top;
}

// Mul on 32-bit lanes of values below 256: on their low 16-bit halves (the
// high ones stay 0).
template <class U, class H>
__attribute__((always_inline)) inline U Mul32(const U& x, const U& y) {
  return U(MulV(H(x), H(y)));
}

// n / den per lane, rounded down, for n = x * 255 with x <= den <= 255 (the
// factors of Over and Fade), without a divide (NEON has none, and x86
// divides slowly): an estimate of 1 / den from the float's bits and one
// Newton step put the quotient within 0.66 of the exact one over that whole
// domain, so the integer product corrects the truncated quotient by one
// either way.
template <class U, class I, class F>
__attribute__((always_inline)) inline U Quotient(const U& n, const U& den) {
  const F d = __builtin_convertvector(den, F);
  F r = F(0x7EF311C3u - U(d));  // (vector casts keep the bits)
  r = r * (2.0f - d * r);
  U f = U(__builtin_convertvector(__builtin_convertvector(n, F) * r, I));
  f += U(f * den > n);  // (comparisons give all ones, i.e. -1)
  f -= U((f + 1) * den <= n);
  return f;
}

// Source-over of the pixels of s, their alpha scaled by g, onto pixels d of
// any alpha: Over's alpha a = sa + Mul(255 - sa, da) and factor
// f = sa * 255 / a per 32-bit lane (Quotient), the colours mixed by f in
// 16-bit lanes; a source alpha of 0 keeps the pixel. With da or sa at 255 the same arithmetic
// gives a = 255 and f = sa, so every pixel takes this one form. U is the
// vector of words, I, H and F its signed, 16-bit and float views.
template <class U, class I, class H, class F>
__attribute__((always_inline)) inline void OverAny(const U& s, const U& d, uint32_t g, U& result) {
  U sa = s >> 24;
  if (g != 255) sa = Mul32<U, H>(sa, U{} + g);
  const U a = sa + Mul32<U, H>(255 - sa, d >> 24), n = (sa << 8) - sa;
  const U den = a - U(a == 0);  // sa = 0 may give a = 0; its pixel keeps d below
  const U f = Quotient<U, I, F>(n, den);
  U out;
  MixBy<U, H>(s, d, f | (f << 16), a << 24, out);
  result = sa == 0 ? d : out;
}

// Fade per lane: a and b mixed by the weights w (0..255 in each word), as
// Fade does: the mixed alpha m = Mul(aa, w) + Mul(255 - w, ba), the colours
// mixed by Mul(aa, w) * 255 / m (by w itself when both are opaque, which the
// same arithmetic gives), 0 where m is 0.
template <class U, class I, class H, class F>
__attribute__((always_inline)) inline void FadeV(const U& a, const U& b, const U& w, U& result) {
  if (AlphaAll(a & b) == 255) {  // all opaque: mixed by the weight itself
    MixBy<U, H>(a, b, w | (w << 16), U{} + 0xFF000000u, result);
    return;
  }
  const U a1 = Mul32<U, H>(a >> 24, w);
  const U m = a1 + Mul32<U, H>(255 - w, b >> 24), n = (a1 << 8) - a1;
  const U den = m - U(m == 0);
  const U f = Quotient<U, I, F>(n, den);
  U out;
  MixBy<U, H>(a, b, f | (f << 16), m << 24, out);
  result = m == 0 ? U{} : out;
}

// Coverage nibbles n .. n + 7 of a mask row (8 pixels a word, pixel 0 in the
// low nibble), pixel n in the low nibble of the result. All eight must lie in
// the row; the next word is read only when they straddle two.
inline uint32_t Nibbles8(const uint32_t* row, uint32_t n) {
  const uint32_t shift = (n & 7) * 4;
  const uint32_t v = row[n >> 3] >> shift;
  return shift ? v | row[(n >> 3) + 1] << (32 - shift) : v;
}

// One pixel of a lane fill.
inline uint32_t LaneFillOne(uint32_t p, const lanefill& f) {
  uint32_t out = 0;
  for (uint32_t c = 0; c < 4; ++c) out |= (Mul((p >> (8 * c)) & 0xFFu, f.m[c]) + f.k[c]) << (8 * c);
  return out;
}

// n pixels in steps of the vector V of words (H its 16-bit view) in 16-bit
// lanes: blue and red of a word in one vector, green and alpha in the other;
// the compiler splits the vectors into what the target has. The rest one by one.
template <class V, class H>
__attribute__((always_inline)) inline void LaneFillPixels(uint32_t* __restrict d, int32_t n, const lanefill& f) {
  constexpr int32_t kStep = sizeof(V) / sizeof(uint32_t);
  const H mBR = H(V{} + (f.m[0] | f.m[2] << 16)), mGA = H(V{} + (f.m[1] | f.m[3] << 16));
  const H kBR = H(V{} + (f.k[0] | f.k[2] << 16)), kGA = H(V{} + (f.k[1] | f.k[3] << 16));
  int32_t x = 0;
  for (; x + kStep <= n; x += kStep) {
    V p;
    memcpy(&p, d + x, sizeof p);
    H br = H(p & kLanes) * mBR + 128, ga = H((p >> 8) & kLanes) * mGA + 128;
    br = ((br + (br >> 8)) >> 8) + kBR;
    ga = ((ga + (ga >> 8)) >> 8) + kGA;
    p = V(br) | (V(ga) << 8);
    memcpy(d + x, &p, sizeof p);
  }
  for (; x < n; ++x) d[x] = LaneFillOne(d[x], f);
}

// A tile turned a quarter: pixel (u, v) of the tw x th tile (tw wide, in
// rows outStride apart) becomes first[u * rowStep + v * colStep], colStep
// being 1 or -1; with CLEAR, transparent pixels become 0. With VECTORS,
// blocks of 4 x 4 are read along the source rows and turned in vectors; the
// rest pixel by pixel.
inline u32x4 Reversed(u32x4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

template <bool CLEAR, bool VECTORS>
__attribute__((always_inline)) inline void TurnTileV(uint32_t* __restrict turned, ptrdiff_t outStride, int32_t tw,
                                                     int32_t th, const uint32_t* first, ptrdiff_t rowStep,
                                                     ptrdiff_t colStep) {
  auto clear = [](u32x4 v) { return CLEAR ? ((v >> 24) == 0 ? u32x4{} : v) : v; };
  const int32_t tw4 = VECTORS ? tw & ~3 : 0, th4 = VECTORS ? th & ~3 : 0;
  for (int32_t u = 0; u < tw4; u += 4)
    for (int32_t v = 0; v < th4; v += 4) {
      u32x4 r[4];
      for (int32_t k = 0; k < 4; ++k) {
        const uint32_t* p = first + (u + k) * rowStep + v * colStep;
        // (read backwards where the columns run right to left)
        r[k] = colStep > 0 ? LoadV<u32x4>(p) : Reversed(LoadV<u32x4>(p - 3));
      }
      const u32x4 t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5), t1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
      const u32x4 t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5), t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
      uint32_t* o = turned + v * outStride + u;
      StoreV(o, clear(__builtin_shufflevector(t0, t2, 0, 1, 4, 5)));
      StoreV(o + outStride, clear(__builtin_shufflevector(t0, t2, 2, 3, 6, 7)));
      StoreV(o + 2 * outStride, clear(__builtin_shufflevector(t1, t3, 0, 1, 4, 5)));
      StoreV(o + 3 * outStride, clear(__builtin_shufflevector(t1, t3, 2, 3, 6, 7)));
    }
  // The edges one by one.
  for (int32_t u = 0; u < tw; ++u)
    for (int32_t v = u < tw4 ? th4 : 0; v < th; ++v) {
      const uint32_t p = first[u * rowStep + v * colStep];
      turned[v * outStride + u] = CLEAR && (p >> 24) == 0 ? 0 : p;
    }
}

// Vertical step of a stretch: out[i] is Fade(r1[i], r0[i], frac), or r0[i]
// (0 when transparent) at frac 0; the vector part, returning how many were done.
template <class U, class I, class H, class F>
__attribute__((always_inline)) inline int32_t VerticalMixV(uint32_t* __restrict out, const uint32_t* r0,
                                                           const uint32_t* r1, int32_t n, uint32_t frac) {
  constexpr int32_t kStep = sizeof(U) / sizeof(uint32_t);
  const U wv = U{} + frac;
  int32_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    U top, low, v;
    memcpy(&top, r0 + i, sizeof top);
    memcpy(&low, r1 + i, sizeof low);
    if (frac)
      FadeV<U, I, H, F>(low, top, wv, v);
    else
      v = (top >> 24) == 0 ? U{} : top;
    memcpy(out + i, &v, sizeof v);
  }
  return i;
}

// Horizontal step of a stretch: out[k] is Fade(c[xs.i1[k]], c[xs.i0[k]],
// xs.frac[k]), or c[xs.i0[k]] at frac 0, which the same arithmetic gives (a
// column value of alpha 0 is 0); the vector part, returning how many were done.
template <class U, class I, class H, class F>
__attribute__((always_inline)) inline int32_t HorizontalMixV(uint32_t* __restrict out, const uint32_t* c,
                                                             const columns& xs, int32_t n) {
  constexpr int32_t kStep = sizeof(U) / sizeof(uint32_t);
  int32_t k = 0;
  for (; k + kStep <= n; k += kStep) {
    U left, right, v;
    for (int32_t j = 0; j < kStep; ++j) {
      left[j] = c[xs.i0[k + j]];
      right[j] = c[xs.i1[k + j]];
    }
    FadeV<U, I, H, F>(right, left, LoadV<U>(xs.frac + k), v);
    StoreV(out + k, v);
  }
  return k;
}

// Source-over along a row from pixel i on, in vectors of U (I, H and F its
// signed, 16-bit and float views) and one by one at the end. A block of
// opaque source pixels (with g = 255 under GLOBAL) is the source itself,
// whatever the destination holds. Other blocks onto opaque destination
// pixels mix by the source alpha; onto the rest, a block of transparent
// source pixels leaves the destination and the others take the general
// form. With GLOBAL the source alpha is scaled by g first.
template <bool GLOBAL, class U, class I, class H, class F>
__attribute__((always_inline)) inline void OverRowV(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n,
                                                    uint32_t g, int32_t i) {
  constexpr int32_t kStep = sizeof(U) / sizeof(uint32_t);
  const H gv = H{} + uint16_t(g);
  for (; i + kStep <= n; i += kStep) {
    const U sv = LoadV<U>(s + i);
    if (AlphaAll(sv) == 255 && (!GLOBAL || g == 255)) {
      StoreV(d + i, sv);  // opaque source: the source itself
      continue;
    }
    const U dv = LoadV<U>(d + i);
    if (AlphaAll(dv) != 255) {
      if (AlphaAny(sv) != 0) {  // (a transparent source leaves the destination)
        U out;
        OverAny<U, I, H, F>(sv, dv, GLOBAL ? g : 255, out);
        StoreV(d + i, out);
      }
      continue;
    }
    H a = H((sv >> 24) * 0x10001u);
    if (GLOBAL) a = MulV(a, gv);
    StoreV(d + i, OverOpaqueV<U, H>(sv, dv, a));
  }
  for (; i < n; ++i) d[i] = Over(s[i], d[i], GLOBAL ? Mul(s[i] >> 24, g) : s[i] >> 24);
}

// Source-over of one colour with alpha sa (not 0) onto pixel p: onto an
// opaque one with the colour's shares srb (blue and red) and sg (green)
// precomputed, Mul(channel, sa).
inline uint32_t FillOverOne(uint32_t p, uint32_t color, uint32_t sa, uint32_t srb, uint32_t sg) {
  if ((p >> 24) != 255) return Over(color, p, sa);
  const uint32_t rb = MulLanes(p & kLanes, 255 - sa) + srb;
  const uint32_t g = MulLanes((p >> 8) & 0xFFu, 255 - sa) + sg;
  return 0xFF000000u | rb | (g << 8);
}

// Source-over of one colour with alpha sa (not 0) along a row, in vectors of
// U (H its 16-bit view): the source's products are the same for every
// opaque destination pixel. fast(p, m) may do a first part of the m pixels
// at p with wider vectors, returning how many it did.
template <class U, class H, class FAST>
__attribute__((always_inline)) inline void FillOverRowV(uint32_t* __restrict d, int32_t n, uint32_t color,
                                                        uint32_t sa, FAST fast) {
  constexpr int32_t kStep = sizeof(U) / sizeof(uint32_t);
  const uint32_t inv = 255 - sa;
  const uint32_t srb = MulLanes(color & kLanes, sa), sg = MulLanes((color >> 8) & 0xFFu, sa);
  const U take = U{} + (srb | (sg << 8) | 0xFF000000u);
  const H iv = H{} + uint16_t(inv);
  int32_t i = 0;
  while (i < n) {
    i += fast(d + i, n - i);
    for (; i + kStep <= n; i += kStep) {
      const U dv = LoadV<U>(d + i);
      if (AlphaAll(dv) != 255) break;
      const H rb = MulV(H(dv & kLanes), iv), g = MulV(H((dv >> 8) & 0xFFu), iv);
      StoreV(d + i, (U(rb) | (U(g) << 8)) + take);
    }
    // Up to a vector's worth one by one: the block that stopped the vector
    // loop, or the end of the row.
    for (int32_t end = n < i + kStep ? n : i + kStep; i < end; ++i) d[i] = FillOverOne(d[i], color, sa, srb, sg);
  }
}

}  // namespace

}  // namespace pixelops
