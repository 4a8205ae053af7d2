// Gaussian blur approximated by three box passes in each direction. Each
// pass is a running sum, so the cost per pixel does not depend on sigma; the
// scratch planes grow to the largest rectangle blurred and are kept.
//
// Main thread only (process-wide scratch).
#pragma once

#include <cstdint>

#include "gfx/rectrgn.h"

class gfxdc;

namespace blur {

// The box widths for sigma: three passes, the first narrowPasses of width
// narrow and the others of width wide (both odd, at most 255).
void ComputeBoxes(float sigma, uint32_t* narrow, uint32_t* wide, uint32_t* narrowPasses);

// Blurs srcRect of src (origin-relative) into dst with its top-left corner at
// x, y. Nothing happens when srcRect is narrower or lower than 1 pixel or
// sigma is not positive. dst may be src, also with overlapping rectangles.
void Blur(gfxdc* dst, const gfxdc* src, int32_t x, int32_t y, const rect* srcRect, float sigma);

// Blurs the first n pixels of the scratch line buffer in place: each byte of
// the pixels goes into its own plane of 32-bit sums, takes the three passes
// and returns normalised.
void BoxBlurPlanes(uint32_t n, uint32_t narrowWidth, uint32_t wideWidth, uint32_t narrowPasses);

}  // namespace blur
