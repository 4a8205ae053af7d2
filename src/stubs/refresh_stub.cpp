// Stand-in for the screen refresh: nothing is drawn after the boot screen.
#include "winman/refresh.h"

namespace refresh {
void Init() {}
void SetScreen(uint32_t, gfxfb*, gesttouchsrc*) {}
void SetFrameRate(uint32_t) {}
void Shutdown() {}
void Tick() {}
}  // namespace refresh
