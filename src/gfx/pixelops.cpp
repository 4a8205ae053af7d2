#include "gfx/pixelops.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "gfx/pixelops_kernels.h"

namespace pixelops {

namespace {

inline uint32_t OverOpaque(uint32_t s, uint32_t d, uint32_t sa) {
  return sa == 0 ? d : 0xFF000000u | Mix(s, d, sa);
}

inline uint32_t OverKeep(uint32_t s, uint32_t d, uint32_t sa) {
  return sa == 0 ? d : (d & 0xFF000000u) | Mix(s, d, sa);
}

inline uint32_t Multiply(uint32_t s, uint32_t d, uint32_t alphaOf) {
  uint32_t r = Mul((s >> 16) & 0xFF, (d >> 16) & 0xFF), g = Mul((s >> 8) & 0xFF, (d >> 8) & 0xFF),
           b = Mul(s & 0xFF, d & 0xFF);
  return (alphaOf << 24) | (r << 16) | (g << 8) | b;
}

template <uint32_t OP>
inline uint32_t Px(uint32_t s, uint32_t d, uint32_t g) {
  if constexpr (OP == 0) return d;
  if constexpr (OP == 1) return s;
  if constexpr (OP == 2) return Over(s, d, s >> 24);
  if constexpr (OP == 3) return Over(s, d, Mul(s >> 24, g));
  if constexpr (OP == 4) return OverOpaque(s, d, s >> 24);
  if constexpr (OP == 5) return OverOpaque(s, d, Mul(s >> 24, g));
  if constexpr (OP == 6) return OverKeep(s, d, s >> 24);
  if constexpr (OP == 7) return OverKeep(s, d, Mul(s >> 24, g));
  if constexpr (OP == 8) return (s & 0x00FFFFFFu) | (d & 0xFF000000u);
  if constexpr (OP == 9) return Multiply(s, d, Mul(s >> 24, d >> 24));
  if constexpr (OP == 10) return Multiply(s, d, Mul(Mul(s >> 24, d >> 24), g));
  return d;
}

// The vector instruction sets the routines may use (LimitVectorForms).
// (On ARM, level 1 and above is NEON.)
enum : uint32_t { VEC_PORTABLE = 0, VEC_AVX2 = 1, VEC_AVX512 = 2, VEC_NEON = 1 };
std::atomic<uint32_t> g_vectorCap{VEC_AVX512};

#if defined(__arm__)
// Whether the processor has NEON, as the kernel reports it, asked once at
// start-up (before, the portable forms are taken).
const uint32_t g_neon = (getauxval(AT_HWCAP) & HWCAP_NEON) ? VEC_NEON : VEC_PORTABLE;
#endif

#if defined(__x86_64__)
// Mul on every 16-bit lane: (x * y + 128) * 257 >> 16 is the same rounding
// as (t + (t >> 8)) >> 8 with one multiply-high in place of two shifts and an add.
#define UI_MUL256(x, y) \
  _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16((x), (y)), _mm256_set1_epi16(128)), _mm256_set1_epi16(257))

// Eight pixels of source s onto eight pixels d (opaque) with the per-lane
// source alpha a; the same lanes as OverOpaqueV.
#define UI_OVER_OPAQUE8(out, s, d, a)                                                                     \
  do {                                                                                                    \
    const __m256i lanes_ = _mm256_set1_epi32(0x00FF00FF);                                                 \
    __m256i inv_ = _mm256_xor_si256((a), _mm256_set1_epi16(255));                                         \
    __m256i rb_ = _mm256_add_epi16(UI_MUL256(_mm256_and_si256((s), lanes_), (a)),                         \
                                   UI_MUL256(_mm256_and_si256((d), lanes_), inv_));                       \
    __m256i ga_ = _mm256_add_epi16(UI_MUL256(_mm256_srli_epi16((s), 8), (a)),                             \
                                   UI_MUL256(_mm256_srli_epi16((d), 8), inv_));                           \
    out = _mm256_or_si256(_mm256_or_si256(rb_, _mm256_slli_epi16(ga_, 8)), _mm256_set1_epi32(int32_t(0xFF000000u))); \
  } while (0)

// OverRow's body with AVX2: eight pixels a step, their opacity tested at once.
template <bool GLOBAL>
__attribute__((target("avx2"))) int32_t OverRowAvx2(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n,
                                                    uint32_t g) {
  // Each pixel's alpha byte into both 16-bit halves of its word.
  const __m256i alphaOf = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                           7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i gv = _mm256_set1_epi16(int16_t(g));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    if (_mm256_testc_si256(sv, alphaBytes) && (!GLOBAL || g == 255)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), sv);  // opaque source: the source itself
      continue;
    }
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    if (!_mm256_testc_si256(dv, alphaBytes)) {
      if (!_mm256_testz_si256(sv, alphaBytes)) {  // (a transparent source leaves the destination)
        u32x8 out;
        OverAny<u32x8, i32x8, u16x16, f32x8>(u32x8(sv), u32x8(dv), GLOBAL ? g : 255, out);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), __m256i(out));
      }
      continue;
    }
    __m256i a = _mm256_shuffle_epi8(sv, alphaOf);
    if (GLOBAL) a = UI_MUL256(a, gv);
    __m256i out;
    UI_OVER_OPAQUE8(out, sv, dv, a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
  }
  return i;
}

// FillOverRow's body with AVX2 (see there).
__attribute__((target("avx2"))) int32_t FillOverRowAvx2(uint32_t* __restrict d, int32_t n, uint32_t color,
                                                        uint32_t sa) {
  const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i lanes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i av = _mm256_set1_epi16(int16_t(sa)), inv = _mm256_set1_epi16(int16_t(255 - sa));
  const __m256i cv = _mm256_set1_epi32(int32_t(color));
  const __m256i takeRb = UI_MUL256(_mm256_and_si256(cv, lanes), av);
  const __m256i takeGa = UI_MUL256(_mm256_srli_epi16(cv, 8), av);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    if (!_mm256_testc_si256(dv, alphaBytes)) break;
    __m256i rb = _mm256_add_epi16(UI_MUL256(_mm256_and_si256(dv, lanes), inv), takeRb);
    __m256i ga = _mm256_add_epi16(UI_MUL256(_mm256_srli_epi16(dv, 8), inv), takeGa);
    __m256i out = _mm256_or_si256(_mm256_or_si256(rb, _mm256_slli_epi16(ga, 8)), alphaBytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
  }
  return i;
}

// CoverageRows' source-over with AVX2, eight pixels (one mask word's worth)
// a step: blocks without coverage are left untouched, the others take the
// source alpha of each pixel's coverage (fw: that alpha in both 16-bit
// halves of word c). Onto opaque pixels the colours mix by it; onto
// transparent ones the result is the colour with that alpha (Over's factor
// is 255 there), or the pixel itself where the alpha is 0; the rest take
// the general form. Returns the pixels done (whole blocks only).
__attribute__((target("avx2"))) int32_t CoverAvx2(uint32_t* __restrict d, const uint32_t* row, uint32_t mx,
                                                  int32_t n, uint32_t color, const uint32_t* fw) {
  const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fw));
  const __m256i shifts = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  const __m256i cv = _mm256_set1_epi32(int32_t(color));
  const __m256i rgb = _mm256_set1_epi32(int32_t(color & 0x00FFFFFFu));
  // Text leaves most blocks without coverage, in no pattern a branch would
  // predict: the covered blocks of up to 64 are listed first (without a
  // branch), then drawn.
  constexpr int32_t kChunk = 64;
  uint32_t nibs[kChunk];
  int32_t at[kChunk];
  const int32_t whole = n & ~7;
  for (int32_t i0 = 0; i0 < whole; i0 += 8 * kChunk) {
    const int32_t end = std::min(whole, i0 + 8 * kChunk);
    int32_t count = 0;
    for (int32_t i = i0; i < end; i += 8) {
      const uint32_t nib = Nibbles8(row, mx + static_cast<uint32_t>(i));
      nibs[count] = nib;
      at[count] = i;
      count += (nib & 0x77777777u) != 0;
    }
    for (int32_t k = 0; k < count; ++k) {
      uint32_t* p = d + at[k];
      // (the permute reads the low three bits of each lane: the coverage level)
      const __m256i a =
          _mm256_permutevar8x32_epi32(weights, _mm256_srlv_epi32(_mm256_set1_epi32(int32_t(nibs[k])), shifts));
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      __m256i out;
      if (_mm256_testc_si256(dv, alphaBytes)) {
        UI_OVER_OPAQUE8(out, cv, dv, a);
      } else {
        const __m256i sv = _mm256_or_si256(rgb, _mm256_slli_epi32(a, 24));
        if (_mm256_testz_si256(dv, alphaBytes)) {
          out = _mm256_blendv_epi8(sv, dv, _mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
        } else {
          u32x8 o;
          OverAny<u32x8, i32x8, u16x16, f32x8>(u32x8(sv), u32x8(dv), 255, o);
          out = __m256i(o);
        }
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
    }
  }
  return whole;
}

// The widest vector form the processor has, within the cap.
uint32_t VectorLevel() {
  static const uint32_t have = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) return uint32_t{VEC_AVX512};
    return __builtin_cpu_supports("avx2") ? uint32_t{VEC_AVX2} : uint32_t{VEC_PORTABLE};
  }();
  return std::min(have, g_vectorCap.load(std::memory_order_relaxed));
}

