// Lights of the tower. Minimal interface until the lighting is built.
#pragma once

#include <cstdint>

namespace lighting {
void Init();
void Shutdown();
void SetState(uint32_t state);
void Tick();
}  // namespace lighting
