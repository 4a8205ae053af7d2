/*
 * Turns light states, previews and elapsed time into PWM and GPIO writes, with everything it
 * remembers kept in vLight. Init has to run first, because the ribbon writes go by the fitted
 * flags it fills in. SetState writes the screen levels and starts or stops the animation clock.
 * Tick turns the time since the last step into a phase, and ShowPhase turns that phase into three
 * channel levels. A preview makes Tick return early until EndPreview or SetState clears the flag.
 */
#include "lighting.h"

#include <cmath>

#include "base/osutil.h"
#include "base/syscfgsystem.h"
#include "cfglightseq.h"
#include "cfgsetting.h"
#include "linux/gpio.h"
#include "linux/pwm.h"

namespace {

constexpr uint32_t kPlatform = 3;

struct lightstate {
  uint8_t m_bMono;
  uint8_t m_bRgb;
  uint8_t m_bPreview;
  uint8_t m_bRunning;
  uint32_t m_uLastStep;
  float m_fPhase;  // 0 <= phase < 1
};

lightstate vLight;

bool MonoOnly() { return vLight.m_bMono && !vLight.m_bRgb; }

void RgbLevels(uint32_t r, uint32_t g, uint32_t b) {
  pwm::SetLevel(pwm::PWM_RED, static_cast<uint8_t>(r));
  pwm::SetLevel(pwm::PWM_GREEN, static_cast<uint8_t>(g));
  pwm::SetLevel(pwm::PWM_BLUE, static_cast<uint8_t>(b));
}

// Every fitted ribbon channel dark.
void RibbonOff() {
  if (vLight.m_bRgb) {
    pwm::SetPercent(pwm::PWM_RED, 0);
    pwm::SetPercent(pwm::PWM_GREEN, 0);
    pwm::SetPercent(pwm::PWM_BLUE, 0);
  } else if (vLight.m_bMono) {
    pwm::SetPercent(pwm::PWM_RIBBON, 0);
  }
}

// The mono ribbon is not animated and takes its idle level in the dispense state too.
void MonoIdleLevel() { pwm::SetPercent(pwm::PWM_RIBBON, vCfgSetting.GetLight(LIGHT_RIBBON, UI_IDLE)); }

void Screens(uint32_t backlight, uint32_t acc, uint32_t nozzle, bool lcd) {
  pwm::SetPercent(pwm::PWM_BACKLIGHT, backlight);
  pwm::SetPercent(pwm::PWM_AUXTSBACKLIGHT, acc);
  pwm::SetPercent(pwm::PWM_NOZZLE, nozzle);
  gpio::SetValue(gpio::LINE_LCDEN, lcd);
}

// One frame of the animation at the current phase.
void ShowPhase(const cfglightseq& seq) {
  if (seq.GetType() != cfglightseq::SEQUENCE) {
    rgbcolor c = rgbcolor::FromHueStep(static_cast<uint32_t>(vLight.m_fPhase * rgbcolor::HUE_STEPS));
    uint32_t bright = seq.GetBrightness();
    // Full brightness is level 100 of 255: the divisor is 255, not 100.
    RgbLevels(c.GetRed() * bright / 255, c.GetGreen() * bright / 255, c.GetBlue() * bright / 255);
    return;
  }
  uint32_t n = seq.GetColorCount();
  // With fewer than two colours there is nothing to ease between, and returning here keeps a count
  // of 0 away from the modulo below.
  if (n < 2) {
    rgbcolor c = seq.GetColor(0);
    RgbLevels(c.GetRed(), c.GetGreen(), c.GetBlue());
    return;
  }
  // Eases from colour i to colour j, and from the last back to the first.
  float x = static_cast<float>(n) * vLight.m_fPhase;
  // With 3 colours, phase 0.5 gives x = 1.5 and blends colours 1 and 2 equally; phase 0.9 gives x
  // = 2.7 and blends colour 2 towards colour 0.
  uint32_t i = static_cast<uint32_t>(x) % n;
  uint32_t j = static_cast<uint32_t>(x + 1) % n;
  float f = std::fmod(x, 1.0f);
  // The cosine weight runs from 0 to 1 and is flat at both ends, so the change slows down near
  // each colour: f = 0.25 gives about 0.15.
  float w = (1 - std::cos(3.14159265f * f)) / 2;
  rgbcolor ci = seq.GetColor(i), cj = seq.GetColor(j);
  auto blend = [&](uint32_t a, uint32_t b) { return static_cast<uint32_t>(b * w + a * (1 - w)); };
  RgbLevels(blend(ci.GetRed(), cj.GetRed()), blend(ci.GetGreen(), cj.GetGreen()), blend(ci.GetBlue(), cj.GetBlue()));
}

}  // namespace

