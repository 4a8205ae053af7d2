// Two diagnostic overlays at the top of the z order.
//
// errcursor follows the touch point of screen 0 and shows itself only when
// the touch screen has reported a press for a long time without pause (a
// stuck or faulty touch): a crosshair, red while pressed and green once
// released. A filtered level rises towards 0x80000000 while pressed and
// decays by a 4096th per frame; the marker shows from 0x50000001 (about
// 4,000 frames of unbroken press) and hides below 0x30000000.
//
// framerate shows the smoothed number of frames per second and prints it as
// "FR=%1.1f\r\n" on standard output every ten seconds. Main thread only.
#pragma once

#include <cstdint>

#include "winman/control.h"

class errcursor : public control {
 public:
  static constexpr uint32_t SHOW_LEVEL = 0x50000001u;
  static constexpr uint32_t HIDE_LEVEL = 0x30000000u;

  explicit errcursor(control* parent);
  ~errcursor() override;
  void DeleteThis() override { delete this; }

  void OnFrame() override;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // The marker's centre on (x, y).
  void Move(int32_t x, int32_t y) override;
  void SetPressed(uint8_t pressed);
  void SetShown(uint8_t shown);

  uint8_t IsPressed() const { return m_uPressed; }
  uint8_t IsShown() const { return m_uShown; }
  uint32_t GetLevel() const { return m_uLevel; }

 private:
  uint8_t m_uPressed;
  uint8_t m_uShown;
  uint32_t m_uLevel;
};

class framerate : public control {
 public:
  framerate(control* parent, uint8_t visual);
  ~framerate() override;
  void DeleteThis() override { delete this; }

  void OnFrame() override;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;

  // -1 until the first frame.
  float GetRate() const { return m_fRate; }

 private:
  uint32_t m_uLastFrame;
  float m_fRate;
  uint32_t m_uLastPrint;
};
