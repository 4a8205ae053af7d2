/*
 * Draws in software into a 32-bit ARGB pixel buffer that a context allocates, borrows or shares
 * with other contexts. The context also holds a view (the usable part of the buffer), a clip
 * region, an origin, and a colour and operation each for pen and fill. Most drawing calls move
 * their arguments by the origin, intersect them with each clip rectangle in turn and leave the
 * pixel work to pixelops. Both ways of setting the clip cut it to the view, which is why the inner
 * loops write without bounds checks. Code that installs a new buffer must therefore set the clip
 * as well, as Create, TryCreate and the constructors do through Reset or Assign.
 */
#include "gfx/gfxdc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/pixelops.h"
#include "linux/assertion.h"

namespace {

// The starting state, restored by Reset: an opaque white pen, an opaque black fill, and operation
// 2 (source-over) for both.
constexpr uint32_t kDefaultPen = 0xFFFFFFFFu;
constexpr uint32_t kDefaultFill = 0xFF000000u;
constexpr uint32_t kDefaultOp = 2;

// Source of a stretch blit whose source rectangle is empty: one transparent pixel.
const uint32_t kBlankPixel = 0;

}  // namespace

// The other constructors delegate here first, so that the ReleaseBuffer inside their buffer calls
// finds a null pointer and not an uninitialised one.
gfxdc_sw::gfxdc_sw()
    : m_uFlags(0),
      m_pdwPixels(nullptr),
      m_iStride(1),
      m_rView{0, 0, 0, 0},
      m_iOriginX(0),
      m_iOriginY(0),
      m_uPenColor(kDefaultPen),
      m_uFillColor(kDefaultFill),
      m_uPenOp(kDefaultOp),
      m_uFillOp(kDefaultOp) {}

gfxdc_sw::gfxdc_sw(uint32_t* pixels, int32_t w, int32_t h, int32_t stride) : gfxdc_sw() {
  AttachBuffer(pixels, w, h, stride);
  Reset();
}

gfxdc_sw::gfxdc_sw(int32_t w, int32_t h) : gfxdc_sw() {
  AllocBuffer(w, h);
  Reset();
}

// The copy shares the other context's pixels and does not duplicate them, so drawing through
// either one shows in both.
gfxdc_sw::gfxdc_sw(const gfxdc_sw& other) : gfxdc_sw() { Assign(other); }

gfxdc_sw::~gfxdc_sw() { gfxdc_sw::ReleaseBuffer(); }

// Negative sizes count as 0. The old buffer goes first, so after a false return the context has no
// buffer at all. New pixels are uninitialised, since malloc does not clear them.
bool gfxdc_sw::TryAllocBuffer(int32_t w, int32_t h) {
  ReleaseBuffer();
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Word 0 holds the reference count; the pixels follow.
  uint64_t words = uint64_t(w) * uint64_t(h) + 1;
  // The product of two int32_t values fits in 64 bits; this test keeps the byte count from
  // wrapping where size_t is only 32 bits wide.
  if (words > SIZE_MAX / sizeof(uint32_t)) return false;
  uint32_t* block = static_cast<uint32_t*>(malloc(static_cast<size_t>(words) * sizeof(uint32_t)));
  if (!block) return false;
  block[0] = 1;
  // The pixels start one word into the block, which puts the reference count at pixels[-1]. The
  // stride stays at least 1 even for a buffer of no width.
  SetBuffer(block + 1, {0, 0, w, h}, std::max(w, 1), FLAG_REFCOUNTED);
  return true;
}

void gfxdc_sw::AllocBuffer(int32_t w, int32_t h) {
  bool pBuffer = TryAllocBuffer(w, h);
  UI_ASSERT(pBuffer, "gfx/gfxdc");
}

// The caller keeps ownership: with flags 0, ReleaseBuffer neither counts nor frees these pixels,
// so they must outlive their use here. Null pixels give an empty view whatever size is passed.
void gfxdc_sw::AttachBuffer(uint32_t* pixels, int32_t w, int32_t h, int32_t stride) {
  ReleaseBuffer();
  SetBuffer(pixels, {0, 0, pixels ? w : 0, pixels ? h : 0}, stride, 0);
}

