// A 41 x 41 square that follows the touch point of screen 0 above every other
// control. It draws nothing: it only marks its old and new areas for
// repainting as it moves.
#pragma once

#include <cstdint>

#include "winman/control.h"

class cursor : public control {
 public:
  static constexpr int32_t SIZE = 41;

  // Rect (0, 0, 41, 41), the largest z, not pressed.
  explicit cursor(control* parent);
  ~cursor() override = default;
  void DeleteThis() override { delete this; }

  // Invalidates and stores a change.
  void SetPressed(uint8_t pressed);
  uint8_t IsPressed() const { return m_uPressed; }

  // Centres the square on (x, y).
  void Move(int32_t x, int32_t y) override;
  // Reads the touch source of screen 0: a change of the pressed state
  // invalidates; then moves to the touch position.
  void OnFrame() override;
  void Draw(gfxdc&, const rect&, controlrenderer*) override {}
  uint32_t DrawnInside(const rect&, const rect&) const override { return WINMAN_DRAWS_NOTHING; }

 private:
  uint8_t m_uPressed;
};
