// A layered state button: up to six image children laid out from a
// description record in one of seven layout states.
//
// Children: FLEXILOCMAIN the main image, FLEXILOCTOUCH the touch button (only
// with a touch image in the description: an undrawn scalebtn whose image
// alpha is the press mask; the main image is then not touchable),
// FLEXILOCOVERLAY an overlay and three extra layers. The main image shows
// variant 0, 1 or 2 of the button's images, or a grey or tinted canvas built
// from variant 0.
//
// States 0, 2 and 3 are active: the touch child's MSG_CLICK, MSG_HOLD and
// MSG_HOLD_END reach the owner as (button id, 0), bubbling from the button.
// States 1, 4, 5, 6 and 7 (7 hidden, after construction) swallow them. After
// a MSG_HOLD the owner gets exactly one MSG_HOLD_END: when the finger leaves
// or lifts, or when the owner moves the button to an inactive state.
//
// The button itself is a grouping control (visual 0, rect w and h 0) at
// (x, y); the children are placed relative to it. The description is not
// copied: the caller keeps it alive while the button uses it.
#pragma once

#include <cstdint>

#include "linux/linuxgfx.h"
#include "winman/control.h"

class scaleimg;

constexpr uint32_t FLEXILOCMAIN = 0;
constexpr uint32_t FLEXILOCTOUCH = 1;
constexpr uint32_t FLEXILOCOVERLAY = 2;
constexpr uint32_t FLEXILOC_COUNT = 6;
constexpr uint32_t FLEXILAYER_COUNT = 3;   // children 3, 4, 5
constexpr uint32_t FLEXISTATE_COUNT = 7;   // layout states 0..6
constexpr int32_t FLEXISTATE_HIDDEN = 7;

// Main-image variants of a state record.
struct flexistate {
  static constexpr uint32_t GRAY = 3;  // the grey canvas of variant 0
  static constexpr uint32_t TINT = 4;  // the tinted canvas of variant 0
};

struct flexichild {
  int32_t m_iX, m_iY, m_iZ;
  float m_fScale;
  uint8_t m_uAlpha;
  uint8_t m_uHidden;
  uint32_t m_uAnchor;  // 0..8; not used for the main image (it takes the button's)
};

struct flexistaterec {
  uint32_t m_uVariant;  // 0..2, flexistate::GRAY or flexistate::TINT
  flexichild m_aChild[FLEXILOC_COUNT];
};

struct flexidesc {
  // Fills the record with the built-in default: no touch, overlay or layer
  // images; variants by state 0, 0, 1, 0, 2, 2, 2; every child at (0, 0),
  // scale 1, shown; z 0, 0, 10, -1, -2, -3; anchors 4 (touch, layers) and
  // 2 (overlay); alpha 255 but the main image 128 in states 1 and 5 and the
  // layers 128 in states 1, 5 and 6.
  flexidesc();
  // The built-in default as a constant record.
  static const flexidesc& Default();

  uint32_t m_uTouchSet, m_uTouchId;
  uint32_t m_uOverlaySet, m_uOverlayId;
  uint32_t m_auLayerSet[FLEXILAYER_COUNT];
  uint32_t m_auLayerId[FLEXILAYER_COUNT];
  flexistaterec m_aState[FLEXISTATE_COUNT];
};

class flexibtn : public control {
 public:
  static constexpr uint32_t HOLD_NONE = 3;  // touch mode without touch handling

  // Touch hold mode 0..2 as scalebtn's, or HOLD_NONE. State 7, the default
  // description, placement (0, 0), z 0, scale 1, alpha 255, anchor 4.
  flexibtn(control* parent, uint32_t holdMode, uint32_t id);
  ~flexibtn() override;
  void DeleteThis() override { delete this; }

  // Null is the default. Rebuilds the main and touch children when the
  // presence of a touch image changes, sets the touch, overlay and layer
  // images and re-applies the state.
  void SetDesc(const flexidesc* desc);
  // Variant 0..2 (anything else is fatal).
  void SetImage(uint32_t iVer, uint32_t set, uint32_t id);
  // 0..6 a layout state, 7 hidden; the same state again does nothing unless forced.
  void SetState(int32_t state, uint8_t force);
  // Moves the button and sets its z; the children follow the scale, alpha
  // and anchor (0..8, the main image's).
  void Place(int32_t x, int32_t y, int32_t z, float scale, uint8_t alpha, uint32_t anchor);
  // Multiply (flag clear) or source-over keeping the image's alpha (flag set).
  void SetTint(uint32_t argb, uint8_t keepAlpha);
  void SetOverlayShown(uint8_t shown);
  // Rebuilds the tinted canvas when it is out of date.
  void UpdateTint();
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // The grey and tinted canvases from an image: pixels (A, g, g, g) with
  // g = ((77 R + 150 G + 29 B) >> 9) + (A >> 2); a copy filled with the tint
  // colour in the tint mode. False (canvas empty) when it cannot be allocated.
  static bool BuildGrey(gfxdc* canvas, const gfxdc& image);
  static bool BuildTint(gfxdc* canvas, const gfxdc& image, uint32_t argb, uint32_t mode);

  int32_t GetState() const { return m_iState; }
  uint32_t GetId() const { return m_uId; }
  uint8_t IsHoldActive() const { return m_uHoldActive; }
  // Child i (0..5) or null.
  scaleimg* GetChild(uint32_t i) const { return m_vpCtls[i]; }
  const flexidesc* GetDesc() const { return m_pDesc; }
  const gfxdc& GetGrey() const { return m_dcGrey; }
  const gfxdc& GetTint() const { return m_dcTint; }

 private:
  const flexistaterec& Current() const { return m_pDesc->m_aState[m_iState]; }
  // Child k placed by entry e of the current state.
  void PlaceChild(uint32_t k, const flexichild& e);
  void SetChildAlpha(uint32_t k, const flexichild& e);
  // Makes the grey (tinted) canvas current when it is not.
  void RefreshGrey();
  void RefreshTint();
  // The variant's image on the main child.
  void ShowVariant(uint32_t variant);
  void Notify(int32_t code);

  uint8_t m_uHoldActive;
  uint8_t m_uOverlayShown;
  uint8_t m_uGreyValid;
  uint8_t m_uTintValid;
  uint32_t m_uHoldMode;
  uint32_t m_auVarSet[3];
  uint32_t m_auVarId[3];
  gfxdc m_dcGrey;
  gfxdc m_dcTint;
  uint32_t m_uTintColor;
  uint32_t m_uTintMode;
  scaleimg* m_vpCtls[FLEXILOC_COUNT];
  int32_t m_iX, m_iY, m_iZ;
  float m_fScale;
  uint32_t m_uAlpha;
  uint32_t m_uAnchor;
  const flexidesc* m_pDesc;
  int32_t m_iState;
  uint32_t m_uId;
};
