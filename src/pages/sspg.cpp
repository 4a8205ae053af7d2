/*
 * Drives the screen saver from its frame tick: OnFrame looks for a key, then for auto-sleep, and
 * only otherwise advances the slides. MSG_SHOW starts the video, and a key, a press or MSG_WAKE
 * stops it through EndSaver.
 */
#include "pages/sspg.h"

#include "base/osutil.h"
#include "cfgsetting.h"
#include "datalog.h"
#include "gfx/gfxdc.h"
#include "images.h"
#include "keystroke.h"
#include "msgcodes.h"
#include "pages.h"
#include "ssman.h"

namespace {

constexpr uint32_t kSlideCategory = IMGCAT_SLIDE;

void EndSaver() {
  ssman::HideVideo();
  pages::SetSaver(false);
}

}  // namespace

sspg::sspg()
    : controlstack(nullptr, HIERARCHICAL, rect{0, 0, 1024, 768}),
      m_Slide(this),
      m_Window(this),
      m_uLastSlide(0),
      m_uFirstSlide(1),
      m_uLoadPending(1),
      m_Icons(this, 3, 0, 8) {
  m_Slide.SetRect(rect{0, 0, 1024, 768});
  // Transparent pixels written over the whole screen: the video plane shows.
  m_Window.SetColor(0x00000000, 0);
  m_Window.SetZ(-1);
  m_Icons.Move(0, 384);
  m_Icons.SetZ(1);
}

sspg::~sspg() = default;

void sspg::OnFrame() {
  if (keystroke::GetKey()) {
    keystroke::Flush();
    EndSaver();
    return;
  }
  if (vCfgSetting.IsAutoSleepEnabled() && pages::GetIdleTime() >= vCfgSetting.GetAutoSleepDelay()) {
    pages::SetSleep(true);
    return;
  }
  // Loading happens on the frame after a slide change, well ahead of the next one. On the first
  // frame both flags are set, so a slide is loaded and shown at once.
  if (m_uLoadPending) {
    images::LoadNextSlide();
    m_uLoadPending = 0;
  }
  if (m_uFirstSlide || osutil::GetElapsedMs(m_uLastSlide) > SLIDE_MS - 1) {
    m_uFirstSlide = 0;
    m_uLastSlide = osutil::GetTickMs();
    images::ShowNextSlide();
    m_uLoadPending = 1;
    gfxdc& image = images::GetImage(kSlideCategory, 0);
    int32_t w = image.GetWidth(), h = image.GetHeight();
    m_Slide.SetImage(&image);
    // An 800 x 600 slide lands at (112, 84); one larger than the screen gets negative offsets and
    // stays centred.
    m_Slide.SetRect(rect{(1024 - w) / 2, (768 - h) / 2, w, h});
  }
  controlstack::OnFrame();
}

uint32_t sspg::OnInput(inputevent& ev) {
  if (ev.m_uType != inputevent::PRESS) return 0;
  ev.m_uWanted = inputevent::WANT_TAP | inputevent::WANT_DRAG;
  // A target that is already set is kept.
  if (!ev.m_pTarget) ev.m_pTarget = this;
  EndSaver();
  return 1;
}

uint32_t sspg::OnMessage(control*, int32_t code, uint32_t, int32_t) {
  if (code == MSG_SHOW) {
    datalog::SetMode(datalog::MODE_IDLE, widestr(L"screensaver"));
    // The fill's rectangle is never changed: the window is its initial one.
    ssman::SetWindow(m_Window.GetRect(), 5);
    ssman::ShowVideo();
  } else if (code == MSG_WAKE) {
    EndSaver();
  }
  return 0;
}
