/*
 * Steps a state machine over a polled touch: WAIT_LIFT until the finger is up, IDLE until a press,
 * PRESSED while tap and drag are still being told apart, then DRAGGING. The accepted press stays
 * in m_evCurrent for the whole gesture and later events go out as copies of it, so its target and
 * wanted bits carry through. A refused event leads back to WAIT_LIFT, which keeps the rest of that
 * touch from starting another gesture.
 */
#include "winman/gestureman.h"

#include <cstdlib>

#include "base/osutil.h"

gesturemanreal* gesturemanreal::Create(gesttouchsrc* touch, gesturecallback callback, void* context) {
  return new gesturemanreal(touch, callback, context);
}

gesturemanreal::gesturemanreal(gesttouchsrc* touch, gesturecallback callback, void* context)
    : m_pTouch(touch),
      m_pfnCallback(callback),
      m_pContext(context),
      m_iPressX(0),
      m_iPressY(0),
      m_fLastX(0),
      m_fLastY(0),
      m_fVelX(0),
      m_fVelY(0),
      m_uVelValid(0),
      m_uPressTime(0),
      m_uLastTime(0),
      m_uState(WAIT_LIFT) {}

// Needs the press position already stored by Step, as it becomes the first reference point. It
// runs after the callback has accepted, so time spent in the callback does not count towards the
// tap limit.
void gesturemanreal::ResetVelocity() {
  m_fVelX = 0;
  m_fVelY = 0;
  m_fLastX = static_cast<float>(m_iPressX);
  m_fLastY = static_cast<float>(m_iPressY);
  m_uVelValid = 0;
  m_uPressTime = osutil::GetTickMs();
  m_uLastTime = m_uPressTime;
}

// An exponential moving average of the pointer speed, weight 0.25 for the
// newest sample; samples in the same millisecond are skipped.
void gesturemanreal::UpdateVelocity(int32_t px, int32_t py) {
  uint32_t dt = osutil::GetElapsedMs(m_uLastTime);
  // Advancing by the measured difference, not by a second clock read, loses no millisecond between
  // the two.
  m_uLastTime += dt;
  // The last position stays as it was, so the movement of a skipped sample is counted in the next
  // one.
  if (dt == 0) return;
  float x = static_cast<float>(px), y = static_cast<float>(py);
  float fdt = static_cast<float>(dt);
  if (!m_uVelValid) {
    // The first sample counts in full, since averaging it with the initial 0 would understate the
    // speed: 8 pixels in 16 ms give 500.
    m_fVelX = (x - m_fLastX) / fdt * 1000.0f;
    m_fVelY = (y - m_fLastY) / fdt * 1000.0f;
    m_uVelValid = 1;
  } else {
    // With 500 so far and 16 pixels in 16 ms: 0.25 * 1000 + 0.75 * 500 = 625.
    m_fVelX = ((x - m_fLastX) * 0.25f) / fdt * 1000.0f + m_fVelX * 0.75f;
    m_fVelY = ((y - m_fLastY) * 0.25f) / fdt * 1000.0f + m_fVelY * 0.75f;
  }
  m_fLastX = x;
  m_fLastY = y;
}

uint32_t gesturemanreal::Send(uint32_t type, float x, float y) {
  inputevent ev(m_evCurrent);
  ev.m_uType = type;
  ev.m_fX = x;
  ev.m_fY = y;
  return m_pfnCallback(m_pContext, &ev);
}

void gesturemanreal::SendRelease() { Send(inputevent::RELEASE, m_fVelX, m_fVelY); }

void gesturemanreal::Step() {
  int32_t px = 0, py = 0;
  bool pressed = m_pTouch->GetTouch(px, py);
  switch (m_uState) {
    case WAIT_LIFT:
      // A source that is not open also may report no press, so that alone does not count as a
      // lift.
      if (m_pTouch->IsOpen() && !pressed) m_uState = IDLE;
      break;
    case IDLE: {
      if (!pressed) break;
      m_evCurrent.m_uType = inputevent::PRESS;
      m_evCurrent.m_pTarget = nullptr;
      m_evCurrent.m_auReserved[0] = 0;
      m_evCurrent.m_auReserved[1] = 0;
      m_evCurrent.m_fX = static_cast<float>(px);
      m_evCurrent.m_fY = static_cast<float>(py);
      m_evCurrent.m_uWanted = 0;
      m_iPressX = px;
      m_iPressY = py;
      // The press passes m_evCurrent itself, not a copy, because the receiver's target and wanted
      // bits must remain in it.
      uint32_t r = m_pfnCallback(m_pContext, &m_evCurrent);
      // A target destroyed while accepting has left the event: nobody owns the touch.
      if (r && (m_evCurrent.m_uWanted & (inputevent::WANT_TAP | inputevent::WANT_DRAG)) && m_evCurrent.m_pTarget) {
        ResetVelocity();
        m_uState = PRESSED;
      } else {
        m_uState = WAIT_LIFT;
      }
      break;
    }
    case PRESSED:
      StepPressed(pressed, px, py);
      break;
    case DRAGGING:
      StepDragging(pressed, px, py);
      break;
    default:
      m_uState = WAIT_LIFT;
      break;
  }
}

void gesturemanreal::StepPressed(bool pressed, int32_t px, int32_t py) {
  float pressX = static_cast<float>(m_iPressX), pressY = static_cast<float>(m_iPressY);
  if (!pressed) {
    if (m_evCurrent.m_uWanted & inputevent::WANT_TAP) {
      m_evCurrent.m_uWanted = inputevent::WANT_TAP;
      // The tap is reported where the finger went down, not where it was lifted.
      Send(inputevent::TAP, pressX, pressY);
      SendRelease();
    }
    m_uState = IDLE;
    return;
  }
  if (!Send(inputevent::MOVE, static_cast<float>(px), static_cast<float>(py))) {
    m_uState = WAIT_LIFT;
    return;
  }
  UpdateVelocity(px, py);
  // A cleared tap bit is not set again during the gesture: moving out 21 pixels and back is no
  // tap.
  if (osutil::GetElapsedMs(m_uPressTime) > TAP_MS) m_evCurrent.m_uWanted &= ~inputevent::WANT_TAP;
  if (std::abs(px - m_iPressX) > TAP_SLOP || std::abs(py - m_iPressY) > TAP_SLOP)
    m_evCurrent.m_uWanted &= ~inputevent::WANT_TAP;
  uint32_t bits = m_evCurrent.m_uWanted & (inputevent::WANT_TAP | inputevent::WANT_DRAG);
  // A control that wants only the drag gets here on the first pressed poll, without any movement.
  // The start carries the press position, so the distance covered until now is not lost to the
  // control.
  if (bits == inputevent::WANT_DRAG) {
    if (Send(inputevent::DRAGSTART, pressX, pressY)) {
      m_uState = DRAGGING;
    } else {
      SendRelease();
      m_uState = WAIT_LIFT;
    }
  } else if (bits == 0) {
    // Neither tap nor drag is left, so the gesture ends without a release.
    m_uState = WAIT_LIFT;
  }
}

void gesturemanreal::StepDragging(bool pressed, int32_t px, int32_t py) {
  if (!pressed) {
    SendRelease();
    m_uState = IDLE;
    return;
  }
  if (!Send(inputevent::DRAGMOVE, static_cast<float>(px), static_cast<float>(py))) {
    SendRelease();
    m_uState = WAIT_LIFT;
    return;
  }
  UpdateVelocity(px, py);
}
