// Turns a TGA image into ARGB words written through a view that the caller supplies. Decode reads
// the header, hands the size to the prepare callback to get the target, seeks to the pixel data
// and stores pixels in file order, with start and step values that turn this order into the
// image's orientation. ReadHeader leaves behind the channel layout, the colour-map range and the
// read position m_uPos, on which the later steps depend. Colour map and pixels share one byte
// source, so m_uPos has to follow each byte of pixel data taken.
#define _FILE_OFFSET_BITS 64

#include "tgadecoder.h"

#include <sys/types.h>

#include <cstring>

// ---- byte sources ----

bool TGAMemAccess::Read(void* buf, uint32_t n) {
  // The sum is formed in 64 bits, so a large n cannot wrap round and pass the test.
  if (static_cast<uint64_t>(m_uPos) + n > m_uSize) return false;
  if (n) memcpy(buf, m_pData + m_uPos, n);
  m_uPos += n;
  return true;
}

bool TGAMemAccess::Seek(uint32_t offset) {
  if (offset > m_uSize) return false;
  m_uPos = offset;
  return true;
}

void TGABufferedAccess::Open(FILE* file) {
  m_pFile = file;
  m_uWindowOffset = 0;
  m_uPos = 0;
  size_t got = fread(m_aWindow, 1, WINDOW, file);
  m_uHeld = ferror(file) ? 0 : static_cast<uint32_t>(got);
}

bool TGABufferedAccess::Read(void* buf, uint32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buf);
  while (n > 0) {
    if (m_uPos >= m_uHeld) {
      // The file stands at the end of the window: the next window follows it.
      size_t got = fread(m_aWindow, 1, WINDOW, m_pFile);
      if (got == 0 || ferror(m_pFile)) return false;
      // Advances by the bytes held, not by WINDOW, because a window may have been filled short.
      m_uWindowOffset += m_uHeld;
      m_uHeld = static_cast<uint32_t>(got);
      m_uPos = 0;
    }
    uint32_t take = m_uHeld - m_uPos < n ? m_uHeld - m_uPos : n;
    memcpy(out, m_aWindow + m_uPos, take);
    out += take;
    m_uPos += take;
    n -= take;
  }
  return true;
}

bool TGABufferedAccess::Seek(uint32_t offset) {
  // A target inside the window costs no file access; the position just moves.
  if (offset >= m_uWindowOffset && static_cast<uint64_t>(offset) < static_cast<uint64_t>(m_uWindowOffset) + m_uHeld) {
    m_uPos = offset - m_uWindowOffset;
    return true;
  }
  // The mask works because WINDOW is a power of two: offset 70 gives a window at 64 and position
  // 6.
  uint32_t aligned = offset & ~(WINDOW - 1);
  if (fseeko(m_pFile, static_cast<off_t>(aligned), SEEK_SET) != 0) return false;
  m_uWindowOffset = aligned;
  m_uPos = offset - aligned;
  m_uHeld = 0;
  while (m_uHeld < WINDOW) {
    size_t got = fread(m_aWindow + m_uHeld, 1, WINDOW - m_uHeld, m_pFile);
    if (ferror(m_pFile)) return false;
    if (got == 0) break;
    m_uHeld += static_cast<uint32_t>(got);
  }
  return m_uPos <= m_uHeld;
}

// ---- decoder ----

namespace {

// An empty range gives 0, the mask of an absent channel. Bits 3 to 7, as BitRange(3, 8), give
// 0xF8.
uint64_t BitRange(uint32_t lo, uint32_t hi) {  // bits lo .. hi-1
  if (hi <= lo) return 0;
  uint64_t top = hi >= 64 ? ~0ull : (1ull << hi) - 1;
  return top & ~((1ull << lo) - 1);
}

}  // namespace

bool tgadecoder::ReadLE(uint32_t* value, uint32_t n) {
  uint8_t b[4];
  *value = 0;
  if (n > 4 || !m_pSrc->Read(b, n)) return false;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++) v |= static_cast<uint32_t>(b[i]) << (8 * i);
  *value = v;
  return true;
}

bool tgadecoder::ReadSize(tgadataaccess* src, uint32_t* width, uint32_t* height) {
  m_pSrc = src;
  return src->Seek(12) && ReadU16(width) && ReadU16(height);
}