// The count is a plain integer changed without atomics, so contexts that share a buffer belong on
// one thread.
void gfxdc_sw::ShareBuffer(uint32_t* pixels, const rect& view, int32_t stride, uint32_t flags) {
  // Count the new reference before dropping the old one: it may be the same buffer.
  if (pixels && (flags & FLAG_REFCOUNTED)) ++pixels[-1];
  ReleaseBuffer();
  SetBuffer(pixels, view, stride, flags);
}

void gfxdc_sw::ReleaseBuffer() {
  if (m_pdwPixels && (m_uFlags & FLAG_REFCOUNTED)) {
    // The block malloc returned begins at the count, one word before the pixels, so that is the
    // address to free.
    if (--m_pdwPixels[-1] == 0) free(m_pdwPixels - 1);
  }
  // No drawing may reach the buffer that was let go.
  DropBuffer();
}

void gfxdc_sw::Create(int32_t w, int32_t h) {
  ReleaseBuffer();
  AllocBuffer(w, h);
  Reset();
}

// Reset runs after a failure too, so origin, colours and operations are back at their defaults
// whichever result is returned.
bool gfxdc_sw::TryCreate(int32_t w, int32_t h) {
  ReleaseBuffer();
  bool ok = TryAllocBuffer(w, h);
  Reset();
  return ok;
}

void gfxdc_sw::Reset() {
  // SetClipRect cuts the rectangle it is given in place, so it gets a copy and not m_rView itself.
  rect all = m_rView;
  SetClipRect(all);
  m_iOriginX = m_iOriginY = 0;
  m_uPenColor = kDefaultPen;
  m_uFillColor = kDefaultFill;
  m_uPenOp = m_uFillOp = kDefaultOp;
}

void gfxdc_sw::Assign(const gfxdc_sw& other) {
  if (&other == this) return;
  ShareBuffer(other.m_pdwPixels, other.m_rView, other.m_iStride, other.m_uFlags);
  m_rgnClip.Assign(other.m_rgnClip);
  m_iOriginX = other.m_iOriginX;
  m_iOriginY = other.m_iOriginY;
  m_uPenColor = other.m_uPenColor;
  m_uFillColor = other.m_uFillColor;
}

// r is in buffer coordinates, as the origin is not added, and is cut to the view in place. If
// nothing is left the clip becomes empty and clipped drawing does nothing.
void gfxdc_sw::SetClipRect(rect& r) {
  if (rect::Intersect(r, m_rView))
    m_rgnClip.Set(r);
  else
    m_rgnClip.Clear();
}

void gfxdc_sw::SetClipRgn(const rgn& r) {
  m_rgnClip.Assign(r);
  m_rgnClip.IntersectRect(m_rView);
}

// Choosing a plain colour also returns the operation to source-over, which undoes an earlier
// SetPenColorMode.
void gfxdc_sw::SetPenColor(uint32_t argb) {
  m_uPenColor = argb;
  m_uPenOp = 2;
}

void gfxdc_sw::SetFillColor(uint32_t argb) {
  m_uFillColor = argb;
  m_uFillOp = 2;
}

// Only the low three bits of mode select the operation. Operation 0 makes the pen draw nothing.
void gfxdc_sw::SetPenColorMode(uint32_t argb, uint32_t mode) {
  m_uPenColor = argb;
  m_uPenOp = pixelops::kModeOp[mode & 7];
}

void gfxdc_sw::SetFillColorMode(uint32_t argb, uint32_t mode) {
  m_uFillColor = argb;
  m_uFillOp = pixelops::kModeOp[mode & 7];
}

void gfxdc_sw::SetPixel(int32_t x, int32_t y) {
  x += m_iOriginX;
  y += m_iOriginY;
  if (m_uPenOp != 0 && m_rgnClip.Contains(x, y)) *At(x, y) = pixelops::Apply(m_uPenOp, m_uPenColor, *At(x, y), 255);
}

