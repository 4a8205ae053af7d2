// The locked page (slot PAGE_OFF): a black screen with the status icons,
// shown while the dispenser is locked. A touch opens the passcode keypad in
// WAKE mode with the idle lights; a second touch, the keypad's own close
// notice or 10 s without a touch or key closes it and turns the lights off.
// Without a touch screen the keypad stays open, so the hardware keys can
// enter the passcode. A successful passcode switches pages from the keypad.
// Main thread only.
#pragma once

#include <cstdint>

#include "controls/clicknet.h"
#include "controls/msgcenter.h"
#include "controls/security.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class offpg : public controlstack {
 public:
  static constexpr uint32_t TOUCH_ID = 1;
  static constexpr uint32_t KEYPAD_IDLE_MS = 10000;

  // The whole screen of the manager's metrics.
  explicit offpg(cmnctl::screenman* sm);
  ~offpg() override;
  void DeleteThis() override { delete this; }

  // Closes an idle keypad, opens it without a touch screen, then the
  // children's hooks.
  void OnFrame() override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // security::Start in WAKE mode and the idle lights.
  void OpenKeypad();
  // security::Hide and the lights off.
  void CloseKeypad();

  uint8_t IsKeypadOpen() const { return m_uKeypadOpen; }
  security& GetKeypad() { return m_Keypad; }
  msgcenter& GetIcons() { return m_Icons; }

 private:
  controlfill m_Background;
  security m_Keypad;
  clicknet m_Touch;
  msgcenter m_Icons;
  uint8_t m_uKeypadOpen;
  // Set when the keypad closed itself on a press outside its panel: that
  // press then reaches the touch area too and must not open it again.
  uint8_t m_uClosedByPress;
};