namespace lighting {

void Init() {
  // The direction goes before the level, since a change of direction resets the line's level.
  gpio::SetDirection(gpio::LINE_LCDEN, true);
  vLight = lightstate{};
  vLight.m_bMono = syscfgsystem::HasFeature(kPlatform, widestr(L"MonoRibbon")) ? 1 : 0;
  vLight.m_bRgb = syscfgsystem::HasFeature(kPlatform, widestr(L"RGBRibbon")) ? 1 : 0;
  pwm::SetPercent(pwm::PWM_BACKLIGHT, 100);
  pwm::SetPercent(pwm::PWM_AUXTSBACKLIGHT, 0);
  pwm::SetPercent(pwm::PWM_NOZZLE, 0);
  gpio::SetValue(gpio::LINE_LCDEN, true);
  RibbonOff();
}

void Shutdown() {
  gpio::SetValue(gpio::LINE_LCDEN, true);
  pwm::SetPercent(pwm::PWM_BACKLIGHT, 100);
  pwm::SetPercent(pwm::PWM_AUXTSBACKLIGHT, 100);
  pwm::SetPercent(pwm::PWM_NOZZLE, 0);
  RibbonOff();
}

void SetState(uint32_t state) {
  // Cleared before the switch, so even an ignored state ends a preview.
  vLight.m_bPreview = 0;
  switch (state) {
    case UI_IDLE:
    case UI_DISPENSE:
      Screens(vCfgSetting.GetLight(LIGHT_SCREEN, state), vCfgSetting.GetLight(LIGHT_ACCSCREEN, state),
              vCfgSetting.GetLight(LIGHT_NOZZLE, state), true);
      if (MonoOnly()) MonoIdleLevel();
      // A change between idle and dispense leaves the running clock alone. After a stop the clock
      // restarts, so the dark time does not count, while the phase goes on from where it was.
      if (!vLight.m_bRunning) {
        vLight.m_bRunning = 1;
        vLight.m_uLastStep = osutil::GetTickMs();
      }
      break;
    case LIGHTSTATE_OFF:
      Screens(0, 0, 0, false);
      RibbonOff();
      // If this stayed set, the next Tick would light an RGB ribbon again.
      vLight.m_bRunning = 0;
      break;
    case LIGHTSTATE_SCREEN:
      Screens(100, 0, 0, true);
      RibbonOff();
      vLight.m_bRunning = 0;
      break;
    default: break;
  }
}

void Tick() {
  if (!vLight.m_bRunning || !vLight.m_bRgb || vLight.m_bPreview) return;
  uint32_t elapsed = osutil::GetElapsedMs(vLight.m_uLastStep);
  vLight.m_uLastStep = osutil::GetTickMs();
  const cfglightseq& seq = vCfgSetting.GetLightSequence(LIGHT_RIBBON, UI_IDLE);
  float e = 2.0f * (1.0f - static_cast<float>(seq.GetSpeed()) / 100.0f);
  // Speed 0 gives e = 2 and a cycle of 3664 ms, speed 50 gives 1666 ms and speed 100 gives 1000
  // ms.
  double period = 667.0 + 333.0 * std::pow(3.0, static_cast<double>(e));
  vLight.m_fPhase += static_cast<float>(elapsed / period);
  // Only the fraction counts, however long the pause was.
  if (vLight.m_fPhase >= 1) vLight.m_fPhase -= std::floor(vLight.m_fPhase);
  ShowPhase(seq);
}

void PreviewColor(rgbcolor color) {
  vLight.m_bPreview = 1;
  if (vLight.m_bRgb)
    RgbLevels(color.GetRed(), color.GetGreen(), color.GetBlue());
  else if (vLight.m_bMono)
    pwm::SetPercent(pwm::PWM_RIBBON, (100 * color.GetValue() + 127) / 255);
}

void EndPreview() {
  vLight.m_bPreview = 0;
  // Tick does not drive a mono ribbon, so its level is put back here; a running RGB animation
  // repaints itself at the next Tick.
  if (MonoOnly()) MonoIdleLevel();
}

}  // namespace lighting
