/*
 * Draws into ARGB surfaces with the Vivante 2D engine, falling back to software when the engine is
 * not open or cannot do the operation, and shows the result on a multi-buffered framebuffer
 * screen. A surface's fills and blits first choose between engine and software, then add the
 * origin, cut to the buffer, run once per clip rectangle and commit. Engine buffers are shared
 * through a reference count kept in front of their pixels. The screen is itself such a surface
 * whose pixels are one of the mapped framebuffers. Open publishes the engine to all surfaces as
 * its last step and Close withdraws it before destroying it. Flip hands the new offset to a pan
 * thread through atomics and a semaphore, so the drawing thread does not wait for the pan.
 */
#include "linux/linuxgfx.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/syscfgsystem.h"
#include "base/uiroot.h"
#include "fbfile.h"
#include "gfx/pixelops.h"
#include "linux/assertion.h"

namespace {

constexpr const char* kFile = "linux/linuxgfx";
// A multiple of the 64-byte allocation alignment, so the pixels behind the header keep that
// alignment too.
constexpr uint32_t kHeaderBytes = 64;
constexpr unsigned long kSetLocalAlpha = 0xC0104626ul;
constexpr uint8_t kRopCopy = 0xCC, kRopKeep = 0xFF;

// The engine of the screen that is open; engine buffers and operations use it.
galhal* vHal = nullptr;
// Both pointers are set at the end of a successful Open and cleared in Close before the engine is
// destroyed. While they are null, new buffers come from software and fills and blits run in
// software.
gal2d* v2D = nullptr;

// Negative statuses are errors; zero and positive ones count as success. The format must hold
// exactly one %d, for the status. Many callers ignore the result, so there a failure is logged and
// drawing goes on.
bool Failed(galstatus s, const char* format) {
  if (s >= 0) return false;
  syslog(LOG_ERR, format, static_cast<int>(s));
  return true;
}

// Header of an engine buffer, before its pixels: node handle (8 bytes),
// engine address of the first pixel (4), reference count (4), then zeros.
uint8_t* HeaderOf(uint32_t* pixels) { return reinterpret_cast<uint8_t*>(pixels) - kHeaderBytes; }
// The count lives in the buffer and not in a surface, so every surface sharing the pixels sees the
// same one. Valid only for pixels allocated by TryAllocBuffer; other buffers have no header in
// front of them.
uint32_t* CountOf(uint32_t* pixels) { return reinterpret_cast<uint32_t*>(HeaderOf(pixels) + 12); }

// The engine takes exclusive right and bottom edges instead of a size: {10,5,20,8} becomes left
// 10, top 5, right 30, bottom 13.
galrect ToGal(const rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// Blend factors of a drawing mode (0 for no blending).
bool ModeFactors(uint32_t mode, uint32_t* src, uint32_t* dst) {
  // The result is source * src + destination * dst. Modes 1 and 2 expect colours already
  // multiplied by alpha: a half-transparent white stored as 128 over 100 gives 128 + 100 * 127 /
  // 255, about 178. For other modes the outputs stay as the caller set them.
  switch (mode) {
    case 1:
    case 2: *src = GAL_FACTOR_ONE, *dst = GAL_FACTOR_INV_SRC_ALPHA; return true;
    case 3:
    case 4: *src = GAL_FACTOR_DST_ALPHA, *dst = GAL_FACTOR_INV_SRC_ALPHA; return true;
    case 5: *src = GAL_FACTOR_DST_COLOR, *dst = GAL_FACTOR_ZERO; return true;
    default: return false;
  }
}

uint32_t RotationOf(uint32_t t) {
  switch (t) {
    case GFXROT90: return GAL_ROT_CW;
    case GFXROT180: return GAL_ROT_HALF;
    case GFXROT270: return GAL_ROT_CCW;
    case GFXMIRRORX: return GAL_FLIP_X;
    case GFXMIRRORY: return GAL_FLIP_Y;
    default: return GAL_ROT_0;
  }
}

// srcRect in the coordinates of the source turned by the transform (v = the
// source's view).
rect Turned(uint32_t t, const rect& r, const rect& v) {
  // Example with a view {0,0,100,50} and r {10,5,20,8}: a 90 degree turn gives {50-13, 10, 8, 20}
  // = {37,10,8,20}, a 270 degree turn {5, 100-30, 8, 20} = {5,70,8,20}, and a mirror in x
  // {70,5,20,8}. Quarter turns swap width and height.
  switch (t) {
    case GFXROT90: return {v.y + v.h - (r.y + r.h), r.x, r.h, r.w};
    case GFXROT180: return {v.x + v.w - (r.x + r.w), v.y + v.h - (r.y + r.h), r.w, r.h};
    case GFXROT270: return {r.y, v.x + v.w - (r.x + r.w), r.h, r.w};
    case GFXMIRRORX: return {v.x + v.w - (r.x + r.w), r.y, r.w, r.h};
    case GFXMIRRORY: return {r.x, v.y + v.h - (r.y + r.h), r.w, r.h};
    default: return r;
  }
}

}  // namespace

// ---- engine-memory surfaces ----

gfxdc_vivante::gfxdc_vivante() : m_uEngineAddress(0) {}

gfxdc_vivante::gfxdc_vivante(uint32_t* pixels, int32_t w, int32_t h, int32_t stride) : m_uEngineAddress(0) {
  gfxdc_vivante::AttachBuffer(pixels, w, h, stride);
  Reset();
}

gfxdc_vivante::gfxdc_vivante(int32_t w, int32_t h) : m_uEngineAddress(0) {
  gfxdc_vivante::AllocBuffer(w, h);
  Reset();
}

gfxdc_vivante::gfxdc_vivante(const gfxdc_vivante& other) : gfxdc_sw(), m_uEngineAddress(0) { Assign(other); }

// The release has to happen here: once the base destructor runs, this class's ReleaseBuffer is no
// longer reached and the engine memory would not be given back.
gfxdc_vivante::~gfxdc_vivante() { gfxdc_vivante::ReleaseBuffer(); }

// The address is copied last because attaching or releasing a buffer resets it to 0. Assigning a
// surface to itself leaves it as it is.
void gfxdc_vivante::Assign(const gfxdc_vivante& other) {
  if (&other == this) return;
  gfxdc_sw::Assign(other);
  m_uEngineAddress = other.m_uEngineAddress;
}

// For callers that cannot go on without a buffer: negative sizes and a failed allocation are
// assertions here, while TryAllocBuffer reports them by returning false.
void gfxdc_vivante::AllocBuffer(int32_t iWidth, int32_t iHeight) {
  UI_ASSERT(iWidth >= 0, kFile);
  UI_ASSERT(iHeight >= 0, kFile);
  bool pCanvas = TryAllocBuffer(iWidth, iHeight);
  UI_ASSERT(pCanvas, kFile);
}

bool gfxdc_vivante::TryAllocBuffer(int32_t w, int32_t h) {
  if (w < 0 || h < 0) return false;
  // Without an open engine the surface gets a software buffer.
  if (!vHal) return gfxdc_sw::TryAllocBuffer(w, h);
  // The old buffer goes first, so if a later step fails the surface is left without any buffer,
  // not with its previous one.
  ReleaseBuffer();
  // Rows are padded to 64 bytes: a width of 100 needs 400 bytes and gets 448, a stride of 112
  // pixels. The sums are done in 64 bits so that a huge size is refused below instead of wrapping
  // to a small one.
  uint64_t pitch = (uint64_t(w) * 4 + 63) & ~uint64_t{63};
  // A zero width still gets a non-zero stride and allocation.
  if (pitch == 0) pitch = 64;
  uint64_t bytes = uint64_t(h) * pitch + kHeaderBytes;
  if (bytes > UINT32_MAX) return false;
  galrequest alloc{};
  alloc.command = GAL_CMD_ALLOCATE_LINEAR;
  alloc.bytes = bytes;
  alloc.alignment = 64;
  alloc.type = GAL_SURF_BITMAP;
  alloc.pool = GAL_POOL_DEFAULT;
  if (gcoHAL_Call(vHal, &alloc) < 0) return false;
  galrequest lock{};
  lock.command = GAL_CMD_LOCK;
  lock.node = alloc.node;
  lock.cacheable = 0;
  if (gcoHAL_Call(vHal, &lock) < 0 || !lock.memory) {
    // The node was allocated but could not be locked, so it has to be given back here; no surface
    // owns it yet.
    galrequest release{};
    release.command = GAL_CMD_FREE;
    release.node = alloc.node;
    gcoHAL_ScheduleEvent(vHal, &release);
    return false;
  }
  uint8_t* header = static_cast<uint8_t*>(lock.memory);
  // The engine address skips the header just as the CPU pointer does, so both name the same first
  // pixel. The count starts at 1 for this surface.
  uint32_t first = lock.address + kHeaderBytes, count = 1;
  memset(header, 0, kHeaderBytes);
  memcpy(header, &alloc.node, 8);
  memcpy(header + 8, &first, 4);
  memcpy(header + 12, &count, 4);
  SetBuffer(reinterpret_cast<uint32_t*>(header + kHeaderBytes), {0, 0, w, h}, static_cast<int32_t>(pitch / 4),
            FLAG_REFCOUNTED | FLAG_ENGINE);
  m_uEngineAddress = first;
  return true;
}

// Memory supplied by the caller has no known engine address. Without FLAG_ENGINE, which
// TryAllocBuffer sets on its own buffers, fills and blits take the software path.
void gfxdc_vivante::AttachBuffer(uint32_t* pixels, int32_t w, int32_t h, int32_t stride) {
  gfxdc_sw::AttachBuffer(pixels, w, h, stride);
  m_uEngineAddress = 0;
}

void gfxdc_vivante::ShareBuffer(uint32_t* pixels, const rect& view, int32_t stride, uint32_t flags) {
  uint32_t counted = FLAG_REFCOUNTED | FLAG_ENGINE;
  // Only buffers with both flags carry a header; looking for a count in front of any other pixels
  // would touch foreign memory.
  if (!pixels || (flags & counted) != counted) {
    gfxdc_sw::ShareBuffer(pixels, view, stride, flags);
    return;
  }
  ++*CountOf(pixels);  // before letting go of the old buffer: it may be this one
  // The address is read into a local and stored at the end because ReleaseBuffer sets the member
  // to 0.
  uint32_t first;
  memcpy(&first, HeaderOf(pixels) + 8, 4);
  ReleaseBuffer();
  SetBuffer(pixels, view, stride, flags);
  m_uEngineAddress = first;
}

void gfxdc_vivante::ReleaseBuffer() {
  uint32_t counted = FLAG_REFCOUNTED | FLAG_ENGINE;
  uint32_t* pixels = GetPixels();
  if (!pixels || (GetFlags() & counted) != counted) {
    gfxdc_sw::ReleaseBuffer();
    m_uEngineAddress = 0;
    return;
  }
  // The surface forgets the buffer first; the local pointer still reaches the header for the count
  // and the node.
  DropBuffer();
  m_uEngineAddress = 0;
  if (--*CountOf(pixels) != 0 || !vHal) return;  // after the engine closed, its memory is gone with it
  // Copied out of the header before the unlock, after which the header may no longer be readable.
  uint64_t node;
  memcpy(&node, HeaderOf(pixels), 8);
  galrequest unlock{};
  unlock.command = GAL_CMD_UNLOCK;
  unlock.node = node;
  unlock.type = GAL_SURF_BITMAP;
  unlock.asynchronous = 1;
  // If the flag is still set after the call, the unlock has a second half, which is queued as an
  // event. The free is queued after it, so the memory is unlocked before it is freed.
  if (gcoHAL_Call(vHal, &unlock) >= 0 && unlock.asynchronous) {
    unlock.asynchronous = 0;
    gcoHAL_ScheduleEvent(vHal, &unlock);
  }
  galrequest release{};
  release.command = GAL_CMD_FREE;
  release.node = node;
  gcoHAL_ScheduleEvent(vHal, &release);
}

void gfxdc_vivante::FillRect(rect& r) {
  // The software path works on a copy, so the caller's rectangle stays unchanged there, while
  // FillEngine moves and cuts the caller's own.
  if (!(GetFlags() & FLAG_ENGINE) || GetFillOp() > 9 || !v2D) {
    rect copy = r;
    FillSoftware(copy);
    return;
  }
  FillEngine(r);
}

// Fill operation 0 draws nothing, 1 overwrites, and 2 to 9 blend with the factors chosen below.
// Expects an open engine and a surface in engine memory, which FillRect has checked.
void gfxdc_vivante::FillEngine(rect& r) {
  uint32_t op = GetFillOp();
  if (op == 0) return;
  uint32_t srcFactor = 0, dstFactor = 0;
  bool blend = op != 1;
  if (op >= 2 && op <= 5) srcFactor = GAL_FACTOR_ONE, dstFactor = GAL_FACTOR_INV_SRC_ALPHA;
  if (op >= 6 && op <= 8) srcFactor = GAL_FACTOR_DST_ALPHA, dstFactor = GAL_FACTOR_INV_SRC_ALPHA;
  if (op == 9) srcFactor = GAL_FACTOR_DST_COLOR, dstFactor = GAL_FACTOR_ZERO;
  r.x += GetOriginX();
  r.y += GetOriginY();
  // The size shrinks before the edge is set to 0: x = -10 with w = 50 becomes x = 0 with w = 40.
  // Swapping the two steps would lose the amount to cut. The right and bottom edges are bounded by
  // the clip rectangles instead.
  if (r.x < 0) r.w += r.x, r.x = 0;
  if (r.y < 0) r.h += r.y, r.y = 0;
  if (r.w <= 0 || r.h <= 0) return;
  if (blend)
    Failed(gco2D_EnableAlphaBlendAdvanced(v2D, GAL_ALPHA_NORMAL, GAL_ALPHA_NORMAL, GAL_GLOBAL_SCALE, GAL_GLOBAL_OFF,
                                          srcFactor, dstFactor),
           "linuxgfx: gco2D_EnableAlphaBlendAdvanced %d\n");
  uint32_t address = m_uEngineAddress, pitch = static_cast<uint32_t>(GetStride()) * 4;
  Failed(gco2D_SetGenericTarget(v2D, &address, 1, &pitch, 1, 0, GAL_FORMAT_ARGB8888, 0, 0, 0),
         "linuxgfx: gco2D_SetGenericTarget %d\n");
  galrect whole = ToGal(r);
  Failed(gco2D_SetClipping(v2D, &whole), "linuxgfx: gco2D_SetClipping %d\n");
  // Clip rectangles are in buffer coordinates, which is why the origin was added to r before this
  // point.
  const rect* c = GetClip().GetRects();
  for (uint32_t i = 0; i < GetClip().GetCount(); ++i) {
    rect part = c[i];
    if (!rect::Intersect(part, r)) continue;
    galrect g = ToGal(part);
    Failed(gco2D_Clear(v2D, 1, &g, GetFillColor(), kRopCopy, kRopKeep, GAL_FORMAT_ARGB8888),
           "linuxgfx: gco2D_Clear %d\n");
  }
  if (blend) gco2D_DisableAlphaBlend(v2D);
  // The commit is asked to wait for the engine, so the CPU can read or write the pixels as soon as
  // the fill returns.
  Failed(gcoHAL_Commit(vHal, 1), "linuxgfx: gcoHAL_Commit %d\n");
}

void gfxdc_vivante::Blit(uint32_t op, const gfxdc_vivante* src, rect& srcRect, rect& dstRect, uint8_t alpha) {
  uint32_t mode = op & 7;
  // Both surfaces must be in engine memory, and modes 6 and 7 exist only in software. A null
  // source also goes to software.
  bool engine = src && v2D && (GetFlags() & FLAG_ENGINE) && (src->GetFlags() & FLAG_ENGINE) && mode <= 5;
  if (engine && (op & GFXSTRETCH) && !srcRect.IsEmpty()) {
    // A stretch whose source reaches outside the source's view runs in
    // software, which clamps its samples into the view.
    rect s{srcRect.x + src->GetOriginX(), srcRect.y + src->GetOriginY(), srcRect.w, srcRect.h}, in = s;
    // Stays on the engine only if intersecting with the view changes nothing, that is, if the
    // source lies wholly inside it. An empty source skips this test, since BlitEngine handles it
    // without reading any source pixels.
    engine = rect::Intersect(in, src->GetView()) && in == s;
  }
  if (!engine) {
    rect s = srcRect, d = dstRect;
    BlitSoftware(op, src, s, d, alpha);
    return;
  }
  BlitEngine(op, src, srcRect, dstRect, alpha);
}

// Changes both rectangles in place: the source ends up in turned buffer coordinates and the
// destination in buffer coordinates. Callers must not use them afterwards as if they were
// unchanged. Blit has already checked the engine, the flags and the mode.
void gfxdc_vivante::BlitEngine(uint32_t op, const gfxdc_vivante* src, rect& srcRect, rect& dstRect,
                               uint8_t alpha) {
  uint32_t mode = op & 7, t = op & 0xE0;
  bool stretch = (op & GFXSTRETCH) != 0;
  if (!pixelops::IsTransform(t)) assertion::Fail("0", kFile, __LINE__);
  uint32_t srcFactor = 0, dstFactor = 0;
  bool blend = ModeFactors(mode, &srcFactor, &dstFactor);
  // With alpha 0 the source adds nothing and the destination is kept whole, so there is nothing to
  // draw. Mode 5 multiplies the destination by the source, so even a source scaled to 0 changes
  // the result.
  if (blend && alpha == 0 && mode != 5) return;
  const rect& v = src->GetView();

  // The source rectangle in the source's buffer; without stretch it is cut to
  // the source's view, the destination moving with it, so that the engine
  // never reads outside the source.
  srcRect.x += src->GetOriginX();
  srcRect.y += src->GetOriginY();
  if (!stretch) {
    bool quarter = pixelops::IsQuarterTurn(t);
    // Size of the image after the turn: a 30 x 20 source turned by a quarter covers 20 x 30 in the
    // destination.
    int32_t w = quarter ? srcRect.h : srcRect.w, h = quarter ? srcRect.w : srcRect.h;
    rect cut = srcRect;
    if (!rect::Intersect(cut, v)) return;
    if (cut != srcRect) {
      // The cut is given relative to the source rectangle. For an unturned source starting 5
      // pixels left of its view, the cut starts at 5 and the destination moves 5 to the right, so
      // the remaining pixels land where they would have been.
      rect img = pixelops::MapToDest(t, w, h, {cut.x - srcRect.x, cut.y - srcRect.y, cut.w, cut.h});
      dstRect.x += img.x;
      dstRect.y += img.y;
      srcRect = cut;
    }
  }
  uint32_t rotation = RotationOf(t);
  // From here on source and destination axes run the same way, so a cut at the destination's left
  // edge is a cut at the source's left edge whatever the transform. The view cut above must come
  // earlier because it works in unturned coordinates.
  srcRect = Turned(t, srcRect, v);

  bool globalSet = false;
  if (blend) {
    if (Failed(gco2D_EnableAlphaBlendAdvanced(v2D, GAL_ALPHA_NORMAL, GAL_ALPHA_NORMAL, GAL_GLOBAL_SCALE,
                                              GAL_GLOBAL_OFF, srcFactor, dstFactor),
               "linuxgfx: gco2D_EnableAlphaBlendAdvanced %d\n"))
      blend = false;
  }
  if (alpha < 255 && !srcRect.IsEmpty()) {
    // The global colour is engine state shared by all surfaces. The flag makes sure it is put back
    // to opaque white below, otherwise later blits would be faded too.
    globalSet = true;
    Failed(gco2D_SetSourceGlobalColorAdvanced(v2D, uint32_t{alpha} << 24),
           "linuxgfx: gco2D_SetSourceGlobalColorAdvanced %d\n");
  }
  uint32_t dstAddress = m_uEngineAddress, dstPitch = static_cast<uint32_t>(GetStride()) * 4;
  uint32_t srcAddress = src->m_uEngineAddress, srcPitch = static_cast<uint32_t>(src->GetStride()) * 4;
  const rect* c = GetClip().GetRects();
  uint32_t clipCount = GetClip().GetCount();

  if (!stretch) {
    dstRect.x += GetOriginX();
    dstRect.y += GetOriginY();
    // The source moves by the amount cut: a destination x of -4 adds 4 to the source x and takes 4
    // off its width. The destination edge is set to 0 last because the two steps before it use it.
    if (dstRect.x < 0) srcRect.x -= dstRect.x, srcRect.w += dstRect.x, dstRect.x = 0;
    if (dstRect.y < 0) srcRect.y -= dstRect.y, srcRect.h += dstRect.y, dstRect.y = 0;
    // Without stretch the destination's size comes from the cut and turned source; the size passed
    // in is ignored.
    dstRect.w = srcRect.w;
    dstRect.h = srcRect.h;
    if (!srcRect.IsEmpty()) {
      Failed(gco2D_SetGenericTarget(v2D, &dstAddress, 1, &dstPitch, 1, 0, GAL_FORMAT_ARGB8888, 0, 0, 0),
             "linuxgfx: gco2D_SetGenericTarget %d\n");
      Failed(gco2D_SetGenericSource(v2D, &srcAddress, 1, &srcPitch, 1, 0, GAL_FORMAT_ARGB8888, rotation,
                                    static_cast<uint32_t>(v.w), static_cast<uint32_t>(v.h)),
             "linuxgfx: gco2D_SetGenericSource %d\n");
      galrect s = ToGal(srcRect), d = ToGal(dstRect);
      Failed(gco2D_SetSource(v2D, &s), "linuxgfx: gco2D_SetSource %d\n");
      // The same whole blit is issued for each clip rectangle and only the engine's clipping
      // changes, so source pixels need no recalculation per part.
      for (uint32_t i = 0; i < clipCount; ++i) {
        rect part = c[i];
        if (!rect::Intersect(part, dstRect)) continue;
        galrect g = ToGal(part);
        Failed(gco2D_SetClipping(v2D, &g), "linuxgfx: gco2D_SetClipping %d\n");
        galstatus st = gco2D_Blit(v2D, 1, &d, kRopCopy, kRopKeep, GAL_FORMAT_ARGB8888);
        if (st < 0) {
          syslog(LOG_ERR, "linuxgfx: Clip={%d,%d,%d,%d}\n", g.left, g.top, g.right, g.bottom);
          syslog(LOG_ERR, "linuxgfx: gco2D_Blit(%08X,1,{%d,%d,%d,%d},0xCC,0xFF,%d) %d\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(v2D)), d.left, d.top, d.right, d.bottom,
                 static_cast<int>(GAL_FORMAT_ARGB8888), static_cast<int>(st));
        }
      }
    }
  } else if (!dstRect.IsEmpty()) {
    dstRect.x += GetOriginX();
    dstRect.y += GetOriginY();
    if (srcRect.IsEmpty()) {
      // An empty source clears the destination to transparent black (copy
      // mode only).
      if (dstRect.x < 0) dstRect.w += dstRect.x, dstRect.x = 0;
      if (dstRect.y < 0) dstRect.h += dstRect.y, dstRect.y = 0;
      // In the blending modes an empty source draws nothing.
      if (mode == 0 && !dstRect.IsEmpty()) {
        Failed(gco2D_SetGenericTarget(v2D, &dstAddress, 1, &dstPitch, 1, 0, GAL_FORMAT_ARGB8888, 0, 0, 0),
               "linuxgfx: gco2D_SetGenericTarget %d\n");
        galrect d = ToGal(dstRect);
        for (uint32_t i = 0; i < clipCount; ++i) {
          rect part = c[i];
          if (!rect::Intersect(part, dstRect)) continue;
          galrect g = ToGal(part);
          Failed(gco2D_SetClipping(v2D, &g), "linuxgfx: gco2D_SetClipping %d\n");
          Failed(gco2D_Clear(v2D, 1, &d, 0, kRopCopy, kRopKeep, GAL_FORMAT_ARGB8888), "linuxgfx: gco2D_Clear %d\n");
        }
      }
    } else {
      // A destination reaching left of or above the buffer is cut, and the
      // source by the same proportion.
      if (dstRect.x < 0) {
        // Rounds to the nearest source pixel by doubling, adding 1 and halving. With a source
        // width of 100 and a destination at x = -10, 40 wide, it is (100*10*2/40 + 1) / 2 = 25: a
        // quarter of both is cut, leaving 75 onto 30. It must be computed before the destination
        // width changes, and in 64 bits because the product can exceed 32.
        int32_t crop = static_cast<int32_t>((int64_t{srcRect.w} * -dstRect.x * 2 / dstRect.w + 1) / 2);
        dstRect.w += dstRect.x;
        dstRect.x = 0;
        srcRect.x += crop;
        srcRect.w -= crop;
      }
      if (dstRect.y < 0) {
        int32_t crop = static_cast<int32_t>((int64_t{srcRect.h} * -dstRect.y * 2 / dstRect.h + 1) / 2);
        dstRect.h += dstRect.y;
        dstRect.y = 0;
        srcRect.y += crop;
        srcRect.h -= crop;
      }
      // Either rectangle can be used up by the cuts, for instance when the destination lies wholly
      // left of the buffer.
      if (!srcRect.IsEmpty() && !dstRect.IsEmpty()) {
        galrect s = ToGal(srcRect), d = ToGal(dstRect);
        const rect& dv = GetView();
        for (uint32_t i = 0; i < clipCount; ++i) {
          rect part = c[i];
          if (!rect::Intersect(part, dstRect)) continue;
          // The part to draw is relative to the destination: a clip starting at x = 50 in a
          // destination at x = 40 gives left = 10. The full source and destination go along with
          // each part, so the scale is the same in all of them and the parts join without seams.
          galrect sub = ToGal({part.x - dstRect.x, part.y - dstRect.y, part.w, part.h});
          galstatus st = gco2D_FilterBlitEx2(v2D, &srcAddress, 1, &srcPitch, 1, 0, GAL_FORMAT_ARGB8888, rotation,
                                             static_cast<uint32_t>(v.w), static_cast<uint32_t>(v.h), &s, &dstAddress,
                                             1, &dstPitch, 1, 0, GAL_FORMAT_ARGB8888, 0,
                                             static_cast<uint32_t>(dv.w), static_cast<uint32_t>(dv.h), &d, &sub);
          if (st < 0) {
            syslog(LOG_ERR,
                   "linuxgfx: gco2D_FilterBlitEx2(v2D,%08X,1,%08X,1,...,%d,%d,{%d,%d,%d,%d},%08X,1,%08X,1,...,%d,%d,"
                   "{%d,%d,%d,%d},{%d,%d,%d,%d}\n",
                   srcAddress, srcPitch, v.w, v.h, s.left, s.top, s.right, s.bottom, dstAddress, dstPitch, dv.w, dv.h,
                   d.left, d.top, d.right, d.bottom, sub.left, sub.top, sub.right, sub.bottom);
            syslog(LOG_ERR, "linuxgfx: gco2D_FilterBlitEx2 %d\n", static_cast<int>(st));
          }
        }
      }
    }
  }
  // Blending and global colour persist in the shared engine, so they are restored before the next
  // operation on any surface.
  if (blend) gco2D_DisableAlphaBlend(v2D);
  if (globalSet) gco2D_SetSourceGlobalColorAdvanced(v2D, 0xFFFFFFFFu);
  Failed(gcoHAL_Commit(vHal, 1), "linuxgfx: gcoHAL_Commit %d\n");
}

// Takes only GFXMOV. The rectangles are copied because Blit may change them, and the destination
// takes the source's size.
void gfxdc_vivante::Move(uint32_t op, const gfxdc_vivante* src, const rect& srcRect, int32_t x, int32_t y) {
  uint32_t iOp = op;
  UI_ASSERT(iOp==GFXMOV, kFile);
  rect s = srcRect, d{x, y, srcRect.w, srcRect.h};
  Blit(GFXMOV, src, s, d, 255);
}

void gfxdc_vivante::DrawImage(const gfxdc_vivante* src, const rect& srcRect, int32_t x, int32_t y) {
  rect s = srcRect, d{x, y, srcRect.w, srcRect.h};
  Blit(GFXBLEND, src, s, d, 255);
}

gfxdc::~gfxdc() = default;

// ---- the framebuffer screen ----

namespace {
uint32_t vBlankWord = 0;
}  // namespace

gfxdc vBlankPixel(&vBlankWord, 1, 1, 1);
// Constructed during static initialization, so its pan thread already runs before main.
linuxgfx vScreen;

linuxgfx::linuxgfx()
    : m_iFd(-1),
      m_uSpan(0),
      m_pMapping(nullptr),
      m_uMappedBytes(0),
      m_bFileBacked(false),
      m_uPhysical(0),
      m_apBuffers{nullptr, nullptr, nullptr},
      m_uDisplayed(0),
      m_uBufferSize(0),
      m_thread(),
      m_bThreadRunning(false),
      m_bStop(false),
      m_uPanOffset(0),
      m_uFlipSeq(0),
      m_uPannedSeq(0),
      m_bOpened(false),
      m_pHal(nullptr),
      m_p2D(nullptr),
      m_pOs(nullptr) {
  memset(&m_var, 0, sizeof m_var);
  sem_init(&m_semPan, 0, 0);
  // Last, because the new thread at once waits on the semaphore and uses the members set up above.
  StartPanThread();
}

linuxgfx::~linuxgfx() {
  Close();
  // Needed besides Close, which returns early when the screen was never opened although the
  // constructor started the thread. The semaphore may be destroyed only after the thread has been
  // joined.
  StopPanThread();
  sem_destroy(&m_semPan);
}

bool linuxgfx::StartPanThread() {
  if (m_bThreadRunning) return true;
  m_bStop.store(false);
  // The thread runs with every signal blocked, so signals reach the main thread.
  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits the creator's signal mask, so all signals are blocked around the
  // creation and the old mask is restored afterwards, also when the creation fails.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  m_bThreadRunning = pthread_create(&m_thread, nullptr, PanThread, this) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!m_bThreadRunning) syslog(LOG_CRIT, "linuxgfx: cannot start the pan thread\n");
  return m_bThreadRunning;
}

void linuxgfx::StopPanThread() {
  if (!m_bThreadRunning) return;
  // Set before the post, so the thread woken by it finds the flag.
  m_bStop.store(true);
  sem_post(&m_semPan);
  pthread_join(m_thread, nullptr);
  m_bThreadRunning = false;
}

void* linuxgfx::PanThread(void* self) {
  static_cast<linuxgfx*>(self)->RunPans();
  return nullptr;
}

void linuxgfx::RunPans() {
  for (;;) {
    // A signal handler can interrupt the wait; only a real post may end it.
    while (sem_wait(&m_semPan) != 0 && errno == EINTR) {
    }
    // Flips posted meanwhile collapse into this one pan, to the latest offset.
    while (sem_trywait(&m_semPan) == 0) {
    }
    // The sequence is read before the offset, while Flip writes them the other way round, so the
    // offset is at least as new as the sequence. If a flip slips in between, its own post causes
    // one more pan to the same offset.
    uint32_t seq = m_uFlipSeq.load(std::memory_order_acquire);
    // Equal numbers mean the wake-up came without a new flip, as from StopPanThread.
    if (seq != m_uPannedSeq.load(std::memory_order_relaxed)) {
      fb_var_screeninfo v = m_var;
      v.yoffset = m_uPanOffset.load(std::memory_order_acquire);
      if (Request(FBIOPAN_DISPLAY, &v) != 0) syslog(LOG_ERR, "linuxgfx(%d): %m panning framebuffer\n", m_iFd);
      // Stored even when the pan failed; otherwise a caller waiting on IsFlipDone would never get
      // through.
      m_uPannedSeq.store(seq, std::memory_order_release);
    }
    // Tested after the pan, so a flip posted before the stop request is still shown.
    if (m_bStop.load()) return;
  }
}

// A regular file standing in for the device has its requests answered by fbfile; a real device
// gets the ioctl.
int linuxgfx::Request(unsigned long request, void* arg) {
  return m_bFileBacked ? fbfile::Request(m_iFd, request, arg) : ioctl(m_iFd, request, arg);
}

galhal* linuxgfx::GetHal() { return vHal; }
gal2d* linuxgfx::GetEngine() { return v2D; }

linuxgfx* linuxgfx::GetScreen(uint32_t index) { return index == 0 && vScreen.m_bOpened ? &vScreen : nullptr; }

bool linuxgfx::Open() { return Open(syscfgsystem::GetSetting(L"fb")); }

// Builds up in order: OS layer, HAL, 2D engine, engine settings, framebuffer. Any fatal failure
// undoes the steps so far and returns false; opening an open screen succeeds without doing
// anything. The thread is started again here because Close ends it.
bool linuxgfx::Open(const widestr& device) {
  if (m_bOpened) return true;
  if (!StartPanThread()) return false;
  galstatus s;
  auto undo = [this] {
    // The HAL was constructed on top of the OS object, so it goes first. Failed constructions set
    // their pointer to null before calling this, so nothing half-made is destroyed.
    if (m_pHal) gcoHAL_Destroy(m_pHal);
    if (m_pOs) gcoOS_Destroy(m_pOs);
    m_pHal = nullptr;
    m_p2D = nullptr;
    m_pOs = nullptr;
    m_bOpened = false;
    return false;
  };
  if ((s = gcoOS_Construct(nullptr, &m_pOs)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gcoOS_Construct %d\n", static_cast<int>(s));
    m_pOs = nullptr;
    return undo();
  }
  if ((s = gcoHAL_Construct(nullptr, m_pOs, &m_pHal)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gcoHAL_Construct %d\n", static_cast<int>(s));
    m_pHal = nullptr;
    return undo();
  }
  if (gcoHAL_IsFeatureAvailable(m_pHal, GAL_FEATURE_PE20) != GAL_TRUE) {
    syslog(LOG_CRIT, "2DHW does not have Pixel Engine 2\n");
    return undo();
  }
  if ((s = gcoHAL_SetHardwareType(m_pHal, GAL_HW_2D)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gcoHAL_SetHardwareType %d\n", static_cast<int>(s));
    return undo();
  }
  if ((s = gcoHAL_Get2DEngine(m_pHal, &m_p2D)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gcoHAL_Get2DEngine %d\n", static_cast<int>(s));
    return undo();
  }
  // A failure to set the stretch filter is only logged; the multiply mode and global colours below
  // are required, since blending depends on them.
  Failed(gco2D_SetKernelSize(m_p2D, 9, 9), "linuxgfx: gco2D_SetKernelSize %d\n");
  Failed(gco2D_SetFilterType(m_p2D, 0), "linuxgfx: gco2D_SetFilterType %d\n");
  if ((s = gco2D_SetPixelMultiplyModeAdvanced(m_p2D, 1, 1, 1, 1)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gco2D_SetPixelMultiplyModeAdvanced %d\n", static_cast<int>(s));
    return undo();
  }
  if ((s = gco2D_SetTargetGlobalColorAdvanced(m_p2D, 0xFFFFFFFFu)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gco2D_SetTargetGlobalColorAdvanced %d\n", static_cast<int>(s));
    return undo();
  }
  if ((s = gco2D_SetSourceGlobalColorAdvanced(m_p2D, 0xFFFFFFFFu)) < 0) {
    syslog(LOG_CRIT, "linuxgfx: gco2D_SetSourceGlobalColorAdvanced %d\n", static_cast<int>(s));
    return undo();
  }
  if (!OpenFb(device)) return undo();
  // Published only now, so no surface can use an engine whose setup may still be undone.
  vHal = m_pHal;
  v2D = m_p2D;
  return true;
}

bool linuxgfx::OpenFb(const widestr& device) {
  char* utf8 = device.ToUtf8Array();
  std::string path = uiroot::Resolve(utf8 ? utf8 : "");
  delete[] utf8;
  const wchar_t* name = device.GetText();
  m_iFd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (m_iFd < 0) {
    syslog(LOG_CRIT, "linuxgfx: Couldn't open %ls\n", name);
    return false;
  }
  syslog(LOG_INFO, "linuxgfx(%d): Opened %ls\n", m_iFd, name);
  struct stat st;
  m_bFileBacked = fstat(m_iFd, &st) == 0 && S_ISREG(st.st_mode);
  // If the file cannot be attached, it is treated as a device and the requests below decide
  // whether it is usable.
  if (m_bFileBacked && !fbfile::Attach(m_iFd, path)) m_bFileBacked = false;

  auto fail = [this](const char* message) {
    // Logged before CloseFb, because %m prints errno and the closing calls could overwrite it. A
    // null message means the caller has already logged.
    if (message) syslog(LOG_CRIT, message, m_iFd);
    CloseFb();
    return false;
  };
  fb_fix_screeninfo fix;
  if (Request(FBIOGET_FSCREENINFO, &fix) != 0) return fail("linuxgfx(%d): %m getting fixed info 1\n");
  if (Request(FBIOGET_VSCREENINFO, &m_var) != 0) return fail("linuxgfx(%d): %m getting variable info 1\n");
  if (fix.ypanstep == 0) return fail("linuxgfx(%d): Frame buffer does not support vertical pan\n");
  uint32_t step = fix.ypanstep;
  // Rounds the height up to a multiple of the pan step so that every buffer starts at an offset
  // the driver can pan to: 1080 lines with a step of 16 give 68 * 16 = 1088.
  m_uSpan = step * ((m_var.yres + step - 1) / step);
  m_var.bits_per_pixel = 32;
  m_var.yoffset = m_uSpan;
  m_var.yres_virtual = BUFFER_COUNT * m_uSpan;
  if (Request(FBIOPUT_VSCREENINFO, &m_var) != 0) return fail("linuxgfx(%d): %m setting variable info\n");
  // The driver may adjust what was asked for, so both structures are read again and the checks and
  // sizes below use the actual values.
  if (Request(FBIOGET_FSCREENINFO, &fix) != 0) return fail("linuxgfx(%d): %m getting fixed info 2\n");
  if (Request(FBIOGET_VSCREENINFO, &m_var) != 0) return fail("linuxgfx(%d): %m getting variable info 2\n");
  if (m_var.yres_virtual < BUFFER_COUNT * m_uSpan) return fail("linuxgfx(%d): Cannot multi buffer\n");
  if (m_var.bits_per_pixel != 32) return fail("linuxgfx(%d): Wrong depth\n");

  uint64_t bufferSize = uint64_t{m_uSpan} * fix.line_length;
  uint64_t mapped = bufferSize * BUFFER_COUNT;
  // Buffer sizes and engine addresses are 32-bit, so the whole mapping must fit, and a row must
  // hold 4 bytes for each visible pixel.
  if (mapped > UINT32_MAX || mapped > SIZE_MAX || fix.line_length < m_var.xres * 4)
    return fail("linuxgfx(%d): Wrong depth\n");
  m_uPhysical = static_cast<uint32_t>(fix.smem_start);
  m_uBufferSize = static_cast<uint32_t>(bufferSize);
  syslog(LOG_INFO, "linuxgfx(%d): Frame buffer resolution= %u,%u (%u,%u)\n", m_iFd, m_var.xres, m_var.yres,
         m_var.xres_virtual, m_var.yres_virtual);
  syslog(LOG_INFO, "linuxgfx(%d): Buffer span =%d\n", m_iFd, static_cast<int>(m_uSpan));
  syslog(LOG_INFO, "linuxgfx(%d): line length=%u\n", m_iFd, fix.line_length);
  syslog(LOG_INFO, "linuxgfx(%d): Frame buffer phy=%08X\n", m_iFd, m_uPhysical);

  void* p = m_bFileBacked ? fbfile::Map(m_iFd, static_cast<size_t>(mapped))
                          : mmap(nullptr, static_cast<size_t>(mapped), PROT_READ | PROT_WRITE, MAP_SHARED, m_iFd, 0);
  if (!p || p == MAP_FAILED) {
    syslog(LOG_CRIT, "linuxgfx(%d): %m mapping framebuffer mmap(%08X,%u,%u,%u,%d,%u)\n", m_iFd, 0u,
           static_cast<unsigned>(mapped), 3u, 1u, m_iFd, 0u);
    return fail(nullptr);
  }
  m_pMapping = static_cast<uint8_t*>(p);
  m_uMappedBytes = static_cast<size_t>(mapped);

  // From here on the display controller takes each pixel's alpha as its
  // transparency over the layer beneath.
  uint32_t localAlpha[4] = {1, 1, 0, 0};
  if (Request(kSetLocalAlpha, localAlpha) != 0) syslog(LOG_ERR, "linuxgfx(%d): %m enabling local alpha", m_iFd);

  printf("Buffers");
  for (uint32_t i = 0; i < BUFFER_COUNT; ++i) {
    m_apBuffers[i] = reinterpret_cast<uint32_t*>(m_pMapping + uint64_t{i} * m_uBufferSize);
    printf(" %08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_apBuffers[i])));
  }
  printf("\r\n");
  fflush(stdout);

  // The pan thread shows buffer 0; drawing goes to buffer 1.
  m_var.yoffset = 0;
  m_uPanOffset.store(0, std::memory_order_release);
  m_uDisplayed = 0;
  SelectDrawBuffer();
  Reset();
  m_bOpened = true;
  // Counted as a flip, so IsFlipDone stays false until the first pan has run. It comes after the
  // mode data and offset are final, because the thread reads them once it sees the new number.
  m_uFlipSeq.fetch_add(1, std::memory_order_acq_rel);
  sem_post(&m_semPan);
  return true;
}

void linuxgfx::SelectDrawBuffer() {
  uint32_t draw = GetDrawIndex();
  // The stride comes back out of the buffer size: 8355840 bytes / 1088 lines / 4 = 1920 pixels.
  // FLAG_REFCOUNTED is left out because framebuffer memory has no header, so ReleaseBuffer must
  // not look for a count.
  SetBuffer(m_apBuffers[draw], {0, 0, static_cast<int32_t>(m_var.xres), static_cast<int32_t>(m_var.yres)},
            static_cast<int32_t>(m_uBufferSize / m_uSpan / 4), FLAG_ENGINE);
  SetEngineAddress(m_uPhysical + draw * m_uBufferSize);
}

// Also cleans up after a partly finished OpenFb, so each step checks what exists. The mapping goes
// before the descriptor it belongs to, and the surface drops its pointer into the mapping at the
// end.
void linuxgfx::CloseFb() {
  if (m_pMapping) {
    if (m_bFileBacked)
      fbfile::Unmap(m_iFd, m_pMapping, m_uMappedBytes);
    else
      munmap(m_pMapping, m_uMappedBytes);
  }
  m_pMapping = nullptr;
  m_uMappedBytes = 0;
  for (auto& b : m_apBuffers) b = nullptr;
  if (m_iFd >= 0) {
    if (m_bFileBacked) fbfile::Detach(m_iFd);
    close(m_iFd);
  }
  m_iFd = -1;
  m_bFileBacked = false;
  DropBuffer();
}

void linuxgfx::Close() {
  if (!m_bOpened && !m_pHal) return;
  // The pan thread reads the descriptor: it finishes the last pan and ends
  // before the device closes.
  StopPanThread();
  m_bOpened = false;
  CloseFb();
  // Withdrawn before the engine is destroyed, so surfaces that outlive the screen no longer call
  // into it.
  if (vHal == m_pHal) {
    vHal = nullptr;
    v2D = nullptr;
  }
  if (m_p2D) gco2D_Destroy(m_p2D);
  if (m_pHal) gcoHAL_Destroy(m_pHal);
  if (m_pOs) gcoOS_Destroy(m_pOs);
  m_p2D = nullptr;
  m_pHal = nullptr;
  m_pOs = nullptr;
  // Safe to reset without ordering because the thread has been joined. Equal counters make a
  // restarted thread idle until the next open or flip.
  m_uFlipSeq.store(0);
  m_uPannedSeq.store(0);
}

// Shows the buffer just drawn and moves drawing to the next one, without waiting for the pan. The
// new draw buffer still holds an older picture. The offset is stored before the sequence number,
// which RunPans relies on.
void linuxgfx::Flip() {
  if (!m_bOpened) return;
  m_uDisplayed = (m_uDisplayed + 1) % BUFFER_COUNT;
  SelectDrawBuffer();
  m_uPanOffset.store(m_uSpan * m_uDisplayed, std::memory_order_release);
  m_uFlipSeq.fetch_add(1, std::memory_order_acq_rel);
  sem_post(&m_semPan);
}

// True once the latest flip has been panned, and also while the screen is closed, when both
// counters are 0.
bool linuxgfx::IsFlipDone() {
  return m_uPannedSeq.load(std::memory_order_acquire) == m_uFlipSeq.load(std::memory_order_acquire);
}

// Copies the draw buffer over all the others, the displayed one included, so that drawing only the
// changes after a flip starts from the same picture in each buffer.
void linuxgfx::SyncBuffers() {
  if (!m_bOpened) return;
  uint32_t draw = GetDrawIndex();
  for (uint32_t i = 0; i < BUFFER_COUNT; ++i)
    if (i != draw) memcpy(m_apBuffers[i], m_apBuffers[draw], m_uBufferSize);
}
