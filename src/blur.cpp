/*
 * Blurs a rectangle in two sweeps: each source row goes through the line buffer into the
 * destination, then each destination column goes through the same buffer and back. Blur clips the
 * rectangle, picks the box widths, sets vNormaliser and sizes the scratch before the first line;
 * BoxBlurPlanes depends on all of that and works on vLine in place. The planes lie vCapacity
 * apart, so their positions change whenever the scratch grows.
 */
#include "blur.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "linux/assertion.h"
#include "linux/linuxgfx.h"

namespace {

// Five planes of vCapacity sums (four channels and one to alternate with)
// and the line buffer of vCapacity pixels.
uint32_t vCapacity = 0;
uint32_t* vPlanes = nullptr;
uint32_t* vLine = nullptr;
// One over the product of the three box widths in use, which turns the summed passes back into a
// byte.
float vNormaliser = 1.0f;

// Releases the scratch at program exit; free accepts the null pointers left when nothing was
// blurred.
struct scratchfree {
  ~scratchfree() {
    free(vPlanes);
    free(vLine);
  }
} vScratchFree;

// The old contents are dropped, not copied, so this must run before a line is loaded or a gfxdc is
// put on vLine.
void Grow(uint32_t n) {
  if (vCapacity >= n) return;
  free(vPlanes);
  free(vLine);
  vPlanes = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * 5 * size_t{n}));
  vLine = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * size_t{n}));
  bool pScratch = vPlanes && vLine;
  UI_ASSERT(pScratch, "blur");
  vCapacity = n;
}

// out[i] = the sum of in[i - r .. i + r], the ends repeated.
void BoxPass(const uint32_t* in, uint32_t* out, uint32_t n, uint32_t width) {
  // Signed 64-bit indexes let the window hang over both ends. Width 5 gives r = 2, so the first
  // sum holds in[0] three times plus in[1] and in[2].
  int64_t r = width / 2, last = int64_t{n} - 1;
  auto at = [&](int64_t k) { return in[k < 0 ? 0 : (k > last ? last : k)]; };
  uint32_t sum = 0;
  for (int64_t k = -r; k <= r; ++k) sum += at(k);
  for (int64_t i = 0; i <= last; ++i) {
    out[i] = sum;
    // The difference may wrap below zero, but unsigned arithmetic still brings sum to the right
    // value.
    sum += at(i + r + 1) - at(i - r);
  }
}

}  // namespace

