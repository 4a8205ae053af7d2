// The application's screen managers and the boot screen.
//
// Until the common screen manager exists the managers are not built: Get
// returns null and the registry skips the re-parenting and the layout
// callback.
#pragma once

#include <cstdint>

class control;
class gfxdc_sw;

class myscrnman {
 public:
  using layoutcallback = void (*)(void* context, int32_t code, uint32_t a, int32_t b);

  static void CreateAll();
  // 0: the primary screen's manager; any other value the second one.
  static myscrnman* Get(uint32_t screen);
  // The whole 1024 x 768 area in 0xFFE31833, the boot logo (a 4-bit coverage
  // mask of 187 x 674 pixels) in opaque white, centred; leaves the fill colour
  // opaque black.
  static void DrawBootScreen(gfxdc_sw& dc);
  static void DestroyAll();

  void SetParent(control* parent);
  void SetLayoutCallback(layoutcallback fn, void* context);
};
