// Sprite-sheet decoding over small sheets whose size, orientation and marker
// colours come from the input.
#include <cstddef>
#include <cstdint>

#include "linux/linuxgfx.h"
#include "pages/spriteframes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t orientation = data[0] & 7u;  // 4..7 are out of range
  const int32_t w = data[1] & 63, h = data[2] & 63;
  gfxdc sheet;
  sheet.Create(w, h);
  size_t k = 3;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x, ++k) {
      // Bits 0 to 2 of a byte: bit 7 of red, green and blue; the rest is noise.
      const uint8_t v = k < size ? data[k] : 0;
      const uint32_t p = ((v & 1u) << 23) | ((v & 2u) << 14) | ((v & 4u) << 5) | (static_cast<uint32_t>(v) << 24) |
                         (v & 0x78u);
      sheet.PutPixel(x, y, p);
    }
  spriteframes frames;
  frames.Decode(sheet, orientation);
  spriteframe f;
  for (int32_t i = 0; i < frames.GetCount(); ++i) frames.GetFrame(i, &f);
  return 0;
}
