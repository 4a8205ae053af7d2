// The software drawing context: a view onto a buffer of 32-bit straight-alpha
// ARGB pixels (0xAARRGGBB), with a clip region, a drawing origin, a pen colour
// and a fill colour, each with the pixel operation that combines it with the
// destination (see gfx/pixelops.h). Its operations are the reference
// behaviour of every drawing call; the engine-backed surfaces of
// linux/linuxgfx.h derive from it and fall back to it.
//
// Coordinates: drawing calls take origin-relative coordinates (buffer x =
// x + origin x), except HLine, VLine, PutPixel and GetPixel, which take buffer
// coordinates. Every drawing call stays inside the clip region, which every
// setter keeps inside the view; a context with an empty clip draws nothing.
// Rectangles handed to fills and blits are updated in place (moved by the
// origin, blits also take the drawn size).
//
// Buffers: a reference-counted buffer (flags bit 0) is shared by every context
// that Assign or ShareBuffer hands it to and freed by the last one released;
// an attached buffer belongs to the caller and is never freed here.
//
// No locks: a context, its buffer's count and vBlankPixel belong to the thread
// that uses them. No drawing call allocates except the stretch blit's
// per-thread tables; buffer allocation failure is fatal ("pBuffer") unless
// TryCreate is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/rectrgn.h"

// Drawing modes (the low three bits of a mode or blit operation code).
constexpr uint32_t GFXMOV = 0;       // copy
constexpr uint32_t GFXBLEND = 1;     // source-over
constexpr uint32_t GFXOPAQUE = 2;    // source-over giving opaque
constexpr uint32_t GFXKEEPA = 3;     // source-over keeping the destination alpha
constexpr uint32_t GFXCOLOR = 4;     // colour only, keeping the destination alpha
constexpr uint32_t GFXMULTIPLY = 5;  // multiply
// Blit operation code bits added to the mode.
constexpr uint32_t GFXSTRETCH = 16;
constexpr uint32_t GFXROT90 = 32;     // quarter turn clockwise
constexpr uint32_t GFXROT180 = 64;    // half turn
constexpr uint32_t GFXROT270 = 96;    // quarter turn counter-clockwise
constexpr uint32_t GFXMIRRORX = 128;  // mirror left-right
constexpr uint32_t GFXMIRRORY = 160;  // mirror top-bottom

class gfxdc_sw {
 public:
  static constexpr uint32_t FLAG_REFCOUNTED = 1;  // the buffer has a reference count and may be shared
  static constexpr uint32_t FLAG_ENGINE = 2;      // the buffer lies in 2D-engine memory

  gfxdc_sw();
  // Attaches foreign pixels; clip = view.
  gfxdc_sw(uint32_t* pixels, int32_t w, int32_t h, int32_t stride);
  // Allocates a w x h buffer; clip = view.
  gfxdc_sw(int32_t w, int32_t h);
  gfxdc_sw(const gfxdc_sw& other);
  gfxdc_sw& operator=(const gfxdc_sw& other) {
    Assign(other);
    return *this;
  }
  virtual ~gfxdc_sw();

  // Not called by anything; the engine-backed context leaves it empty.
  virtual void Finish() = 0;
  // A new reference-counted buffer of w x h pixels (count 1), view 0, 0, w, h.
  // Fatal when it cannot be allocated.
  virtual void AllocBuffer(int32_t w, int32_t h);
  // As AllocBuffer, but false (no buffer) when it cannot be allocated; for
  // sizes that come from outside data.
  virtual bool TryAllocBuffer(int32_t w, int32_t h);
  // Uses the caller's pixels: flags 0, view 0, 0, w, h. Clip and colours stay.
  virtual void AttachBuffer(uint32_t* pixels, int32_t w, int32_t h, int32_t stride);
  // Takes another context's buffer; adds a reference when it is counted.
  virtual void ShareBuffer(uint32_t* pixels, const rect& view, int32_t stride, uint32_t flags);
  // Drops this context's reference; the buffer is freed at count 0.
  virtual void ReleaseBuffer();

  // ReleaseBuffer, AllocBuffer(w, h), Reset.
  void Create(int32_t w, int32_t h);
  // As Create; false (and no buffer) when the buffer cannot be allocated.
  bool TryCreate(int32_t w, int32_t h);
  // Clip = whole view, origin 0, 0, pen 0xFFFFFFFF, fill 0xFF000000, both
  // operations source-over.
  void Reset();
  // Shares other's buffer and copies its clip, origin and colours; the pen
  // and fill operations keep their values.
  void Assign(const gfxdc_sw& other);

  // r is cut to the view in place and becomes the whole clip.
  void SetClipRect(rect& r);
  void SetClipRgn(const rgn& r);
  void SetOrigin(int32_t x, int32_t y) {
    m_iOriginX = x;
    m_iOriginY = y;
  }
  // Colour with source-over.
  void SetPenColor(uint32_t argb);
  void SetFillColor(uint32_t argb);
  // Colour with the operation of drawing mode & 7 (6 and 7 draw nothing).
  void SetPenColorMode(uint32_t argb, uint32_t mode);
  void SetFillColorMode(uint32_t argb, uint32_t mode);