#define UI_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

#define UI_MUL512(x, y) \
  _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16((x), (y)), _mm512_set1_epi16(128)), _mm512_set1_epi16(257))

// (GCC 12 takes the unused lanes of some AVX-512 intrinsics for
// uninitialised values here.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// OverAny for sixteen pixels with AVX-512: the alpha arithmetic in the low
// 16-bit half of each word (every product stays below 2^16), the quotient
// from the processor's reciprocal estimate (relative error below 2^-14)
// corrected by one, the colours mixed by it with multiply-highs.
UI_AVX512 __attribute__((always_inline)) inline __m512i OverAny16(__m512i sv, __m512i dv, uint32_t g) {
  const __m512i lanes = _mm512_set1_epi32(0x00FF00FF), c255 = _mm512_set1_epi32(255);
  __m512i sa = __m512i(u32x16(sv) >> 24);
  if (g != 255) sa = UI_MUL512(sa, _mm512_set1_epi32(int32_t(g)));
  const __m512i a = _mm512_add_epi32(sa, UI_MUL512(_mm512_sub_epi32(c255, sa), __m512i(u32x16(dv) >> 24)));
  const __m512i n = __m512i((u32x16(sa) << 8) - u32x16(sa));
  const __m512i den = _mm512_max_epu32(a, _mm512_set1_epi32(1));  // a = 0 only where sa = 0, which keeps d
  // (the estimate plus 0.02 lies above the quotient and below it plus 0.04:
  // truncated, it is the quotient or one more)
  const __m512 q = _mm512_fmadd_ps(_mm512_cvtepi32_ps(n), _mm512_rcp14_ps(_mm512_cvtepi32_ps(den)),
                                   _mm512_set1_ps(0.02f));
  __m512i f = _mm512_cvttps_epi32(q);
  f = _mm512_mask_sub_epi32(f, _mm512_cmpgt_epu32_mask(_mm512_mullo_epi16(f, den), n), f, _mm512_set1_epi32(1));
  const __m512i fw = _mm512_or_si512(f, __m512i(u32x16(f) << 16)), inv = _mm512_xor_si512(fw, lanes);
  const __m512i rb =
      _mm512_add_epi16(UI_MUL512(_mm512_and_si512(sv, lanes), fw), UI_MUL512(_mm512_and_si512(dv, lanes), inv));
  const __m512i ga = _mm512_add_epi16(UI_MUL512(_mm512_srli_epi16(sv, 8), fw), UI_MUL512(_mm512_srli_epi16(dv, 8), inv));
  const __m512i out = _mm512_mask_blend_epi8(0x8888888888888888ull, _mm512_or_si512(rb, _mm512_slli_epi16(ga, 8)),
                                             __m512i(u32x16(a) << 24));
  return _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(sa, _mm512_setzero_si512()), out, dv);
}
#pragma GCC diagnostic pop

// The fade factor cache of OverBlockAvx512: an opaque source faded by g
// onto pixels of one alpha da (a backdrop fading in over a translucent
// screen) has the same Over alpha and factor for the whole block; those of
// the last such da are kept.
struct fadecache {
  uint32_t da = 256;
  u32x16 f{}, top{};
};

// Sixteen pixels of OverBlockAvx512; with TAIL only the lanes of k are read
// (the others read as opaque black) and written. Whole blocks take plain
// loads and stores, which are faster than masked ones on some processors.
template <bool GLOBAL, bool TAIL>
UI_AVX512 __attribute__((always_inline)) inline void OverBlock16(uint32_t* d, const uint32_t* s, __mmask16 k,
                                                                 uint32_t g, fadecache& fade) {
  // Bytes 3, -1, 3, -1, 7, -1, ... as in OverRowAvx2.
  const __m512i alphaOf = _mm512_set4_epi32(int32_t(0xFF0FFF0Fu), int32_t(0xFF0BFF0Bu), int32_t(0xFF07FF07u),
                                            int32_t(0xFF03FF03u));
  const __m512i alphaBytes = _mm512_set1_epi32(int32_t(0xFF000000u));
  const __m512i lanes = _mm512_set1_epi32(0x00FF00FF);
  auto load = [&](const uint32_t* p) UI_AVX512 {
    return TAIL ? _mm512_mask_loadu_epi32(alphaBytes, k, p) : _mm512_loadu_si512(p);
  };
  auto store = [&](__m512i v) UI_AVX512 {
    if (TAIL)
      _mm512_mask_storeu_epi32(d, k, v);
    else
      _mm512_storeu_si512(d, v);
  };
  const __m512i sv = load(s);
  const bool opaque = !_mm512_cmplt_epu32_mask(sv, alphaBytes);
  if (opaque && (!GLOBAL || g == 255)) return store(sv);  // opaque source: the source itself
  if (!_mm512_mask_test_epi32_mask(k, sv, alphaBytes)) return;  // a transparent source leaves the destination
  const __m512i dv = load(d);
  if (_mm512_cmplt_epu32_mask(dv, alphaBytes)) {
    if (GLOBAL && opaque && g != 0 &&
        !_mm512_test_epi32_mask(_mm512_xor_si512(dv, _mm512_set1_epi32(int32_t(d[0]))), alphaBytes)) {
      const uint32_t da = d[0] >> 24;
      if (da != fade.da) {
        const uint32_t a = g + Mul(255 - g, da), f = g * 255 / a;
        fade.da = da;
        fade.f = u32x16{} + (f | f << 16);
        fade.top = u32x16{} + (a << 24);
      }
      u32x16 out;
      MixBy<u32x16, u16x32>(u32x16(sv), u32x16(dv), fade.f, fade.top, out);
      return store(__m512i(out));
    }
    return store(OverAny16(sv, dv, GLOBAL ? g : 255));
  }
  __m512i a = _mm512_shuffle_epi8(sv, alphaOf);
  if (GLOBAL) a = UI_MUL512(a, _mm512_set1_epi16(int16_t(g)));
  const __m512i inv = _mm512_xor_si512(a, _mm512_set1_epi16(255));
  const __m512i rb =
      _mm512_add_epi16(UI_MUL512(_mm512_and_si512(sv, lanes), a), UI_MUL512(_mm512_and_si512(dv, lanes), inv));
  const __m512i ga =
      _mm512_add_epi16(UI_MUL512(_mm512_srli_epi16(sv, 8), a), UI_MUL512(_mm512_srli_epi16(dv, 8), inv));
  store(_mm512_ternarylogic_epi32(rb, _mm512_slli_epi16(ga, 8), alphaBytes, 0xFE));
}

