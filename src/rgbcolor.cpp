/*
 * Converts packed colours to and from text, hue, saturation and value, and screen pixels, in
 * integer arithmetic apart from the sRGB table. FromHsv picks a pure colour with FromHueStep and
 * then mixes it towards white and black, while GetHue, GetSaturation and GetValue go back with
 * rounding, so a round trip may be slightly off.
 */
#include "rgbcolor.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// One component of the hue circle: full for a third around its own colour,
// ramps on the sixths beside it, zero elsewhere.
int32_t HueComponent(int32_t d) {
  // At d 0 this is 765 - 255 = 510, cut to 255. It falls from 255 at d 255 to 0 at d 510 and rises
  // again from d 1020.
  int32_t c = std::abs(d % static_cast<int32_t>(rgbcolor::HUE_STEPS) - 765) - 255;
  return std::min(std::max(c, 0), 255);
}

struct srgbtable {
  uint8_t m_au[256];
  srgbtable() {
    for (int i = 0; i < 256; ++i) {
      double x = i / 255.0;
      double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
      m_au[i] = static_cast<uint8_t>(std::lround(255 * e));
    }
  }
};

}  // namespace

rgbcolor rgbcolor::Parse(const wchar_t* text) {
  if (!text || text[0] != L'#') return rgbcolor();
  size_t n = wcslen(text);
  if (n != 4 && n != 7) return rgbcolor();
  uint32_t v = 0;
  for (size_t i = 1; i < n; ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) return rgbcolor();
    // In the short form a digit is doubled, as d * 17 is dd in hexadecimal: #F80 reads as FF8800.
    v = n == 4 ? (v << 8) | static_cast<uint32_t>(d * 17) : (v << 4) | static_cast<uint32_t>(d);
  }
  return rgbcolor(v);
}

widestr rgbcolor::Format() const {
  wchar_t buf[8];
  swprintf(buf, 8, L"#%06X", m_uColor);
  return widestr(buf);
}

uint32_t rgbcolor::GetValue() const { return std::max({GetRed(), GetGreen(), GetBlue()}); }

uint32_t rgbcolor::GetSaturation() const {
  uint32_t max = GetValue();
  if (max == 0) return 0;
  uint32_t min = std::min({GetRed(), GetGreen(), GetBlue()});
  // 255 * min / max is rounded by halving a doubled quotient: min 100 and max 200 give 128, so the
  // saturation is 127.
  return 255 - (min * 510 / max + 1) / 2;
}

uint32_t rgbcolor::GetHue() const {
  int32_t r = static_cast<int32_t>(GetRed()), g = static_cast<int32_t>(GetGreen()), b = static_cast<int32_t>(GetBlue());
  int32_t max = std::max({r, g, b}), min = std::min({r, g, b});
  int32_t delta = max - min;
  if (delta == 0) return 0;
  int32_t h;
  if (g == max)
    h = ((b - r) * 510 / delta + 1) / 2 + 510;
  else if (b == max)
    h = ((r - g) * 510 / delta + 1) / 2 + 1020;
  else
    h = (((g - b) * 510 / delta + 1) / 2) % static_cast<int32_t>(HUE_STEPS);
  // Reds leaning to blue have a negative h, and the mask wraps them to the top: FF0080 has h -127,
  // which scales to -20 and ends as 236.
  return static_cast<uint32_t>((h * 256 + 764) / static_cast<int32_t>(HUE_STEPS)) & 255;
}

rgbcolor rgbcolor::FromHueStep(uint32_t step) {
  int32_t h = static_cast<int32_t>(step % HUE_STEPS);
  return Make(static_cast<uint32_t>(HueComponent(h)), static_cast<uint32_t>(HueComponent(h + 1020)),
              static_cast<uint32_t>(HueComponent(h + 510)));
}

rgbcolor rgbcolor::FromHsv(uint32_t h, uint32_t s, uint32_t v) {
  h &= 255;
  s &= 255;
  v &= 255;
  rgbcolor full = FromHueStep((HUE_STEPS * h + 128) >> 8);
  // 65025 is 255 * 255: s 0 gives v for all three components, full s and v give c itself.
  auto mix = [&](uint32_t c) { return (v * ((255 - s) * 255 + c * s) / 65025) & 255; };
  return Make(mix(full.GetRed()), mix(full.GetGreen()), mix(full.GetBlue()));
}

uint8_t rgbcolor::EncodeSrgb(uint32_t i) {
  static const srgbtable kTable;
  return kTable.m_au[i & 255];
}

uint32_t rgbcolor::ToPixel() const {
  return 0xFF000000u | static_cast<uint32_t>(EncodeSrgb(GetRed())) << 16 |
         static_cast<uint32_t>(EncodeSrgb(GetGreen())) << 8 | EncodeSrgb(GetBlue());
}
