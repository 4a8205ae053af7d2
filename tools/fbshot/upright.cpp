#include "upright.h"

#include <algorithm>
#include <vector>

#include "fbfile.h"
#include "fbshot.h"
#include "gfx/rectrgn.h"
#include "pages/myscrnman.h"

namespace upright {

orient::point turn::ToPanel(int32_t x, int32_t y) const {
  return {origin.x + x * ex.x + y * ey.x, origin.y + x * ex.y + y * ey.y};
}

turn For(uint32_t flags, int32_t panelW, int32_t panelH) {
  const rect panel = {0, 0, panelW, panelH};
  turn t;
  orient::AnchorPoint(&t.origin, flags, panel, 0);
  orient::point x = t.origin, y = t.origin;
  orient::OffsetPoint(&x, flags, 1, 0);
  orient::OffsetPoint(&y, flags, 0, 1);
  t.ex = {x.x - t.origin.x, x.y - t.origin.y};
  t.ey = {y.x - t.origin.x, y.y - t.origin.y};
  const bool turned = (flags & ORIENT_ROTATE) != 0;
  t.width = turned ? panelH : panelW;
  t.height = turned ? panelW : panelH;
  return t;
}

turn Program() {
  return For(myscrnman::ORIENTATION, static_cast<int32_t>(fbfile::WIDTH), static_cast<int32_t>(fbfile::HEIGHT));
}

// In tiles of 16 x 16 pixels: a turn reads the panel down its columns, and
// a tile keeps the lines it reads in the cache. The read position moves by
// fixed steps, one per upright pixel along x and one per upright row.
void Apply(const turn& t, const uint32_t* panel, size_t stride, uint32_t* out) {
  constexpr int32_t kTile = 16;
  const int64_t step = int64_t(t.ex.y) * int64_t(stride) + t.ex.x;
  const int64_t rowStep = int64_t(t.ey.y) * int64_t(stride) + t.ey.x;
  const int64_t origin = int64_t(t.origin.y) * int64_t(stride) + t.origin.x;
  for (int32_t y0 = 0; y0 < t.height; y0 += kTile)
    for (int32_t x0 = 0; x0 < t.width; x0 += kTile) {
      const int32_t y1 = std::min(y0 + kTile, t.height), x1 = std::min(x0 + kTile, t.width);
      for (int32_t y = y0; y < y1; ++y) {
        const uint32_t* p = panel + (origin + int64_t(y) * rowStep + int64_t(x0) * step);
        uint32_t* o = out + size_t(y) * size_t(t.width) + size_t(x0);
        for (int32_t x = x0; x < x1; ++x, p += step) *o++ = *p;
      }
    }
}

bool WriteShown(const std::string& fbPath, const std::string& pngPath, bool turned, std::string* error) {
  if (!turned) return fbshot::Write(fbPath, pngPath, error);
  std::vector<uint32_t> panel;
  if (!fbshot::ReadShown(fbPath, &panel, error)) return false;
  const turn t = Program();
  std::vector<uint32_t> page(size_t(t.width) * size_t(t.height));
  Apply(t, panel.data(), fbfile::WIDTH, page.data());
  return fbshot::WritePng(page.data(), uint32_t(t.width), uint32_t(t.height), size_t(t.width), pngPath, error);
}

}  // namespace upright
