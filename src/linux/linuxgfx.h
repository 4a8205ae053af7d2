// Drawing contexts in 2D-engine memory and the framebuffer screen.
//
// gfxdc_vivante: a drawing context whose buffer may lie in engine memory
// (flags bit 1). Its FillRect and Blit run on the engine when both surfaces
// lie in engine memory and the operation is one the engine is given (fills
// with operations up to 9, blits in modes 0 to 5); otherwise they run the
// software operations on copies of the caller's rectangles, which are then
// left unchanged. Engine operations wait for the engine: the pixels are
// final when the call returns. Engine buffers need the engine opened by
// linuxgfx::Open; before that (and after Close) a sized context gets a
// software buffer instead.
//
// gfxdc: the surface class the program holds (images, temporary surfaces,
// controls' canvases). gfxfb: a frame buffer. linuxgfx: the Linux framebuffer
// with three buffers shown in turn by panning, one instance vScreen.
//
// Threads: all drawing, Flip and IsFlipDone run on the main thread; the pan
// thread only issues the pan request. Flip hands the new offset to it through
// atomics and a semaphore; consecutive flips collapse into one pan.
#pragma once

#include <linux/fb.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "base/widestr.h"
#include "gfx/gfxdc.h"
#include "linux/gal.h"

class gfxdc_vivante : public gfxdc_sw {
 public:
  gfxdc_vivante();
  // Foreign pixels: not engine-addressable.
  gfxdc_vivante(uint32_t* pixels, int32_t w, int32_t h, int32_t stride);
  // A new w x h buffer in engine memory (fatal, "pCanvas", when the engine
  // has no room).
  gfxdc_vivante(int32_t w, int32_t h);
  gfxdc_vivante(const gfxdc_vivante& other);
  gfxdc_vivante& operator=(const gfxdc_vivante& other) {
    Assign(other);
    return *this;
  }
  ~gfxdc_vivante() override;

  void Finish() override {}
  // Engine memory: pitch w x 4 rounded up to 64 bytes, stride pitch / 4,
  // a 64-byte header with the reference count before the pixels.
  void AllocBuffer(int32_t w, int32_t h) override;
  bool TryAllocBuffer(int32_t w, int32_t h) override;
  void AttachBuffer(uint32_t* pixels, int32_t w, int32_t h, int32_t stride) override;
  void ShareBuffer(uint32_t* pixels, const rect& view, int32_t stride, uint32_t flags) override;
  void ReleaseBuffer() override;

  using gfxdc_sw::Assign;
  void Assign(const gfxdc_vivante& other);

  // The fill and blit of the software context, on the engine where it can.
  void FillRect(rect& r);
  using gfxdc_sw::Blit;
  void Blit(uint32_t op, const gfxdc_vivante* src, rect& srcRect, rect& dstRect, uint8_t alpha);
  void Move(uint32_t op, const gfxdc_vivante* src, const rect& srcRect, int32_t x, int32_t y);
  void DrawImage(const gfxdc_vivante* src, const rect& srcRect, int32_t x, int32_t y);

  // The engine address of pixel (0, 0); meaningful with FLAG_ENGINE.
  uint32_t GetEngineAddress() const { return m_uEngineAddress; }

 protected:
  void SetEngineAddress(uint32_t address) { m_uEngineAddress = address; }

 private:
  void FillEngine(rect& r);
  void BlitEngine(uint32_t op, const gfxdc_vivante* src, rect& srcRect, rect& dstRect, uint8_t alpha);

  uint32_t m_uEngineAddress;
};

class gfxdc : public gfxdc_vivante {
 public:
  using gfxdc_vivante::gfxdc_vivante;
  gfxdc() = default;
  gfxdc(const gfxdc& other) : gfxdc_vivante(other) {}
  gfxdc& operator=(const gfxdc& other) {
    Assign(other);
    return *this;
  }
  ~gfxdc() override;
};

class gfxfb : public gfxdc {
 public:
  // Copies the buffer being drawn over the other buffers.
  virtual void SyncBuffers() = 0;
  virtual void BeginFrame() = 0;
  // Shows the buffer just drawn and directs drawing to the next one.
  virtual void Flip() = 0;
  // The last requested pan has completed.
  virtual bool IsFlipDone() = 0;
};

class linuxgfx : public gfxfb {
 public:
  static constexpr uint32_t BUFFER_COUNT = 3;

  // Starts the pan thread; nothing is opened.
  linuxgfx();
  // Closes the screen when open and stops the pan thread.
  ~linuxgfx() override;
  linuxgfx(const linuxgfx&) = delete;
  linuxgfx& operator=(const linuxgfx&) = delete;

  // Program start: the engine objects, then the framebuffer device named by
  // the system setting "fb". False after undoing everything on any failure.
  bool Open();
  // As Open, with the device given.
  bool Open(const widestr& device);
  // Program end: waits for the last pan, stops the pan thread, unmaps and
  // closes the device and destroys the engine objects. Open may follow.
  void Close();
  // The screen for index 0 while it is open, else null (index 1 is always null).
  static linuxgfx* GetScreen(uint32_t index);

  // Opens the device (a character device, or a regular file served by the
  // host's file-backed framebuffer). device is a system path (under UI_ROOT).
  bool OpenFb(const widestr& device);
  void CloseFb();

  void SyncBuffers() override;
  void BeginFrame() override {}
  void Flip() override;
  bool IsFlipDone() override;

  bool IsOpen() const { return m_bOpened; }
  uint32_t GetDisplayedIndex() const { return m_uDisplayed; }
  // The buffer drawn into: (displayed + 1) mod 3.
  uint32_t GetDrawIndex() const { return (m_uDisplayed + 1) % BUFFER_COUNT; }
  uint32_t* GetBufferAddress(uint32_t index) const { return m_apBuffers[index % BUFFER_COUNT]; }
  uint32_t GetSpan() const { return m_uSpan; }

  // The engine of the open screen (null handles while none is open).
  static galhal* GetHal();
  static gal2d* GetEngine();

 private:
  static void* PanThread(void* self);
  void RunPans();
  bool StartPanThread();
  void StopPanThread();
  int Request(unsigned long request, void* arg);
  void SelectDrawBuffer();

  int32_t m_iFd;
  uint32_t m_uSpan;
  uint8_t* m_pMapping;
  size_t m_uMappedBytes;
  bool m_bFileBacked;
  fb_var_screeninfo m_var;  // written by the main thread before a pan is posted
  uint32_t m_uPhysical;
  uint32_t* m_apBuffers[BUFFER_COUNT];
  uint32_t m_uDisplayed;
  uint32_t m_uBufferSize;
  sem_t m_semPan;
  pthread_t m_thread;
  bool m_bThreadRunning;
  std::atomic<bool> m_bStop;
  std::atomic<uint32_t> m_uPanOffset;  // vertical offset of the next pan
  std::atomic<uint32_t> m_uFlipSeq;    // flips requested
  std::atomic<uint32_t> m_uPannedSeq;  // flips whose pan has completed
  bool m_bOpened;
  galhal* m_pHal;
  gal2d* m_p2D;
  galos* m_pOs;
};

extern linuxgfx vScreen;
// A 1 x 1 surface over one transparent black pixel.
extern gfxdc vBlankPixel;
