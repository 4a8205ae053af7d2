/*
 * Serves small arrow images from a cache keyed by set, id and metrics record. Get looks the key up
 * first; on a miss it either runs the descriptor's generator or calls itself for the base image
 * and copies or blits that into a new entry. Records are compared by address alone, so a record
 * whose contents change keeps its old images until Release.
 */
#include "cmnctl/genimg.h"

#include <vector>

#include "cmnctl/orient.h"
#include "gfx/gfxdc.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"

namespace genimg {
namespace {

constexpr const char* kFile = "cmnctl/genimg";
constexpr uint32_t kTransformMask = 224;
constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kBlack = 0xFF000000;

using generator = void (*)(gfxdc* out, uint32_t id, const screenmetrics* record);

struct descriptor {
  generator pfnGenerate;  // null: derived from the base id
  uint32_t uBase;
  uint16_t uTransform;  // blit transform bits (& 224)
};

// Plain data with no destructor, so the vector may copy and drop entries without freeing an image;
// the deletes are in Release and cache::Clear.
struct entry {
  uint32_t uSet;
  uint32_t uId;
  const screenmetrics* pRecord;
  gfxdc* pImage;  // owned
};

// The cache; whatever is left is freed at exit.
struct cache {
  std::vector<entry> m_aEntries;
  ~cache() { Clear(); }
  void Clear() {
    for (entry& e : m_aEntries) delete e.pImage;
    m_aEntries.clear();
  }
};
cache vCache;

// The largest odd number not above n.
int32_t OddFloor(int32_t n) { return n % 2 == 0 ? n - 1 : n; }

// A black triangle pointing to logical up under the flags value id, drawn at
// twice the size and halved with smoothing. u and v are the field units along
// and across the arrow's base.
void DrawArrow(gfxdc* out, uint32_t id, const screenmetrics* record) {
  const bool rotated = (id & ORIENT_ROTATE) != 0;
  const int64_t u = rotated ? record->iUnitY : record->iUnitX;
  const int64_t v = rotated ? record->iUnitX : record->iUnitY;
  // With both units 20, a is 9 and b is 20 * 214 * 9 / (20 * 128) + 1 = 16, so the image is 9 by 8
  // and the work surface 18 by 16.
  const int32_t a = OddFloor(static_cast<int32_t>(u / 2));
  const int32_t b = u > 0 ? static_cast<int32_t>(v * 214 * a / (u * 128) + 1) : 1;
  // Rounded down to even, which makes the work surface exactly twice b / 2.
  const int32_t e = b & ~1;

  gfxdc work;
  if (rotated) {
    out->Create(b / 2, a);
    work.Create(e, 2 * a);
  } else {
    out->Create(a, b / 2);
    work.Create(2 * a, e);
  }
  work.SetFillColorMode(kClear, GFXMOV);
  rect all = work.GetView();
  work.FillRect(all);
  work.SetPenColorMode(kBlack, GFXMOV);

  const bool reversed = (id & (rotated ? ORIENT_MIRRORX : ORIENT_FLIPY)) != 0;
  const int32_t apex = reversed ? e - 2 : 1, base = reversed ? 0 : e - 1;
  // A fan of lines from the tip to each point of the base fills the triangle. The tip is two
  // pixels wide, so the halves mirror each other: for a = 9, k runs from 1 to 16, with the tip at
  // 8 up to k = 8 and at 9 after it.
  for (int32_t k = 1; k <= 2 * a - 2; ++k) {
    const int32_t tip = k < a ? a - 1 : a;
    if (rotated)
      work.DrawLine(apex, tip, base, k);
    else
      work.DrawLine(tip, apex, k, base);
  }

  rect src = work.GetView(), dst = out->GetView();
  out->Blit(GFXMOV | GFXSTRETCH, &work, src, dst, 255);
}

// Indexed by id. Bases may chain: a first request for id 7 makes the entries 4, 5 and 7, in that
// order.
const descriptor kDescriptors[IMAGES_PER_SET] = {
    {DrawArrow, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, GFXMIRRORY}, {nullptr, 2, 0},
    {DrawArrow, 4, 0}, {nullptr, 4, GFXMIRRORX}, {nullptr, 4, 0}, {nullptr, 5, 0},
};

gfxdc* NewEntry(uint32_t set, uint32_t id, const screenmetrics* record) {
  gfxdc* image = new gfxdc();
  vCache.m_aEntries.push_back({set, id, record, image});
  return image;
}

}  // namespace

gfxdc& Get(uint32_t set, uint32_t id, const screenmetrics* record) {
  for (const entry& e : vCache.m_aEntries)
    if (e.uSet == set && e.uId == id && e.pRecord == record) return *e.pImage;

  // Widened to 64 bits so that a huge set can't wrap round to a valid index: 0x20000000 * 8 would
  // be 0 in 32 bits.
  const uint64_t uIdx = uint64_t{set} * IMAGES_PER_SET + id;
  if (!(uIdx < 8)) assertion::Fail("uIdx<8", kFile, __LINE__);
  const descriptor& d = kDescriptors[uIdx];

  if (d.pfnGenerate) {
    gfxdc* image = NewEntry(set, id, record);
    gfxdc drawn;
    d.pfnGenerate(&drawn, id, record);
    *image = drawn;
    return *image;
  }
  if (d.uBase == id) return *NewEntry(set, id, record);

  // The base's entry is made first; entries never move their images.
  gfxdc& base = Get(set, d.uBase, record);
  gfxdc* image = NewEntry(set, id, record);
  const uint32_t t = d.uTransform & kTransformMask;
  rect src = base.GetView();
  if (t == 0) {
    *image = base;
  } else if (t == GFXROT90 || t == GFXROT270) {
    // Turned a quarter: the pixel densities keep the aspect.
    const int64_t dx = record->uDpiX ? record->uDpiX : 1, dy = record->uDpiY ? record->uDpiY : 1;
    // A base 9 wide and 8 high at 200 by 100 dpi becomes 8 * 200 / 100 = 16 wide and 9 * 100 / 200
    // = 4 high.
    image->Create(static_cast<int32_t>(base.GetHeight() * dx / dy), static_cast<int32_t>(base.GetWidth() * dy / dx));
    rect dst = image->GetView();
    image->Blit(t | GFXSTRETCH, &base, src, dst, 255);
  } else {
    image->Create(base.GetWidth(), base.GetHeight());
    rect dst = image->GetView();
    image->Blit(t, &base, src, dst, 255);
  }
  return *image;
}

void Release(const screenmetrics* record) {
  std::vector<entry>& all = vCache.m_aEntries;
  size_t kept = 0;
  for (entry& e : all) {
    if (e.pRecord == record)
      delete e.pImage;
    else
      all[kept++] = e;
  }
  // The tail holds only deleted pointers and copies of entries already moved down, so dropping it
  // must not free anything.
  all.resize(kept);
}

void Clear() { vCache.Clear(); }

uint32_t GetCount() { return static_cast<uint32_t>(vCache.m_aEntries.size()); }

bool GetEntry(uint32_t index, uint32_t* set, uint32_t* id, const screenmetrics** record) {
  if (index >= vCache.m_aEntries.size()) return false;
  const entry& e = vCache.m_aEntries[index];
  *set = e.uSet;
  *id = e.uId;
  *record = e.pRecord;
  return true;
}

}  // namespace genimg
