// Text layout and drawing fed arbitrary text, anchors, widths, flags and clip
// (text comes from packages and phrases): nothing may be touched outside the
// mask or the surface, and measuring must give the box that drawing gives.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/bmpfont.h"
#include "gfx/gfxdc.h"

namespace {
class fuzzdc : public gfxdc_sw {
 public:
  using gfxdc_sw::gfxdc_sw;
  void Finish() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int16_t v[4];
  memcpy(v, data, sizeof v);  // x, y, width, clip x (host order is fine here)
  uint32_t flags = (data[8] % 3) | (data[9] & 12) | (data[10] % 5) * 16 | (static_cast<uint32_t>(data[11]) << 1 & 0x180);
  std::vector<wchar_t> text;
  for (size_t i = 12; i + 2 <= size; i += 2) text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  text.push_back(0);
  const bmpfont::fontdef* fonts[] = {vFont33, vFont43, vFont61, vFont71, vFont95};
  const bmpfont::fontdef* font = fonts[data[8] % 5];
  static fuzzdc dc(64, 48);
  rect clip{v[3] % 80, v[3] / 80 % 60, 40, 30};
  dc.SetClipRect(clip);
  rect drawn, measured;
  bmpfont::DrawTextN(&drawn, &dc, v[0] % 300, v[1] % 300, v[2] % 400, flags, text.data(), font, 0);
  bmpfont::DrawTextN(&measured, nullptr, v[0] % 300, v[1] % 300, v[2] % 400, flags, text.data(), font, 0);
  if (drawn != measured) abort();
  return 0;
}
