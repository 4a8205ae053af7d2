/*
 * Keeps an area as an array of disjoint rects and carries out union, subtraction and intersection
 * on it. Adding and cutting leave new or changed rects in the array, and Normalize then settles
 * them from a given index on, splitting or joining pairs until none overlap. The whole-region
 * operations mostly feed the other region's rects one at a time to the single-rect ones. Array
 * order carries no meaning, so a removed rect's slot is filled from the end, and growth may move
 * the array.
 */
#include "gfx/rectrgn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "linux/assertion.h"

namespace {

// Capacity never drops below this. Set writes slot 0 without a check, and the doubling in Reserve
// would never end from 0.
constexpr uint32_t kInitialCapacity = 10;

// Widened before adding, since an edge can pass the int32_t range: x = 2147483600 with w = 100
// ends at 2147483700.
int64_t Right(const rect& r) { return int64_t{r.x} + r.w; }
int64_t Bottom(const rect& r) { return int64_t{r.y} + r.h; }

// Uses malloc because Reserve grows the array with realloc. The slots start uninitialised, so
// those from m_uCount on hold nothing readable.
rect* NewArray(uint32_t n) {
  rect* rpRects = static_cast<rect*>(malloc(sizeof(rect) * size_t{n}));
  UI_ASSERT(rpRects, "gfx/rectrgn");
  return rpRects;
}

}  // namespace

bool rect::Intersect(rect& a, const rect& b) {
  if (a.IsEmpty() || b.IsEmpty()) {
    a.w = 0;
    return false;
  }
  // All four edges are taken before a is written, because Right(a) and Bottom(a) depend on a.x and
  // a.y.
  int64_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  int64_t right = std::min(Right(a), Right(b)), bottom = std::min(Bottom(a), Bottom(b));
  a.x = static_cast<int32_t>(left);
  a.y = static_cast<int32_t>(top);
  if (right <= left || bottom <= top) {
    a.w = 0;
    a.h = 0;
    return false;
  }
  a.w = static_cast<int32_t>(right - left);
  a.h = static_cast<int32_t>(bottom - top);
  return true;
}

bool rect::Unite(rect& a, const rect& b) {
  if (b.IsEmpty()) return false;
  if (a.IsEmpty()) {
    a = b;
    return true;
  }
  int64_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  int64_t right = std::max(Right(a), Right(b)), bottom = std::max(Bottom(a), Bottom(b));
  rect u{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
         static_cast<int32_t>(bottom - top)};
  bool moved = u != a;
  a = u;
  return moved;
}

bool rect::Contains(const rect& r, int32_t px, int32_t py) {
  return px >= r.x && px < Right(r) && py >= r.y && py < Bottom(r);
}

rgn::rgn() : m_prRects(NewArray(kInitialCapacity)), m_uCapacity(kInitialCapacity), m_uCount(0) {}

rgn::rgn(const rgn& other)
    : m_prRects(nullptr), m_uCapacity(std::max(kInitialCapacity, other.m_uCount + 1)), m_uCount(other.m_uCount) {
  m_prRects = NewArray(m_uCapacity);
  if (m_uCount) memcpy(m_prRects, other.m_prRects, sizeof(rect) * m_uCount);
}

rgn::~rgn() { free(m_prRects); }

void rgn::Assign(const rgn& other) {
  if (&other == this) return;
  // The old contents are not needed, so a larger array is allocated afresh rather than through
  // realloc, which might copy them.
  if (other.m_uCount > m_uCapacity) {
    free(m_prRects);
    m_uCapacity = other.m_uCount + 1;
    m_prRects = NewArray(m_uCapacity);
  }
  m_uCount = other.m_uCount;
  if (m_uCount) memcpy(m_prRects, other.m_prRects, sizeof(rect) * m_uCount);
}

void rgn::Reserve(uint32_t needed) {
  if (needed <= m_uCapacity) return;
  uint32_t cap = m_uCapacity;
  while (cap < needed) cap *= 2;
  rect* rpTemp = static_cast<rect*>(realloc(m_prRects, sizeof(rect) * size_t{cap}));
  UI_ASSERT(rpTemp, "gfx/rectrgn");
  m_prRects = rpTemp;
  m_uCapacity = cap;
}

