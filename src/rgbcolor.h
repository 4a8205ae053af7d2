// A ribbon colour: red in bits 16-23, green 8-15, blue 0-7. As text "#"
// followed by six hex digits (three are accepted when reading). Hue,
// saturation and value run 0..255 each; the hue circle has 1529 steps inside
// (six edges of 255 between the pure colours, 0 red, 510 green, 1020 blue).
// All operations are pure.
#pragma once

#include <cstdint>

#include "base/widestr.h"

class rgbcolor {
 public:
  static constexpr uint32_t HUE_STEPS = 1529;

  rgbcolor() : m_uColor(0) {}
  explicit rgbcolor(uint32_t value) : m_uColor(value & 0xFFFFFF) {}

  static rgbcolor Make(uint32_t r, uint32_t g, uint32_t b) { return rgbcolor(((r & 255) << 16) | ((g & 255) << 8) | (b & 255)); }
  // 0 for anything but "#" and 3 or 6 hex digits.
  static rgbcolor Parse(const wchar_t* text);
  // "#" and six upper-case hex digits.
  widestr Format() const;

  uint32_t GetRed() const { return (m_uColor >> 16) & 255; }
  uint32_t GetGreen() const { return (m_uColor >> 8) & 255; }
  uint32_t GetBlue() const { return m_uColor & 255; }
  uint32_t GetRgb() const { return m_uColor; }
  bool operator==(const rgbcolor& o) const { return m_uColor == o.m_uColor; }

  // The largest byte.
  uint32_t GetValue() const;
  uint32_t GetSaturation() const;
  uint32_t GetHue() const;
  static rgbcolor FromHsv(uint32_t h, uint32_t s, uint32_t v);
  // The fully saturated colour at a step of the hue circle (taken modulo 1529).
  static rgbcolor FromHueStep(uint32_t step);
  // Opaque ARGB pixel with each byte through the sRGB encoding curve, for
  // showing a ribbon colour on the screen.
  uint32_t ToPixel() const;
  // Entry i: 255 x the sRGB encoding of i / 255, rounded.
  static uint8_t EncodeSrgb(uint32_t i);

 private:
  uint32_t m_uColor;
};