  // Origin-relative; the pen operation on one pixel inside the clip.
  void SetPixel(int32_t x, int32_t y);
  // Buffer coordinates, no clip or blending: stores argb when the view holds
  // the point.
  bool PutPixel(int32_t x, int32_t y, uint32_t argb);
  // Buffer coordinates: the stored pixel, 0 outside the view.
  uint32_t GetPixel(int32_t x, int32_t y) const;
  // Buffer coordinates, both ends inclusive, in either order; pen operation.
  void HLine(int32_t x1, int32_t x2, int32_t y);
  void VLine(int32_t x, int32_t y1, int32_t y2);
  // Origin-relative, 1 pixel wide, both ends inclusive.
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // r moved by the origin; the four edges drawn as lines (corners twice).
  void DrawRect(rect& r);
  // r moved by the origin; every pixel of r inside the clip takes the fill
  // operation.
  void FillRect(rect& r);

  // Copies or blends srcRect of src into dstRect. op: drawing mode in bits
  // 0-2, GFXSTRETCH, and one transform (GFXROT90 ... GFXMIRRORY). Both
  // rectangles are moved by their contexts' origins; without stretch, dstRect
  // takes the drawn size. A source rectangle reaching outside src's view is
  // cut to it (the destination moves with it); stretched samples are clamped
  // into the view. Nothing is read outside src's view.
  void Blit(uint32_t op, const gfxdc_sw* src, rect& srcRect, rect& dstRect, uint8_t alpha);
  // A copy blit of srcRect to x, y; op must be GFXMOV.
  void Move(uint32_t op, const gfxdc_sw* src, const rect& srcRect, int32_t x, int32_t y);
  // A source-over blit of srcRect to x, y.
  void DrawImage(const gfxdc_sw* src, const rect& srcRect, int32_t x, int32_t y);
  // 1-bit mask, 32 pixels a word, least significant bit first: maskRect of the
  // mask placed at x, y; set bits store the pen colour unchanged.
  void DrawMask(const uint32_t* bits, uint32_t wordsPerRow, const rect& maskRect, int32_t x, int32_t y);
  // Coverage mask, 4 bits a pixel (0..4 for alpha 0, 64, 128, 192, 255), 8
  // pixels a word, pixel 0 in the low nibble: maskRect placed at x, y; each
  // pixel blends the pen by the global-alpha form of the pen operation.
  void DrawAlphaMask(const uint32_t* mask, uint32_t wordsPerRow, const rect& maskRect, int32_t x, int32_t y);

  // Not called by the system: drawn shrunk by dropping rows and columns.
  void DrawShrunk(const gfxdc_sw* src, rect& srcRect, int32_t x, int32_t y, float amount);
  // Not called by the system: every pixel an opaque pseudo-random colour.
  void FillNoise();
  // Not called by the system: each clip rectangle's part of r in another colour.
  void FillRectDebug(rect& r);
  // Copies an R, G, B, A byte image to the buffer from pixel (0, 0), unclipped.
  void CopyFromRGBA(const uint8_t* bytes, int32_t w, int32_t h, uint32_t bytesPerRow);

  uint32_t GetFlags() const { return m_uFlags; }
  uint32_t* GetPixels() const { return m_pdwPixels; }
  int32_t GetStride() const { return m_iStride; }
  const rect& GetView() const { return m_rView; }
  int32_t GetWidth() const { return m_rView.w; }
  int32_t GetHeight() const { return m_rView.h; }
  const rgn& GetClip() const { return m_rgnClip; }
  int32_t GetOriginX() const { return m_iOriginX; }
  int32_t GetOriginY() const { return m_iOriginY; }
  uint32_t GetPenColor() const { return m_uPenColor; }
  uint32_t GetFillColor() const { return m_uFillColor; }
  uint32_t GetPenOp() const { return m_uPenOp; }
  uint32_t GetFillOp() const { return m_uFillOp; }

 protected:
  // The buffer fields without any reference counting (for derived buffers).
  void SetBuffer(uint32_t* pixels, const rect& view, int32_t stride, uint32_t flags) {
    m_pdwPixels = pixels;
    m_rView = view;
    m_iStride = stride;
    m_uFlags = flags;
  }
  // Forgets the buffer (no reference is dropped): no pixels, empty view and clip.
  void DropBuffer() {
    m_pdwPixels = nullptr;
    m_rView = {0, 0, 0, 0};
    m_rgnClip.Clear();
    m_uFlags = 0;
  }
  // The software blit on the caller's rectangles (the engine fallback passes copies).
  void BlitSoftware(uint32_t op, const gfxdc_sw* src, rect& srcRect, rect& dstRect, uint8_t alpha);
  void FillSoftware(rect& r);

 private:
  void PenSpan(int32_t x1, int32_t x2, int32_t y1, int32_t y2);
  uint32_t* At(int32_t x, int32_t y) const { return m_pdwPixels + static_cast<ptrdiff_t>(y) * m_iStride + x; }

  uint32_t m_uFlags;
  uint32_t* m_pdwPixels;
  int32_t m_iStride;
  rect m_rView;
  rgn m_rgnClip;
  int32_t m_iOriginX;
  int32_t m_iOriginY;
  uint32_t m_uPenColor;
  uint32_t m_uFillColor;
  uint32_t m_uPenOp;
  uint32_t m_uFillOp;
};
