// The language button of the service menu: an image of the image library
// with a generated decoration beneath it, a dark green glow around the
// image's silhouette when selected and a soft black drop shadow otherwise.
//
// The button is centred on a point with a 10 px margin around the image
// (drawn at 10, 10); the glow (grown by 3 px) and the shadow (2 px left and
// down) are sprites beneath the button's own drawing. They are rebuilt only
// when the image changes (SetImage, or MSG_IMAGES_RELOADED for its image
// set); a new centre only moves them.
//
// States: 0 normal (shadow), 1 selected (glow), 2 dimmed (drawn at half
// alpha, still tappable), 3 hidden (draws nothing, takes no touch; the state
// after construction). Every notice goes through the callback as (button,
// code, id); the default sends it bubbling from the button with b = 0. A
// hold that began ends with MSG_HOLD_END on release, or when the button goes
// to state 2 or 3. Main thread only.
#pragma once

#include <cstdint>

#include "linux/linuxgfx.h"
#include "winman/control.h"

class controlsprite;

class flagbtn : public control {
 public:
  using callback = void (*)(control* c, int32_t code, uint32_t id);

  static constexpr uint32_t STATE_NORMAL = 0;
  static constexpr uint32_t STATE_SELECTED = 1;
  static constexpr uint32_t STATE_DIMMED = 2;
  static constexpr uint32_t STATE_HIDDEN = 3;
  static constexpr uint32_t GLOW_COLOUR = 0xFF004000;
  static constexpr uint8_t SHADOW_ALPHA = 62;

  // holdMode as scalebtn's (0 tap, 1 hold, 2 tap and hold); a null callback
  // sends the notices to the parent chain.
  flagbtn(control* parent, uint32_t holdMode, uint32_t id, callback fn);
  ~flagbtn() override;
  void DeleteThis() override { delete this; }

  void SetImage(uint32_t set, uint32_t id);
  void SetCentre(int32_t x, int32_t y);
  void SetState(uint32_t state);

  // MSG_IMAGES_RELOADED for its set rebuilds the image (1); others 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;

  static void DefaultNotify(control* c, int32_t code, uint32_t id);

  uint32_t GetState() const { return m_uState; }
  uint32_t GetId() const { return m_uId; }
  int32_t GetCentreX() const { return m_iCentreX; }
  int32_t GetCentreY() const { return m_iCentreY; }
  const controlsprite* GetGlowSprite() const { return m_apSprites[0]; }
  const controlsprite* GetShadowSprite() const { return m_apSprites[1]; }
  const gfxdc& GetGlow() const { return m_Glow; }
  const gfxdc& GetShadow() const { return m_Shadow; }
  // How often the decorations were built (for tests).
  uint32_t GetBuildCount() const { return m_uBuilds; }

 private:
  static constexpr uint32_t UPDATE_POSITION = 1;
  static constexpr uint32_t UPDATE_IMAGE = 2;

  void Update(uint32_t flags);
  void BuildDecorations();
  void Notify(int32_t code) { m_pCallback(this, code, m_uId); }

  uint8_t m_uHoldActive;
  gfxdc* m_pImage;  // not owned
  gfxdc m_Glow;
  gfxdc m_Shadow;
  uint32_t m_uImageSet;
  uint32_t m_uImageId;
  controlsprite* m_apSprites[2];  // glow, shadow; owned
  callback m_pCallback;
  int32_t m_iCentreX;
  int32_t m_iCentreY;
  uint32_t m_uState;
  uint32_t m_uId;
  uint32_t m_uHoldMode;
  uint32_t m_uBuilds;
};
