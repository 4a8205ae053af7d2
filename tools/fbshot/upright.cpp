/*
 * Turns the panel's picture into the upright page by way of an integer map from page points to
 * panel pixels. The map is derived from the program's orientation functions, then used to pick a
 * ready-made pixel transform or, failing that, to copy point by point. For a turned picture,
 * WriteShown reads the shown buffer, gets the map, fills a page buffer of the map's size and
 * writes it as PNG; otherwise the whole job goes to fbshot.
 */
#include "upright.h"

#include <vector>

#include "fbfile.h"
#include "fbshot.h"
#include "gfx/pixelops.h"
#include "gfx/rectrgn.h"
#include "pages/myscrnman.h"

namespace upright {

// With origin (1023, 0), ex (0, 1) and ey (-1, 0), page point (10, 5) lands on panel pixel (1018,
// 10). Nothing is clipped, so x and y must lie within width and height.
orient::point turn::ToPanel(int32_t x, int32_t y) const {
  return {origin.x + x * ex.x + y * ey.x, origin.y + x * ex.y + y * ey.y};
}

turn For(uint32_t flags, int32_t panelW, int32_t panelH) {
  const rect panel = {0, 0, panelW, panelH};
  turn t;
  orient::AnchorPoint(&t.origin, flags, panel, 0);
  // The steps are measured, not tabulated: the anchor is moved by one along each page axis, and
  // the difference from the origin is the panel step.
  orient::point x = t.origin, y = t.origin;
  orient::OffsetPoint(&x, flags, 1, 0);
  orient::OffsetPoint(&y, flags, 0, 1);
  t.ex = {x.x - t.origin.x, x.y - t.origin.y};
  t.ey = {y.x - t.origin.x, y.y - t.origin.y};
  // A rotated page swaps the sides: a 1024 x 768 panel gives a 768 x 1024 page.
  const bool turned = (flags & ORIENT_ROTATE) != 0;
  t.width = turned ? panelH : panelW;
  t.height = turned ? panelW : panelH;
  return t;
}

turn Program() {
  return For(myscrnman::ORIENTATION, static_cast<int32_t>(fbfile::WIDTH), static_cast<int32_t>(fbfile::HEIGHT));
}

namespace {

// The pixel layer's transform that draws the upright picture from the panel,
// or none (-1) for the two transposed orientations it has no transform for.
int32_t TransformOf(const turn& t) {
  struct known {
    orient::point ex, ey;
    uint32_t xf;
  };
  static const known kKnown[] = {
      {{1, 0}, {0, 1}, pixelops::XF_NONE},      {{-1, 0}, {0, -1}, pixelops::XF_HALF},
      {{-1, 0}, {0, 1}, pixelops::XF_MIRROR_X}, {{1, 0}, {0, -1}, pixelops::XF_MIRROR_Y},
      {{0, -1}, {1, 0}, pixelops::XF_CW},       {{0, 1}, {-1, 0}, pixelops::XF_CCW},
  };
  // Both steps must match in full; ex (0, 1) with ey (1, 0), for example, is in no row and gives
  // -1.
  for (const known& k : kKnown)
    if (k.ex.x == t.ex.x && k.ex.y == t.ex.y && k.ey.x == t.ey.x && k.ey.y == t.ey.y) return int32_t(k.xf);
  return -1;
}

}  // namespace

// Through the pixel layer's turned copy (tiled, so the panel's rows are read
// along their length); a transposed orientation pixel by pixel.
void Apply(const turn& t, const uint32_t* panel, size_t stride, uint32_t* out) {
  const int32_t xf = TransformOf(t);
  if (xf >= 0) {
    const bool quarter = pixelops::IsQuarterTurn(uint32_t(xf));
    // The source area is measured on the panel, so a quarter turn swaps the page's sides back.
    const rect area{0, 0, quarter ? t.height : t.width, quarter ? t.width : t.height};
    pixelops::TransformBlit(1, uint32_t(xf), {panel, ptrdiff_t(stride), area, area}, out, t.width, t.width, t.height,
                            {0, 0, t.width, t.height}, 255);
    return;
  }
  for (int32_t y = 0; y < t.height; ++y)
    for (int32_t x = 0; x < t.width; ++x) {
      const orient::point p = t.ToPanel(x, y);
      out[size_t(y) * size_t(t.width) + size_t(x)] = panel[size_t(p.y) * stride + size_t(p.x)];
    }
}

bool WriteShown(const std::string& fbPath, const std::string& pngPath, bool turned, std::string* error) {
  if (!turned) return fbshot::Write(fbPath, pngPath, error);
  std::vector<uint32_t> panel;
  if (!fbshot::ReadShown(fbPath, &panel, error)) return false;
  const turn t = Program();
  // Sized beforehand, as Apply writes into the buffer without checking its length.
  std::vector<uint32_t> page(size_t(t.width) * size_t(t.height));
  Apply(t, panel.data(), fbfile::WIDTH, page.data());
  return fbshot::WritePng(page.data(), uint32_t(t.width), uint32_t(t.height), size_t(t.width), pngPath, error);
}

}  // namespace upright
