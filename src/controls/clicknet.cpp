/*
 * Turns touch input into click messages, with the mode deciding which event counts; the tap modes
 * must first request their events at the press, and returning 0 after the click ends the gesture.
 */
#include "controls/clicknet.h"

#include "msgcodes.h"

clicknet::clicknet(control* parent, uint32_t id) : control(parent, 0), m_uMode(MODE_PRESS), m_uId(id) {}

void clicknet::Click() { control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId, 0); }

uint32_t clicknet::OnInput(inputevent& ev) {
  switch (m_uMode) {
    case MODE_PRESS:
      if (ev.m_uType == inputevent::PRESS) Click();
      return 0;
    case MODE_TAP:
      if (ev.m_uType == inputevent::PRESS) {
        ev.m_uWanted = inputevent::WANT_TAP;
        return 1;
      }
      if (ev.m_uType == inputevent::TAP) {
        Click();
        return 0;
      }
      return 1;
    case MODE_TAP_OR_HOLD:
      if (ev.m_uType == inputevent::PRESS) {
        // Both are requested because either a tap or a drag start may complete this gesture.
        ev.m_uWanted = inputevent::WANT_TAP | inputevent::WANT_DRAG;
        return 1;
      }
      if (ev.m_uType == inputevent::TAP || ev.m_uType == inputevent::DRAGSTART) {
        Click();
        return 0;
      }
      return 1;
    default:
      return 0;
  }
}
