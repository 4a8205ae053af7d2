// A colour sequence of the RGB ribbon, bound to its element of the settings
// document: every setter writes the element at once.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"
#include "rgbcolor.h"

class xpathdoc;

class cfglightseq {
 public:
  enum TYPE : uint32_t { SPECTRUM = 0, SEQUENCE = 1 };
  // The most colours in use; a larger count, loaded or set, gives this one, so
  // SetColor never grows the colours and the document past it plus one.
  static constexpr uint32_t MAX_COLORS = 32;

  // Binds the sequence to the document and its base path and reads it.
  void Load(xpathdoc* doc, const widestr& basePath);

  uint32_t GetBrightness() const { return m_uBrightness; }
  void SetBrightness(uint32_t value);
  uint32_t GetSpeed() const { return m_uSpeed; }
  void SetSpeed(uint32_t value);
  uint32_t GetType() const { return m_uType; }
  void SetType(uint32_t type);
  uint32_t GetColorCount() const { return m_uColorCount; }
  void SetColorCount(uint32_t count);
  rgbcolor GetColor(uint32_t i) const { return i < m_avColors.size() ? m_avColors[i] : rgbcolor(); }
  void SetColor(uint32_t i, rgbcolor color);

 private:
  void Write(const wchar_t* sub, const widestr& text);

  xpathdoc* m_pDoc = nullptr;
  widestr m_vBase;
  uint32_t m_uBrightness = 0;
  uint32_t m_uSpeed = 0;
  uint32_t m_uType = 0;
  uint32_t m_uColorCount = 1;
  std::vector<rgbcolor> m_avColors;
};
