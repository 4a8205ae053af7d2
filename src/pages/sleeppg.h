// The sleep page, shown inside the registry's sleep overlay: a black screen
// with the status icons and the lights off (at the idle level when there is
// no touch screen, so the tower stays visibly alive). Any touch or hardware
// key ends the overlay; the key is consumed and never reaches the page below.
// Main thread only.
#pragma once

#include <cstdint>

#include "controls/msgcenter.h"
#include "winman/simplecontrols.h"

class sleeppg : public controlstack {
 public:
  // 1024 x 768.
  sleeppg();
  ~sleeppg() override;
  void DeleteThis() override { delete this; }

  // A waiting key ends the overlay (children skipped); otherwise the lights
  // follow the touch screen's presence, then the children's hooks.
  void OnFrame() override;
  // A press claims the whole gesture and ends the overlay.
  uint32_t OnInput(inputevent& ev) override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint8_t GetLightsFlag() const { return m_uLights; }
  msgcenter& GetIcons() { return m_Icons; }

 private:
  controlfill m_Background;
  msgcenter m_Icons;
  // 1 while the lights are held at the idle level.
  uint8_t m_uLights;
};
