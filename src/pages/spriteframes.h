// A sprite sheet turned into an ordered list of animation frames. The sheet
// carries its own frame list in a line of marker pixels along one edge, so an
// animation (frame count, sizes, placement) changes with the image alone.
//
// Marker line: an orientation 0..3 names the sheet's origin corner and two
// unit axes a and b (0: top left, a right, b down; 1: bottom left, a up,
// b right; 2: top right, a down, b left; 3: bottom right, a left, b up).
// When the origin pixel's red is above 127 the marker line runs from the
// origin along a and frames extend along b, else it runs along b and frames
// extend along a. Consecutive marker pixels of one class (bit 7 of red) form
// a run, one frame each; the first fifteen pixels of a run carry two 15-bit
// numbers A (green bit 7) and B (blue bit 7), least significant bit first.
// A run's frame is the strip beside it up to the far edge (the marker line
// itself excluded); it is drawn at A along a and B along b from the origin
// corner. A run of one pixel repeats the previous frame (an all-zero record
// when it comes first).
//
// Pixels are read only through gfxdc_sw::GetPixel, which gives 0 outside
// the sheet, so any sheet decodes without reading outside it. Main thread
// only (the sheet comes from the image library).
#pragma once

#include <cstdint>

#include "gfx/rectrgn.h"

class gfxdc;
class gfxdc_sw;

struct spriteframe {
  rect m_rSource;  // the frame's pixels in the sheet
  rect m_rPlace;   // where it is drawn, relative to the origin corner, same size as m_rSource
};

class spriteframes {
 public:
  static constexpr uint32_t ORIENT_COUNT = 4;

  // Category, slot and count 0.
  spriteframes();
  ~spriteframes();
  spriteframes(const spriteframes&) = delete;
  spriteframes& operator=(const spriteframes&) = delete;

  // Stores the image reference, empties the list and decodes the sheet of
  // images::GetImage (category, slot). An orientation above 3, or a sheet
  // less than 2 pixels wide or high, leaves the list empty.
  void Load(uint32_t category, uint32_t slot, uint32_t orientation);
  // The decoding step of Load on a given sheet: empties the list, then
  // appends one record per run. The image reference is not changed.
  void Decode(const gfxdc_sw& sheet, uint32_t orientation);

  int32_t GetCount() const { return m_iCount; }
  // Copies record index into out; false (out untouched) when index, taken
  // as unsigned, is not below the count.
  bool GetFrame(int32_t index, spriteframe* out) const;
  // The sheet (images::GetImage with the stored category and slot).
  gfxdc& GetImage() const;
  uint32_t GetCategory() const { return m_uCategory; }
  uint32_t GetSlot() const { return m_uSlot; }

 private:
  void Append(const spriteframe& f);

  uint32_t m_uCategory;
  uint32_t m_uSlot;
  spriteframe* m_pFrames;
  int32_t m_iCount;
  int32_t m_iCapacity;
};
