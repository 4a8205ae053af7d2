// Colour texts of the settings: whatever parses formats back to a text that
// parses to the same colour, and the colour operations stay in range.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rgbcolor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<wchar_t> text;
  for (size_t i = 0; i + 2 <= size && text.size() < 16; i += 2) text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  text.push_back(0);
  rgbcolor c = rgbcolor::Parse(text.data());
  if (!(rgbcolor::Parse(c.Format().GetText()) == c)) abort();
  if (c.GetHue() > 255 || c.GetSaturation() > 255 || c.GetValue() > 255) abort();
  if ((c.ToPixel() >> 24) != 255) abort();
  rgbcolor h = rgbcolor::FromHsv(c.GetRed(), c.GetGreen(), c.GetBlue());
  if (h.GetRgb() > 0xFFFFFF) abort();
  return 0;
}
