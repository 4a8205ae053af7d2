// Orientation geometry: the common controls lay themselves out in logical
// coordinates, and an orientation flags word says how the logical axes lie on
// the physical screen. These free functions do all geometry under the flags;
// they keep no state.
//
// Flags: ORIENT_MIRRORX reverses physical x, ORIENT_FLIPY reverses physical y
// and ORIENT_ROTATE lays logical x along physical y and logical y along
// physical x. Mirroring and flipping always act on the physical axis, so with
// ORIENT_ROTATE the mirror reverses logical y and the flip logical x.
//
// Anchors (0..8) are row x 3 + column in logical terms: the column is the
// position along logical x, the row along logical y (0 start, 1 centre,
// 2 end); a position is reversed when its physical axis is. Edge codes: 0 top,
// 1 bottom, 2 left, 3 right, logical; bit 0 is the far side.
//
// Three placement rules, for a span p, L and an object of length s on one
// physical axis (halvings truncate toward zero):
//   anchor point of the span:  p,  p + L/2,          p + L - 1
//   object with its anchor on q: q, q - s/2,         q - s + 1
//   object aligned in the span: p,  p + L/2 - s/2,   p + L - s
//
// Every function writing a rect or point takes the output first and returns
// it; the output may be the same object as an input. The control operations
// go through the control's own virtual Move and SetRect.
//
// Text: a textalign code is along alignment (bits 0-1) | reading direction
// (bits 2-3: 0 left to right, 4 top to bottom, 8 right to left upside down,
// 12 bottom to top) | cross alignment (bits 4-6: 0, 16, 32, 48, 64) | 0x80
// multi-line | 0x100 wrap at the width. An orientindex (0..7, the flag bits
// as a number) says how a control's text reads.
#pragma once

#include <cstdint>

#include "gfx/rectrgn.h"

class control;

constexpr uint32_t ORIENT_MIRRORX = 1;
constexpr uint32_t ORIENT_FLIPY = 2;
constexpr uint32_t ORIENT_ROTATE = 4;

// Edge codes.
constexpr uint32_t EDGE_TOP = 0;
constexpr uint32_t EDGE_BOTTOM = 1;
constexpr uint32_t EDGE_LEFT = 2;
constexpr uint32_t EDGE_RIGHT = 3;

// Cross alignments of a textalign code; codes whose cross part (code & 124)
// is TEXTALIGN_CROSS_BAD or more are invalid.
constexpr uint32_t TEXTALIGN_TOP = 0;
constexpr uint32_t TEXTALIGN_GLYPHTOP = 16;
constexpr uint32_t TEXTALIGN_MIDDLE = 32;
constexpr uint32_t TEXTALIGN_GLYPHBOTTOM = 48;
constexpr uint32_t TEXTALIGN_BOTTOM = 64;
constexpr uint32_t TEXTALIGN_CROSS_MASK = 112;
constexpr uint32_t TEXTALIGN_CROSS_BAD = 77;

namespace orient {

struct point {
  int32_t x;
  int32_t y;
};

inline bool operator==(const point& a, const point& b) { return a.x == b.x && a.y == b.y; }

// ---- text codes ----
// The orientindex that reads in that direction (bits 2-3 of dir) unreversed:
// 0 -> 0, 4 -> 5, 8 -> 3, 12 -> 6.
uint32_t FromTextDirection(uint32_t dir);
// The reading direction of an orientindex (only its low three bits count).
uint32_t TextDirection(uint32_t orientindex);
// True when the orientindex reverses the along alignment.
bool ReversesAlong(uint32_t orientindex);
// reading direction | cross | along, the along alignment (0..2) replaced by
// 2 - along when the orientindex reverses it.
uint32_t TextCode(uint32_t orientindex, uint32_t along, uint32_t cross);

// ---- points ----
// p moved by the logical offset (dx, dy).
point* OffsetPoint(point* p, uint32_t flags, int32_t dx, int32_t dy);
// Signed logical distances a - b.
int32_t DistanceX(const point& a, uint32_t flags, const point& b);
int32_t DistanceY(const point& a, uint32_t flags, const point& b);
// The anchor point of r (rule 1 on both axes).
point* AnchorPoint(point* out, uint32_t flags, const rect& r, uint32_t anchor);

// ---- rectangles ----
// {0, 0, w, h}, or {0, 0, h, w} when rotated.
rect* SizeRect(rect* out, uint32_t flags, int32_t w, int32_t h);
// Logical size w x h with its anchor on pt (rule 2).
rect* RectAtPoint(rect* out, uint32_t flags, const point& pt, uint32_t anchor, int32_t w, int32_t h);
// As RectAtPoint with size's physical width and height, never swapped.
rect* RectAtPointSized(rect* out, uint32_t flags, const point& pt, uint32_t anchor, const rect& size);
// Logical size w x h aligned inside r (rule 3).
rect* AlignInRect(rect* out, uint32_t flags, const rect& r, uint32_t anchor, int32_t w, int32_t h);
// The smallest rect holding both points (inclusive).
rect* RectFromPoints(rect* out, const point& a, const point& b);
// Grown by amount along logical x (y): side 0 at the start, 1 on both sides
// (the start moves back by amount/2), 2 at the end; the side is reversed
// with the physical axis. A negative amount shrinks.
rect* InflateX(rect* out, uint32_t flags, const rect& r, uint32_t side, int32_t amount);
rect* InflateY(rect* out, uint32_t flags, const rect& r, uint32_t side, int32_t amount);
// Grown by amount at one logical edge; a negative amount cuts a strip off.
rect* InflateAtEdge(rect* out, uint32_t flags, const rect& r, uint32_t edge, int32_t amount);
// The strip of thickness |size| along an edge over its whole length: inside
// r for size >= 0, just outside it for size < 0.
rect* EdgeStrip(rect* out, uint32_t flags, const rect& r, uint32_t edge, int32_t size);

// ---- controls ----
// Moves c so that its anchor lies on pt; its size stays.
void MoveToPoint(uint32_t flags, control* c, const point& pt, uint32_t anchor);
// Anchor on the same anchor of the parent's area (0, 0, w, h) moved by the
// logical offset; nothing without a parent.
void MoveInParent(uint32_t flags, control* c, int32_t dx, int32_t dy, uint32_t anchor);
// Anchor on the sibling's anchor point moved by the logical offset.
void MoveBeside(uint32_t flags, control* c, int32_t dx, int32_t dy, uint32_t anchor, const control* sibling,
                uint32_t siblingAnchor);
// Aligned inside r at the anchor, with its own physical size.
void MoveInRect(uint32_t flags, control* c, const rect& r, uint32_t anchor);
// The rect becomes logical size w x h with its anchor on pt.
void SetRectAtPoint(uint32_t flags, control* c, const point& pt, int32_t w, int32_t h, uint32_t anchor);
// As SetRectAtPoint on the parent's same anchor moved by the logical offset;
// nothing without a parent.
void SetRectInParent(uint32_t flags, control* c, int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t anchor);
// As SetRectAtPoint on the sibling's anchor moved by the logical offset.
void SetRectBeside(uint32_t flags, control* c, int32_t dx, int32_t dy, int32_t w, int32_t h, uint32_t anchor,
                   const control* sibling, uint32_t siblingAnchor);
// Logical size w x h aligned at the anchor inside its current rect.
void SetSizeAtAnchor(uint32_t flags, control* c, int32_t w, int32_t h, uint32_t anchor);

}  // namespace orient