// OverRowAvx2 with sixteen pixels a step (the three-input OR is one
// instruction), the last, shorter block under a lane mask, so that whole rows
// take this form: rows rows of n pixels, destination and source rows
// dstStride and srcStride words apart (the blocks must not overlap).
template <bool GLOBAL>
UI_AVX512 void OverBlockAvx512(uint32_t* d, ptrdiff_t dstStride, const uint32_t* s, ptrdiff_t srcStride, int32_t n,
                               int32_t rows, uint32_t g) {
  fadecache fade;
  const int32_t whole = n & ~15;
  const __mmask16 rest = __mmask16((1u << (n & 15)) - 1);
  for (int32_t r = 0; r < rows; ++r, d += dstStride, s += srcStride) {
    for (int32_t i = 0; i < whole; i += 16) OverBlock16<GLOBAL, false>(d + i, s + i, 0xFFFF, g, fade);
    if (rest) OverBlock16<GLOBAL, true>(d + whole, s + whole, rest, g, fade);
  }
}

#endif

// The vector level the routines use here: VectorLevel() on x86, NEON on
// ARM where the processor has it, else the portable one.
inline uint32_t UsableLevel() {
#if defined(__x86_64__)
  return VectorLevel();
#elif defined(__arm__)
  return std::min(g_neon, g_vectorCap.load(std::memory_order_relaxed));
#else
  return VEC_PORTABLE;
#endif
}

// Source-over along a row. A block of opaque source pixels (with g = 255
// under GLOBAL) is the source itself, whatever the destination holds. Other
// blocks onto opaque destination pixels take the vector form; onto the rest,
// a block of transparent source pixels leaves the destination and the others
// take the general form. With GLOBAL the source alpha is scaled by g first.
// level is VectorLevel() (asked once per block by the callers).
template <bool GLOBAL>
void OverRow(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n, uint32_t g, uint32_t level) {
  int32_t i = 0;
#if defined(__x86_64__)
  if (level >= VEC_AVX512) {
    OverBlockAvx512<GLOBAL>(d, 0, s, 0, n, 1, g);  // the whole row
    return;
  }
  if (level >= VEC_AVX2) i = OverRowAvx2<GLOBAL>(d, s, n, g);
#elif defined(__arm__)
  if (level >= VEC_NEON) return neon::OverRow(d, s, n, g, GLOBAL);
  // (the generic vectors come out scalar here: pixel by pixel is cheaper)
  for (; i < n; ++i) d[i] = Over(s[i], d[i], GLOBAL ? Mul(s[i] >> 24, g) : s[i] >> 24);
  return;
#else
  (void)level;
#endif
  OverRowV<GLOBAL, u32x4, i32x4, u16x8, f32x4>(d, s, n, g, i);
}

// Source-over of one colour with alpha sa (not 0) along a row: the source's
// products are the same for every opaque destination pixel.
void FillOverRow(uint32_t* __restrict d, int32_t n, uint32_t color, uint32_t sa) {
#if defined(__x86_64__)
  const bool avx2 = VectorLevel() >= VEC_AVX2;
  FillOverRowV<u32x4, u16x8>(d, n, color, sa,
                             [&](uint32_t* p, int32_t m) { return avx2 ? FillOverRowAvx2(p, m, color, sa) : 0; });
#else
#if defined(__arm__)
  if (UsableLevel() >= VEC_NEON) return neon::FillOverRow(d, n, color, sa);
  const uint32_t srb = MulLanes(color & kLanes, sa), sg = MulLanes((color >> 8) & 0xFFu, sa);
  for (int32_t i = 0; i < n; ++i) d[i] = FillOverOne(d[i], color, sa, srb, sg);  // (see OverRow)
#else
  FillOverRowV<u32x4, u16x8>(d, n, color, sa, [](uint32_t*, int32_t) { return 0; });
#endif
#endif
}

template <uint32_t OP>
void Row(int32_t count, int32_t rows, ptrdiff_t rowAdvance, ptrdiff_t step, ptrdiff_t srcStride, uint32_t* dst,
         const uint32_t* src, uint32_t alpha) {
  if (OP == 1 && step == 1 && rowAdvance == 0 && srcStride == count) {
    // Whole rows of both buffers: one block.
    memmove(dst, src, sizeof(uint32_t) * size_t(count) * size_t(rows));
    return;
  }
  const uint32_t level = OP == 2 || OP == 3 ? UsableLevel() : 0;
#if defined(__x86_64__)
  if constexpr (OP == 2 || OP == 3) {
    // Source-over of a whole block of rows in one call, when the block read
    // and the block written do not overlap.
    if (step == 1 && rows > 0 && level >= VEC_AVX512) {
      auto span = [rows, count](const uint32_t* p, ptrdiff_t stride) {
        uintptr_t a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(p + (rows - 1) * stride);
        return std::make_pair(std::min(a, b), std::max(a, b) + sizeof(uint32_t) * size_t(count));
      };
      const ptrdiff_t dstStride = count + rowAdvance;
      const auto d = span(dst, dstStride), s = span(src, srcStride);
      if (d.second <= s.first || s.second <= d.first) {
        OverBlockAvx512<OP == 3>(dst, dstStride, src, srcStride, count, rows, alpha);
        return;
      }
    }
  }
#endif
  for (int32_t r = 0; r < rows; ++r) {
    if (step == 1) {
      if constexpr (OP == 1) {
        memmove(dst, src, sizeof(uint32_t) * static_cast<size_t>(count));
      } else if ((OP == 2 || OP == 3) && (dst + count <= src || src + count <= dst)) {
        OverRow<OP == 3>(dst, src, count, alpha, level);
      } else {
        for (int32_t i = 0; i < count; ++i) dst[i] = Px<OP>(src[i], dst[i], alpha);
      }
      dst += count;
    } else {
      for (int32_t i = 0; i < count; ++i, dst += step) *dst = Px<OP>(src[i], *dst, alpha);
    }
    dst += rowAdvance;
    src += srcStride;
  }
}

// n copies of one word, with the widest stores the processor has.
#if defined(__x86_64__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void FillWords(uint32_t* __restrict d, size_t n, uint32_t color) {
#if defined(__arm__)
  if (UsableLevel() >= VEC_NEON) return neon::FillWords(d, n, color);
#endif
  for (size_t i = 0; i < n; ++i) d[i] = color;
}

template <uint32_t OP>
void FillOp(uint32_t color, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y, dst += stride)
    for (int32_t x = 0; x < w; ++x) dst[x] = Px<OP>(color, dst[x], 255);
}

// Eight pixels a step: two SSE2 or NEON registers, or one AVX2 register.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void LaneFillRow(uint32_t* __restrict d, int32_t n, const lanefill& f) {
#if defined(__arm__)
  if (UsableLevel() >= VEC_NEON) return neon::LaneFillRow(d, n, f);
  for (int32_t x = 0; x < n; ++x) d[x] = LaneFillOne(d[x], f);  // (see OverRow)
#else
  LaneFillPixels<u32x8, u16x16>(d, n, f);
#endif
}

#if defined(__x86_64__)
UI_AVX512 void LaneFillRowAvx512(uint32_t* __restrict d, int32_t n, const lanefill& f) {
  LaneFillPixels<u32x16, u16x32>(d, n, f);
}
#endif

void LaneFill(const lanefill& f, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
#if defined(__x86_64__)
  if (VectorLevel() >= VEC_AVX512) {
    for (int32_t y = 0; y < h; ++y, dst += stride) LaneFillRowAvx512(dst, w, f);
    return;
  }
#endif
  for (int32_t y = 0; y < h; ++y, dst += stride) LaneFillRow(dst, w, f);
}

void FillMultiply(uint32_t color, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  lanefill f{{color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu, color >> 24}, {0, 0, 0, 0}};
  LaneFill(f, dst, stride, w, h);
}

void FillOverKeep(uint32_t color, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  const uint32_t sa = color >> 24;
  if (sa == 0) return;
  lanefill f{{255 - sa, 255 - sa, 255 - sa, 255},
             {Mul(color & 0xFFu, sa), Mul((color >> 8) & 0xFFu, sa), Mul((color >> 16) & 0xFFu, sa), 0}};
  LaneFill(f, dst, stride, w, h);
}