// A raw store in buffer coordinates: origin, clip and pen operation play no part, and only the
// view limits it.
bool gfxdc_sw::PutPixel(int32_t x, int32_t y, uint32_t argb) {
  if (!m_pdwPixels || !rect::Contains(m_rView, x, y)) return false;
  *At(x, y) = argb;
  return true;
}

// Outside the view the result is 0, which cannot be told from a transparent black pixel.
uint32_t gfxdc_sw::GetPixel(int32_t x, int32_t y) const {
  if (!m_pdwPixels || !rect::Contains(m_rView, x, y)) return 0;
  return *At(x, y);
}

// The pen operation over the block x1..x2 by y1..y2 (inclusive, ordered),
// inside each clip rectangle.
void gfxdc_sw::PenSpan(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
  if (m_uPenOp == 0) return;
  // Cut to the view first, so that far-away ends cannot overflow the size.
  int64_t left = std::max<int64_t>(x1, m_rView.x), right = std::min<int64_t>(x2, int64_t{m_rView.x} + m_rView.w - 1);
  int64_t top = std::max<int64_t>(y1, m_rView.y), bottom = std::min<int64_t>(y2, int64_t{m_rView.y} + m_rView.h - 1);
  if (right < left || bottom < top) return;
  // Ends at -2000000000 and 2000000000 would give a width beyond int32_t; cut to a view 640 pixels
  // wide, the width is 640.
  rect span{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left + 1),
            static_cast<int32_t>(bottom - top + 1)};
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    rect part = c[i];
    if (rect::Intersect(part, span))
      pixelops::Fill(m_uPenOp, m_uPenColor, At(part.x, part.y), m_iStride, part.w, part.h);
  }
}

// Takes buffer coordinates, with both ends included and in either order. The origin must not be
// added here, because DrawLine and DrawRect have already added it.
void gfxdc_sw::HLine(int32_t x1, int32_t x2, int32_t y) { PenSpan(std::min(x1, x2), std::max(x1, x2), y, y); }

void gfxdc_sw::VLine(int32_t x, int32_t y1, int32_t y2) { PenSpan(x, x, std::min(y1, y2), std::max(y1, y2)); }

void gfxdc_sw::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  x1 += m_iOriginX;
  x2 += m_iOriginX;
  y1 += m_iOriginY;
  y2 += m_iOriginY;
  if (x1 == x2) return VLine(x1, y1, y2);
  if (y1 == y2) return HLine(x1, x2, y1);
  if (m_uPenOp == 0) return;
  int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  // Walk the longer axis; the other coordinate is the nearest pixel to the
  // ideal line, halves rounded away from the start point.
  bool steep = std::llabs(dx) <= std::llabs(dy);
  // After the swap the longer axis always runs upwards from start, so the loop below can count i
  // from 0 to major, both ends included.
  if (steep ? dy < 0 : dx < 0) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    dx = -dx;
    dy = -dy;
  }
  // The minor offset is rounded as an absolute value and signed afterwards, so rising and falling
  // lines are mirror images. From (0, 0) to (4, 2), major is 4 and am is 2, and i = 0 to 4 gives y
  // = 0, 1, 1, 2, 2.
  int64_t major = steep ? dy : dx, minor = steep ? dx : dy;
  int64_t sign = minor < 0 ? -1 : 1, am = std::llabs(minor);
  int32_t start = steep ? y1 : x1;
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t k = 0; k < m_rgnClip.GetCount(); ++k) {
    const rect& r = c[k];
    int64_t lo = steep ? r.y : r.x, hi = lo + (steep ? r.h : r.w);
    // Only the steps inside this clip rectangle along the longer axis are walked. Each pixel is
    // computed from i alone, with no running error, so the pieces in neighbouring clip rectangles
    // join exactly.
    int64_t from = std::max<int64_t>(lo - start, 0), to = std::min<int64_t>(hi - start, major + 1);
    for (int64_t i = from; i < to; ++i) {
      int64_t other = (steep ? x1 : y1) + sign * ((2 * i * am + major) / (2 * major));
      int32_t px = static_cast<int32_t>(steep ? other : start + i);
      int32_t py = static_cast<int32_t>(steep ? start + i : other);
      if (rect::Contains(r, px, py)) *At(px, py) = pixelops::Apply(m_uPenOp, m_uPenColor, *At(px, py), 255);
    }
  }
}

