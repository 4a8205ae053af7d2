// Plain per-channel reference of the pixel operations, written from their
// definitions, against which the fast routines are checked.
#pragma once

#include <cstdint>

namespace pixelref {

// The factor 0x10101 over 2^24 stands in for 1/255 and the added half rounds, so 128 times 128
// gives 64 (from 64.25). Both arguments must be at most 255, which keeps the sum within 32 bits.
inline uint32_t Mul(uint32_t x, uint32_t y) { return (x * y * 0x10101u + 0x800000u) >> 24; }
inline uint32_t Ch(uint32_t p, int i) { return (p >> (8 * i)) & 255; }  // 0 blue .. 3 alpha
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

inline uint32_t Op(uint32_t op, uint32_t s, uint32_t d, uint32_t g) {
  uint32_t sa = Ch(s, 3), da = Ch(d, 3);
  if (op == 3 || op == 5 || op == 7) sa = Mul(sa, g);
  uint32_t c[3];
  switch (op) {
    case 0: return d;
    case 1: return s;
    case 2:
    case 3: {
      // Returning here also keeps the divisor below from being zero, since a is at least sa. With
      // sa and da both 128, a is 128 + 64 = 192 and f, the source's share of the colour, is 128 *
      // 255 / 192 = 170.
      if (sa == 0) return d;
      uint32_t a = (sa + Mul(255 - sa, da)) & 255, f = sa * 255 / a;
      for (int i = 0; i < 3; ++i) c[i] = (Mul(255 - f, Ch(d, i)) + Mul(f, Ch(s, i))) & 255;
      return Pack(a, c[2], c[1], c[0]);
    }
    case 4:
    case 5:
    case 6:
    case 7: {
      if (sa == 0) return d;
      for (int i = 0; i < 3; ++i) c[i] = (Mul(255 - sa, Ch(d, i)) + Mul(sa, Ch(s, i))) & 255;
      return Pack(op >= 6 ? da : 255, c[2], c[1], c[0]);
    }
    case 8: return (s & 0xFFFFFF) | (d & 0xFF000000u);
    case 9:
    case 10:
      for (int i = 0; i < 3; ++i) c[i] = Mul(Ch(s, i), Ch(d, i));
      // Only the alpha of operation 10 is scaled by g; its colour stays the full product.
      return Pack(op == 9 ? Mul(sa, da) : Mul(Mul(sa, da), g), c[2], c[1], c[0]);
    default: return d;
  }
}

inline uint32_t CrossFade(uint32_t pa, uint32_t pb, uint32_t w) {
  uint32_t a1 = Mul(Ch(pa, 3), w);
  uint32_t a = (a1 + Mul(255 - w, Ch(pb, 3))) & 255;
  // Avoids a division by zero; any colour left in the transparent inputs is dropped.
  if (a == 0) return 0;
  uint32_t f = (a1 * 255 / a) & 255, c[3];
  for (int i = 0; i < 3; ++i) c[i] = Mul(f, Ch(pa, i)) + Mul(255 - f, Ch(pb, i));
  return Pack(a, c[2], c[1], c[0]);
}

// A random pixel for the reference tests: alphas 0 and 255, common in
// images, get extra weight.
template <class R>
uint32_t RandomPixel(R& rng, bool opaque = false) {
  uint32_t p = static_cast<uint32_t>(rng());
  // One draw here but two below, so the flag shifts the sequence of a seeded generator.
  if (opaque) return p | 0xFF000000u;
  switch (rng() % 4) {
    case 0: return p | 0xFF000000u;
    case 1: return p & 0x00FFFFFFu;
    default: return p;
  }
}

}  // namespace pixelref
