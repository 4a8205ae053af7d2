// TGA fixtures written by the test's own writer (header-only, so benchmarks
// can use it too). Pixel values are given raw, in file order (bottom row
// first unless the descriptor's bit 5 is set); run-length types are encoded
// greedily over the whole pixel stream, so runs cross row ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct tgaimage {
  uint8_t type = 2;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  uint16_t width = 1;
  uint16_t height = 1;
  std::vector<uint32_t> pixels;  // raw values (indices for colour-mapped types)
  uint8_t mapType = 0;           // 1 when a colour map follows
  uint16_t mapFirst = 0;
  uint8_t mapEntryBits = 0;
  std::vector<uint32_t> map;  // raw entries
  std::string id;
};

inline void TgaPut(std::string* s, uint32_t v, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; i++) s->push_back(static_cast<char>(i < 4 ? v >> (8 * i) : 0));
}

inline std::string BuildTga(const tgaimage& t) {
  std::string s;
  TgaPut(&s, static_cast<uint32_t>(t.id.size()), 1);
  TgaPut(&s, t.mapType, 1);
  TgaPut(&s, t.type, 1);
  TgaPut(&s, t.mapFirst, 2);
  TgaPut(&s, static_cast<uint32_t>(t.map.size()), 2);
  TgaPut(&s, t.mapEntryBits, 1);
  TgaPut(&s, 0, 4);  // origin
  TgaPut(&s, t.width, 2);
  TgaPut(&s, t.height, 2);
  TgaPut(&s, t.depth, 1);
  TgaPut(&s, t.descriptor, 1);
  s += t.id;
  const uint32_t entryBytes = (t.mapEntryBits + 7u) / 8u, pixelBytes = (t.depth + 7u) / 8u;
  for (uint32_t e : t.map) TgaPut(&s, e, entryBytes);
  if (!(t.type & 8)) {
    for (uint32_t p : t.pixels) TgaPut(&s, p, pixelBytes);
    return s;
  }
  const std::vector<uint32_t>& p = t.pixels;
  size_t i = 0;
  while (i < p.size()) {
    size_t run = 1;
    while (i + run < p.size() && run < 128 && p[i + run] == p[i]) run++;
    if (run >= 2) {
      TgaPut(&s, 0x80 | static_cast<uint32_t>(run - 1), 1);
      TgaPut(&s, p[i], pixelBytes);
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < p.size() && raw < 128 && (i + raw + 1 >= p.size() || p[i + raw] != p[i + raw + 1])) raw++;
    TgaPut(&s, static_cast<uint32_t>(raw - 1), 1);
    for (size_t k = 0; k < raw; k++) TgaPut(&s, p[i + k], pixelBytes);
    i += raw;
  }
  return s;
}

}  // namespace testsupport
