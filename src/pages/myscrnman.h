// The screen managers of the application and the boot screen. Minimal
// interface until the consumer screens are built.
#pragma once

#include <cstdint>

class gfxdc_sw;

class scrnman;

namespace myscrnman {
void CreateAll();
scrnman* Get(uint32_t n);
// The whole 1024 x 768 area in 0xFFE31833, the boot logo (a 4-bit coverage
// mask of 187 x 674 pixels) in opaque white, centred; leaves the fill colour
// opaque black.
void DrawBootScreen(gfxdc_sw& dc);
void DestroyAll();
}  // namespace myscrnman
