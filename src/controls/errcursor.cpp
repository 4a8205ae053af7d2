/*
 * Draws two diagnostic overlays, a touch marker and a frame rate display. Both do their work in
 * OnFrame, once per frame: it updates a smoothed value and calls Invalidate when the picture has
 * to change, and Draw then only paints the stored state.
 */
#include "controls/errcursor.h"

#include <cstdio>

#include "base/osutil.h"
#include "gfx/bmpfont.h"
#include "linux/linuxgfx.h"
#include "linux/linuxtouch.h"

errcursor::errcursor(control* parent) : control(parent, 1), m_uPressed(0), m_uShown(0), m_uLevel(0) {
  // The odd size gives the cross a true centre at 20, with lines running from 0 to 40.
  control::SetRect({0, 0, 41, 41});
  SetZ(0x7FFFFFFF);
}

errcursor::~errcursor() = default;

void errcursor::Move(int32_t x, int32_t y) { control::Move(x - 20, y - 20); }

void errcursor::SetPressed(uint8_t pressed) {
  if (pressed == m_uPressed) return;
  m_uPressed = pressed;
  // A hidden marker draws nothing, so a colour change needs no repaint.
  if (m_uShown) Invalidate();
}

void errcursor::SetShown(uint8_t shown) {
  if (shown == m_uShown) return;
  m_uShown = shown;
  Invalidate();
}

void errcursor::OnFrame() {
  int32_t x = 0, y = 0;
  bool pressed = false;
  if (linuxtouch* source = linuxtouch::GetSource(0)) {
    pressed = source->GetTouch(x, y);
    SetPressed(pressed ? 1 : 0);
    Move(x, y);
  }
  // The level settles where the loss equals the gain: 0x80000000 / 4096 = 0x80000, so it cannot
  // overflow.
  m_uLevel = m_uLevel - m_uLevel / 4096 + (pressed ? 0x80000u : 0u);
  // Between the two limits the marker keeps its state, which stops it from flickering around one
  // threshold.
  if (m_uLevel >= SHOW_LEVEL)
    SetShown(1);
  else if (m_uLevel < HIDE_LEVEL)
    SetShown(0);
}

void errcursor::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  if (!m_uShown) return;
  dc.SetPenColor(m_uPressed ? 0xFFFF0000u : 0xFF00FF00u);
  dc.DrawLine(0, 20, 40, 20);
  dc.DrawLine(20, 0, 20, 40);
  dc.DrawLine(0, 0, 40, 40);
  dc.DrawLine(40, 0, 0, 40);
}

framerate::framerate(control* parent, uint8_t visual)
    : control(parent, visual), m_uLastFrame(osutil::GetTickMs()), m_fRate(-1.0f), m_uLastPrint(m_uLastFrame) {
  control::SetRect({0, 0, 50, 20});
  SetZ(0x7FFFFFFE);
}

framerate::~framerate() = default;

void framerate::OnFrame() {
  const uint32_t now = osutil::GetTickMs();
  const uint32_t dt = now - m_uLastFrame;
  m_uLastFrame = now;
  // Two frames within the same millisecond count as 1000 per second, avoiding a division by zero.
  const float r = dt ? 1000.0f / static_cast<float>(dt) : 1000.0f;
  // The first frame sets the rate directly; later ones count a tenth: 60 followed by a 50 ms frame
  // (20) gives 56.
  m_fRate = m_fRate < 0 ? r : 0.1f * r + 0.9f * m_fRate;
  Invalidate();
  if (now - m_uLastPrint > 9999) {
    m_uLastPrint = now;
    printf("FR=%1.1f\r\n", static_cast<double>(m_fRate));
    // Pushes the line out at once even when standard output is buffered.
    fflush(stdout);
  }
}

void framerate::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  char narrow[16];
  snprintf(narrow, sizeof narrow, "%1.1f", static_cast<double>(m_fRate));
  wchar_t text[11];
  size_t n = 0;
  // Widens the characters one by one and stops at 10, leaving room for the terminator.
  for (; n < 10 && narrow[n]; ++n) text[n] = static_cast<wchar_t>(narrow[n]);
  text[n] = 0;
  dc.SetPenColor(0xFFFFFF00u);
  rect box;
  bmpfont::DrawText(&box, &dc, 49, 0, bmpfont::BMPFONT_DRAW_R, text, vFontDefault);
}
