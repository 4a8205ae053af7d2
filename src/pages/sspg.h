// The screen-saver page: the saver's video window (transparent pixels over
// the video plane) with a slide show of still images over it, a new slide
// every 15 s, centred on the screen. Any touch or hardware key ends the
// saver; when auto-sleep is on and its delay passes without activity the
// sleep overlay takes over. The registry creates no instance of it.
// Main thread only.
#pragma once

#include <cstdint>

#include "controls/msgcenter.h"
#include "winman/simplecontrols.h"

class sspg : public controlstack {
 public:
  static constexpr uint32_t SLIDE_MS = 15000;

  // 1024 x 768; the first frame shows a slide.
  sspg();
  ~sspg() override;
  void DeleteThis() override { delete this; }

  void OnFrame() override;
  // A press claims the whole gesture and ends the saver.
  uint32_t OnInput(inputevent& ev) override;
  // Always 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  controlimg& GetSlide() { return m_Slide; }
  controlfill& GetWindowFill() { return m_Window; }
  msgcenter& GetIcons() { return m_Icons; }

 private:
  controlimg m_Slide;
  controlfill m_Window;
  uint32_t m_uLastSlide;
  uint8_t m_uFirstSlide;
  uint8_t m_uLoadPending;
  msgcenter m_Icons;
};
