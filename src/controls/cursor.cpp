/*
 * Polls the touch source each frame and keeps a topmost square centred on the touch.
 */
#include "controls/cursor.h"

#include "linux/linuxtouch.h"

cursor::cursor(control* parent) : control(parent, 1), m_uPressed(0) {
  m_rRect = {0, 0, SIZE, SIZE};
  m_iZ = INT32_MAX;
}

void cursor::SetPressed(uint8_t pressed) {
  if (pressed == m_uPressed) return;
  Invalidate();
  m_uPressed = pressed;
}

// SIZE / 2 is 20, leaving 20 pixels either side.
void cursor::Move(int32_t x, int32_t y) { control::Move(x - SIZE / 2, y - SIZE / 2); }

void cursor::OnFrame() {
  int32_t x = 0, y = 0;
  SetPressed(linuxtouch::GetSource(0)->GetTouch(x, y) ? 1 : 0);
  Move(x, y);
}
