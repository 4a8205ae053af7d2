// The frame-paced screen refresh of screen 0.
//
// Tick runs on every pass of the main loop and returns at once unless a frame
// is due: the frame period ((limit + 999) / limit ms) has passed and the last
// flip has reached the display. A due frame steps the gesture recogniser
// first, so touches are handled before drawing, then renders the changed
// areas of the control tree into the frame buffer's drawing buffer and flips;
// so at most one frame is rendered per period and a slow display never has
// more than one flip queued. Without a frame buffer gestures are still
// stepped and frames counted, but nothing is drawn.
//
// Gesture events reach the tree through OnGesture: the capture callback, when
// one is installed, sees each event first and passes it on through the default
// handler (DefaultInput) or swallows it; otherwise a press is hit-tested from
// the root and every later event of the gesture goes to the control that
// accepted the press.
//
// Set-up and tear-down: Init, SetScreen and SetFrameRate at start-up, Shutdown
// (deletes the recogniser) at the end; the control set lives from static
// construction to process exit. Neither the frame buffer, the touch source nor
// the root is owned. Every screen index must be 0 (fatal assertion otherwise).
// Main thread only.
#pragma once

#include <cstdint>

class controlset;
class controlstack;
class gfxfb;
class gesttouchsrc;
struct inputevent;

constexpr uint32_t WINMAN_SCREEN_CNT = 1;

namespace refresh {

// The default handler handed to a capture callback.
typedef uint32_t (*inputhandler)(uint32_t screen, inputevent* ev);
typedef uint32_t (*capturecallback)(void* context, inputevent* ev, inputhandler defaultHandler, uint32_t screen);

// Limit 60 frames per second, clocks restarted, no frame buffer, recogniser
// or capture callback.
void Init();
// Replaces the recogniser: one over touch when given, none without.
void SetScreen(uint32_t screen, gfxfb* fb, gesttouchsrc* touch);
// 0 is ignored.
void SetFrameRate(uint32_t fps);
void SetRoot(uint32_t screen, controlstack* root);
controlstack* GetRoot(uint32_t screen);
// A null callback removes it.
void SetCapture(uint32_t screen, capturecallback callback, void* context);
// Frames counted in the last full second.
uint32_t GetFps();
void Tick();
void Shutdown();

// The recogniser's callback; context is the screen index.
uint32_t OnGesture(void* context, inputevent* ev);
uint32_t DefaultInput(uint32_t screen, inputevent* ev);

// The control set of the screen (for tools and tests).
controlset& GetControlSet(uint32_t screen);

}  // namespace refresh
