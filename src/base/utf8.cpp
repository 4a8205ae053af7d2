/*
 * Converts between wide characters and UTF-8 without allocating: a caller counts first, then fills
 * its own array. Counting runs the same decoder as decoding, so both agree on malformed text too.
 */
#include "base/utf8.h"

namespace utf8 {

size_t Encode(const wchar_t* text, char* out) {
  size_t n = 0;
  auto put = [&](unsigned v) {
    if (out) out[n] = static_cast<char>(v);
    ++n;
  };
  for (; text && *text; ++text) {
    uint32_t c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 + (c >> 6));
      put(0x80 + (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 + (c >> 12));
      put(0x80 + ((c >> 6) & 0x3F));
      put(0x80 + (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      put(0xF0 + (c >> 18));
      put(0x80 + ((c >> 12) & 0x3F));
      put(0x80 + ((c >> 6) & 0x3F));
      put(0x80 + (c & 0x3F));
    }
  }
  if (out) out[n] = 0;
  return n;
}

uint32_t DecodeOne(const unsigned char** pp) {
  const unsigned char* p = *pp;
  unsigned b = *p;
  if (b < 0x80) {
    *pp = p + 1;
    return b;
  }
  int extra;
  uint32_t v;
  // C0 and C1 could begin nothing but overlong ASCII, and F5 upward would pass 0x10FFFF, so
  // neither range is a lead byte.
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1;
    v = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    v = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3;
    v = b & 0x07;
  } else {
    *pp = p + 1;
    return 0xFFFD;
  }
  ++p;
  for (int i = 0; i < extra; ++i, ++p) {
    // The terminator is no continuation byte, so a sequence cut by the end of the text stops here.
    if (*p < 0x80 || *p > 0xBF) {
      *pp = p;  // the breaking byte is read again
      return 0xFFFD;
    }
    v = (v << 6) | (*p & 0x3F);
  }
  *pp = p;
  // E0 80 80 decodes to 0 with two extra bytes; below 0x800 that is overlong.
  if ((v >= 0xD800 && v <= 0xDFFF) || (extra == 2 && v < 0x800) || (extra == 3 && v < 0x10000) || v > 0x10FFFF)
    return 0xFFFD;
  return v;
}

size_t CountChars(const char* text) {
  size_t n = 0;
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    DecodeOne(&p);
    ++n;
  }
  return n;
}

}  // namespace utf8