// Channels lie from the low bits up as blue, green, red, alpha. Each shift brings the channel's
// top bit to bit 7; a negative one means shifting left. With 16 bits, c = 5 and one alpha bit the
// shifts are -3, 2, 7 and 8.
void tgadecoder::SetLayout(uint32_t total, uint32_t c, uint32_t alphaBits) {
  m_blue = {BitRange(0, c), static_cast<int32_t>(c) - 8, c};
  m_green = {BitRange(c, 2 * c), static_cast<int32_t>(2 * c) - 8, c};
  m_red = {BitRange(2 * c, 3 * c), static_cast<int32_t>(3 * c) - 8, c};
  m_alpha = {BitRange(3 * c, total), static_cast<int32_t>(total) - 8, alphaBits};
  m_uAlphaBits = alphaBits;
}

bool tgadecoder::ReadHeader(uint32_t* width, uint32_t* height) {
  uint32_t idLength, mapType, type, first, length, entryBits, v;
  if (!m_pSrc->Seek(0) || !ReadLE(&idLength, 1)) return false;
  m_uMapOffset = m_uPos = 18 + idLength;
  if (!ReadLE(&mapType, 1) || mapType > 1) return false;
  m_bHasMap = mapType == 1;
  if (!ReadLE(&type, 1)) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  // The low two bits give the kind and bit 3 the run-length form: type 10 is true colour (10 & 3 =
  // 2) with runs (10 & 8).
  m_bMapped = (type & 3) == 1;
  m_bGrey = (type & 3) == 3;
  m_bRle = (type & 8) != 0;
  if (m_bMapped && !m_bHasMap) return false;
  if (!ReadU16(&first) || !ReadU16(&length)) return false;
  if (m_bMapped && length == 0) return false;
  m_uFirstIndex = first;
  // Wraps when first and length are both 0, which a mapped image cannot reach; the range is read
  // for mapped images alone.
  m_uLastIndex = first + length - 1;
  if (!ReadLE(&entryBits, 1)) return false;
  m_uEntryBytes = (entryBits + 7) / 8;
  // A map is skipped even when the image type does not use it, as the pixels still lie behind it.
  if (m_bHasMap) m_uPos += length * m_uEntryBytes;
  uint32_t mapColour = 0;
  if (m_bMapped) {
    if (entryBits > 32) return false;
    // Below 24 bits the entry is split in three and the rest is alpha: 16 bits give 5 a channel
    // and 1 alpha bit. From 24 bits on each colour has 8.
    mapColour = entryBits < 24 ? entryBits / 3 : 8;
    SetLayout(entryBits, mapColour, entryBits - 3 * mapColour);
  }
  uint32_t w, h, depth, descriptor;
  if (!ReadU16(&v) || !ReadU16(&v) || !ReadU16(&w) || !ReadU16(&h)) return false;
  if (!ReadLE(&depth, 1) || !ReadLE(&descriptor, 1)) return false;
  if (depth > 32 || w == 0 || h == 0) return false;
  m_uWidth = w;
  m_uHeight = h;
  m_uDepth = depth;
  m_iXStart = (descriptor & 0x10) ? static_cast<int32_t>(w) - 1 : 0;
  m_iXStep = (descriptor & 0x10) ? -1 : 1;
  // Without bit 0x20 the first row in the file is the bottom one, so y starts at h - 1 and counts
  // down.
  m_iYStart = (descriptor & 0x20) ? 0 : static_cast<int32_t>(h) - 1;
  m_iYStep = (descriptor & 0x20) ? 1 : -1;
  uint32_t alpha = descriptor & 0x0F;
  if (m_bMapped) {
    // No alpha declared: the spare bits of a map entry are ignored and ConvertPixel makes the
    // colour opaque.
    if (alpha == 0) m_uAlphaBits = m_alpha.uBits = 0;
  } else {
    if (alpha > depth) return false;
    uint32_t g = depth - alpha;
    if (m_bGrey) {
      channel grey{BitRange(0, g), static_cast<int32_t>(g) - 8, g};
      m_red = m_green = m_blue = grey;
      m_alpha = {BitRange(g, depth), static_cast<int32_t>(depth) - 8, alpha};
      m_uAlphaBits = alpha;
    } else {
      // 32 bits without declared alpha: 8 bits a channel and an unused byte.
      SetLayout(depth, depth == 32 && alpha == 0 ? 8 : g / 3, alpha);
    }
  }
  m_uPixelBytes = (depth + 7) / 8;
  *width = w;
  *height = h;
  return true;
}

