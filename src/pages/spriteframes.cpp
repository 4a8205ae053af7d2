/*
 * Reads the marker line in one pass and turns each run into a frame record. Load stores which
 * image is meant and passes it to Decode, which takes origin and axes from kAxes and then works in
 * steps along them, so one loop serves all orientations. Append collects the records in an array
 * that later decodes reuse.
 */
#include "pages/spriteframes.h"

#include <new>

#include "cmnctl/orient.h"
#include "images.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"

namespace {

// Origin corner (0 the low end, 1 the high end of each axis) and the unit
// axes a and b of each orientation.
struct sheetaxes {
  uint8_t farX, farY;
  int32_t ax, ay, bx, by;
  // True when axis a is vertical: a rectangle's height then counts along a and its width along b.
  bool swaps;
};
constexpr sheetaxes kAxes[spriteframes::ORIENT_COUNT] = {
    {0, 0, 1, 0, 0, 1, false},
    {0, 1, 0, -1, 1, 0, true},
    {1, 0, 0, 1, -1, 0, true},
    {1, 1, -1, 0, 0, -1, false},
};

// Bit 7 of red, green and blue of an ARGB pixel.
constexpr uint32_t RedBit(uint32_t p) { return (p >> 23) & 1u; }
constexpr uint32_t GreenBit(uint32_t p) { return (p >> 15) & 1u; }
constexpr uint32_t BlueBit(uint32_t p) { return (p >> 7) & 1u; }

constexpr uint32_t kNumberBits = 15;

}  // namespace

spriteframes::spriteframes() : m_uCategory(0), m_uSlot(0), m_pFrames(nullptr), m_iCount(0), m_iCapacity(0) {}

spriteframes::~spriteframes() { delete[] m_pFrames; }

void spriteframes::Load(uint32_t category, uint32_t slot, uint32_t orientation) {
  m_uCategory = category;
  m_uSlot = slot;
  Decode(images::GetImage(category, slot), orientation);
}

void spriteframes::Decode(const gfxdc_sw& sheet, uint32_t orientation) {
  m_iCount = 0;
  const int32_t w = sheet.GetWidth(), h = sheet.GetHeight();
  // A single row or column would be all marker line, with no strip beside it. The count is already
  // 0 here, so old frames do not survive a rejected sheet.
  if (orientation >= ORIENT_COUNT || w < 2 || h < 2) return;
  const sheetaxes& k = kAxes[orientation];
  const orient::point origin{k.farX ? w - 1 : 0, k.farY ? h - 1 : 0};
  const int32_t lenA = k.ax ? w : h, lenB = k.bx ? w : h;

  // The marker direction d with its length n, the direction e in which the
  // frames extend, and the sheet's extent m along e.
  const bool alongA = RedBit(sheet.GetPixel(origin.x, origin.y)) != 0;
  const int32_t dx = alongA ? k.ax : k.bx, dy = alongA ? k.ay : k.by;
  const int32_t ex = alongA ? k.bx : k.ax, ey = alongA ? k.by : k.ay;
  const int32_t n = alongA ? lenA : lenB, m = alongA ? lenB : lenA;

  auto emit = [&](int32_t s, int32_t t, int32_t numA, int32_t numB) {
    spriteframe f{};
    if (t == s) {
      // Copied into f first, because Append may free the array that holds the previous frame.
      if (m_iCount > 0) f = m_pFrames[m_iCount - 1];
      Append(f);
      return;
    }
    // s and t are the run's first and last pixel, both included. In orientation 0 with the marker
    // along a, a run 0..9 on a sheet 32 high gives (0, 1) to (9, 31): 10 x 31 pixels, the + e step
    // skipping the marker line.
    const orient::point p{origin.x + s * dx + ex, origin.y + s * dy + ey};
    const orient::point q{origin.x + t * dx + (m - 1) * ex, origin.y + t * dy + (m - 1) * ey};
    orient::RectFromPoints(&f.m_rSource, p, q);
    const int32_t u = k.swaps ? f.m_rSource.h - 1 : f.m_rSource.w - 1;
    const int32_t v = k.swaps ? f.m_rSource.w - 1 : f.m_rSource.h - 1;
    const orient::point q0{numA * k.ax + numB * k.bx, numA * k.ay + numB * k.by};
    const orient::point q1{(numA + u) * k.ax + (numB + v) * k.bx, (numA + u) * k.ay + (numB + v) * k.by};
    orient::RectFromPoints(&f.m_rPlace, q0, q1);
    Append(f);
  };

  // One pass: a class change ends the run before it.
  uint32_t cls = alongA ? 1u : 0u;
  int32_t start = 0, numA = 0, numB = 0;
  uint32_t pos = 0;
  int32_t x = origin.x, y = origin.y;
  for (int32_t i = 0; i < n; ++i, x += dx, y += dy) {
    const uint32_t p = sheet.GetPixel(x, y);
    if (RedBit(p) != cls) {
      // The run is stored with its own numbers before they are cleared; this pixel then supplies
      // bit 0 of the next run.
      emit(start, i - 1, numA, numB);
      cls ^= 1u;
      start = i;
      pos = 0;
      numA = numB = 0;
    }
    if (pos < kNumberBits) {
      // Green bits 1, 0, 1 give A = 1 + 4 = 5. A run shorter than fifteen pixels leaves the higher
      // bits 0.
      numA |= static_cast<int32_t>(GreenBit(p) << pos);
      numB |= static_cast<int32_t>(BlueBit(p) << pos);
      ++pos;
    }
  }
  // No class change follows the last run, so it is stored here.
  emit(start, n - 1, numA, numB);
}

bool spriteframes::GetFrame(int32_t index, spriteframe* out) const {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_iCount)) return false;
  *out = m_pFrames[index];
  return true;
}

gfxdc& spriteframes::GetImage() const { return images::GetImage(m_uCategory, m_uSlot); }

void spriteframes::Append(const spriteframe& f) {
  if (m_iCount == m_iCapacity) {
    // Capacity goes 1, 2, 4, 8 and so on, and the old records are copied before their array is
    // freed.
    const int32_t capacity = m_iCapacity ? m_iCapacity * 2 : 1;
    spriteframe* grown = new (std::nothrow) spriteframe[static_cast<size_t>(capacity)];
    UI_ASSERT(grown, "pages/spriteframes");
    for (int32_t i = 0; i < m_iCount; ++i) grown[i] = m_pFrames[i];
    delete[] m_pFrames;
    m_pFrames = grown;
    m_iCapacity = capacity;
  }
  m_pFrames[m_iCount++] = f;
}
