// PNG fixtures written through libpng (header-only, so benchmarks can use it
// too), and animated PNGs made from them by adding the animation chunks.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A w x h RGBA PNG; pixel(x, y) gives each pixel as 0xAARRGGBB.
template <typename Fn> std::string BuildPng(uint32_t w, uint32_t h, Fn pixel) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = pixel(x, y);
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGRA;  // one 0xAARRGGBB word a pixel on little-endian machines
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr)) throw std::runtime_error("png");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, &out[0], &size, 0, px.data(), 0, nullptr)) throw std::runtime_error("png");
  out.resize(size);
  return out;
}

inline std::string BuildPngColour(uint32_t w, uint32_t h, uint32_t argb) {
  return BuildPng(w, h, [argb](uint32_t, uint32_t) { return argb; });
}

inline uint32_t PngCrc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string PngChunk(const char* type, const std::string& data) {
  auto be = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string body = std::string(type, 4) + data;
  return be(static_cast<uint32_t>(data.size())) + body + be(PngCrc(body));
}

// The PNG made animated: an animation control chunk and the first frame's
// control chunk before its image data, so the default image is frame 0.
inline std::string MakeAnimated(const std::string& png, uint32_t w, uint32_t h) {
  auto be = [](uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; i--) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  };
  const size_t afterIhdr = 8 + 8 + 13 + 4;
  std::string actl = PngChunk("acTL", be(1, 4) + be(0, 4));
  std::string fctl = PngChunk("fcTL", be(0, 4) + be(w, 4) + be(h, 4) + be(0, 4) + be(0, 4) + be(1, 2) + be(10, 2) +
                                          std::string(2, '\0'));
  return png.substr(0, afterIhdr) + actl + fctl + png.substr(afterIhdr);
}

}  // namespace testsupport
