// A ribbon colour: red in bits 16-23, green 8-15, blue 0-7. As text "#"
// followed by six hex digits (three are accepted when reading).
#pragma once

#include <cstdint>

#include "base/widestr.h"

class rgbcolor {
 public:
  rgbcolor() : m_uColor(0) {}
  explicit rgbcolor(uint32_t value) : m_uColor(value & 0xFFFFFF) {}

  static rgbcolor Make(uint32_t r, uint32_t g, uint32_t b) { return rgbcolor(((r & 255) << 16) | ((g & 255) << 8) | (b & 255)); }
  // 0 for anything but "#" and 3 or 6 hex digits.
  static rgbcolor Parse(const wchar_t* text);
  widestr Format() const;

  uint32_t GetRed() const { return (m_uColor >> 16) & 255; }
  uint32_t GetGreen() const { return (m_uColor >> 8) & 255; }
  uint32_t GetBlue() const { return m_uColor & 255; }
  uint32_t GetRgb() const { return m_uColor; }
  bool operator==(const rgbcolor& o) const { return m_uColor == o.m_uColor; }

 private:
  uint32_t m_uColor;
};
