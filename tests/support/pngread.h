// Reads a PNG picture back in a test (screenshots of the framebuffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct rgbimage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // R, G, B a pixel, rows top to bottom

  // The pixel as 0xRRGGBB.
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// False when the file is missing or not a PNG picture.
bool ReadPngRgb(const std::string& path, rgbimage* out);

}  // namespace testsupport
