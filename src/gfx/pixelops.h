// Pixel operations on straight-alpha ARGB8888 words, and the span routines
// built on them. They are the reference arithmetic of every fill and blit: the
// software drawing context draws with them, and the host's software 2D engine
// reuses them so that both paths give the same pixels.
//
// Operation indexes (the pixel operation table):
//   0 nothing, 1 copy, 2 source-over, 3 source-over with global alpha,
//   4 source-over giving opaque, 5 the same with global alpha,
//   6 source-over keeping the destination alpha, 7 the same with global alpha,
//   8 colour only, 9 multiply, 10 multiply with global alpha.
// No routine allocates, blocks or keeps state between calls, except the
// stretch blit's per-thread tables (its samples and the blocks it mixes) and
// the form its last call took.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/rectrgn.h"

namespace pixelops {

constexpr uint32_t OP_COUNT = 11;

// x * y / 255 rounded to nearest, for x, y in 0..255.
inline uint32_t Mul(uint32_t x, uint32_t y) { return (x * y * 0x10101u + 0x800000u) >> 24; }

// The pixel operation table: the new destination pixel from source s,
// destination d and global alpha g (read only by the global-alpha forms).
uint32_t Apply(uint32_t op, uint32_t s, uint32_t d, uint32_t g);

// Drawing mode (0..7) to pixel operation, at global alpha 255 and below 255.
extern const uint8_t kModeOp[8];
extern const uint8_t kModeOpGlobal[8];
// A pixel operation to its global-alpha form.
extern const uint8_t kGlobalForm[OP_COUNT];

// Caps the processor's vector instruction sets the routines may use: 0 the
// portable forms only, 1 up to AVX2, 2 or more all of them (the default).
// The pixels never depend on it; tests use it to check every form.
void LimitVectorForms(uint32_t level);
// The level the routines use: the processor's vector forms within the cap
// (on ARM 1 with NEON, 0 without).
uint32_t UsableVectorForms();

// The forms of a stretch blit: per pixel, by rows, by tiles (quarter turns).
enum stretchform : uint32_t { STRETCH_PIXELS, STRETCH_ROWS, STRETCH_TILES };
// The form the last stretch blit of this thread drew with (for the tests).
stretchform LastStretchForm();

// Weighted mix of two pixels, weight w (0..255) on a; 0 when the mixed alpha is 0.
uint32_t CrossFade(uint32_t a, uint32_t b, uint32_t w);

// Row routine of an operation: for each of `rows` rows, walks `count` source
// pixels left to right, writing each result at dst and advancing dst by
// `step`; then advances dst by `rowAdvance` and the source by `srcStride`.
using rowfn = void (*)(int32_t count, int32_t rows, ptrdiff_t rowAdvance, ptrdiff_t step, ptrdiff_t srcStride,
                       uint32_t* dst, const uint32_t* src, uint32_t alpha);
// Entry k applies operation k + 1 (entry 0 is a plain copy).
extern const rowfn kRow[10];

// Applies operation op with the constant source colour over a w x h block.
void Fill(uint32_t op, uint32_t color, uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h);

// Coverage-mask blend: pixel (x, y) of the w x h block at dst becomes
// op(color, pixel, alpha) with op a global-alpha form (3, 5, 7 or 10) and
// alpha the value of coverage c (0..4 give 0, 64, 128, 192, 255; 5..7 count
// as 4), c being nibble mx0 + x of word row my0 + y of the mask, 8 pixels a
// word, pixel 0 in the low nibble.
void CoverageBlend(uint32_t op, uint32_t color, const uint32_t* mask, uint32_t wordsPerRow, int32_t mx0, int32_t my0,
                   uint32_t* dst, ptrdiff_t stride, int32_t w, int32_t h);

// Transforms of a blit (op & 0xE0). A quarter turn swaps width and height.
enum : uint32_t { XF_NONE = 0, XF_CW = 32, XF_HALF = 64, XF_CCW = 96, XF_MIRROR_X = 128, XF_MIRROR_Y = 160 };
bool IsTransform(uint32_t t);
inline bool IsQuarterTurn(uint32_t t) { return t == XF_CW || t == XF_CCW; }

// The part of a w x h destination (transformed size) that the part srcPart
// of the source block (both relative to their top-left corners) maps onto.
rect MapToDest(uint32_t t, int32_t w, int32_t h, const rect& srcPart);

// The pixels a transformed blit reads: srcRect's top-left pixel, the buffer
// stride, and the part of the buffer that may be read (buffer coordinates
// relative to that pixel are clamped into it by the stretch blit).
struct source {
  const uint32_t* origin;  // pixel (0, 0) of the buffer
  ptrdiff_t stride;
  rect view;   // readable part of the buffer
  rect area;   // srcRect in buffer coordinates
};

// Non-stretched transformed blit of `src.area` onto a destination of w x h
// pixels (the transformed size of the area) whose top-left pixel is dst;
// only the part `part` (relative to dst) is drawn. src.area must lie inside
// src.view.
void TransformBlit(uint32_t op, uint32_t t, const source& src, uint32_t* dst, ptrdiff_t dstStride, int32_t w,
                   int32_t h, const rect& part, uint32_t alpha);

// Bilinear stretch of `src.area` under transform t onto a w x h destination
// at dst; only `part` (relative to dst) is drawn. Reads are clamped to src.view,
// which must not be empty.
void StretchBlit(uint32_t op, uint32_t t, const source& src, uint32_t* dst, ptrdiff_t dstStride, int32_t w,
                 int32_t h, const rect& part, uint32_t alpha);

}  // namespace pixelops
