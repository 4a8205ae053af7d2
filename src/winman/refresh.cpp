/*
 * Keeps the state of the one screen in a single static record and advances it from Tick. SetScreen
 * gives the recogniser OnGesture as its callback, so input arrives back here while Tick is inside
 * Step, and goes on to the capture callback or the control set. Init and SetScreen can be called
 * again, as both delete the recogniser in place first.
 */
#include "winman/refresh.h"

#include <cstdint>

#include "base/osutil.h"
#include "linux/assertion.h"
#include "winman/control.h"
#include "winman/gestureman.h"

namespace {

struct refreshstate {
  controlset m_Set;
  refresh::capturecallback m_pfnCapture = nullptr;
  void* m_pCaptureContext = nullptr;
  uint32_t m_uFrameRate = 60;
  uint32_t m_uLastFrame = 0;
  uint32_t m_uSecondStart = 0;
  uint32_t m_uFrames = 0;
  uint32_t m_uFps = 0;
  gfxfb* m_pFb = nullptr;
  gestureman* m_pGestures = nullptr;
};

refreshstate vRefresh;

void CheckScreen(uint32_t uIdx) { UI_ASSERT(uIdx<WINMAN_SCREEN_CNT, "winman/refresh"); }

void DeleteGestures() {
  if (vRefresh.m_pGestures) vRefresh.m_pGestures->DeleteThis();
  // Cleared so that a repeated call, such as Shutdown after Shutdown, deletes nothing twice.
  vRefresh.m_pGestures = nullptr;
}

}  // namespace

namespace refresh {

void Init() {
  vRefresh.m_uFrameRate = 60;
  vRefresh.m_uLastFrame = osutil::GetTickMs();
  vRefresh.m_uSecondStart = vRefresh.m_uLastFrame;
  vRefresh.m_uFrames = 0;
  vRefresh.m_uFps = 0;
  vRefresh.m_pFb = nullptr;
  DeleteGestures();
  vRefresh.m_pfnCapture = nullptr;
  vRefresh.m_pCaptureContext = nullptr;
}

void SetScreen(uint32_t screen, gfxfb* fb, gesttouchsrc* touch) {
  CheckScreen(screen);
  // What the set remembers as drawn applies to one frame buffer only; passing the same one again
  // keeps it.
  if (fb != vRefresh.m_pFb) vRefresh.m_Set.ForgetDrawn();
  vRefresh.m_pFb = fb;
  DeleteGestures();
  if (touch) {
    // The screen index travels as the pointer value itself and OnGesture converts it back, so the
    // context needs no storage.
    vRefresh.m_pGestures =
        gesturemanreal::Create(touch, OnGesture, reinterpret_cast<void*>(static_cast<uintptr_t>(screen)));
  }
}

void SetFrameRate(uint32_t fps) {
  // A limit of 0 would make Tick divide by zero.
  if (fps) vRefresh.m_uFrameRate = fps;
}

void SetRoot(uint32_t screen, controlstack* root) {
  CheckScreen(screen);
  vRefresh.m_Set.SetRoot(root);
}

controlstack* GetRoot(uint32_t screen) {
  CheckScreen(screen);
  return vRefresh.m_Set.GetRoot();
}

void SetCapture(uint32_t screen, capturecallback callback, void* context) {
  CheckScreen(screen);
  vRefresh.m_pfnCapture = callback;
  vRefresh.m_pCaptureContext = callback ? context : nullptr;
}

uint32_t GetFps() { return vRefresh.m_uFps; }

void Tick() {
  uint32_t limit = vRefresh.m_uFrameRate;
  // Rounded up to stay within the limit: 60 gives 1059 / 60 = 17 ms.
  uint32_t period = (limit + 999) / limit;
  if (osutil::GetElapsedMs(vRefresh.m_uLastFrame) < period) return;
  // Leaves before m_uLastFrame is stamped, so the frame stays due and is taken on the first pass
  // after the flip is done.
  if (vRefresh.m_pFb && !vRefresh.m_pFb->IsFlipDone()) return;
  vRefresh.m_uLastFrame = osutil::GetTickMs();
  ++vRefresh.m_uFrames;
  if (osutil::GetElapsedMs(vRefresh.m_uSecondStart) >= 1000) {
    vRefresh.m_uFps = vRefresh.m_uFrames;
    vRefresh.m_uFrames = 0;
    vRefresh.m_uSecondStart = vRefresh.m_uLastFrame;
  }
  if (vRefresh.m_pGestures) vRefresh.m_pGestures->Step();
  gfxfb* fb = vRefresh.m_pFb;
  if (!fb) return;
  fb->BeginFrame();
  vRefresh.m_Set.Render(fb, nullptr);
  fb->Flip();
}

void Shutdown() { DeleteGestures(); }

uint32_t OnGesture(void* context, inputevent* ev) {
  uint32_t screen = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
  CheckScreen(screen);
  if (vRefresh.m_pfnCapture) return vRefresh.m_pfnCapture(vRefresh.m_pCaptureContext, ev, DefaultInput, 0);
  return vRefresh.m_Set.DispatchInput(*ev);
}

// Goes straight to the control set, not through OnGesture, so a capture callback that forwards an
// event is not called again for it.
uint32_t DefaultInput(uint32_t screen, inputevent* ev) {
  CheckScreen(screen);
  return vRefresh.m_Set.DispatchInput(*ev);
}

controlset& GetControlSet(uint32_t screen) {
  CheckScreen(screen);
  return vRefresh.m_Set;
}

}  // namespace refresh
