// The software 2D engine: the engine calls of linux/gal.h carried out on the
// CPU, at once, with the pixel operations of the software drawing context.
#include "gal2d.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "gfx/pixelops.h"
#include "linux/gal.h"

namespace {

constexpr galstatus kInvalidArgument = -1;
constexpr galstatus kOutOfMemory = -3;
constexpr galstatus kNotSupported = -13;
constexpr uint8_t kRopCopy = 0xCC;

// A surface as SetSurface accepted it. Until then `set` is false and SurfaceOk refuses it, so
// drawing before a surface is described fails instead of using address 0.
struct surface {
  uint32_t address = 0;
  uint32_t pitch = 0;  // bytes
  uint32_t rotation = GAL_ROT_0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool set = false;
};

}  // namespace

struct galos {
  int unused = 0;
};

// State left by the setters and read by later clears and blits. The clip starts empty, so Clear
// and Blit need a clip set first. FilterBlitEx2 brings its own surfaces and ignores the clip, but
// it does use the blend state and the source global colour.
struct gal2d {
  surface target, source;
  galrect srcRect{0, 0, 0, 0};
  galrect clip{0, 0, 0, 0};
  bool blend = false;
  uint32_t srcFactor = 0, dstFactor = 0, srcGlobalMode = GAL_GLOBAL_OFF;
  uint32_t srcGlobalColor = 0xFFFFFFFFu, dstGlobalColor = 0xFFFFFFFFu;
};

// The engine is a member, so the pointer from gcoHAL_Get2DEngine is good only until this object is
// destroyed.
struct galhal {
  gal2d engine;
  uint32_t hardwareType = 0;
};