#if defined(__x86_64__)
// A colour of alpha sa onto opaque pixels with byte lookups: every byte x
// of a pixel becomes keep[x] + take, keep[x] = Mul(x, 255 - sa) and take
// the colour's share (sa for the alpha byte, so that it sums to 255).
UI_AVX512 void FillOverAvx512(uint32_t color, uint32_t sa, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  alignas(64) uint8_t keep[256];
  for (uint32_t x = 0; x < 256; ++x) keep[x] = uint8_t(Mul(x, 255 - sa));
  const __m512i k0 = _mm512_load_si512(keep), k1 = _mm512_load_si512(keep + 64);
  const __m512i k2 = _mm512_load_si512(keep + 128), k3 = _mm512_load_si512(keep + 192);
  uint32_t take = (sa << 24) | MulLanes(color & kLanes, sa) | (MulLanes((color >> 8) & 0xFFu, sa) << 8);
  const __m512i tv = _mm512_set1_epi32(int32_t(take));
  const __m512i alphaBytes = _mm512_set1_epi32(int32_t(0xFF000000u));
  for (int32_t y = 0; y < h; ++y, dst += stride) {
    int32_t i = 0;
    while (i < w) {
      for (; i + 16 <= w; i += 16) {
        __m512i dv = _mm512_loadu_si512(dst + i);
        if (_mm512_cmplt_epu32_mask(dv, alphaBytes)) break;
        __m512i low = _mm512_permutex2var_epi8(k0, dv, k1), high = _mm512_permutex2var_epi8(k2, dv, k3);
        __m512i kept = _mm512_mask_blend_epi8(_mm512_movepi8_mask(dv), low, high);
        _mm512_storeu_si512(dst + i, _mm512_add_epi8(kept, tv));
      }
      // The block that stopped the loop, or the end of the row.
      int32_t m = std::min(w - i, 16);
      FillOverRow(dst + i, m, color, sa);
      i += m;
    }
  }
}
#endif

// Source-over of one colour of alpha sa (not 0) over rows that are mostly
// opaque.
void FillOverRows(uint32_t color, uint32_t sa, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
#if defined(__x86_64__)
  // The lookup table pays off on blocks of some size.
  if (w >= 16 && int64_t{w} * h >= 1024 && VectorLevel() >= VEC_AVX512) {
    FillOverAvx512(color, sa, dst, stride, w, h);
    return;
  }
#endif
  for (int32_t y = 0; y < h; ++y, dst += stride) FillOverRow(dst, w, color, sa);
}

// The alpha byte that all n pixels share, or -1 when they differ (a
// branch-free scan the compiler vectorises). A row that starts with an opaque
// pixel counts as opaque unscanned: the forms for opaque destinations take
// any pixel.
inline int32_t RowAlpha(const uint32_t* d, int32_t n) {
  if (d[0] >> 24 == 255) return 255;
  uint32_t all = 0xFFFFFFFFu, any = 0;
  for (int32_t i = 0; i < n; ++i) {
    all &= d[i];
    any |= d[i];
  }
  return (all >> 24) == (any >> 24) ? int32_t(all >> 24) : -1;
}

// Source-over of one colour of alpha sa (not 0) onto pixels of alpha da:
// Over's alpha and factor are the same for every such pixel, so each channel
// is Mul(d, 255 - f) + Mul(colour, f) and the alpha byte is the result's.
lanefill OverOntoAlpha(uint32_t color, uint32_t sa, uint32_t da) {
  uint32_t a = 255, f = sa;
  if (da != 255 && sa != 255) {
    a = sa + Mul(255 - sa, da);
    f = sa * 255 / a;
  }
  return {{255 - f, 255 - f, 255 - f, 0},
          {Mul(color & 0xFFu, f), Mul((color >> 8) & 0xFFu, f), Mul((color >> 16) & 0xFFu, f), a}};
}

// Source-over of one colour over a block. Runs of rows whose pixels all
// share one translucent alpha (a backdrop drawn with a faint alpha) take a
// lane fill; the other rows the forms for opaque destinations.
void FillOver(uint32_t color, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  uint32_t sa = color >> 24;
  if (sa == 0) return;
  auto translucent = [](int32_t da) { return da >= 0 && da != 255; };
  int32_t y = 0, da = RowAlpha(dst, w);
  while (y < h) {
    uint32_t* from = dst + ptrdiff_t{y} * stride;
    int32_t first = da, e = y + 1;
    for (; e < h; ++e) {
      da = RowAlpha(dst + ptrdiff_t{e} * stride, w);
      if (translucent(first) ? da != first : translucent(da)) break;
    }
    if (translucent(first))
      LaneFill(OverOntoAlpha(color, sa, uint32_t(first)), from, stride, w, e - y);
    else
      FillOverRows(color, sa, from, stride, w, e - y);
    y = e;
  }
}

// A tile turned a quarter (TurnTileV): NEON's form on ARM, where the generic
// vectors here would come out scalar (so without NEON pixel by pixel).
template <bool CLEAR>
void TurnTile(uint32_t* __restrict turned, ptrdiff_t outStride, int32_t tw, int32_t th, const uint32_t* first,
              ptrdiff_t rowStep, ptrdiff_t colStep) {
#if defined(__arm__)
  if (UsableLevel() >= VEC_NEON) return neon::TurnTile(turned, outStride, tw, th, first, rowStep, colStep, CLEAR);
  TurnTileV<CLEAR, false>(turned, outStride, tw, th, first, rowStep, colStep);
#else
  TurnTileV<CLEAR, true>(turned, outStride, tw, th, first, rowStep, colStep);
#endif
}

// Dst-to-source map of a transform: sx = ax u + bx v + kx, sy = ay u + by v + ky
// (u, v relative to the destination, k from the destination's size).
struct xfmap {
  int32_t ax, bx, ay, by;
  int32_t kx, ky;
};

xfmap MapOf(uint32_t t, int32_t w, int32_t h) {
  switch (t) {
    case XF_CW: return {0, 1, -1, 0, 0, w - 1};
    case XF_HALF: return {-1, 0, 0, -1, w - 1, h - 1};
    case XF_CCW: return {0, -1, 1, 0, h - 1, 0};
    case XF_MIRROR_X: return {-1, 0, 0, 1, w - 1, 0};
    case XF_MIRROR_Y: return {1, 0, 0, -1, 0, h - 1};
    default: return {1, 0, 0, 1, 0, 0};
  }
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void BuildSamples(std::vector<sample>& out, int32_t from, int32_t n, int32_t scale, int32_t offset,
                  int32_t srcExtent, int32_t dstExtent, int32_t base, int32_t lo, int32_t hi) {
  out.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    int32_t pos = scale * (from + k) + offset;
    double p = dstExtent > 1 ? double(pos) * double(srcExtent - 1) / double(dstExtent - 1) : 0.0;
    int32_t i = static_cast<int32_t>(p);
    uint32_t frac = static_cast<uint32_t>((p - i) * 255);
    out[static_cast<size_t>(k)] = {Clamp(base + i, lo, hi), Clamp(base + i + (frac ? 1 : 0), lo, hi), frac};
  }
}

#if defined(__x86_64__)
UI_AVX512 int32_t VerticalMixAvx512(uint32_t* __restrict out, const uint32_t* r0, const uint32_t* r1, int32_t n,
                                    uint32_t frac) {
  return VerticalMixV<u32x16, i32x16, u16x32, f32x16>(out, r0, r1, n, frac);
}

__attribute__((target("avx2"))) int32_t VerticalMixAvx2(uint32_t* __restrict out, const uint32_t* r0,
                                                        const uint32_t* r1, int32_t n, uint32_t frac) {
  return VerticalMixV<u32x8, i32x8, u16x16, f32x8>(out, r0, r1, n, frac);
}
#endif

