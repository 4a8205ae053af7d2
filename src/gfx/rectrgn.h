// Rectangles and regions.
//
// A rect is left, top, width, height; right (x + w) and bottom (y + h) are
// exclusive, and a rect with no positive width or height is empty.
//
// A rgn is a set of rects kept normalised after every operation except Set:
// the rects in use never overlap, none is empty, and rects that can be joined
// without adding area are joined. The renderer collects its dirty areas in
// regions and drawing contexts clip against them, so each pixel of a region is
// covered exactly once. The array grows by doubling and never shrinks; a region
// owns it, and copying a region copies the rects. Allocation failure is fatal
// (assertion report).
#pragma once

#include <cstdint>

struct rect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;

  bool IsEmpty() const { return w <= 0 || h <= 0; }

  // a becomes the intersection of a and b; false (a's width 0, and its height
  // 0 too when both inputs were non-empty) when it is empty.
  static bool Intersect(rect& a, const rect& b);
  // a becomes the bounding box of a and b. An empty b changes nothing (false);
  // an empty a takes b (true); otherwise true when an edge of a moved.
  static bool Unite(rect& a, const rect& b);
  // The point lies inside r (left and top edges inclusive).
  static bool Contains(const rect& r, int32_t px, int32_t py);
};

inline bool operator==(const rect& a, const rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const rect& a, const rect& b) { return !(a == b); }

class rgn {
 public:
  rgn();
  rgn(const rgn& other);
  ~rgn();
  rgn& operator=(const rgn& other) {
    Assign(other);
    return *this;
  }

  void Assign(const rgn& other);
  // The region becomes exactly r (one rect), even when r is empty.
  void Set(const rect& r);
  void Clear() { m_uCount = 0; }

  void AddRect(const rect& r);
  void SubtractRect(const rect& r);
  void AddRgn(const rgn& other);
  void SubtractRgn(const rgn& other);
  void IntersectRect(const rect& r);
  void IntersectRgn(const rgn& other);

  bool Contains(int32_t px, int32_t py) const;
  // Some rect overlaps r with positive area; touching edges do not count.
  bool Intersects(const rect& r) const;
  // The bounding box of the rects in use; with none, only out->w is set (0).
  void GetBounds(rect* out) const;
  static void GetBounds(rect* out, const rgn& r) { r.GetBounds(out); }

  bool IsEmpty() const { return m_uCount == 0; }
  uint32_t GetCount() const { return m_uCount; }
  uint32_t GetCapacity() const { return m_uCapacity; }
  const rect* GetRects() const { return m_prRects; }

 private:
  friend class rgniter;

  // Restores the invariant for the rects from index `from` on; the rects
  // before it must already be disjoint among themselves.
  void Normalize(uint32_t from);
  // Doubles the array until it holds at least `needed` rects.
  void Reserve(uint32_t needed);
  void Append(const rect& r) {
    if (m_uCount >= m_uCapacity) Reserve(m_uCount + 1);
    m_prRects[m_uCount++] = r;
  }

  rect* m_prRects;
  uint32_t m_uCapacity;
  uint32_t m_uCount;
};

// Hands out the rects of a region in array order. The region must not change
// while it is iterated.
class rgniter {
 public:
  explicit rgniter(const rgn* r) : m_pRgn(r), m_iIndex(-1) {}
  bool Next(rect* out);

 private:
  const rgn* m_pRgn;
  int32_t m_iIndex;
};