void rgn::Set(const rect& r) {
  m_prRects[0] = r;
  m_uCount = 1;
}

// Rects below i are settled: disjoint, with no joinable pair. Each pass checks rect i against
// them, and on a hit replaces the pair by up to three rects.
void rgn::Normalize(uint32_t from) {
  uint32_t i = from;
  while (i < m_uCount) {
    const rect b = m_prRects[i];
    if (i == 0 || b.IsEmpty()) {
      ++i;
      continue;
    }
    uint32_t j = 0;
    for (; j < i; ++j) {
      const rect& a = m_prRects[j];
      if (a.IsEmpty()) continue;
      // A shared band needs real vertical overlap, but columns may merely touch, so the joined
      // band covers no gap. Stacked rects need equal x and width, or joining them would add area.
      bool bands = b.y < Bottom(a) && a.y < Bottom(b) && b.x <= Right(a) && a.x <= Right(b);
      bool stacked = b.x == a.x && b.w == a.w && (Bottom(b) == a.y || b.y == Bottom(a));
      if (bands || stacked) break;
    }
    if (j == i) {
      ++i;
      continue;
    }
    // The split may write one rect just past the ones in use.
    if (m_uCapacity <= m_uCount) Reserve(m_uCount + 1);
    // Fetched after Reserve, which may move the array. The pair is held in copies because its
    // slots are overwritten below.
    rect* r = m_prRects;
    const rect a = r[j];
    // Split the pair into the band where both rows meet, the part above it and
    // the part below it; the band spans both horizontally.
    int32_t bandTop = std::max(a.y, b.y);
    // For a = {0,0,10,10} and b = {5,5,10,10} the band is {0,5,15,5}, the top {0,0,10,5} and the
    // bottom {5,10,10,5}: 175 pixels, as in the union.
    int32_t bandBottom = static_cast<int32_t>(std::min(Bottom(a), Bottom(b)));
    int32_t bandLeft = std::min(a.x, b.x);
    rect band{bandLeft, bandTop, static_cast<int32_t>(std::max(Right(a), Right(b)) - bandLeft),
              bandBottom - bandTop};
    const rect& higher = a.y < b.y ? a : b;
    rect top{higher.x, higher.y, higher.w, bandTop - higher.y};
    const rect& lower = Bottom(b) >= Bottom(a) ? b : a;
    rect bottom{lower.x, bandBottom, lower.w, static_cast<int32_t>(Bottom(lower) - bandBottom)};

    // A part as wide as the band is absorbed. Stacked rects join this way too: {0,0,10,5} and
    // {0,5,10,5} give a band of height 0 at y = 5, which takes in both to become {0,0,10,10}.
    if (top.x == band.x && top.w == band.w) {
      band.y = top.y;
      band.h += top.h;
      top.h = 0;
    }
    // The last settled rect moves into slot j, leaving i - 1 for the band, so the slots before the
    // band stay settled.
    r[j] = r[i - 1];
    r[i - 1] = band;
    r[i] = top;
    if (bottom.x == band.x && bottom.w == band.w) {
      r[i - 1].h += bottom.h;
    } else if (!bottom.IsEmpty()) {
      r[m_uCount++] = bottom;
    }
    // The last rect, possibly the bottom just appended, fills the unused slot i and is examined
    // later in its turn.
    if (top.IsEmpty()) {
      r[i] = r[m_uCount - 1];
      --m_uCount;
    }
    // The band may now meet rects before it.
    --i;
  }
}

void rgn::AddRect(const rect& r) {
  if (r.IsEmpty()) return;
  Append(r);
  Normalize(m_uCount - 1);
}