// The vertical mixes of a stretch: words, or with NEON and a planeStride
// the channel planes that its horizontal mixes read (see mixplan).
void VerticalMix(uint32_t* __restrict out, const uint32_t* r0, const uint32_t* r1, int32_t n, uint32_t frac,
                 ptrdiff_t planeStride) {
  int32_t i = 0;
#if defined(__x86_64__)
  uint32_t level = VectorLevel();
  if (level >= VEC_AVX512)
    i = VerticalMixAvx512(out, r0, r1, n, frac);
  else if (level >= VEC_AVX2)
    i = VerticalMixAvx2(out, r0, r1, n, frac);
  i += VerticalMixV<u32x4, i32x4, u16x8, f32x4>(out + i, r0 + i, r1 + i, n - i, frac);
  (void)planeStride;
#elif defined(__arm__)
  if (UsableLevel() >= VEC_NEON) return neon::VerticalMix(out, planeStride, r0, r1, n, frac);
#endif
  for (; i < n; ++i) {
    const uint32_t top = r0[i];
    out[i] = frac ? Fade(r1[i], top, frac) : ((top >> 24) ? top : 0);
  }
}

#if defined(__x86_64__)
// The columns of sixteen pixels that lie within 32 of each other (any
// enlargement, shrinking down to a half) are picked from two vectors, the
// others gathered. c must have 32 readable words past every column read.
UI_AVX512 int32_t HorizontalMixAvx512(uint32_t* __restrict out, const uint32_t* c, const columns& xs, int32_t n) {
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    // (samples run monotonically, so the ends of the block bound it)
    const int32_t base = std::min(xs.i0[k], xs.i0[k + 15]), top = std::max(xs.i1[k], xs.i1[k + 15]);
    const __m512i i0 = _mm512_loadu_si512(xs.i0 + k), i1 = _mm512_loadu_si512(xs.i1 + k);
    __m512i left, right;
    if (top - base < 32) {
      const __m512i low = _mm512_loadu_si512(c + base), high = _mm512_loadu_si512(c + base + 16);
      const __m512i at = _mm512_set1_epi32(base);
      left = _mm512_permutex2var_epi32(low, _mm512_sub_epi32(i0, at), high);
      right = _mm512_permutex2var_epi32(low, _mm512_sub_epi32(i1, at), high);
    } else {
      const __m512i none = _mm512_setzero_si512();
      left = _mm512_mask_i32gather_epi32(none, 0xFFFF, i0, c, 4);
      right = _mm512_mask_i32gather_epi32(none, 0xFFFF, i1, c, 4);
    }
    u32x16 v, w;
    memcpy(&w, xs.frac + k, sizeof w);
    FadeV<u32x16, i32x16, u16x32, f32x16>(u32x16(right), u32x16(left), w, v);
    StoreV(out + k, v);
  }
  return k;
}

__attribute__((target("avx2"))) int32_t HorizontalMixAvx2(uint32_t* __restrict out, const uint32_t* c,
                                                          const columns& xs, int32_t n) {
  int32_t k = 0;
  const int* base = reinterpret_cast<const int*>(c);
  for (; k + 8 <= n; k += 8) {
    const __m256i left = _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs.i0 + k)), 4);
    const __m256i right = _mm256_i32gather_epi32(base, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs.i1 + k)), 4);
    u32x8 v, w;
    memcpy(&w, xs.frac + k, sizeof w);
    FadeV<u32x8, i32x8, u16x16, f32x8>(u32x8(right), u32x8(left), w, v);
    StoreV(out + k, v);
  }
  return k;
}
#endif

// The samples of a stretched row's horizontal mixes, with NEON's plan of
// them on ARM (null without NEON). With the plan the mixes read their
// columns as channel planes planeStride bytes apart (0 without), which the
// vertical mixes write when given that stride, and MixInput makes of words.
struct mixplan {
  columns xs;
  const mixblock* blocks;
  ptrdiff_t planeStride;
};

// Makes the plan of the n samples xs (kept until the next call on the
// thread), for columns of up to `width` pixels: each plane 32 bytes longer
// (the tables' reads past a column), so the four fit in width + 32 words.
mixplan PlanMixes(const columns& xs, int32_t n, int32_t width) {
#if defined(__arm__)
  if (UsableLevel() >= VEC_NEON) {
    thread_local std::vector<mixblock> blocks;
    blocks.resize(static_cast<size_t>(n / 8) + 1);
    neon::PlanHorizontal(blocks.data(), xs, n);
    return {xs, blocks.data(), ptrdiff_t{width} + 32};
  }
#else
  (void)n, (void)width;
#endif
  return {xs, nullptr, 0};
}

// The n pixels of row as the horizontal mixes of plan read them (in planes
// kept until the next call on the thread, or the row itself).
const uint32_t* MixInput(const mixplan& plan, const uint32_t* row, int32_t n) {
#if defined(__arm__)
  if (plan.blocks) {
    thread_local std::vector<uint32_t> planes;
    if (planes.size() < size_t(plan.planeStride)) planes.resize(size_t(plan.planeStride));
    neon::Planes(reinterpret_cast<uint8_t*>(planes.data()), plan.planeStride, row, n);
    return planes.data();
  }
#else
  (void)plan, (void)n;
#endif
  return row;
}

void HorizontalMix(uint32_t* __restrict out, const uint32_t* c, const mixplan& plan, int32_t n) {
  const columns& xs = plan.xs;
  int32_t k = 0;
#if defined(__x86_64__)
  uint32_t level = VectorLevel();
  if (level >= VEC_AVX512)
    k = HorizontalMixAvx512(out, c, xs, n);
  else if (level >= VEC_AVX2)
    k = HorizontalMixAvx2(out, c, xs, n);
  const columns rest{xs.i0 + k, xs.i1 + k, xs.frac + k};
  k += HorizontalMixV<u32x4, i32x4, u16x8, f32x4>(out + k, c, rest, n - k);
#elif defined(__arm__)
  if (plan.blocks)
    return neon::HorizontalMix(out, reinterpret_cast<const uint8_t*>(c), plan.planeStride, xs, plan.blocks, n);
#endif
  for (; k < n; ++k) {
    const uint32_t left = c[xs.i0[k]];
    out[k] = xs.frac[k] ? Fade(c[xs.i1[k]], left, xs.frac[k]) : left;
  }
}

// The operation of a stretch along a row of n mixed pixels.
template <uint32_t OP>
void StretchedRow(uint32_t* d, const uint32_t* row, int32_t n, uint32_t alpha, uint32_t level) {
  if constexpr (OP == 1) {
    memcpy(d, row, sizeof(uint32_t) * static_cast<size_t>(n));
  } else if constexpr (OP == 2 || OP == 3) {
    OverRow<OP == 3>(d, row, n, alpha, level);
  } else {
    for (int32_t k = 0; k < n; ++k) d[k] = Px<OP>(row[k], d[k], alpha);
  }
}

// The source columns the samples xs[from .. from + n) read (n > 0). Both
// columns of BuildSamples' samples run monotonically, so the ends bound them.
std::pair<int32_t, int32_t> ColumnsRead(const std::vector<sample>& xs, size_t from, size_t n) {
  const sample& a = xs[from];
  const sample& b = xs[from + n - 1];
  return {std::min(std::min(a.i0, a.i1), std::min(b.i0, b.i1)), std::max(std::max(a.i0, a.i1), std::max(b.i0, b.i1))};
}

