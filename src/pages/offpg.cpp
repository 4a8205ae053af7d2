/*
 * Covers the screen with a touch area whose clicks open and close a wake keypad, and switches the
 * lighting along with it. OnMessage handles these clicks and the show, start and login notices;
 * showing the page also stops the video and puts the data log in locked mode. On each frame,
 * OnFrame closes an idle keypad while the touch source is open, and opens the keypad if the source
 * is closed.
 */
#include "pages/offpg.h"

#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "datalog.h"
#include "lighting.h"
#include "linux/linuxtouch.h"
#include "msgcodes.h"
#include "pages.h"
#include "ssman.h"

namespace {

rect ScreenOf(cmnctl::screenman* sm) {
  const screenmetrics& m = sm->GetMetrics();
  return rect{0, 0, m.iWidth, m.iHeight};
}

bool TouchOpen() { return linuxtouch::GetSource(0)->IsOpen(); }

}  // namespace

offpg::offpg(cmnctl::screenman* sm)
    : controlstack(nullptr, HIERARCHICAL, ScreenOf(sm)),
      m_Background(this),
      m_Keypad(sm, this),
      m_Touch(this, TOUCH_ID),
      m_Icons(this, 3, 0, 8),
      m_uKeypadOpen(0),
      m_uClosedByPress(0) {
  m_Touch.SetRect(ScreenOf(sm));
  m_Icons.Move(0, ScreenOf(sm).h / 2);
}

offpg::~offpg() = default;

void offpg::OpenKeypad() {
  m_Keypad.Start(security::WAKE);
  m_uKeypadOpen = 1;
  lighting::SetState(UI_IDLE);
}

void offpg::CloseKeypad() {
  m_Keypad.Hide();
  m_uKeypadOpen = 0;
  lighting::SetState(LIGHTSTATE_OFF);
}

void offpg::OnFrame() {
  if (m_uKeypadOpen && TouchOpen() && pages::GetIdleTime() > KEYPAD_IDLE_MS) {
    CloseKeypad();
  } else if (!m_uKeypadOpen && !TouchOpen()) {
    OpenKeypad();
  }
  controlstack::OnFrame();
  // A close notice from the keypad's own hook (the end of a failure lock)
  // has no press behind it.
  m_uClosedByPress = 0;
}

uint32_t offpg::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  switch (code) {
    case MSG_CLICK:
      if (a != TOUCH_ID) return 0;
      // The press that closed the keypad can also arrive here as a click; without the flag that
      // click would open the keypad again at once.
      if (m_uClosedByPress) {
        m_uClosedByPress = 0;
      } else if (m_uKeypadOpen) {
        CloseKeypad();
      } else {
        OpenKeypad();
      }
      return 1;
    case MSG_SHOW:
      ssman::StopVideo();
      datalog::SetMode(datalog::MODE_LOCKED, widestr(L"locked"));
      CloseKeypad();
      return 1;
    case MSG_START:
      OpenKeypad();
      return 1;
    case MSG_LOGIN_CLOSED:
      CloseKeypad();
      m_uClosedByPress = 1;
      return 1;
    default:
      return 0;
  }
}