// r is moved by the origin in place, so the caller gets it back in buffer coordinates.
void gfxdc_sw::DrawRect(rect& r) {
  r.x += m_iOriginX;
  r.y += m_iOriginY;
  if (r.IsEmpty()) return;
  // The far sides lie on the last pixel inside the rectangle: x = 10 with width 5 puts them at 10
  // and 14.
  int32_t right = r.x + r.w - 1, bottom = r.y + r.h - 1;
  VLine(r.x, r.y, bottom);
  VLine(right, r.y, bottom);
  HLine(r.x, right, r.y);
  HLine(r.x, right, bottom);
}

void gfxdc_sw::FillRect(rect& r) { FillSoftware(r); }

void gfxdc_sw::FillSoftware(rect& r) {
  r.x += m_iOriginX;
  r.y += m_iOriginY;
  // Source-over and source-over giving opaque share one inline fill; they
  // agree on an opaque destination.
  uint32_t op = m_uFillOp == 4 ? 2 : m_uFillOp;
  if (op == 0 || op >= pixelops::OP_COUNT) return;
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    rect part = c[i];
    if (rect::Intersect(part, r)) pixelops::Fill(op, m_uFillColor, At(part.x, part.y), m_iStride, part.w, part.h);
  }
}

void gfxdc_sw::Blit(uint32_t op, const gfxdc_sw* src, rect& srcRect, rect& dstRect, uint8_t alpha) {
  BlitSoftware(op, src, srcRect, dstRect, alpha);
}

// op packs the mode in its low three bits, the transform in bits 0xE0 and a stretch flag. Both
// rectangles are changed in place: they come back in buffer coordinates and, without stretching,
// cut to what the source view can supply.
void gfxdc_sw::BlitSoftware(uint32_t op, const gfxdc_sw* src, rect& srcRect, rect& dstRect, uint8_t alpha) {
  if (m_rgnClip.IsEmpty() || !src) return;
  uint32_t mode = op & 7;
  // Modes 6 and 7 draw nothing. At alpha 0 only modes 0 and 5 go on; mode 0 does not use alpha to
  // pick its operation, as the next line shows.
  if (mode >= 6 || (alpha == 0 && mode != 0 && mode != 5)) return;
  uint32_t pixop = (mode == 0 || alpha == 255) ? pixelops::kModeOp[mode] : pixelops::kModeOpGlobal[mode];
  dstRect.x += m_iOriginX;
  dstRect.y += m_iOriginY;
  srcRect.x += src->m_iOriginX;
  srcRect.y += src->m_iOriginY;
  bool stretch = (op & GFXSTRETCH) != 0;
  uint32_t t = op & 0xE0;
  if (!pixelops::IsTransform(t)) assertion::Fail("0", "gfx/gfxdc", __LINE__);
  bool quarter = pixelops::IsQuarterTurn(t);

  // A source without pixels gets an empty view, which ends the blit at one of the checks below
  // before anything is read.
  pixelops::source s{src->m_pdwPixels, src->m_iStride, src->m_pdwPixels ? src->m_rView : rect{0, 0, 0, 0},
                     srcRect};
  if (!stretch) {
    // Without stretching, the size passed in dstRect is ignored and taken from the source, with
    // width and height swapped for a quarter turn.
    dstRect.w = quarter ? srcRect.h : srcRect.w;
    dstRect.h = quarter ? srcRect.w : srcRect.h;
    // Only the part of the source inside its view is read; the destination
    // shrinks to the image of that part.
    rect cut = srcRect;
    if (!rect::Intersect(cut, s.view)) {
      srcRect.w = srcRect.h = dstRect.w = dstRect.h = 0;
      return;
    }
    if (cut != srcRect) {
      // A source rectangle at x = -10, 50 wide, over a view starting at 0 is cut to x = 0, width
      // 40, so rel.x is 10. With no transform those 40 columns land 10 pixels right of the
      // original destination; MapToDest finds the matching place for the others.
      rect rel{cut.x - srcRect.x, cut.y - srcRect.y, cut.w, cut.h};
      rect img = pixelops::MapToDest(t, dstRect.w, dstRect.h, rel);
      dstRect = {dstRect.x + img.x, dstRect.y + img.y, img.w, img.h};
      srcRect = cut;
      s.area = cut;
    }
  } else if (srcRect.IsEmpty()) {
    // The operation still runs over the whole destination, reading transparent 0 everywhere, even
    // if the source has no pixels.
    srcRect = {0, 0, 1, 1};
    s = {&kBlankPixel, 1, srcRect, srcRect};
  }
  if (s.view.IsEmpty()) return;

  const rect* c = m_rgnClip.GetRects();
  // This corner may lie outside the view; only the offsets in part are written. Passing the full
  // destination size along with part keeps the image placed by the whole of dstRect, however the
  // clip divides it.
  uint32_t* base = At(dstRect.x, dstRect.y);
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    rect part = c[i];
    if (!rect::Intersect(part, dstRect)) continue;
    part.x -= dstRect.x;
    part.y -= dstRect.y;
    if (stretch)
      pixelops::StretchBlit(pixop, t, s, base, m_iStride, dstRect.w, dstRect.h, part, alpha);
    else
      pixelops::TransformBlit(pixop, t, s, base, m_iStride, dstRect.w, dstRect.h, part, alpha);
  }
}