// A stretch without a quarter turn, one destination row at a time: the
// vertical mixes of the source columns the row reads (one vector pass over
// the two source rows), then the horizontal mixes into a row, then the
// operation along the row with the row routines. The same mixes as Stretch's
// per-pixel walk, so the same pixels. False (nothing drawn) when the columns
// read span more than four times the row (shrinking a lot).
template <uint32_t OP>
bool StretchRows(const source& src, uint32_t* dst, ptrdiff_t dstStride, const rect& part,
                 const std::vector<sample>& xs, const std::vector<sample>& ys, uint32_t alpha) {
  if (xs.empty()) return false;
  const auto [lo, hi] = ColumnsRead(xs, 0, xs.size());
  const int64_t span = int64_t{hi} - lo + 1;
  if (span > 4 * int64_t{part.w} + 16) return false;
  thread_local std::vector<uint32_t> columnTable, rowTable;
  std::vector<uint32_t>& column = columnTable;
  std::vector<uint32_t>& row = rowTable;
  const uint32_t level = UsableLevel();
  column.resize(static_cast<size_t>(span) + 32);  // (the horizontal mixes read up to 32 past a column)
  row.resize(static_cast<size_t>(part.w));
  thread_local std::vector<int32_t> left, right;
  thread_local std::vector<uint32_t> weight;
  left.resize(xs.size());
  right.resize(xs.size());
  weight.resize(xs.size());
  for (size_t k = 0; k < xs.size(); ++k) {
    left[k] = xs[k].i0 - lo;
    right[k] = xs[k].i1 - lo;
    weight[k] = xs[k].frac;
  }
  const mixplan plan = PlanMixes({left.data(), right.data(), weight.data()}, part.w, static_cast<int32_t>(span));
  for (int32_t v = part.y; v < part.y + part.h; ++v) {
    const sample& sy = ys[static_cast<size_t>(v - part.y)];
    const uint32_t* r0 = src.origin + ptrdiff_t{sy.i0} * src.stride + lo;
    const uint32_t* r1 = src.origin + ptrdiff_t{sy.i1} * src.stride + lo;
    uint32_t* d = dst + ptrdiff_t{v} * dstStride + part.x;
    VerticalMix(column.data(), r0, r1, static_cast<int32_t>(span), sy.frac, plan.planeStride);
    // (a copy takes the mixes straight into the destination)
    HorizontalMix(OP == 1 ? d : row.data(), column.data(), plan, part.w);
    if (OP != 1) StretchedRow<OP>(d, row.data(), part.w, alpha, level);
  }
  return true;
}

// A tile of a turned stretch in which every destination pixel is one source
// pixel (a turn at scale 1, as pictures are turned): the tile turned
// straight from the source rows (one pixel after the other) or picked pixel
// by pixel, transparent pixels as 0, then drawn along its rows. The rows
// i0 .. i0 + rows and columns j0 .. j0 + cols of the part.
template <uint32_t OP>
void TurnedWhole(const source& src, uint32_t* dst, ptrdiff_t dstStride, const rect& part,
                 const std::vector<sample>& xs, const std::vector<sample>& ys, uint32_t alpha, int32_t i0,
                 int32_t rows, int32_t j0, int32_t cols, uint32_t level) {
  constexpr int32_t kTile = 64;
  uint32_t turned[kTile * kTile];
  const int32_t x0 = xs[static_cast<size_t>(i0)].i0, y0 = ys[static_cast<size_t>(j0)].i0;
  const int32_t dx = rows > 1 ? xs[static_cast<size_t>(i0 + 1)].i0 - x0 : 1;
  const int32_t dy = cols > 1 ? ys[static_cast<size_t>(j0 + 1)].i0 - y0 : 1;
  bool even = (dx == 1 || dx == -1) && (dy == 1 || dy == -1);
  for (int32_t i = 0; even && i < rows; ++i) even = xs[static_cast<size_t>(i0 + i)].i0 == x0 + i * dx;
  for (int32_t j = 0; even && j < cols; ++j) even = ys[static_cast<size_t>(j0 + j)].i0 == y0 + j * dy;
  if (even) {
    TurnTile<true>(turned, cols, cols, rows, src.origin + ptrdiff_t{y0} * src.stride + x0, dy * src.stride, dx);
  } else {
    for (int32_t j = 0; j < cols; ++j) {
      const uint32_t* from = src.origin + ptrdiff_t{ys[static_cast<size_t>(j0 + j)].i0} * src.stride;
      for (int32_t i = 0; i < rows; ++i) {
        const uint32_t p = from[xs[static_cast<size_t>(i0 + i)].i0];
        turned[i * cols + j] = (p >> 24) ? p : 0;
      }
    }
  }
  for (int32_t i = 0; i < rows; ++i)
    StretchedRow<OP>(dst + ptrdiff_t{part.y + i0 + i} * dstStride + part.x + j0, turned + i * cols, cols, alpha,
                     level);
}

// A stretch with a quarter turn, in tiles of destination pixels: each
// destination row reads the source columns of its x sample, each
// destination column the source rows of its y sample. Per tile, the source
// block that the tile reads is turned into a block whose rows are the
// source's columns; the mixes between source rows are then horizontal mixes
// of its rows, and those between source columns vertical mixes of the
// results, one per destination row, drawn along it. The same mixes in the
// same order as Stretch's per-pixel walk, so the same pixels, with the source
// read and the destination written along their rows. False (nothing drawn)
// when a tile reads rows or columns spanning more than four times the tile
// (shrinking a lot).
template <uint32_t OP>
bool StretchTurned(const source& src, uint32_t* dst, ptrdiff_t dstStride, const rect& part,
                   const std::vector<sample>& xs, const std::vector<sample>& ys, uint32_t alpha) {
  constexpr int32_t kTile = 64;
  constexpr int64_t kMaxSpan = 4 * kTile + 16;
  for (int32_t i = 0; i < part.h; i += kTile) {
    const auto [lo, hi] = ColumnsRead(xs, size_t(i), size_t(std::min(kTile, part.h - i)));
    if (int64_t{hi} - lo + 1 > kMaxSpan) return false;
  }
  for (int32_t j = 0; j < part.w; j += kTile) {
    const auto [lo, hi] = ColumnsRead(ys, size_t(j), size_t(std::min(kTile, part.w - j)));
    if (int64_t{hi} - lo + 1 > kMaxSpan) return false;
  }
  // The turned source block (rows 32 longer than it for the horizontal
  // mixes' reads past a column) and the horizontal mixes of its rows, grown
  // as the blocks need.
  thread_local std::vector<uint32_t> turnedTable, mixTable;
  std::vector<uint32_t>& turned = turnedTable;
  std::vector<uint32_t>& mixes = mixTable;
  auto grow = [](std::vector<uint32_t>& v, size_t n) {
    if (v.size() < n) v.resize(n);
  };
  int32_t left[kTile], right[kTile];
  uint32_t weight[kTile], row[kTile];
  const uint32_t level = UsableLevel();
  for (int32_t j0 = 0; j0 < part.w; j0 += kTile) {
    const int32_t cols = std::min(kTile, part.w - j0);
    const auto [top, bottom] = ColumnsRead(ys, size_t(j0), size_t(cols));
    const int32_t height = bottom - top + 1, turnedStride = height + 32;
    for (int32_t j = 0; j < cols; ++j) {
      const sample& sy = ys[static_cast<size_t>(j0 + j)];
      left[j] = sy.i0 - top;
      right[j] = sy.i1 - top;
      weight[j] = sy.frac;
    }
    bool yWhole = true;  // the tile's columns read one source row each
    for (int32_t j = 0; j < cols; ++j) yWhole = yWhole && weight[j] == 0;
    const mixplan plan = PlanMixes({left, right, weight}, cols, height);
    for (int32_t i0 = 0; i0 < part.h; i0 += kTile) {
      const int32_t rows = std::min(kTile, part.h - i0);
      bool whole = yWhole;
      for (int32_t i = i0; i < i0 + rows; ++i) whole = whole && xs[static_cast<size_t>(i)].frac == 0;
      if (whole) {
        TurnedWhole<OP>(src, dst, dstStride, part, xs, ys, alpha, i0, rows, j0, cols, level);
        continue;
      }
      const auto [lo, hi] = ColumnsRead(xs, size_t(i0), size_t(rows));
      const int32_t span = hi - lo + 1;
      grow(turned, size_t(turnedStride) * size_t(span));
      grow(mixes, size_t(cols) * size_t(span));
      // Row c of the turned block is source column lo + c from row top on.
      TurnTile<true>(turned.data(), turnedStride, height, span, src.origin + ptrdiff_t{top} * src.stride + lo,
                     src.stride, 1);
      for (int32_t c = 0; c < span; ++c)
        HorizontalMix(mixes.data() + ptrdiff_t{c} * cols,
                      MixInput(plan, turned.data() + ptrdiff_t{c} * turnedStride, height), plan, cols);
      for (int32_t i = i0; i < i0 + rows; ++i) {
        const sample& sx = xs[static_cast<size_t>(i)];
        uint32_t* d = dst + ptrdiff_t{part.y + i} * dstStride + part.x + j0;
        VerticalMix(OP == 1 ? d : row, mixes.data() + ptrdiff_t{sx.i0 - lo} * cols,
                    mixes.data() + ptrdiff_t{sx.i1 - lo} * cols, cols, sx.frac, 0);
        if (OP != 1) StretchedRow<OP>(d, row, cols, alpha, level);
      }
    }
  }
  return true;
}