namespace blur {

// Sigma 2 gives an ideal width of sqrt(17), about 4.1, cut to 4 and lowered to the odd 3, so wide
// is 5. Then m is -24 / -16 + 0.5 = 2, which makes the passes 3, 3 and 5 wide.
void ComputeBoxes(float sigma, uint32_t* narrow, uint32_t* wide, uint32_t* narrowPasses) {
  float ideal = static_cast<float>(std::sqrt(double(12.0f * sigma * sigma / 3.0f + 1.0f)));
  int32_t n = static_cast<int32_t>(ideal);
  if (n % 2 == 0) --n;
  if (n < 1) n = 1;
  int32_t w = n + 2;
  float m = (12.0f * sigma * sigma - 3.0f * n * n - 12.0f * n - 9.0f) / (-4.0f * n - 4.0f) + 0.5f;
  int32_t passes = static_cast<int32_t>(m);
  *narrowPasses = passes < 0 ? 0 : static_cast<uint32_t>(passes);
  *narrow = static_cast<uint32_t>(n > 255 ? 255 : n);
  *wide = static_cast<uint32_t>(w > 255 ? 255 : w);
}

void BoxBlurPlanes(uint32_t n, uint32_t narrowWidth, uint32_t wideWidth, uint32_t narrowPasses) {
  uint32_t* other = vPlanes + 4 * size_t{vCapacity};
  uint32_t width[3];
  for (uint32_t k = 0; k < 3; ++k) width[k] = k < narrowPasses ? narrowWidth : wideWidth;
  for (uint32_t ch = 0; ch < 4; ++ch) {
    uint32_t* plane = vPlanes + ch * size_t{vCapacity};
    for (uint32_t i = 0; i < n; ++i) plane[i] = (vLine[i] >> (8 * ch)) & 255;
    // With widths of at most 255, a byte summed three times reaches at most 255 to the fourth
    // power, which still fits 32 bits. The odd number of passes leaves the result in the spare
    // plane.
    BoxPass(plane, other, n, width[0]);
    BoxPass(other, plane, n, width[1]);
    BoxPass(plane, other, n, width[2]);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t v = static_cast<uint32_t>(static_cast<float>(other[i]) * vNormaliser);
      plane[i] = v > 255 ? 255 : v;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    vLine[i] = vPlanes[i] | vPlanes[vCapacity + i] << 8 | vPlanes[2 * size_t{vCapacity} + i] << 16 |
               vPlanes[3 * size_t{vCapacity} + i] << 24;
  }
}

void Blur(gfxdc* dst, const gfxdc* src, int32_t x, int32_t y, const rect* srcRect, float sigma) {
  if (!dst || !src || !srcRect || srcRect->w < 1 || srcRect->h < 1 || !(sigma > 0.0f)) return;
  // Only the part of the source inside its view is read.
  rect s{srcRect->x + src->GetOriginX(), srcRect->y + src->GetOriginY(), srcRect->w, srcRect->h}, cut = s;
  if (!rect::Intersect(cut, src->GetView())) return;
  // Moves the target by as much as clipping took off the left and top, so the remaining pixels
  // keep their place.
  x += cut.x - s.x;
  y += cut.y - s.y;
  rect from{cut.x - src->GetOriginX(), cut.y - src->GetOriginY(), cut.w, cut.h};
  uint32_t w = static_cast<uint32_t>(cut.w), h = static_cast<uint32_t>(cut.h);

  // A destination over a different part of the same buffer would overwrite
  // source rows before they are read: blur from a copy instead.
  gfxdc copy;
  // Both rectangles are compared in buffer coordinates. An identical one needs no copy, because
  // each row is read in full before it is written back.
  rect target{x + dst->GetOriginX(), y + dst->GetOriginY(), cut.w, cut.h}, meet = target;
  if (dst->GetPixels() == src->GetPixels() && target != cut && rect::Intersect(meet, cut)) {
    copy.Create(cut.w, cut.h);
    rect cs = from, cd{0, 0, 0, 0};
    copy.Blit(GFXMOV, src, cs, cd, 255);
    src = &copy;
    from = {0, 0, cut.w, cut.h};
  }

  uint32_t narrow, wide, passes;
  ComputeBoxes(sigma, &narrow, &wide, &passes);
  uint32_t w0 = passes > 0 ? narrow : wide, w1 = passes > 1 ? narrow : wide, w2 = passes > 2 ? narrow : wide;
  vNormaliser = 1.0f / (static_cast<float>(w0) * static_cast<float>(w1) * static_cast<float>(w2));
  Grow(w > h ? w : h);

  if (w == 1) {
    if (dst != src) {
      rect a = from, b{x, y, 0, 0};
      dst->Blit(GFXMOV, src, a, b, 255);
    }
  } else {
    gfxdc row(vLine, cut.w, 1, cut.w);
    for (uint32_t r = 0; r < h; ++r) {
      rect a{from.x, from.y + static_cast<int32_t>(r), cut.w, 1}, b{0, 0, 0, 0};
      row.Blit(GFXMOV, src, a, b, 255);
      BoxBlurPlanes(w, narrow, wide, passes);
      rect c{0, 0, cut.w, 1}, d{x, y + static_cast<int32_t>(r), 0, 0};
      dst->Blit(GFXMOV, &row, c, d, 255);
    }
  }
  // A single row has only itself to repeat above and below, so the vertical sweep would change
  // nothing.
  if (h == 1) return;
  gfxdc column(vLine, 1, cut.h, 1);
  for (uint32_t c = 0; c < w; ++c) {
    rect a{x + static_cast<int32_t>(c), y, 1, cut.h}, b{0, 0, 0, 0};
    column.Blit(GFXMOV, dst, a, b, 255);
    BoxBlurPlanes(h, narrow, wide, passes);
    rect e{0, 0, 1, cut.h}, d{x + static_cast<int32_t>(c), y, 0, 0};
    dst->Blit(GFXMOV, &column, e, d, 255);
  }
}

}  // namespace blur