uint32_t tgadecoder::Extract(const channel& c, uint32_t value) {
  uint64_t v = value & c.uMask;
  v = c.iShift >= 0 ? v >> c.iShift : v << -c.iShift;
  uint32_t comp = static_cast<uint32_t>(v & 0xFF);
  // Repeats the channel's bits downwards so that full scale becomes 0xFF: one bit goes 0x80, 0xC0,
  // 0xF0, 0xFF. The test for at least 1 bit matters, since s would stay 0 and the loop would not
  // end.
  if (c.uBits >= 1 && c.uBits <= 8)
    for (uint32_t s = c.uBits; s <= 8; s *= 2) comp |= comp >> s;
  return comp;
}

uint32_t tgadecoder::ConvertPixel(uint32_t raw) {
  uint32_t value = raw;
  if (m_bMapped) {
    // An index outside the map becomes 0, fully transparent black, and decoding goes on.
    if (raw < m_uFirstIndex || raw > m_uLastIndex) return 0;
    uint64_t at = m_uMapOffset + static_cast<uint64_t>(m_uEntryBytes) * (raw - m_uFirstIndex);
    if (at > UINT32_MAX || !m_pSrc->Seek(static_cast<uint32_t>(at)) || !ReadLE(&value, m_uEntryBytes)) return 0;
  }
  uint32_t a = m_uAlphaBits == 0 ? 0xFF : Extract(m_alpha, value);
  return a << 24 | Extract(m_red, value) << 16 | Extract(m_green, value) << 8 | Extract(m_blue, value);
}

// Reads and converts the next pixel value at the read position.
bool tgadecoder::NextPixel(uint32_t* argb) {
  uint32_t raw;
  if (!ReadLE(&raw, m_uPixelBytes)) return false;
  // Has to move before the colour map is read, because the source is sent back to this position
  // afterwards.
  m_uPos += m_uPixelBytes;
  if (!m_bMapped) {
    *argb = ConvertPixel(raw);
    return true;
  }
  if (raw < m_uFirstIndex || raw > m_uLastIndex) {
    *argb = 0;
    return true;
  }
  // Each entry is read from the colour map once; the source then goes back
  // to the pixel data.
  uint32_t k = raw - m_uFirstIndex;
  if (!m_aMapKnown[k]) {
    m_aMap[k] = ConvertPixel(raw);
    m_aMapKnown[k] = 1;
    if (!m_pSrc->Seek(m_uPos)) return false;
  }
  *argb = m_aMap[k];
  return true;
}

bool tgadecoder::Decode(tgadataaccess* src, preparefn prepare, void* ctx, uint32_t* width, uint32_t* height) {
  m_pSrc = src;
  uint32_t w, h;
  if (!ReadHeader(&w, &h)) return false;
  if (width) *width = w;
  if (height) *height = h;
  tgapixels t;
  if (!prepare(ctx, w, h, &t)) return false;
  if (!src->Seek(m_uPos)) return false;
  if (m_bMapped) {
    m_aMap.assign(m_uLastIndex - m_uFirstIndex + 1, 0);
    m_aMapKnown.assign(m_aMap.size(), 0);
  }
  uint32_t i = 0, j = 0;
  // Stores one pixel and steps to the next, wrapping at the row's end, so a packet may run across
  // rows. Pixels outside the view still advance the position.
  auto store = [&](uint32_t argb) {
    int64_t x = m_iXStart + static_cast<int64_t>(m_iXStep) * i;
    int64_t y = m_iYStart + static_cast<int64_t>(m_iYStep) * j;
    if (x < t.uWidth && y < t.uHeight) t.pPixels[y * t.iStride + x] = argb;
    if (++i == w) {
      i = 0;
      j++;
    }
  };
  uint32_t argb;
  while (j < h) {
    if (!m_bRle) {
      if (!NextPixel(&argb)) return false;
      store(argb);
      continue;
    }
    uint32_t header;
    if (!ReadLE(&header, 1)) return false;
    m_uPos++;
    // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x03 is 4 separate
    // ones.
    uint32_t count = (header & 0x7F) + 1;
    if (header & 0x80) {
      if (!NextPixel(&argb)) return false;
      for (uint32_t k = 0; k < count && j < h; k++) store(argb);
    } else {
      for (uint32_t k = 0; k < count && j < h; k++) {
        if (!NextPixel(&argb)) return false;
        store(argb);
      }
    }
  }
  return true;
}

bool tgadecoder::DecodeInto(tgadataaccess* src, const tgapixels& target, uint32_t* width, uint32_t* height) {
  tgapixels copy = target;
  auto prepare = [](void* ctx, uint32_t, uint32_t, tgapixels* out) {
    *out = *static_cast<tgapixels*>(ctx);
    return true;
  };
  return Decode(src, prepare, &copy, width, height);
}
