// The frame-paced screen refresh. Minimal interface until the window manager
// is built.
#pragma once

#include <cstdint>

class gfxfb;
class gesttouchsrc;

namespace refresh {
void Init();
void SetScreen(uint32_t screen, gfxfb* fb, gesttouchsrc* touch);
void SetFrameRate(uint32_t fps);
void Shutdown();
void Tick();
}  // namespace refresh
