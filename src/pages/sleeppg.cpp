/*
 * Keeps the lights in step with the touch source on every frame, and leaves sleep through EndSleep
 * on a key, a press or MSG_WAKE.
 */
#include "pages/sleeppg.h"

#include "cfgsetting.h"
#include "datalog.h"
#include "keystroke.h"
#include "lighting.h"
#include "linux/linuxtouch.h"
#include "msgcodes.h"
#include "pages.h"
#include "ssman.h"

namespace {

// The idle lights and both overlays off: the page below comes back.
void EndSleep() {
  lighting::SetState(UI_IDLE);
  pages::SetSaver(false);
  pages::SetSleep(false);
}

}  // namespace

sleeppg::sleeppg()
    : controlstack(nullptr, HIERARCHICAL, rect{0, 0, 1024, 768}), m_Background(this), m_Icons(this, 3, 0, 8), m_uLights(0) {
  m_Icons.Move(0, 384);
}

sleeppg::~sleeppg() = default;

void sleeppg::OnFrame() {
  if (keystroke::GetKey()) {
    keystroke::Flush();
    EndSleep();
    return;
  }
  uint8_t wanted = linuxtouch::GetSource(0)->IsOpen() ? 0 : 1;
  // The state is sent only when it changes. MSG_SHOW sets the flag to 1 along with the idle level,
  // so the first frame with an open touch source turns the lights off.
  if (m_uLights != wanted) {
    lighting::SetState(wanted ? UI_IDLE : LIGHTSTATE_OFF);
    m_uLights = wanted;
  }
  controlstack::OnFrame();
}

uint32_t sleeppg::OnInput(inputevent& ev) {
  // Only the press counts; other input events are left unhandled.
  if (ev.m_uType != inputevent::PRESS) return 0;
  ev.m_uWanted = inputevent::WANT_TAP | inputevent::WANT_DRAG;
  if (!ev.m_pTarget) ev.m_pTarget = this;
  EndSleep();
  return 1;
}

uint32_t sleeppg::OnMessage(control*, int32_t code, uint32_t, int32_t) {
  switch (code) {
    case MSG_SHOW:
      ssman::StopVideo();
      datalog::SetMode(datalog::MODE_IDLE, widestr(L"sleep"));
      m_uLights = 1;
      lighting::SetState(UI_IDLE);
      return 1;
    case MSG_WAKE:
      EndSleep();
      return 0;
    default:
      return 0;
  }
}