void gfxdc_sw::Move(uint32_t op, const gfxdc_sw* src, const rect& srcRect, int32_t x, int32_t y) {
  uint32_t iOp = op;
  UI_ASSERT(iOp==GFXMOV, "gfx/gfxdc");
  // BlitSoftware modifies its rectangles, so it works on copies and the caller's srcRect stays as
  // it was.
  rect s = srcRect, d{x, y, srcRect.w, srcRect.h};
  BlitSoftware(GFXMOV, src, s, d, 255);
}

void gfxdc_sw::DrawImage(const gfxdc_sw* src, const rect& srcRect, int32_t x, int32_t y) {
  rect s = srcRect, d{x, y, srcRect.w, srcRect.h};
  BlitSoftware(GFXBLEND, src, s, d, 255);
}

// Set bits store the pen colour directly, without the pen operation, and clear bits leave the
// pixel alone. maskRect is not checked against the mask, so it must lie inside it.
void gfxdc_sw::DrawMask(const uint32_t* bits, uint32_t wordsPerRow, const rect& maskRect, int32_t x, int32_t y) {
  rect dst{x + m_iOriginX, y + m_iOriginY, maskRect.w, maskRect.h};
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    rect part = c[i];
    if (!rect::Intersect(part, dst)) continue;
    for (int32_t py = part.y; py < part.y + part.h; ++py) {
      const uint32_t* row = bits + size_t(maskRect.y + (py - dst.y)) * wordsPerRow;
      uint32_t* d = At(0, py);
      for (int32_t px = part.x; px < part.x + part.w; ++px) {
        // Bits run from the least significant up: mask column 37 is bit 5 of word 1.
        uint32_t mx = static_cast<uint32_t>(maskRect.x + (px - dst.x));
        if ((row[mx >> 5] >> (mx & 31)) & 1u) d[px] = m_uPenColor;
      }
    }
  }
}

