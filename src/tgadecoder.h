// TGA decoder: image types 1, 2, 3 (colour-mapped, true colour, greyscale)
// and their run-length forms 9, 10, 11; any channel layout the pixel depth and
// the descriptor's alpha bits describe (up to 32 bits a pixel), colour maps of
// any entry size up to 32 bits, both orientations. Every pixel becomes one
// ARGB8888 word.
//
// The decoder reads through a byte source: a block in memory (an archive or
// package member) or an open file read through an aligned 32-byte window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Byte source of the decoder.
class tgadataaccess {
 public:
  virtual ~tgadataaccess() = default;
  // Reads exactly n bytes; false when they are not all there.
  virtual bool Read(void* buf, uint32_t n) = 0;
  virtual bool Seek(uint32_t offset) = 0;
};

// A block in memory (not owned).
class TGAMemAccess : public tgadataaccess {
 public:
  TGAMemAccess(const void* data, uint32_t size) : m_pData(static_cast<const uint8_t*>(data)), m_uSize(size) {}
  bool Read(void* buf, uint32_t n) override;
  bool Seek(uint32_t offset) override;

 private:
  const uint8_t* m_pData;
  uint32_t m_uSize;
  uint32_t m_uPos = 0;
};

// An open file (not owned) read through a 32-byte window aligned to 32 bytes,
// so the decoder's many small reads cost one stdio read per 32 bytes.
class TGABufferedAccess : public tgadataaccess {
 public:
  static constexpr uint32_t WINDOW = 32;
  // Binds the file and fills the window from its current position, which the
  // caller has set to the start of the file.
  void Open(FILE* file);
  bool Read(void* buf, uint32_t n) override;
  bool Seek(uint32_t offset) override;

 private:
  uint8_t m_aWindow[WINDOW] = {};
  uint32_t m_uHeld = 0;
  uint32_t m_uWindowOffset = 0;
  uint32_t m_uPos = 0;
  FILE* m_pFile = nullptr;
};

// Where decoded pixels go: a view of width x height pixels, rows stride
// pixels apart. Pixels outside the view are not stored.
struct tgapixels {
  uint32_t* pPixels = nullptr;
  int32_t iStride = 0;
  uint32_t uWidth = 0;
  uint32_t uHeight = 0;
};

class tgadecoder {
 public:
  // Called once the header has been read, with the image's size; fills the
  // target and returns true, or false to stop decoding.
  using preparefn = bool (*)(void* ctx, uint32_t width, uint32_t height, tgapixels* target);

  // Width and height from the header (bytes 12 to 15).
  bool ReadSize(tgadataaccess* src, uint32_t* width, uint32_t* height);
  // Decodes the whole image; width and height (when not null) receive its
  // size. False on any read or seek failure or a refused header; pixels
  // already stored stay in the target.
  bool Decode(tgadataaccess* src, preparefn prepare, void* ctx, uint32_t* width = nullptr,
              uint32_t* height = nullptr);
  // Decodes into a caller's view of at least the image's size.
  bool DecodeInto(tgadataaccess* src, const tgapixels& target, uint32_t* width = nullptr,
                  uint32_t* height = nullptr);

  // n bytes (n <= 4) little-endian; value is 0 when the read fails.
  bool ReadLE(uint32_t* value, uint32_t n);
  bool ReadU16(uint32_t* value) { return ReadLE(value, 2); }
  // One raw pixel (an index for colour-mapped images) as ARGB8888. For a
  // colour-mapped image this reads the colour map and leaves the source
  // positioned inside it.
  uint32_t ConvertPixel(uint32_t raw);

 private:
  struct channel {
    uint64_t uMask = 0;
    int32_t iShift = 0;
    uint32_t uBits = 0;
  };
  bool ReadHeader(uint32_t* width, uint32_t* height);
  void SetLayout(uint32_t total, uint32_t perChannel, uint32_t alphaBits);
  static uint32_t Extract(const channel& c, uint32_t value);
  bool NextPixel(uint32_t* argb);

  tgadataaccess* m_pSrc = nullptr;
  uint32_t m_uMapOffset = 0;
  uint32_t m_uPos = 0;
  bool m_bHasMap = false;
  bool m_bRle = false;
  bool m_bMapped = false;
  bool m_bGrey = false;
  uint32_t m_uFirstIndex = 0;
  uint32_t m_uLastIndex = 0;
  uint32_t m_uEntryBytes = 0;
  uint32_t m_uDepth = 0;
  uint32_t m_uPixelBytes = 0;
  uint32_t m_uWidth = 0;
  uint32_t m_uHeight = 0;
  int32_t m_iXStart = 0, m_iYStart = 0, m_iXStep = 1, m_iYStep = 1;
  uint32_t m_uAlphaBits = 0;
  channel m_red, m_green, m_blue, m_alpha;
  // Converted colour-map entries, filled as indices are met.
  std::vector<uint32_t> m_aMap;
  std::vector<uint8_t> m_aMapKnown;
};
