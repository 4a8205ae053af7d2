// The gesture recogniser: turns the pressed state and position of a touch
// source into the touch events of the control tree (press, move, tap, drag
// start, drag move, release), polled once per rendered frame.
//
// Every event goes to one callback, which routes a press to the hit test and
// the later events of that gesture to the control that accepted it. A press
// becomes a tap only while the accepting control wants the tap, the finger
// stays down no more than 200 ms and moves no more than 20 pixels on either
// axis; a control that wants the drag gets a drag start once the tap is out
// of the question. The release carries the smoothed pointer velocity in
// pixels per second.
//
// Main thread only. The callback may change or destroy controls, including
// the gesture's target (whose later events then reach no control); it must
// not delete the recogniser.
#pragma once

#include <cstdint>

#include "winman/control.h"
#include "winman/gesttouchsrc.h"

// Returns the handled result of the event.
typedef uint32_t (*gesturecallback)(void* context, inputevent* ev);

class gestureman {
 public:
  gestureman() = default;
  gestureman(const gestureman&) = delete;
  gestureman& operator=(const gestureman&) = delete;
  virtual ~gestureman() = default;
  virtual void DeleteThis() { delete this; }
  // One poll of the touch source; the events it produces are delivered now.
  virtual void Step() = 0;
};

class gesturemanreal : public gestureman {
 public:
  // Starts waiting for the finger to be lifted, so a touch already down when
  // it is created produces nothing. The touch source is not owned.
  static gesturemanreal* Create(gesttouchsrc* touch, gesturecallback callback, void* context);
  // Ends any gesture without a release event.
  ~gesturemanreal() override = default;
  void DeleteThis() override { delete this; }
  void Step() override;
  // A release event (the current event with the velocity as x, y) to the callback.
  void SendRelease();

  static constexpr uint32_t TAP_MS = 200;     // longer than this is no tap
  static constexpr int32_t TAP_SLOP = 20;     // pixels on either axis

  enum : uint32_t { WAIT_LIFT = 0, IDLE = 1, PRESSED = 2, DRAGGING = 3 };
  uint32_t GetState() const { return m_uState; }

 private:
  gesturemanreal(gesttouchsrc* touch, gesturecallback callback, void* context);
  void ResetVelocity();
  void UpdateVelocity(int32_t px, int32_t py);
  // The callback with a copy of the current event of the given type and point.
  uint32_t Send(uint32_t type, float x, float y);
  void StepPressed(bool pressed, int32_t px, int32_t py);
  void StepDragging(bool pressed, int32_t px, int32_t py);

  gesttouchsrc* m_pTouch;
  gesturecallback m_pfnCallback;
  void* m_pContext;
  inputevent m_evCurrent;
  int32_t m_iPressX;
  int32_t m_iPressY;
  float m_fLastX;
  float m_fLastY;
  float m_fVelX;
  float m_fVelY;
  uint8_t m_uVelValid;
  uint32_t m_uPressTime;
  uint32_t m_uLastTime;
  uint32_t m_uState;
};