thread_local stretchform t_lastStretch = STRETCH_PIXELS;

template <uint32_t OP>
void Stretch(uint32_t t, const source& src, uint32_t* dst, ptrdiff_t dstStride, int32_t w, int32_t h,
             const rect& part, uint32_t alpha) {
  xfmap m = MapOf(t, w, h);
  bool quarter = IsQuarterTurn(t);
  // Source x follows the destination's u (v for quarter turns), source y the other.
  thread_local std::vector<sample> xsTable, ysTable;
  std::vector<sample>& xs = xsTable;
  std::vector<sample>& ys = ysTable;
  const rect& a = src.area;
  const rect& vw = src.view;
  int32_t xFrom = quarter ? part.y : part.x, xN = quarter ? part.h : part.w;
  int32_t yFrom = quarter ? part.x : part.y, yN = quarter ? part.w : part.h;
  BuildSamples(xs, xFrom, xN, quarter ? m.bx : m.ax, m.kx, a.w, quarter ? h : w, a.x, vw.x, vw.x + vw.w - 1);
  BuildSamples(ys, yFrom, yN, quarter ? m.ay : m.by, m.ky, a.h, quarter ? w : h, a.y, vw.y, vw.y + vw.h - 1);
  // (without a vector form the per-pixel walk is the cheapest)
  t_lastStretch = quarter ? STRETCH_TILES : STRETCH_ROWS;
  if (UsableLevel() != VEC_PORTABLE &&
      (quarter ? StretchTurned<OP>(src, dst, dstStride, part, xs, ys, alpha)
               : StretchRows<OP>(src, dst, dstStride, part, xs, ys, alpha)))
    return;
  t_lastStretch = STRETCH_PIXELS;
  for (int32_t v = part.y; v < part.y + part.h; ++v) {
    uint32_t* d = dst + ptrdiff_t{v} * dstStride;
    // The vertical mixes of the last two source columns, reused while the
    // columns repeat (always, within a row, unless the transform turns).
    int32_t c0 = INT32_MIN, c1 = INT32_MIN;
    uint32_t m0 = 0, m1 = 0;
    const sample* xt = xs.data();
    const sample* yt = ys.data();
    const sample* sy = &yt[v - yFrom];
    auto column = [&](int32_t col) {
      if (col == c1) return m1;
      if (col == c0) return m0;
      const uint32_t* p = src.origin + col;
      uint32_t top = p[ptrdiff_t{sy->i0} * src.stride];
      uint32_t mix = sy->frac ? Fade(p[ptrdiff_t{sy->i1} * src.stride], top, sy->frac) : ((top >> 24) ? top : 0);
      c0 = c1;
      m0 = m1;
      c1 = col;
      m1 = mix;
      return mix;
    };
    for (int32_t u = part.x; u < part.x + part.w; ++u) {
      const sample& sx = xt[(quarter ? v : u) - xFrom];
      if (quarter) {
        sy = &yt[u - yFrom];
        c0 = c1 = INT32_MIN;
      }
      uint32_t left = column(sx.i0);
      uint32_t value = sx.frac ? Fade(column(sx.i1), left, sx.frac) : left;
      d[u] = Px<OP>(value, d[u], alpha);
    }
  }
}

}  // namespace

const uint8_t kModeOp[8] = {1, 2, 4, 6, 8, 9, 0, 0};
const uint8_t kModeOpGlobal[8] = {1, 3, 5, 7, 7, 10, 0, 0};
const uint8_t kGlobalForm[OP_COUNT] = {0, 1, 3, 3, 5, 5, 7, 7, 7, 10, 10};

uint32_t Apply(uint32_t op, uint32_t s, uint32_t d, uint32_t g) {
  switch (op) {
    case 1: return Px<1>(s, d, g);
    case 2: return Px<2>(s, d, g);
    case 3: return Px<3>(s, d, g);
    case 4: return Px<4>(s, d, g);
    case 5: return Px<5>(s, d, g);
    case 6: return Px<6>(s, d, g);
    case 7: return Px<7>(s, d, g);
    case 8: return Px<8>(s, d, g);
    case 9: return Px<9>(s, d, g);
    case 10: return Px<10>(s, d, g);
    default: return d;
  }
}

uint32_t CrossFade(uint32_t a, uint32_t b, uint32_t w) { return Fade(a, b, w); }

void LimitVectorForms(uint32_t level) { g_vectorCap.store(level, std::memory_order_relaxed); }

uint32_t UsableVectorForms() { return UsableLevel(); }

stretchform LastStretchForm() { return t_lastStretch; }

namespace {

constexpr uint8_t kCoverageAlpha[8] = {0, 64, 128, 192, 255, 255, 255, 255};

template <uint32_t OP>
void CoverageRows(uint32_t color, const uint32_t* mask, uint32_t wordsPerRow, int32_t mx0, int32_t my0,
                  uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  // Per coverage level, for source-over: the mixing weight (in both 16-bit
  // halves for the vector form), and the source's share of the channels
  // onto an opaque pixel.
  uint32_t f[8], fw[8], srb[8], sg[8];
  for (int c = 0; c < 8; ++c) {
    f[c] = Mul(color >> 24, kCoverageAlpha[c]);
    fw[c] = f[c] | f[c] << 16;
    srb[c] = MulLanes(color & kLanes, f[c]);
    sg[c] = MulLanes((color >> 8) & 0xFFu, f[c]);
  }
  (void)fw;
  auto one = [&](uint32_t c, uint32_t* p) {
    if constexpr (OP == 3) {
      const uint32_t d = *p;
      if (f[c] == 0) return;  // no coverage leaves the pixel
      if ((d >> 24) == 255) {
        const uint32_t inv = 255 - f[c];
        *p = 0xFF000000u | (MulLanes(d & kLanes, inv) + srb[c]) | ((MulLanes((d >> 8) & 0xFFu, inv) + sg[c]) << 8);
      } else if ((d >> 24) == 0) {
        *p = f[c] << 24 | (color & 0x00FFFFFFu);  // Over's factor is 255 onto a transparent pixel
      } else {
        *p = Over(color, d, f[c]);
      }
    } else {
      const uint32_t alpha = kCoverageAlpha[c];
      if (OP != 10 && alpha == 0) return;
      *p = Px<OP>(color, *p, alpha);
    }
  };
  const uint32_t level = OP == 3 ? UsableLevel() : VEC_PORTABLE;
  (void)level;
  // Each row of a screen buffer lies in a page of its own, where the
  // processor's own prefetching starts afresh: the rows a few ahead are
  // asked for early.
  constexpr int32_t kAhead = 4;
  for (int32_t y = 0; y < h; ++y, dst += stride) {
    if (y + kAhead < h)
      for (int32_t x = 0; x < w; x += 16) __builtin_prefetch(dst + kAhead * stride + x, 1);
    const uint32_t* row = mask + size_t(my0 + y) * wordsPerRow;
    int32_t x = 0;
#if defined(__x86_64__)
    if (level >= VEC_AVX2) x = CoverAvx2(dst, row, static_cast<uint32_t>(mx0), w, color, fw);
#elif defined(__arm__)
    if (level >= VEC_NEON) x = neon::Cover(dst, row, static_cast<uint32_t>(mx0), w, color, fw);
#endif
    // Up to eight pixels one by one: every block in the portable form, or
    // the end of the row. A block without coverage is left as it is (except
    // by multiply, which changes pixels at coverage 0 too).
    for (; x < w; x += 8) {
      const uint32_t n = static_cast<uint32_t>(std::min(8, w - x)), mx = static_cast<uint32_t>(mx0 + x);
      uint32_t nib = n == 8 ? Nibbles8(row, mx) : 0;
      if (n < 8)
        for (uint32_t k = 0; k < n; ++k) nib |= ((row[(mx + k) >> 3] >> (((mx + k) & 7) * 4)) & 15u) << (4 * k);
      if (OP == 10 || (nib & 0x77777777u) != 0)
        for (uint32_t k = 0; k < n; ++k, nib >>= 4) one(nib & 7, dst + x + k);
    }
  }
}

}  // namespace

