// An image button: a scaleimg that takes a press only where its image is
// (nearly) opaque and reports taps and holds to its parent chain as
// MSG_CLICK, MSG_HOLD and MSG_HOLD_END with (id, value), bubbling from the
// button itself.
//
// Hold modes and their notices:
//   HOLD_TAP (0):     tap -> CLICK(id, 0); hold -> CLICK(id, 1); release -> nothing.
//   HOLD_ONLY (1):    the first gesture step -> HOLD(id, 0), CLICK(id, 1);
//                     release or leaving the rectangle -> HOLD_END(id, 0).
//   HOLD_TAPHOLD (2): tap -> CLICK(id, 0); hold -> HOLD(id, 0), CLICK(id, 1);
//                     release or leaving -> HOLD_END(id, 0).
// Any other mode claims the press and ignores the rest of the gesture.
#pragma once

#include <cstdint>

#include "controls/scaleimg.h"

class scalebtn : public scaleimg {
 public:
  static constexpr uint32_t HOLD_TAP = 0;
  static constexpr uint32_t HOLD_ONLY = 1;
  static constexpr uint32_t HOLD_TAPHOLD = 2;
  // Presses land only where the image's alpha is at least this.
  static constexpr uint32_t PRESS_ALPHA = 224;

  scalebtn(control* parent, uint32_t holdMode, uint32_t id, uint8_t visual);
  ~scalebtn() override;
  void DeleteThis() override { delete this; }

  uint32_t OnInput(inputevent& ev) override;

  uint32_t GetId() const { return m_uId; }
  uint32_t GetHoldMode() const { return m_uHoldMode; }

 private:
  // The press point (screen) on an opaque pixel of the image.
  bool HitsImage(const inputevent& ev) const;
  void Notify(int32_t code, int32_t value);

  uint32_t m_uId;
  uint32_t m_uHoldMode;
};