// Originals occupy slots below n and the pieces cut from them lie after. Pieces are already
// outside s, so the loop need not visit them.
void rgn::SubtractRect(const rect& s) {
  if (s.IsEmpty()) return;
  uint32_t n = m_uCount;
  for (uint32_t k = 0; k < n;) {
    rect m = m_prRects[k];
    rect cut = m;
    if (!rect::Intersect(cut, s)) {
      ++k;
      continue;
    }
    // Room for the four possible pieces is made at once.
    Reserve(m_uCount + 4);
    int64_t mBottom = Bottom(m), sBottom = Bottom(s), mRight = Right(m), sRight = Right(s);
    int32_t top = std::max(s.y, m.y);
    int32_t height = static_cast<int32_t>(std::min(mBottom, sBottom) - top);
    // Pieces above and below keep m's full width; left and right ones span just the shared rows,
    // so none overlap. Cutting {3,3,4,4} from {0,0,10,10} leaves {0,0,10,3}, {0,7,10,3}, {0,3,3,4}
    // and {7,3,3,4}.
    if (s.y > m.y) Append({m.x, m.y, m.w, s.y - m.y});
    if (mBottom > sBottom) Append({m.x, static_cast<int32_t>(sBottom), m.w, static_cast<int32_t>(mBottom - sBottom)});
    if (s.x > m.x) Append({m.x, top, s.x - m.x, height});
    if (mRight > sRight) Append({static_cast<int32_t>(sRight), top, static_cast<int32_t>(mRight - sRight), height});
    // Remove m: the last original takes its slot, the last piece (or rect)
    // takes the last original's slot, and slot k is examined again.
    m_prRects[k] = m_prRects[n - 1];
    m_prRects[n - 1] = m_prRects[m_uCount - 1];
    --m_uCount;
    --n;
  }
  // The surviving originals before n are untouched and still disjoint, so checking starts at the
  // first piece.
  Normalize(n);
}

void rgn::AddRgn(const rgn& other) {
  if (&other == this) return;  // a region united with itself is unchanged
  for (uint32_t k = 0; k < other.m_uCount; ++k) AddRect(other.m_prRects[k]);
}

void rgn::SubtractRgn(const rgn& other) {
  if (&other == this) {
    m_uCount = 0;
    return;
  }
  for (uint32_t k = 0; k < other.m_uCount; ++k) SubtractRect(other.m_prRects[k]);
}

void rgn::IntersectRect(const rect& r) {
  for (uint32_t k = 0; k < m_uCount;) {
    if (rect::Intersect(m_prRects[k], r)) {
      ++k;
    } else {
      m_prRects[k] = m_prRects[m_uCount - 1];
      --m_uCount;
    }
  }
  // Clipping can make rects joinable: {0,0,10,5} and {0,5,20,5} cut to width 10 become one
  // {0,0,10,10}.
  if (m_uCount) Normalize(0);
}

void rgn::IntersectRgn(const rgn& other) {
  if (&other == this || m_uCount == 0) return;
  if (other.m_uCount == 0) {
    m_uCount = 0;
    return;
  }
  if (other.m_uCount == 1) {
    IntersectRect(other.m_prRects[0]);
    return;
  }
  // Replace every rect, last to first, by its non-empty intersections with the
  // rects of the other region.
  for (uint32_t idx = m_uCount; idx-- > 0;) {
    rect m = m_prRects[idx];
    // Slots above idx hold finished results, so the last one can fill this slot without being cut
    // again.
    m_prRects[idx] = m_prRects[m_uCount - 1];
    --m_uCount;
    for (uint32_t k = 0; k < other.m_uCount; ++k) {
      rect cut = m;
      if (rect::Intersect(cut, other.m_prRects[k])) Append(cut);
    }
  }
  Normalize(0);
}

bool rgn::Contains(int32_t px, int32_t py) const {
  for (uint32_t k = 0; k < m_uCount; ++k)
    if (rect::Contains(m_prRects[k], px, py)) return true;
  return false;
}

bool rgn::Intersects(const rect& r) const {
  for (uint32_t k = 0; k < m_uCount; ++k) {
    rect cut = m_prRects[k];
    if (rect::Intersect(cut, r)) return true;
  }
  return false;
}

void rgn::GetBounds(rect* out) const {
  if (m_uCount == 0) {
    out->w = 0;
    return;
  }
  rect b = m_prRects[0];
  for (uint32_t k = 1; k < m_uCount; ++k) rect::Unite(b, m_prRects[k]);
  *out = b;
}

bool rgniter::Next(rect* out) {
  // The index stays on the last rect at the end, so further calls keep returning false.
  if (!m_pRgn || m_iIndex + 1 >= static_cast<int32_t>(m_pRgn->m_uCount)) return false;
  *out = m_pRgn->m_prRects[++m_iIndex];
  return true;
}
