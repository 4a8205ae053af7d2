// Curved black screen corners painted over the whole 1024 x 768 screen: each
// corner is blacked out, with an anti-aliased edge, outside a circle of
// radius about 100 pixels that touches both screen edges.
//
// The four 95 x 95 corner surfaces are shared by every vframe and built once,
// on the first draw of any of them; each draw then blends them source-over
// into the screen corners.
#pragma once

#include <cstdint>

#include "linux/linuxgfx.h"
#include "winman/control.h"

class vframe : public control {
 public:
  static constexpr int32_t CORNER = 95;
  static constexpr uint32_t TOP_LEFT = 0;
  static constexpr uint32_t TOP_RIGHT = 1;
  static constexpr uint32_t BOTTOM_RIGHT = 2;
  static constexpr uint32_t BOTTOM_LEFT = 3;
  static constexpr uint32_t CORNER_COUNT = 4;

  // Rect (0, 0, 1024, 768), z 1000.
  explicit vframe(control* parent);
  ~vframe() override = default;
  void DeleteThis() override { delete this; }

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // Nothing where no corner strip lies.
  uint32_t DrawnInside(const rect& screenRect, const rect& area) const override;

  // The shared corner surfaces (empty pixels until the first draw) and how
  // often they were built; for tests and measurements.
  static const gfxdc& GetCorner(uint32_t corner);
  static uint32_t GetBuildCount();
};
