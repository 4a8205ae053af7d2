#include "pages/bootlogo.h"

#include <cmath>
#include <vector>

namespace bootlogo {
namespace {

// The logo: a tall glass with a drop above it, as a coverage value 0..16 of
// 4 x 4 samples per pixel.
bool Inside(double x, double y) {
  // Drop: a circle with a pointed top.
  const double cx = WIDTH / 2.0, dropY = 120, r = 52;
  double dx = x - cx, dy = y - dropY;
  if (dx * dx + dy * dy <= r * r) return true;
  if (y < dropY && y > dropY - 2.2 * r && std::fabs(dx) <= (y - (dropY - 2.2 * r)) * r / (2.2 * r - 0.0) * 0.9) return true;
  // Glass: a trapezoid from y 260 to 660, 170 wide at the top and 120 at the
  // bottom, hollow but for its walls and a filled lower third.
  if (y >= 260 && y <= 660) {
    double t = (y - 260) / 400.0;
    double half = 85 - 25 * t;
    double ax = std::fabs(dx);
    if (ax > half) return false;
    if (ax > half - 12 || y > 520 || y > 648) return true;
  }
  return false;
}

std::vector<uint32_t> Make() {
  std::vector<uint32_t> mask(static_cast<size_t>(WORDS_PER_ROW) * HEIGHT, 0);
  for (int32_t y = 0; y < HEIGHT; ++y)
    for (int32_t x = 0; x < WIDTH; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += Inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      uint32_t level = static_cast<uint32_t>((hits * 4 + 8) / 16);
      mask[static_cast<size_t>(y) * WORDS_PER_ROW + static_cast<size_t>(x / 8)] |= level << ((x % 8) * 4);
    }
  return mask;
}

}  // namespace

const uint32_t* GetMask() {
  static const std::vector<uint32_t> mask = Make();
  return mask.data();
}

}  // namespace bootlogo