void gfxdc_sw::DrawAlphaMask(const uint32_t* mask, uint32_t wordsPerRow, const rect& maskRect, int32_t x,
                             int32_t y) {
  // The operation is swapped for its form that takes a varying strength, which the coverage
  // supplies. A result of 0 draws nothing.
  uint32_t op = m_uPenOp < pixelops::OP_COUNT ? pixelops::kGlobalForm[m_uPenOp] : 0;
  if (op == 0) return;
  rect dst{x + m_iOriginX, y + m_iOriginY, maskRect.w, maskRect.h};
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    rect part = c[i];
    if (!rect::Intersect(part, dst)) continue;
    uint32_t* d = At(part.x, part.y);
    // The mask position of the first clipped pixel: with dst.x = 100, part.x = 130 and maskRect.x
    // = 0, reading starts at mask column 30.
    int32_t mx0 = maskRect.x + (part.x - dst.x), my0 = maskRect.y + (part.y - dst.y);
    switch (op) {
      case 1: pixelops::Fill(1, m_uPenColor, d, m_iStride, part.w, part.h); break;
      default:
        pixelops::CoverageBlend(op, m_uPenColor, mask, wordsPerRow, mx0, my0, d, m_iStride, part.w, part.h);
        break;
    }
  }
}

// Shrinks by leaving out whole source columns and rows, without filtering. From 1 up it is a plain
// DrawImage, called before srcRect is moved because the blit adds the source origin itself; at 0
// or below nothing is drawn.
void gfxdc_sw::DrawShrunk(const gfxdc_sw* src, rect& srcRect, int32_t x, int32_t y, float amount) {
  if (amount >= 1.0f) return DrawImage(src, srcRect, x, y);
  if (amount <= 0.0f || !src) return;
  srcRect.x += src->m_iOriginX;
  srcRect.y += src->m_iOriginY;
  uint32_t t = static_cast<uint32_t>(static_cast<int32_t>((1.0f - amount) * 256.0f)) & 255;
  uint32_t m = 0;
  for (int b = 0; b < 8; ++b)
    if (t & (1u << b)) m |= 1u << (7 - b);
  // Line k (from 1) survives when its lowest set bit is not one of M's.
  auto kept = [m](int32_t k) { return (m >> __builtin_ctz(static_cast<uint32_t>(k)) & 1u) == 0; };
  if (!src->m_pdwPixels) return;
  // The source columns and rows kept, in order (-1 where outside the source's
  // view, which reads as 0 and is skipped); the k-th kept column is drawn at
  // x + k.
  thread_local std::vector<int32_t> colTable, rowTable;
  std::vector<int32_t>& cols = colTable;
  std::vector<int32_t>& rows = rowTable;
  auto keep = [&kept](std::vector<int32_t>& out, int32_t from, int32_t n, int32_t lo, int32_t hi) {
    out.clear();
    // k counts from 1 because __builtin_ctz is undefined for 0.
    for (int32_t k = 1; k <= n; ++k)
      if (kept(k)) out.push_back(from + k - 1 >= lo && from + k - 1 < hi ? from + k - 1 : -1);
  };
  const rect& sv = src->m_rView;
  keep(cols, srcRect.x, srcRect.w, sv.x, sv.x + sv.w);
  keep(rows, srcRect.y, srcRect.h, sv.y, sv.y + sv.h);
  const int32_t dx0 = x + m_iOriginX, dy0 = y + m_iOriginY;
  const int32_t ncols = static_cast<int32_t>(cols.size()), nrows = static_cast<int32_t>(rows.size());
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    const rect& r = c[i];
    // Index k in the kept list lands at dx0 + k, so the clip turns directly into an index range:
    // dx0 = 100 and r.x = 120 start at k = 20.
    const int32_t k0 = std::max(0, r.x - dx0), k1 = std::min(ncols, r.x + r.w - dx0);
    const int32_t j0 = std::max(0, r.y - dy0), j1 = std::min(nrows, r.y + r.h - dy0);
    for (int32_t j = j0; j < j1; ++j) {
      if (rows[size_t(j)] < 0) continue;
      const uint32_t* from = src->At(0, rows[size_t(j)]);
      uint32_t* to = At(dx0, dy0 + j);
      for (int32_t k = k0; k < k1; ++k) {
        const int32_t sx = cols[size_t(k)];
        const uint32_t p = sx < 0 ? 0 : from[sx];
        // Nonzero pixels replace the destination outright, partly transparent ones included;
        // nothing is blended.
        if (p) to[k] = p;
      }
    }
  }
}

