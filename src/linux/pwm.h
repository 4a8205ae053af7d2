// Brightness through sysfs PWM duty-cycle files: the backlight, the nozzle
// light and the light ribbons. Each channel's file and usable duty range come
// from the system configuration; callers speak in percent or in levels of 255.
// A channel without a file accepts calls and writes nothing. Main thread only.
#pragma once

#include <cstdint>

namespace pwm {

constexpr uint32_t PWM_BACKLIGHT = 0;
constexpr uint32_t PWM_NOZZLE = 1;
constexpr uint32_t PWM_RIBBON = 2;
constexpr uint32_t PWM_RED = 3;
constexpr uint32_t PWM_GREEN = 4;
constexpr uint32_t PWM_BLUE = 5;
constexpr uint32_t PWM_AUXTSBACKLIGHT = 6;
constexpr uint32_t PWMCOUNT = 7;

// Opens the duty files (after the GPIO lines).
void Init();
void Shutdown();

// Writes minimum + range x percent / 100 as decimal text; a percentage above
// 100 counts as 100. An index of PWMCOUNT or above is an internal error.
void SetPercent(uint32_t iIdx, uint32_t nPercent);
// Writes minimum + range x level / 255.
void SetLevel(uint32_t iIdx, uint8_t level);

}  // namespace pwm
