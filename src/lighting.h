// The tower's lights: screen and accessibility-screen backlights, the nozzle
// light, a mono or an RGB light ribbon (the RGB one wins when both are
// fitted; neither is written when none is) and the LCD enable line. Pages
// pick one of four light states; while the state is idle or dispense the RGB
// ribbon runs its colour animation, one step per tick, unless a colour
// preview holds it.
//
// Main thread only; no locks. Levels go out through the PWM channels.
#pragma once

#include <cstdint>

#include "rgbcolor.h"

// Light states besides UI_IDLE (0) and UI_DISPENSE (1) of the settings.
constexpr uint32_t LIGHTSTATE_OFF = 2;
constexpr uint32_t LIGHTSTATE_SCREEN = 3;

namespace lighting {

// Start-up (after the GPIO lines and PWM channels) and exit: the backlight
// full, the nozzle and the ribbon dark, the LCD enabled; Shutdown also turns
// the accessibility backlight full.
void Init();
void Shutdown();
// Applies the levels of a state (0..3; others are ignored) and ends a preview.
void SetState(uint32_t state);
// Per tick: advances the RGB animation.
void Tick();
// Shows a colour on the ribbon at once and holds the animation until
// EndPreview or the next SetState.
void PreviewColor(rgbcolor color);
void EndPreview();

}  // namespace lighting
