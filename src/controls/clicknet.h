// An invisible touch area that reports touches as MSG_CLICK (a = its id,
// b = 0), bubbling from itself. Modes:
//   MODE_PRESS (1): at touch-down; the press is not taken, so the control
//     below gets it too.
//   MODE_TAP (2): a tap.
//   MODE_TAP_OR_HOLD (3): a tap, or a hold (the drag start after 200 ms or
//     21 px), each counted once; the gesture ends there.
// Any other mode takes nothing. The stack's hit test on its rect is the only
// hit test.
#pragma once

#include <cstdint>

#include "winman/control.h"

class clicknet : public control {
 public:
  static constexpr uint32_t MODE_PRESS = 1;
  static constexpr uint32_t MODE_TAP = 2;
  static constexpr uint32_t MODE_TAP_OR_HOLD = 3;

  // Mode 1.
  clicknet(control* parent, uint32_t id);
  ~clicknet() override = default;
  void DeleteThis() override { delete this; }

  void SetMode(uint32_t mode) { m_uMode = mode; }
  uint32_t GetMode() const { return m_uMode; }
  uint32_t GetId() const { return m_uId; }

  uint32_t OnInput(inputevent& ev) override;

 private:
  void Click();

  uint32_t m_uMode;
  uint32_t m_uId;
};