namespace {

// The arena: one reserved mapping; pages are committed as they are touched.
struct arena {
  // Guards all the fields below. It is not recursive, so a function that takes it must not call
  // another that does; EnsureArena relies on its caller holding it.
  std::mutex lock;
  uint8_t* memory = nullptr;
  // No two free blocks touch, because Free joins neighbours. Offsets and sizes fit 32 bits since
  // the arena is 256 MiB.
  std::map<uint32_t, uint32_t> freeBlocks;  // offset -> bytes
  std::map<uint32_t, uint32_t> usedBlocks;
  uint64_t inUse = 0;
  std::vector<std::pair<uint32_t, std::pair<uint8_t*, uint64_t>>> windows;  // address -> memory, bytes
};

// Never destroyed: surfaces and the screen may let go of engine memory from
// static destructors at exit.
arena& Arena() {
  static arena* a = new arena;
  return *a;
}

std::atomic<uint64_t> vClears{0}, vBlits{0}, vFilterBlits{0}, vFailures{0};

// Counts a failure and passes the status through, so a caller can do both in its return. The HAL
// calls and the plain setters return their errors uncounted.
galstatus Fail(galstatus s) {
  vFailures.fetch_add(1);
  return s;
}

// Runs under the arena lock at each allocation. When mmap fails, memory stays null, so the next
// allocation tries again.
bool EnsureArena(arena& a) {
  if (a.memory) return true;
  void* p = mmap(nullptr, gal2dhost::ARENA_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return false;
  a.memory = static_cast<uint8_t*>(p);
  a.freeBlocks[0] = static_cast<uint32_t>(gal2dhost::ARENA_BYTES);
  return true;
}

// First fit in offset order: the lowest free block that holds an aligned start plus the rounded
// size is split. With a free block at 64, alignment 256 and 1000 bytes wanted, start becomes 256
// and the size 1024; 64 to 255 and everything from 1280 on stay free.
galstatus Allocate(galrequest* r) {
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  uint64_t align = std::max<uint64_t>(64, r->alignment);
  // The masks below work only for powers of two, and the size limit keeps the rounding up to 64
  // from wrapping.
  if ((align & (align - 1)) != 0 || r->bytes == 0 || r->bytes > gal2dhost::ARENA_BYTES) return kInvalidArgument;
  if (!EnsureArena(a)) return kOutOfMemory;
  uint64_t bytes = (r->bytes + 63) & ~uint64_t{63};
  for (auto it = a.freeBlocks.begin(); it != a.freeBlocks.end(); ++it) {
    // Aligning the offset aligns the engine address too, because ARENA_BASE is itself a multiple
    // of 256 MiB.
    uint64_t start = (uint64_t{it->first} + align - 1) & ~(align - 1);
    uint64_t end = uint64_t{it->first} + it->second;
    if (start + bytes > end) continue;
    // Copied before the erase, which invalidates the iterator.
    uint32_t off = it->first, size = it->second;
    a.freeBlocks.erase(it);
    if (start > off) a.freeBlocks[off] = static_cast<uint32_t>(start - off);
    if (start + bytes < end) a.freeBlocks[static_cast<uint32_t>(start + bytes)] = static_cast<uint32_t>(end - start - bytes);
    (void)size;
    a.usedBlocks[static_cast<uint32_t>(start)] = static_cast<uint32_t>(bytes);
    a.inUse += bytes;
    r->node = start + 1;  // never 0
    return GAL_OK;
  }
  return kOutOfMemory;
}

galstatus Free(uint64_t node) {
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  // A node is the block's offset plus one. Node 0, or one that names no used block, such as one
  // already freed and not handed out again, is refused without changing anything.
  auto it = node ? a.usedBlocks.find(static_cast<uint32_t>(node - 1)) : a.usedBlocks.end();
  if (it == a.usedBlocks.end()) return kInvalidArgument;
  uint32_t off = it->first, size = it->second;
  a.usedBlocks.erase(it);
  a.inUse -= size;
  // Give back the whole pages inside the block (never a neighbour's), then
  // join the free neighbours.
  uint64_t page = 4096, from = (uint64_t{off} + page - 1) & ~(page - 1), to = (uint64_t{off} + size) & ~(page - 1);
  // Returned pages read as zero when touched again, while the partial pages at the ends keep their
  // old bytes, so a new allocation may hold either.
  if (to > from) madvise(a.memory + from, to - from, MADV_DONTNEED);
  // The block itself was in use, so this finds the first free block behind it. Joining that one
  // first grows size, and the join with the block in front then covers all three.
  auto next = a.freeBlocks.lower_bound(off);
  if (next != a.freeBlocks.end() && next->first == off + size) {
    size += next->second;
    next = a.freeBlocks.erase(next);
  }
  if (next != a.freeBlocks.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == off) {
      prev->second += size;
      return GAL_OK;
    }
  }
  a.freeBlocks[off] = size;
  return GAL_OK;
}

// Gives the two views of a used block: the engine address for describing surfaces and the CPU
// pointer for direct access. No lock count is kept, so repeated locks give the same values, which
// hold until the block is freed.
galstatus Lock(galrequest* r) {
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  auto it = r->node ? a.usedBlocks.find(static_cast<uint32_t>(r->node - 1)) : a.usedBlocks.end();
  if (it == a.usedBlocks.end()) return kInvalidArgument;
  r->address = gal2dhost::ARENA_BASE + it->first;
  r->memory = a.memory + it->first;
  return GAL_OK;
}

galstatus Request(galrequest* r, bool event) {
  switch (r->command) {
    case GAL_CMD_ALLOCATE_LINEAR: return Allocate(r);
    case GAL_CMD_LOCK: return Lock(r);
    case GAL_CMD_UNLOCK:
      // Memory stays mapped; an unlock asked for asynchronously is finished
      // by an event, as on the board.
      if (!event && r->asynchronous) r->asynchronous = 1;
      return GAL_OK;
    // Freed at once even when scheduled as an event: drawing calls finish before they return, so
    // no queued operation can still need the memory.
    case GAL_CMD_FREE: return Free(r->node);
    default: return kNotSupported;
  }
}

// CPU address of `bytes` of engine memory at `address`, or null when the
// range is not engine memory.
uint32_t* Translate(uint32_t address, uint64_t bytes) {
  // The lock is dropped on return, so the pointer is usable only while the caller keeps the block
  // allocated or the window mapped.
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  // Summed in 64 bits, so a range running past 4 GiB cannot wrap round and appear to lie inside.
  uint64_t end = uint64_t{address} + bytes;
  if (a.memory && address >= gal2dhost::ARENA_BASE && end <= gal2dhost::ARENA_BASE + gal2dhost::ARENA_BYTES)
    return reinterpret_cast<uint32_t*>(a.memory + (address - gal2dhost::ARENA_BASE));
  for (const auto& w : a.windows)
    if (address >= w.first && end <= uint64_t{w.first} + w.second.second)
      return reinterpret_cast<uint32_t*>(w.second.first + (address - w.first));
  return nullptr;
}

// The pixel operation of the blend state (0 when the engine is not given it).
uint32_t BlendOp(const gal2d& e, bool global) {
  if (!e.blend) return 1;
  // Only the alpha byte of the global colour counts. With factors ONE and INV_SRC_ALPHA, alpha
  // 0x80 picks operation 3; alpha 255 would change nothing and picks the unscaled 2. Clears pass
  // global as false and so ignore it.
  bool scaled = global && e.srcGlobalMode == GAL_GLOBAL_SCALE && (e.srcGlobalColor >> 24) < 255;
  if (e.srcFactor == GAL_FACTOR_ONE && e.dstFactor == GAL_FACTOR_INV_SRC_ALPHA) return scaled ? 3 : 2;
  if (e.srcFactor == GAL_FACTOR_DST_ALPHA && e.dstFactor == GAL_FACTOR_INV_SRC_ALPHA) return scaled ? 7 : 6;
  if (e.srcFactor == GAL_FACTOR_DST_COLOR && e.dstFactor == GAL_FACTOR_ZERO) return scaled ? 10 : 9;
  // gco2D_EnableAlphaBlendAdvanced tests for this value and switches blending off again, so the
  // drawing calls do not meet it.
  return 0;
}

uint32_t TransformOf(uint32_t rotation) {
  switch (rotation) {
    case GAL_ROT_CW: return pixelops::XF_CW;
    case GAL_ROT_HALF: return pixelops::XF_HALF;
    case GAL_ROT_CCW: return pixelops::XF_CCW;
    case GAL_FLIP_X: return pixelops::XF_MIRROR_X;
    case GAL_FLIP_Y: return pixelops::XF_MIRROR_Y;
    default: return pixelops::XF_NONE;
  }
}

// The source rectangle given in the turned source's coordinates, back in the
// surface's own (w x h) coordinates.
rect Unturn(uint32_t rotation, const galrect& r, int32_t w, int32_t h) {
  int32_t x = r.left, y = r.top, rw = r.right - r.left, rh = r.bottom - r.top;
  switch (rotation) {
    // Quarter turns swap width and height. In a 100 x 50 surface turned this way, the 30 x 5
    // rectangle at (10, 20) is the 5 x 30 one at (20, 50 - 10 - 30) = (20, 10) of the surface
    // itself.
    case GAL_ROT_CW: return {y, h - x - rw, rh, rw};
    case GAL_ROT_HALF: return {w - x - rw, h - y - rh, rw, rh};
    case GAL_ROT_CCW: return {w - y - rh, x, rh, rw};
    case GAL_FLIP_X: return {w - x - rw, y, rw, rh};
    case GAL_FLIP_Y: return {x, h - y - rh, rw, rh};
    default: return {x, y, rw, rh};
  }
}

rect ToRect(const galrect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Rows are stepped in 32-bit words, so the pitch must be a whole number of them.
bool SurfaceOk(const surface& s) { return s.set && s.pitch % 4 == 0 && s.pitch > 0; }

// The readable source of a blit: srcRect must lie inside the surface.
bool SourceOf(const surface& s, const galrect& turned, pixelops::source* out) {
  if (!SurfaceOk(s) || s.rotation > GAL_FLIP_Y) return false;
  int32_t w = static_cast<int32_t>(s.width), h = static_cast<int32_t>(s.height);
  rect area = Unturn(s.rotation, turned, w, h), inside = area;
  // Intersect trims `inside` in place; any difference from area means that part of the request lay
  // outside, and the blit is refused rather than trimmed.
  if (area.IsEmpty() || !rect::Intersect(inside, {0, 0, w, h}) || inside != area) return false;
  // All rows of the surface must be reachable, even when only a few of them are read.
  uint32_t* p = Translate(s.address, uint64_t(h) * s.pitch);
  if (!p) return false;
  *out = {p, static_cast<ptrdiff_t>(s.pitch / 4), {0, 0, w, h}, area};
  return true;
}

// CPU pointer of the target's pixel (0, 0), the rows up to `bottom` checked.
uint32_t* TargetOf(const surface& t, int32_t bottom) {
  // The range is checked from row 0 because callers add their own row and column to the returned
  // pointer.
  if (!SurfaceOk(t) || bottom <= 0) return nullptr;
  return Translate(t.address, uint64_t(bottom) * t.pitch);
}

}  // namespace

namespace gal2dhost {

// Only the pointer is recorded. The memory stays the caller's and must remain valid until the
// window is removed.
void MapWindow(uint32_t address, void* memory, uint64_t bytes) {
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  a.windows.push_back({address, {static_cast<uint8_t*>(memory), bytes}});
}

// Removes every window that starts at this address; an address where none starts is ignored.
void UnmapWindow(uint32_t address) {
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  a.windows.erase(std::remove_if(a.windows.begin(), a.windows.end(), [&](const auto& w) { return w.first == address; }),
                  a.windows.end());
}

// Each counter is loaded on its own, so the four values need not belong to one moment while
// another thread draws.
counters GetCounters() { return {vClears.load(), vBlits.load(), vFilterBlits.load(), vFailures.load()}; }

uint64_t GetArenaInUse() {
  arena& a = Arena();
  std::lock_guard<std::mutex> g(a.lock);
  return a.inUse;
}

}  // namespace gal2dhost

galstatus gcoOS_Construct(void*, galos** os) {
  if (!os) return kInvalidArgument;
  *os = new galos;
  return GAL_OK;
}

galstatus gcoOS_Destroy(galos* os) {
  delete os;
  return GAL_OK;
}

galstatus gcoHAL_Construct(void*, galos* os, galhal** hal) {
  // The os is only checked, not kept, so the two objects may be destroyed in either order.
  if (!os || !hal) return kInvalidArgument;
  *hal = new galhal;
  return GAL_OK;
}

galstatus gcoHAL_Destroy(galhal* hal) {
  delete hal;
  return GAL_OK;
}

galstatus gcoHAL_IsFeatureAvailable(galhal* hal, uint32_t feature) {
  // The answer is the status itself: GAL_TRUE for the one feature present, GAL_OK for another
  // feature or a null hal.
  return hal && feature == GAL_FEATURE_PE20 ? GAL_TRUE : GAL_OK;
}

galstatus gcoHAL_SetHardwareType(galhal* hal, uint32_t type) {
  if (!hal || type != GAL_HW_2D) return kInvalidArgument;
  hal->hardwareType = type;
  return GAL_OK;
}

galstatus gcoHAL_Get2DEngine(galhal* hal, gal2d** engine) {
  // gcoHAL_SetHardwareType must have selected GAL_HW_2D before this call.
  if (!hal || !engine || hal->hardwareType != GAL_HW_2D) return kNotSupported;
  *engine = &hal->engine;
  return GAL_OK;
}

galstatus gcoHAL_Call(galhal* hal, galrequest* request) {
  if (!hal || !request) return kInvalidArgument;
  return Request(request, false);
}

galstatus gcoHAL_ScheduleEvent(galhal* hal, galrequest* request) {
  if (!hal || !request) return kInvalidArgument;
  return Request(request, true);
}

// Nothing is queued, so there is nothing to flush or wait for.
galstatus gcoHAL_Commit(galhal* hal, uint32_t) { return hal ? GAL_OK : kInvalidArgument; }

// This and the next two setters check their arguments and store nothing, so they have no influence
// on later blits.
galstatus gco2D_SetKernelSize(gal2d* e, uint8_t h, uint8_t v) {
  return e && h > 0 && v > 0 && h <= 9 && v <= 9 ? GAL_OK : kInvalidArgument;
}

galstatus gco2D_SetFilterType(gal2d* e, uint32_t) { return e ? GAL_OK : kInvalidArgument; }

galstatus gco2D_SetPixelMultiplyModeAdvanced(gal2d* e, uint32_t, uint32_t, uint32_t, uint32_t) {
  return e ? GAL_OK : kInvalidArgument;
}

galstatus gco2D_SetTargetGlobalColorAdvanced(gal2d* e, uint32_t color) {
  if (!e) return kInvalidArgument;
  e->dstGlobalColor = color;
  return GAL_OK;
}

galstatus gco2D_SetSourceGlobalColorAdvanced(gal2d* e, uint32_t color) {
  if (!e) return kInvalidArgument;
  e->srcGlobalColor = color;
  return GAL_OK;
}

galstatus gco2D_EnableAlphaBlendAdvanced(gal2d* e, uint32_t srcAlphaMode, uint32_t dstAlphaMode,
                                         uint32_t srcGlobalMode, uint32_t, uint32_t srcFactor, uint32_t dstFactor) {
  if (!e || srcAlphaMode != GAL_ALPHA_NORMAL || dstAlphaMode != GAL_ALPHA_NORMAL) return Fail(kNotSupported);
  // BlendOp reads the engine's state, so the new state is stored before it is tested. A refused
  // pair of factors leaves blending off, even if an earlier setting had it on, and later drawing
  // copies.
  e->blend = true;
  e->srcGlobalMode = srcGlobalMode;
  e->srcFactor = srcFactor;
  e->dstFactor = dstFactor;
  if (BlendOp(*e, false) == 0) {
    e->blend = false;
    return Fail(kNotSupported);
  }
  return GAL_OK;
}

galstatus gco2D_DisableAlphaBlend(gal2d* e) {
  if (!e) return kInvalidArgument;
  e->blend = false;
  return GAL_OK;
}

static galstatus SetSurface(surface* s, const uint32_t* addresses, uint32_t addressCount, const uint32_t* strides,
                            uint32_t strideCount, uint32_t tiling, uint32_t format, uint32_t rotation, uint32_t width,
                            uint32_t height) {
  // One untiled ARGB8888 plane is accepted. A refused description leaves *s as it was, and the
  // address is looked up only when something is drawn.
  if (!addresses || !strides || addressCount != 1 || strideCount != 1 || tiling != 0 ||
      format != GAL_FORMAT_ARGB8888 || rotation > GAL_FLIP_Y)
    return Fail(kInvalidArgument);
  *s = {addresses[0], strides[0], rotation, width, height, true};
  return GAL_OK;
}

galstatus gco2D_SetGenericTarget(gal2d* e, const uint32_t* addresses, uint32_t addressCount, const uint32_t* strides,
                                 uint32_t strideCount, uint32_t tiling, uint32_t format, uint32_t rotation,
                                 uint32_t width, uint32_t height) {
  if (!e) return kInvalidArgument;
  return SetSurface(&e->target, addresses, addressCount, strides, strideCount, tiling, format, rotation, width, height);
}

galstatus gco2D_SetGenericSource(gal2d* e, const uint32_t* addresses, uint32_t addressCount, const uint32_t* strides,
                                 uint32_t strideCount, uint32_t tiling, uint32_t format, uint32_t rotation,
                                 uint32_t width, uint32_t height) {
  if (!e) return kInvalidArgument;
  return SetSurface(&e->source, addresses, addressCount, strides, strideCount, tiling, format, rotation, width, height);
}

galstatus gco2D_SetSource(gal2d* e, const galrect* r) {
  if (!e || !r) return kInvalidArgument;
  e->srcRect = *r;
  return GAL_OK;
}

galstatus gco2D_SetClipping(gal2d* e, const galrect* r) {
  if (!e || !r) return kInvalidArgument;
  e->clip = *r;
  return GAL_OK;
}

galstatus gco2D_Clear(gal2d* e, uint32_t rectCount, const galrect* rects, uint32_t color, uint8_t fgRop, uint8_t,
                      uint32_t format) {
  if (!e || !rects || fgRop != kRopCopy || format != GAL_FORMAT_ARGB8888) return Fail(kInvalidArgument);
  // Blending applies to clears as well: with it on, the colour is combined with the target instead
  // of replacing it.
  uint32_t op = BlendOp(*e, false);
  for (uint32_t i = 0; i < rectCount; ++i) {
    rect part = ToRect(rects[i]);
    if (!rect::Intersect(part, ToRect(e->clip)) || part.x < 0 || part.y < 0) continue;
    uint32_t* p = TargetOf(e->target, part.y + part.h);
    // Rectangles filled before a failing one stay filled, though the call reports failure and is
    // not counted as a clear.
    if (!p) return Fail(kInvalidArgument);
    ptrdiff_t stride = e->target.pitch / 4;
    pixelops::Fill(op, color, p + ptrdiff_t{part.y} * stride + part.x, stride, part.w, part.h);
  }
  // Counts calls, not rectangles, and includes a call whose rectangles were all clipped away.
  vClears.fetch_add(1);
  return GAL_OK;
}

galstatus gco2D_Blit(gal2d* e, uint32_t rectCount, const galrect* dstRects, uint8_t fgRop, uint8_t,
                     uint32_t format) {
  if (!e || !dstRects || fgRop != kRopCopy || format != GAL_FORMAT_ARGB8888) return Fail(kInvalidArgument);
  pixelops::source src;
  // Source and rectangle are checked here rather than in the setters, so they may be set in either
  // order.
  if (!SourceOf(e->source, e->srcRect, &src)) return Fail(kInvalidArgument);
  uint32_t op = BlendOp(*e, true), g = e->srcGlobalColor >> 24;
  uint32_t t = TransformOf(e->source.rotation);
  for (uint32_t i = 0; i < rectCount; ++i) {
    rect d = ToRect(dstRects[i]);
    // This call does not scale. Sizes are compared in the turned source's coordinates, so for a
    // quarter turn srcRect already has the destination's shape.
    if (d.w != e->srcRect.right - e->srcRect.left || d.h != e->srcRect.bottom - e->srcRect.top)
      return Fail(kInvalidArgument);
    rect part = d;
    if (!rect::Intersect(part, ToRect(e->clip))) continue;
    if (part.x < 0 || part.y < 0) return Fail(kInvalidArgument);
    uint32_t* p = TargetOf(e->target, part.y + part.h);
    if (!p) return Fail(kInvalidArgument);
    ptrdiff_t stride = e->target.pitch / 4;
    // TransformBlit gets the corner of the whole destination and the visible part relative to it.
    // For a 40 x 30 destination at (100, 50) clipped at x = 110, part goes from (110, 50) to (10,
    // 0), 30 x 30.
    part.x -= d.x;
    part.y -= d.y;
    pixelops::TransformBlit(op, t, src, p + ptrdiff_t{d.y} * stride + d.x, stride, d.w, d.h, part, g);
  }
  vBlits.fetch_add(1);
  return GAL_OK;
}

galstatus gco2D_FilterBlitEx2(gal2d* e, const uint32_t* srcAddresses, uint32_t srcAddressCount,
                              const uint32_t* srcStrides, uint32_t srcStrideCount, uint32_t srcTiling,
                              uint32_t srcFormat, uint32_t srcRotation, uint32_t srcWidth, uint32_t srcHeight,
                              const galrect* srcRect, const uint32_t* dstAddresses, uint32_t dstAddressCount,
                              const uint32_t* dstStrides, uint32_t dstStrideCount, uint32_t dstTiling,
                              uint32_t dstFormat, uint32_t dstRotation, uint32_t dstWidth, uint32_t dstHeight,
                              const galrect* dstRect, const galrect* dstSubRect) {
  if (!e || !srcRect || !dstRect || !dstSubRect || dstRotation != GAL_ROT_0) return Fail(kInvalidArgument);
  // Local surfaces keep the engine's own source and target settings untouched for later blits.
  surface s, t;
  // SetSurface has already counted the failure, so the return below does not go through Fail.
  if (SetSurface(&s, srcAddresses, srcAddressCount, srcStrides, srcStrideCount, srcTiling, srcFormat, srcRotation,
                 srcWidth, srcHeight) != GAL_OK ||
      SetSurface(&t, dstAddresses, dstAddressCount, dstStrides, dstStrideCount, dstTiling, dstFormat, dstRotation,
                 dstWidth, dstHeight) != GAL_OK)
    return kInvalidArgument;
  pixelops::source src;
  if (!SourceOf(s, *srcRect, &src)) return Fail(kInvalidArgument);
  rect d = ToRect(*dstRect);
  if (d.IsEmpty() || d.x < 0 || d.y < 0) return Fail(kInvalidArgument);
  // The part drawn: the sub-rectangle (relative to dstRect) inside the target.
  rect part = ToRect(*dstSubRect);
  // The target as seen from the destination's corner. For a 100 x 100 destination at (1000, 700)
  // in a 1024 x 768 target, it ends at (24, 68), so at most 24 x 68 pixels are drawn.
  rect inTarget{-d.x, -d.y, static_cast<int32_t>(dstWidth), static_cast<int32_t>(dstHeight)};
  // Having nothing visible is no error: the call still succeeds and is counted.
  if (rect::Intersect(part, {0, 0, d.w, d.h}) && rect::Intersect(part, inTarget)) {
    uint32_t* p = TargetOf(t, d.y + part.y + part.h);
    if (!p) return Fail(kInvalidArgument);
    ptrdiff_t stride = t.pitch / 4;
    // The full destination size goes in beside part, so a sub-rectangle selects pixels instead of
    // posing as a smaller destination.
    pixelops::StretchBlit(BlendOp(*e, true), TransformOf(srcRotation), src, p + ptrdiff_t{d.y} * stride + d.x, stride,
                          d.w, d.h, part, e->srcGlobalColor >> 24);
  }
  vFilterBlits.fetch_add(1);
  return GAL_OK;
}

// Frees nothing, because the engine is part of its galhal and goes with it.
galstatus gco2D_Destroy(gal2d* e) { return e ? GAL_OK : kInvalidArgument; }
