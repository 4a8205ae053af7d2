// The consumer home page. This header holds its animation layer, anim; the
// page's own members and behaviour are declared with the page.
//
// anim: one layer of the home page's keyframed intro. A layer shows one thing
// (an image, a sprite-sheet animation or an attached button) and computes its
// state for any global frame, 0 to 106, or -1 for "off": visibility, sprite
// frame, alpha ramp, offset along a straight motion and scale. The page
// drives every layer with one frame number; a layer repaints only when its
// state for the new frame differs from the one for the old frame.
//
// Coordinates are the frame buffer's; anchors and logical sizes are resolved
// with the orientation flags 5 (rotate and mirror x), the home page's quarter
// turn. A sprite layer's frames are placed from the sheet's origin corner on
// the screen's top-right pixel (x + 1023). Main thread only.
#pragma once

#include <cstdint>

#include "pages/page.h"
#include "pages/spriteframes.h"
#include "winman/control.h"

class flexibtn;

class ivramainpg : public page {
 public:
  class anim;
};

class ivramainpg::anim : public control {
 public:
  // Flag bits.
  static constexpr uint32_t FLAG_BEFORE = 1;      // before the first sprite frame, show frame 0
  static constexpr uint32_t FLAG_HOLD = 2;        // after the last sprite frame, hold it
  static constexpr uint32_t FLAG_SPRITE = 4;      // a sprite layer
  static constexpr uint32_t FLAG_FADE = 8;        // alpha ramp active
  static constexpr uint32_t FLAG_MOTION = 0x10;   // motion active
  static constexpr uint32_t FLAG_ENABLED = 0x20;  // clear: the layer and its control stay hidden
  static constexpr uint32_t FLAG_CURVE = 0x40;    // scale curve active
  static constexpr uint32_t FLAG_CONTROL = 0x80;  // a control layer
  static constexpr uint32_t FLAGS_GIVEN = FLAG_BEFORE | FLAG_HOLD;  // what the Set* calls take

  static constexpr int32_t FRAME_OFF = -1;
  static constexpr uint32_t SHEET_ORIENTATION = 2;  // the home page's sprite sheets
  static constexpr int32_t SHEET_ORIGIN_X = 1023;   // the sheet's origin corner on the screen

  // The scale of a global frame (-1 included).
  typedef float (*curvefn)(int32_t frame);

  // No parent, visual, enabled only, frame -1, no image, control or frames.
  anim();
  ~anim() override;
  void DeleteThis() override { delete this; }

  // Brings the layer to global frame f (negative counts as -1); repaints
  // only on a change unless forced.
  void ShowFrame(int32_t frame, uint8_t force);
  // The current sprite frame from the sheet, or the whole image, blended
  // with the current alpha into (0, 0, w, h) (stretched with a curve).
  // Nothing for a control layer or a hidden frame.
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // MSG_IMAGES_RELOADED sharing a bit with the layer's category: a sprite
  // layer reloads its frames; the frame is re-applied; answers 1. Anything
  // else goes to control::OnMessage.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  // The sprite frame index of a global frame (sprite layers), else 0.
  int32_t GetFrameIndex(int32_t frame) const;

  // Each setter re-applies the current frame (as ShowFrame (current, force)).
  // The layer is re-parented under parent (control::SetParent). flags: bits
  // FLAG_BEFORE and FLAG_HOLD.
  void SetImage(control* parent, uint32_t category, uint32_t slot, uint32_t anchor, int32_t x, int32_t y,
                uint32_t flags);
  // Loads the frames (orientation 2); the position becomes the centre of the
  // last frame, moved right by 1023 ((0, 0) without frames); anchor 4.
  void SetSprite(control* parent, uint32_t category, uint32_t slot, int32_t firstFrame, uint32_t flags);
  // The control (not owned) is placed with flexibtn::Place at the layer's
  // position, z, scale, alpha and mapped anchor.
  void SetControl(control* parent, flexibtn* ctl, uint32_t anchor, int32_t x, int32_t y, uint32_t flags);
  // Alpha a0 up to frame start, a1 from frame end on, linear between.
  // Nothing when unchanged.
  void SetFade(int32_t start, int32_t end, uint8_t a0, uint8_t a1);
  void ClearFade();
  // Offset (0, 0) up to frame start, (target - position) from frame end on.
  // Nothing when unchanged.
  void SetMotion(int32_t start, int32_t end, int32_t targetX, int32_t targetY);
  void ClearMotion();
  // Recomputes a sprite layer's position and the offset; re-applies nothing.
  void UpdateMotion();
  // Null clears; the same function does nothing.
  void SetCurve(curvefn curve);
  void ClearCurve();
  // Sets or clears FLAG_ENABLED.
  void SetEnabled(uint8_t enabled);
  // The rectangle the layer covers at its own position, scale and alpha
  // aside, moved by the full motion offset when motion is active.
  void GetBounds(rect* out) const;

  uint32_t GetFlags() const { return m_uFlags; }
  int32_t GetFrame() const { return m_iFrame; }
  int32_t GetIndex() const { return m_iIndex; }
  uint8_t GetAlpha() const { return m_uAlpha; }
  flexibtn* GetControl() const { return m_pControl; }
  const spriteframes& GetFrames() const { return m_frames; }
  int32_t GetX() const { return m_iX; }
  int32_t GetY() const { return m_iY; }

 private:
  struct offset {
    int32_t dx, dy;
  };
  uint8_t AlphaAt(int32_t f) const;
  offset OffsetAt(int32_t f) const;
  float ScaleAt(int32_t f) const;
  // The sheet image or the layer's image.
  const gfxdc& Image() const;
  void PlaceSprite();
  void Reapply() { ShowFrame(m_iFrame, 1); }
  void Hide();

  uint32_t m_uCategory;
  uint32_t m_uSlot;
  flexibtn* m_pControl;
  uint32_t m_uFlags;
  uint32_t m_uAnchor;
  int32_t m_iX, m_iY;
  int32_t m_iFirstFrame;
  int32_t m_iMotionStart, m_iMotionEnd;
  int32_t m_iTargetX, m_iTargetY;
  int32_t m_iOffsetX, m_iOffsetY;
  int32_t m_iFadeStart, m_iFadeEnd;
  uint8_t m_uAlphaStart, m_uAlphaEnd;
  uint8_t m_uAlpha;
  int32_t m_iFrame;
  int32_t m_iIndex;
  curvefn m_pfnCurve;
  spriteframes m_frames;
};