void CoverageBlend(uint32_t op, uint32_t color, const uint32_t* mask, uint32_t wordsPerRow, int32_t mx0, int32_t my0,
                   uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  switch (op) {
    case 3: CoverageRows<3>(color, mask, wordsPerRow, mx0, my0, dst, stride, w, h); return;
    case 5: CoverageRows<5>(color, mask, wordsPerRow, mx0, my0, dst, stride, w, h); return;
    case 7: CoverageRows<7>(color, mask, wordsPerRow, mx0, my0, dst, stride, w, h); return;
    case 10: CoverageRows<10>(color, mask, wordsPerRow, mx0, my0, dst, stride, w, h); return;
    default: return;
  }
}

const rowfn kRow[10] = {Row<1>, Row<2>, Row<3>, Row<4>, Row<5>, Row<6>, Row<7>, Row<8>, Row<9>, Row<10>};

void Fill(uint32_t op, uint32_t color, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  switch (op) {
    case 1: {
      // A colour of four equal bytes is a memset; whole rows are one block.
      bool bytes = (color & 0xFF) * 0x01010101u == color;
      if (stride == w) {
        if (bytes)
          memset(dst, int(color & 0xFF), sizeof(uint32_t) * size_t(w) * size_t(h));
        else
          FillWords(dst, size_t(w) * size_t(h), color);
        return;
      }
      for (int32_t y = 0; y < h; ++y, dst += stride) {
        if (bytes)
          memset(dst, int(color & 0xFF), sizeof(uint32_t) * size_t(w));
        else
          FillWords(dst, size_t(w), color);
      }
      return;
    }
    case 2: FillOver(color, dst, stride, w, h); return;
    case 3: FillOp<3>(color, dst, stride, w, h); return;
    case 4: FillOp<4>(color, dst, stride, w, h); return;
    case 5: FillOp<5>(color, dst, stride, w, h); return;
    case 6: FillOverKeep(color, dst, stride, w, h); return;
    case 7: FillOp<7>(color, dst, stride, w, h); return;
    case 8: FillOp<8>(color, dst, stride, w, h); return;
    case 9: FillMultiply(color, dst, stride, w, h); return;
    case 10: FillOp<10>(color, dst, stride, w, h); return;
    default: return;
  }
}

bool IsTransform(uint32_t t) {
  return t == XF_NONE || t == XF_CW || t == XF_HALF || t == XF_CCW || t == XF_MIRROR_X || t == XF_MIRROR_Y;
}

rect MapToDest(uint32_t t, int32_t w, int32_t h, const rect& srcPart) {
  xfmap m = MapOf(t, w, h);
  // Forward map: the transpose of the dst-to-source map.
  auto fu = [&](int32_t sx, int32_t sy) { return m.ax * (sx - m.kx) + m.ay * (sy - m.ky); };
  auto fv = [&](int32_t sx, int32_t sy) { return m.bx * (sx - m.kx) + m.by * (sy - m.ky); };
  int32_t x1 = srcPart.x + srcPart.w - 1, y1 = srcPart.y + srcPart.h - 1;
  int32_t ua = fu(srcPart.x, srcPart.y), ub = fu(x1, y1), va = fv(srcPart.x, srcPart.y), vb = fv(x1, y1);
  return {std::min(ua, ub), std::min(va, vb), std::abs(ub - ua) + 1, std::abs(vb - va) + 1};
}

void TransformBlit(uint32_t op, uint32_t t, const source& src, uint32_t* dst, ptrdiff_t dstStride, int32_t w,
                   int32_t h, const rect& part, uint32_t alpha) {
  if (op == 0 || op >= OP_COUNT || part.IsEmpty()) return;
  xfmap m = MapOf(t, w, h);
  if (IsQuarterTurn(t)) {
    // A quarter turn reads source rows and writes destination columns. Per
    // tile, the source block is read along its rows into a turned copy (small
    // enough for the first-level cache), which the row routine then draws
    // along the destination rows: rows of a screen lie 4 KiB apart, and one
    // pixel written per row would keep every row's line fighting for the
    // same cache sets.
    constexpr int32_t kTile = 64;
    uint32_t turned[kTile * kTile];
    for (int32_t ty = part.y; ty < part.y + part.h; ty += kTile)
      for (int32_t tx = part.x; tx < part.x + part.w; tx += kTile) {
        const int32_t tw = std::min(kTile, part.x + part.w - tx), th = std::min(kTile, part.y + part.h - ty);
        // Destination column u reads source row ay u + ky, destination row v
        // source column bx v + kx.
        const uint32_t* first =
            src.origin + (ptrdiff_t{src.area.y} + m.ay * tx + m.ky) * src.stride + src.area.x + m.kx + m.bx * ty;
        TurnTile<false>(turned, tw, tw, th, first, m.ay * src.stride, m.bx);
        kRow[op - 1](tw, th, dstStride - tw, 1, tw, dst + ptrdiff_t{ty} * dstStride + tx, turned, alpha);
      }
    return;
  }
  // The source block that maps onto the part: the images of two corners.
  int32_t u1 = part.x + part.w - 1, v1 = part.y + part.h - 1;
  int32_t sxa = m.ax * part.x + m.bx * part.y + m.kx, sxb = m.ax * u1 + m.bx * v1 + m.kx;
  int32_t sya = m.ay * part.x + m.by * part.y + m.ky, syb = m.ay * u1 + m.by * v1 + m.ky;
  int32_t sx0 = std::min(sxa, sxb), sy0 = std::min(sya, syb);
  int32_t count = std::abs(sxb - sxa) + 1, rows = std::abs(syb - sya) + 1;
  // Destination of the block's first pixel, and the moves per source column
  // and per source row (the transpose of the map).
  int32_t u = m.ax * (sx0 - m.kx) + m.ay * (sy0 - m.ky);
  int32_t v = m.bx * (sx0 - m.kx) + m.by * (sy0 - m.ky);
  ptrdiff_t step = m.ax + m.bx * dstStride, rowStep = m.ay + m.by * dstStride;
  const uint32_t* s = src.origin + (ptrdiff_t{src.area.y} + sy0) * src.stride + src.area.x + sx0;
  kRow[op - 1](count, rows, rowStep - count * step, step, src.stride, dst + ptrdiff_t{v} * dstStride + u, s, alpha);
}

void StretchBlit(uint32_t op, uint32_t t, const source& src, uint32_t* dst, ptrdiff_t dstStride, int32_t w,
                 int32_t h, const rect& part, uint32_t alpha) {
  if (part.IsEmpty() || src.view.IsEmpty()) return;
  switch (op) {
    case 1: Stretch<1>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 2: Stretch<2>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 3: Stretch<3>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 4: Stretch<4>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 5: Stretch<5>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 6: Stretch<6>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 7: Stretch<7>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 8: Stretch<8>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 9: Stretch<9>(t, src, dst, dstStride, w, h, part, alpha); return;
    case 10: Stretch<10>(t, src, dst, dstStride, w, h, part, alpha); return;
    default: return;
  }
}

}  // namespace pixelops