namespace {

// The noise register and its feedback mask (128 bits each, as two halves).
uint64_t vNoiseHi = 0x9E3779B97F4A7C15ull, vNoiseLo = 0xD1B54A32D192ED03ull;
constexpr uint64_t kNoiseMaskHi = 0xE100000000000000ull, kNoiseMaskLo = 0x0000000000000087ull;

uint32_t vDebugCounter = 0;

}  // namespace

// Runs a 128-bit linear feedback shift register whose state carries over between calls. Origin and
// clip are ignored, and stride times height words are written, so the buffer must hold that many.
void gfxdc_sw::FillNoise() {
  if (!m_pdwPixels) return;
  uint64_t n = uint64_t(std::max(m_iStride, 0)) * uint64_t(std::max(m_rView.h, 0));
  for (uint64_t k = 0; k < n; ++k) {
    uint32_t old = m_pdwPixels[k], pixel = 0;
    for (int step = 0; step < 32; ++step) {
      uint32_t out = vNoiseLo & 1u;
      // The old pixel's low bit is mixed in once per pixel, so the noise also depends on what the
      // buffer held.
      if (step == 0) out ^= old & 1u;
      // The low half must move first, as it takes in the bottom bit of the high half before that
      // is shifted away.
      vNoiseLo = (vNoiseLo >> 1) | (vNoiseHi << 63);
      vNoiseHi >>= 1;
      if (out) {
        vNoiseHi ^= kNoiseMaskHi;
        vNoiseLo ^= kNoiseMaskLo;
      }
      pixel = (pixel << 1) | out;
    }
    // Forces the pixel opaque; the first eight of its 32 generated bits are overwritten by this.
    m_pdwPixels[k] = pixel | 0xFF000000u;
  }
}

// Gives each clip rectangle its own opaque colour, new on each call, which makes the pieces of a
// repaint visible. The counter advances even for clip rectangles that miss r.
void gfxdc_sw::FillRectDebug(rect& r) {
  r.x += m_iOriginX;
  r.y += m_iOriginY;
  const rect* c = m_rgnClip.GetRects();
  for (uint32_t i = 0; i < m_rgnClip.GetCount(); ++i) {
    uint32_t n = ++vDebugCounter, color = 0xFF000000u;
    // Counter bits are dealt to red, green and blue in turn, from each channel's top bit down, so
    // that neighbouring counts look clearly different: 1 gives 0xFF800000, 2 gives 0xFF008000 and
    // 3 gives 0xFF808000.
    for (uint32_t b = 0; b < 24; ++b)
      if (n & (1u << b)) color |= 1u << ((2 - b % 3) * 8 + 7 - b / 3);
    rect part = c[i];
    if (rect::Intersect(part, r)) pixelops::Fill(1, color, At(part.x, part.y), m_iStride, part.w, part.h);
  }
}

// Copies the top-left part that fits both image and view, ignoring origin and clip. Bytes 11 22 33
// FF (hex) become 0xFF112233; colours are not multiplied by alpha.
void gfxdc_sw::CopyFromRGBA(const uint8_t* bytes, int32_t w, int32_t h, uint32_t bytesPerRow) {
  if (!m_pdwPixels) return;
  int32_t cw = std::min(w, m_rView.w), ch = std::min(h, m_rView.h);
  for (int32_t y = 0; y < ch; ++y) {
    const uint8_t* p = bytes + size_t(y) * bytesPerRow;
    uint32_t* d = m_pdwPixels + ptrdiff_t{y} * m_iStride;
    for (int32_t x = 0; x < cw; ++x, p += 4)
      d[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
}
