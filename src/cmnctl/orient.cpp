/*
 * Turns logical anchors, sides and offsets into physical ones first, then does plain arithmetic on
 * each physical axis by itself. Rotation decides which axis a logical value belongs to, and only
 * afterwards do the mirror and flip bits reverse it; swapping these two steps would reverse the
 * wrong axis. The small helpers in the unnamed namespace hold the placement rules, and the public
 * rectangle functions choose a rule and exchange width and height where the caller's size is
 * logical. The control functions build a point or rect with those and hand the result to the
 * control. Nothing is stored between calls.
 */
#include "cmnctl/orient.h"

#include "winman/control.h"

namespace orient {
namespace {

// Sums stay in 64 bits and are narrowed once, so no intermediate overflows.
int32_t Narrow(int64_t v) { return static_cast<int32_t>(v); }

bool Rotated(uint32_t flags) { return (flags & ORIENT_ROTATE) != 0; }

// Whether physical axis 0 (x) or 1 (y) runs backwards.
bool Reversed(uint32_t flags, uint32_t physical) {
  return (flags & (physical ? ORIENT_FLIPY : ORIENT_MIRRORX)) != 0;
}

// The physical axis that logical axis 0 (x) or 1 (y) lies on.
uint32_t Physical(uint32_t flags, uint32_t logical) { return logical ^ (Rotated(flags) ? 1u : 0u); }

// Holds for positions 0 to 2 only; a larger value would wrap around, because the arithmetic is
// unsigned.
uint32_t Reverse(uint32_t pos) { return 2 - pos; }

// The positions (0 start, 1 centre, 2 end) of an anchor on physical x and y.
void Positions(uint32_t flags, uint32_t anchor, uint32_t* px, uint32_t* py) {
  // Exchanges row and column before any reversal. With ORIENT_ROTATE | ORIENT_MIRRORX, anchor 1
  // (row 0, column 1) first becomes x 0, y 1, and the mirror then makes x 2: logical top centre
  // lies at the physical right, half way down.
  const uint32_t column = anchor % 3, row = anchor / 3;
  *px = Rotated(flags) ? row : column;
  *py = Rotated(flags) ? column : row;
  if (Reversed(flags, 0)) *px = Reverse(*px);
  if (Reversed(flags, 1)) *py = Reverse(*py);
}

// Rule 1: the anchor point of the span p, L.
int32_t SpanPoint(int32_t p, int32_t L, uint32_t pos) {
  if (pos == 0) return p;
  if (pos == 1) return Narrow(int64_t{p} + L / 2);
  // The end position is the last pixel inside the span, not the one after it: p 10, L 5 gives 14.
  return Narrow(int64_t{p} + L - 1);
}

// Rule 2: the start of an object of length s whose anchor lies on q.
int32_t PlaceAt(int32_t q, int32_t s, uint32_t pos) {
  if (pos == 0) return q;
  if (pos == 1) return Narrow(int64_t{q} - s / 2);
  // Undoes SpanPoint for an object of the same length: with q 14 and s 5 the start is 10 again.
  return Narrow(int64_t{q} - s + 1);
}

// Rule 3: the start of an object of length s aligned inside the span p, L.
int32_t AlignIn(int32_t p, int32_t L, int32_t s, uint32_t pos) {
  if (pos == 0) return p;
  // The two halves are truncated separately, so the result equals PlaceAt applied to SpanPoint.
  // For L 4 and s 3 this gives an offset of 2 - 1 = 1, where halving the difference would give 0.
  if (pos == 1) return Narrow(int64_t{p} + L / 2 - s / 2);
  return Narrow(int64_t{p} + L - s);
}

// Takes pw and ph as physical lengths; callers with a logical size must exchange them before the
// call.
rect PlacePhysical(uint32_t flags, const point& pt, uint32_t anchor, int32_t pw, int32_t ph) {
  uint32_t px, py;
  Positions(flags, anchor, &px, &py);
  return {PlaceAt(pt.x, pw, px), PlaceAt(pt.y, ph, py), pw, ph};
}

rect AlignPhysical(uint32_t flags, const rect& r, uint32_t anchor, int32_t pw, int32_t ph) {
  uint32_t px, py;
  Positions(flags, anchor, &px, &py);
  return {AlignIn(r.x, r.w, pw, px), AlignIn(r.y, r.h, ph, py), pw, ph};
}

// Grows r on logical axis 0 (x) or 1 (y) at side 0 (start), 1 (both) or 2 (end).
rect Grow(uint32_t flags, const rect& r, uint32_t logical, uint32_t side, int32_t amount) {
  const uint32_t physical = Physical(flags, logical);
  // Side 1 reverses to itself, so growing on both sides is the same under any flags.
  if (Reversed(flags, physical)) side = Reverse(side);
  rect out = r;
  int32_t& p = physical ? out.y : out.x;
  int32_t& L = physical ? out.h : out.w;
  if (side == 0) p = Narrow(int64_t{p} - amount);
  // Only the start is moved here and the length takes the whole amount, so an odd pixel goes to
  // the physical end: amount 5 moves the start back by 2 and the end forward by 3.
  if (side == 1) p = Narrow(int64_t{p} - amount / 2);
  L = Narrow(int64_t{L} + amount);
  return out;
}

// Edges 0 and 1 lie across logical y, edges 2 and 3 across logical x.
uint32_t EdgeAxis(uint32_t edge) { return edge < EDGE_LEFT ? 1 : 0; }
uint32_t EdgeSide(uint32_t edge) { return (edge & 1) ? 2 : 0; }

// The parent's area in its own coordinates; false without a parent.
bool ParentArea(const control* c, rect* out) {
  const control* parent = c->GetParent();
  if (!parent) return false;
  *out = {0, 0, parent->GetRect().w, parent->GetRect().h};
  return true;
}

}  // namespace

uint32_t FromTextDirection(uint32_t dir) {
  // Picks the index that reads in the wanted direction without reversing the alignment, so
  // TextDirection gives the same direction back and ReversesAlong is false for these four.
  static constexpr uint32_t kIndex[4] = {0, 5, 3, 6};
  return kIndex[(dir >> 2) & 3];
}

uint32_t TextDirection(uint32_t orientindex) {
  static constexpr uint32_t kDirection[8] = {0, 0, 8, 8, 12, 4, 12, 4};
  return kDirection[orientindex & 7];
}

bool ReversesAlong(uint32_t orientindex) {
  // True exactly for the indexes with an odd number of bits set: two reversing bits cancel each
  // other.
  static constexpr bool kReversed[8] = {false, true, true, false, true, false, false, true};
  return kReversed[orientindex & 7];
}

uint32_t TextCode(uint32_t orientindex, uint32_t along, uint32_t cross) {
  // The limit on along keeps Reverse in its range; a value of 3 passes through unchanged. Index 1
  // with along 0 and cross 32 gives 0 | 32 | 2 = 34.
  if (ReversesAlong(orientindex) && along <= 2) along = Reverse(along);
  return TextDirection(orientindex) | cross | along;
}

point* OffsetPoint(point* p, uint32_t flags, int32_t dx, int32_t dy) {
  // The offset is laid on the physical axes first and the signs follow from those axes. With
  // ORIENT_ROTATE | ORIENT_MIRRORX, (10, 4) becomes 4 on x and 10 on y, so x falls by 4 and y
  // grows by 10.
  const int32_t ox = Rotated(flags) ? dy : dx, oy = Rotated(flags) ? dx : dy;
  p->x = Narrow(Reversed(flags, 0) ? int64_t{p->x} - ox : int64_t{p->x} + ox);
  p->y = Narrow(Reversed(flags, 1) ? int64_t{p->y} - oy : int64_t{p->y} + oy);
  return p;
}

// The counterpart of OffsetPoint: a point moved by dx lies at distance dx from where it was,
// whatever the flags.
int32_t DistanceX(const point& a, uint32_t flags, const point& b) {
  const uint32_t physical = Physical(flags, 0);
  const int64_t d = physical ? int64_t{a.y} - b.y : int64_t{a.x} - b.x;
  return Narrow(Reversed(flags, physical) ? -d : d);
}

int32_t DistanceY(const point& a, uint32_t flags, const point& b) {
  const uint32_t physical = Physical(flags, 1);
  const int64_t d = physical ? int64_t{a.y} - b.y : int64_t{a.x} - b.x;
  return Narrow(Reversed(flags, physical) ? -d : d);
}

point* AnchorPoint(point* out, uint32_t flags, const rect& r, uint32_t anchor) {
  uint32_t px, py;
  Positions(flags, anchor, &px, &py);
  *out = {SpanPoint(r.x, r.w, px), SpanPoint(r.y, r.h, py)};
  return out;
}

rect* SizeRect(rect* out, uint32_t flags, int32_t w, int32_t h) {
  *out = Rotated(flags) ? rect{0, 0, h, w} : rect{0, 0, w, h};
  return out;
}

rect* RectAtPoint(rect* out, uint32_t flags, const point& pt, uint32_t anchor, int32_t w, int32_t h) {
  *out = Rotated(flags) ? PlacePhysical(flags, pt, anchor, h, w) : PlacePhysical(flags, pt, anchor, w, h);
  return out;
}

rect* RectAtPointSized(rect* out, uint32_t flags, const point& pt, uint32_t anchor, const rect& size) {
  *out = PlacePhysical(flags, pt, anchor, size.w, size.h);
  return out;
}

rect* AlignInRect(rect* out, uint32_t flags, const rect& r, uint32_t anchor, int32_t w, int32_t h) {
  *out = Rotated(flags) ? AlignPhysical(flags, r, anchor, h, w) : AlignPhysical(flags, r, anchor, w, h);
  return out;
}

rect* RectFromPoints(rect* out, const point& a, const point& b) {
  // Orders the coordinates first, so the points may come in either order; two equal points give a
  // rect of 1 x 1.
  const int32_t x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
  const int32_t y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
  *out = {x0, y0, Narrow(int64_t{x1} - x0 + 1), Narrow(int64_t{y1} - y0 + 1)};
  return out;
}

rect* InflateX(rect* out, uint32_t flags, const rect& r, uint32_t side, int32_t amount) {
  *out = Grow(flags, r, 0, side, amount);
  return out;
}

rect* InflateY(rect* out, uint32_t flags, const rect& r, uint32_t side, int32_t amount) {
  *out = Grow(flags, r, 1, side, amount);
  return out;
}

rect* InflateAtEdge(rect* out, uint32_t flags, const rect& r, uint32_t edge, int32_t amount) {
  *out = Grow(flags, r, EdgeAxis(edge), EdgeSide(edge), amount);
  return out;
}

rect* EdgeStrip(rect* out, uint32_t flags, const rect& r, uint32_t edge, int32_t size) {
  const uint32_t physical = Physical(flags, EdgeAxis(edge));
  const bool reversed = Reversed(flags, physical);
  const int64_t a = size < 0 ? -int64_t{size} : int64_t{size};
  rect strip = r;
  int32_t& p = physical ? strip.y : strip.x;
  int32_t& L = physical ? strip.h : strip.w;

  const uint32_t s0 = EdgeSide(edge);
  // e is the outermost pixel of r at that edge, on the physical axis.
  int64_t e = (reversed ? Reverse(s0) : s0) == 0 ? int64_t{p} : int64_t{p} + L - 1;
  // s is the side of the strip that lies on e. Inside r it is the same side as the edge; outside
  // it is the opposite one, since the strip then touches r with its inner side.
  const uint32_t s = ((size < 0) != reversed) ? Reverse(s0) : s0;
  // An outside strip starts one pixel beyond the edge pixel. For a span 0, 100 and size -10 at an
  // unreversed top edge, e becomes -1 and the strip covers -10 to -1; at the bottom e becomes 100
  // and the strip starts there.
  if (size < 0) e += s == 0 ? 1 : -1;
  p = Narrow(s == 0 ? e : e - a + 1);
  L = Narrow(a);
  *out = strip;
  return out;
}

void MoveToPoint(uint32_t flags, control* c, const point& pt, uint32_t anchor) {
  // The control's own rect is already physical, so its width and height are not exchanged under
  // rotation.
  const rect placed = PlacePhysical(flags, pt, anchor, c->GetRect().w, c->GetRect().h);
  c->Move(placed.x, placed.y);
}

void MoveInParent(uint32_t flags, control* c, int32_t dx, int32_t dy, uint32_t anchor) {
  rect area;
  if (!ParentArea(c, &area)) return;
  point q;
  OffsetPoint(AnchorPoint(&q, flags, area, anchor), flags, dx, dy);
  MoveToPoint(flags, c, q, anchor);
}

void MoveBeside(uint32_t flags, control* c, int32_t dx, int32_t dy, uint32_t anchor, const control* sibling,
                uint32_t siblingAnchor) {
  point q;
  // An end anchor of the sibling is its last pixel, so dx 0 overlaps by one pixel: beside a
  // sibling at x 0 with width 20, unreversed, anchor 0 on sibling anchor 2 touches it with dx 1,
  // at x 20.
  OffsetPoint(AnchorPoint(&q, flags, sibling->GetRect(), siblingAnchor), flags, dx, dy);
  MoveToPoint(flags, c, q, anchor);
}

void MoveInRect(uint32_t flags, control* c, const rect& r, uint32_t anchor) {
  const rect placed = AlignPhysical(flags, r, anchor, c->GetRect().w, c->GetRect().h);
  c->Move(placed.x, placed.y);
}

void SetRectAtPoint(uint32_t flags, control* c, const point& pt, int32_t w, int32_t h, uint32_t anchor) {
  rect r;
  c->SetRect(*RectAtPoint(&r, flags, pt, anchor, w, h));
}

void SetRectInParent(uint32_t flags, control* c, int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t anchor) {
  rect area;
  if (!ParentArea(c, &area)) return;
  point q;
  // The same anchor is used for the parent's point and for the control, so a zero offset puts it
  // flush in that corner: width 20 at the end of a parent 100 wide gives 99 - 20 + 1 = 80.
  OffsetPoint(AnchorPoint(&q, flags, area, anchor), flags, dx, dy);
  SetRectAtPoint(flags, c, q, w, h, anchor);
}

void SetRectBeside(uint32_t flags, control* c, int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t anchor,
                   const control* sibling, uint32_t siblingAnchor) {
  point q;
  OffsetPoint(AnchorPoint(&q, flags, sibling->GetRect(), siblingAnchor), flags, dx, dy);
  SetRectAtPoint(flags, c, q, w, h, anchor);
}

// Resizes around the anchor: at anchor 4, a span 0, 100 cut to 50 starts at 0 + 50 - 25 = 25.
void SetSizeAtAnchor(uint32_t flags, control* c, int32_t w, int32_t h, uint32_t anchor) {
  rect r;
  c->SetRect(*AlignInRect(&r, flags, c->GetRect(), anchor, w, h));
}

}  // namespace orient
