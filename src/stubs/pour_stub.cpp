// Stand-in for the lighting.
#include "lighting.h"

namespace lighting {
void Init() {}
void Shutdown() {}
void SetState(uint32_t) {}
void Tick() {}
}  // namespace lighting
